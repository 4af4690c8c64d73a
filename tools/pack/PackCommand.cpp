/*
 * Turns a command's arguments into a map from flag to values and owns the list of commands that
 * registrars fill. The Flags constructor does the checking for unknown, repeated and missing
 * values, so the getters only look up and convert. Bad arguments end in a UsageError.
 */
#include "PackCommand.h"

#include <charconv>

#include "common/AssetDataPath.h"
#include "engine/io/Settings.h"

namespace pack {

// Built on the first call, so a registrar in another translation unit can add to it whatever the
// order of static initialization.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

Flags::Flags(int argc, char** argv, int first, std::set<std::string> single, std::set<std::string> repeated) {
    for (int i = first; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool isSingle = single.count(flag) != 0;
        if (!isSingle && repeated.count(flag) == 0) throw UsageError("unknown option \"" + flag + "\"");
        if (i + 1 >= argc) throw UsageError(flag + " needs a value");
        // The next argument is the value whatever it looks like: "--src --out" stores "--out"
        // under "--src".
        std::string value = argv[++i];
        if (value.empty()) throw UsageError(flag + " needs a non-empty value");
        std::vector<std::string>& slot = values_[flag];
        if (isSingle && !slot.empty()) throw UsageError(flag + " is given twice");
        slot.push_back(std::move(value));
    }
}

std::string Flags::Get(const std::string& flag) const {
    auto it = values_.find(flag);
    // front() has an element here because the constructor adds a value to each slot it keeps.
    return it == values_.end() ? std::string() : it->second.front();
}

std::string Flags::Require(const std::string& flag) const {
    std::string v = Get(flag);
    if (v.empty()) throw UsageError(flag + " is required");
    return v;
}

std::vector<std::string> Flags::All(const std::string& flag) const {
    auto it = values_.find(flag);
    return it == values_.end() ? std::vector<std::string>() : it->second;
}

std::optional<int> Flags::NonNegative(const std::string& flag) const {
    const std::string v = Get(flag);
    if (v.empty()) return std::nullopt;
    int n = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The end-pointer check rejects trailing text such as "12px"; an out-of-range number sets ec.
    if (ec != std::errc() || ptr != v.data() + v.size() || n < 0)
        throw UsageError(flag + " needs a non-negative decimal number, got \"" + v + "\"");
    return n;
}

void ApplySettingsFile(const std::string& path) {
    if (path.empty()) return;
    kestrel::SettingsFile file = kestrel::SettingsFile::Load(path);
    if (const kestrel::SettingsSection* s = file.Section("AssetDataPath"))
        ardenvale::AssetDataPath::ApplySettings(*s);
}

}  // namespace pack
