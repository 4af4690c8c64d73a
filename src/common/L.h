#pragma once
// Text lookup with numbered placeholders and the framework's two log functions.

#include <stdexcept>
#include <string>
#include <vector>

#include "common/LanguageConfig.h"

namespace ardenvale {

/// A text id that is not in the table.
class KeyNotFoundException : public std::out_of_range {
public:
    explicit KeyNotFoundException(const std::string& key)
        : std::out_of_range("The given key '" + key + "' was not present in the dictionary.") {}
};

class L {
public:
    /// The text of `id`, with "$1", "$2", ... replaced by par[0], par[1], ... in turn. Throws
    /// KeyNotFoundException for an unknown id.
    static std::string Language(int id, const std::vector<std::string>& par = {});
    using TextId = LanguageConfig::TextId;
    /// The same for one of the client's own text ids.
    static std::string Language(TextId id, const std::vector<std::string>& par = {}) {
        return Language(static_cast<int>(id), par);
    }
    /// Informational line, written only while AssetDataPath::IsLog is on.
    static void Log(const std::string& s);
    /// Error line, always written; reaches the crash-report hook.
    static void LogError(const std::string& s);
};

}  // namespace ardenvale
