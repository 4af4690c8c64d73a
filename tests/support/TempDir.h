#pragma once
// A fresh directory under the system temporary directory, removed with everything in it when the
// object goes.

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    /// Writes `content` to a file below this directory, creating folders on the way.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

/// The repository's root (from ARDENVALE_SOURCE_DIR, set by CTest).
std::filesystem::path SourceDir();

}  // namespace testing_support
