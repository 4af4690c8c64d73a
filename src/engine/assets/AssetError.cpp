/*
 * Joins the non-empty parts of an error into one message and keeps each part separately: "a.json",
 * "" and "bad" give "a.json: bad".
 */
#include "engine/assets/AssetError.h"

namespace kestrel {

namespace {
std::string Compose(const std::string& source, const std::string& jsonPath, const std::string& problem) {
    std::string out;
    for (const std::string* part : {&source, &jsonPath, &problem}) {
        if (part->empty()) continue;
        if (!out.empty()) out += ": ";
        out += *part;
    }
    return out;
}
}  // namespace

// The base class is initialised before the members, so Compose reads the arguments before they are
// moved from.
AssetError::AssetError(std::string source, std::string jsonPath, std::string problem)
    : std::runtime_error(Compose(source, jsonPath, problem)),
      source_(std::move(source)),
      jsonPath_(std::move(jsonPath)),
      problem_(std::move(problem)) {}

}  // namespace kestrel
