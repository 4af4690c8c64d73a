#pragma once
// Launch and update texts in the release channel's language, keyed by small ids. The table is
// chosen from AssetDataPath::ChannelStatus when it is first filled and never changes afterwards.
// Thread: main.

#include <map>
#include <memory>
#include <string>

namespace ardenvale {

class LanguageConfig {
public:
    /// Absent until Init() fills it.
    static inline std::unique_ptr<std::map<int, std::string>> Dictionary;
    /// Fills Dictionary for the current channel when it is absent; otherwise does nothing.
    static void Init();
};

}  // namespace ardenvale
