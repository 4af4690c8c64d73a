#pragma once
// The one error type of template, scene and resource loading. Its message names where the problem
// is: the source (file path, or a description for in-memory text), the JSON path inside it
// ("$.root.children[2].components[0].fields.speed") and what is wrong there.

#include <stdexcept>
#include <string>

namespace kestrel {

class AssetError : public std::runtime_error {
public:
    /// what() is "<source>: <jsonPath>: <problem>", leaving out the empty parts.
    AssetError(std::string source, std::string jsonPath, std::string problem);
    explicit AssetError(std::string problem) : AssetError({}, {}, std::move(problem)) {}

    const std::string& source() const { return source_; }
    const std::string& jsonPath() const { return jsonPath_; }
    const std::string& problem() const { return problem_; }

private:
    std::string source_;
    std::string jsonPath_;
    std::string problem_;
};

}  // namespace kestrel
