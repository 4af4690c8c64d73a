#pragma once
// The error of file and directory operations. Its message names the path and the reason, as
// "<operation> <path>: <reason>", for example "cannot read /data/prefs.json: No such file or directory".

#include <stdexcept>
#include <string>

namespace kestrel {

class IoError : public std::runtime_error {
public:
    IoError(std::string operation, std::string path, std::string reason);

    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string operation_;
    std::string path_;
    std::string reason_;
};

}  // namespace kestrel
