#include "common/L.h"

#include "common/AssetDataPath.h"
#include "common/LanguageConfig.h"
#include "engine/core/Log.h"

namespace ardenvale {

namespace {
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}
}  // namespace

std::string L::Language(int id, const std::vector<std::string>& par) {
    LanguageConfig::Init();
    auto it = LanguageConfig::Dictionary->find(id);
    if (it == LanguageConfig::Dictionary->end()) throw KeyNotFoundException(std::to_string(id));
    std::string text = it->second;
    for (size_t i = 1; i <= par.size(); ++i)
        ReplaceAll(text, "$" + std::to_string(i), par[i - 1]);
    return text;
}

void L::Log(const std::string& s) {
    if (AssetDataPath::IsLog) kestrel::Debug::Log(s);
}

void L::LogError(const std::string& s) {
    kestrel::Debug::LogError(s);
}

}  // namespace ardenvale
