// ardenvale-pack scripts: the two script bundles from a directory of Lua modules.
//
//   scripts --src DIR --out DIR [--settings FILE] [--compile]
//       every "<name>.lua" below DIR is module <name> ("Game/Main.lua" is "Game/Main"). Modules whose
//       name begins with "Config/" go into the configuration bundle "script/config.bytes" as the text
//       asset "Assets/Script/<name>.bytes", all others into the code bundle "script/lua.bytes" as
//       "Assets/Script/Lua/<name>.bytes". Each bundle is written to DIR under its hashed name: 8 zero
//       header bytes, then the bundle XORed with the key. The key is the settings file's
//       GameUtils.BundleKey; its AssetDataPath section is applied too (ResObscur changes the names).
//       With --compile modules are stored as precompiled Lua chunks (with line information) instead
//       of text; a module that does not compile is an error either way.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <lua5.4/lua.hpp>

#include "PackCommand.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/io/File.h"
#include "engine/io/Settings.h"
#include "scripthost/GameUtils.h"

namespace fs = std::filesystem;
using ardenvale::GameUtils;
using pack::PackError;

namespace {

/// The module's bytes as stored: the text, or its compiled chunk. Checks that it compiles.
std::vector<uint8_t> ModuleBytes(const std::string& name, const std::vector<uint8_t>& source, bool compile) {
    lua_State* L = luaL_newstate();
    if (!L) throw PackError("out of memory");
    std::string chunkName = "@" + name;
    int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(source.data()), source.size(),
                                  chunkName.c_str(), "t");
    if (status != LUA_OK) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot compile";
        lua_close(L);
        throw PackError("module " + name + " does not compile: " + message);
    }
    std::vector<uint8_t> out;
    if (compile) {
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* ud) {
                auto* v = static_cast<std::vector<uint8_t>*>(ud);
                v->insert(v->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
                return 0;
            },
            &out, 0);
    } else {
        out = source;
    }
    lua_close(L);
    return out;
}

void ApplySettings(const std::string& path) {
    if (path.empty())
        throw PackError("--settings is needed: the bundle key is the setting GameUtils.BundleKey");
    pack::ApplySettingsFile(path);
    kestrel::SettingsFile file = kestrel::SettingsFile::Load(path);
    const kestrel::SettingsSection* section = file.Section("GameUtils");
    if (section) GameUtils::ApplySettings(*section);
    if (GameUtils::BundleKey.size() != GameUtils::kKeyLength)
        throw PackError("settings file " + path + ": GameUtils.BundleKey is not set");
}

int Scripts(int argc, char** argv) {
    // --compile takes no value; the other flags do.
    std::vector<char*> args(argv, argv + argc);
    bool compile = false;
    auto bare =
        std::find_if(args.begin() + 2, args.end(), [](char* a) { return std::string(a) == "--compile"; });
    if (bare != args.end()) {
        compile = true;
        args.erase(bare);
    }
    const pack::Flags flags(static_cast<int>(args.size()), args.data(), 2, {"--src", "--out", "--settings"});
    const std::string src = flags.Require("--src");
    const std::string out = flags.Require("--out");
    ApplySettings(flags.Get("--settings"));

    std::error_code ec;
    if (!fs::is_directory(src, ec)) throw PackError("--src " + src + ": not a directory");
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) throw PackError("--out " + out + ": not a directory");

    kestrel::AssetBundleBuilder config(GameUtils::kConfigBundle), code(GameUtils::kCodeBundle);
    std::vector<std::string> files = kestrel::File::ListFiles(src, true);
    std::sort(files.begin(), files.end());
    const fs::path root = fs::path(src).lexically_normal();
    for (const std::string& file : files) {
        std::string relative = fs::path(file).lexically_normal().lexically_relative(root).generic_string();
        if (relative.size() < 5 || relative.compare(relative.size() - 4, 4, ".lua") != 0)
            throw PackError(file +
                            ": not a Lua module (the source directory holds \"<name>.lua\" files only)");
        std::string name = relative.substr(0, relative.size() - 4);
        std::vector<uint8_t> bytes = ModuleBytes(name, kestrel::File::ReadAllBytes(file), compile);
        if (name.rfind("Config/", 0) == 0)
            config.Add(kestrel::AssetKind::Text, "Assets/Script/" + name + ".bytes", std::move(bytes));
        else
            code.Add(kestrel::AssetKind::Text, "Assets/Script/Lua/" + name + ".bytes", std::move(bytes));
    }
    for (auto* bundle : {&config, &code}) {
        const char* logical = bundle == &config ? GameUtils::kConfigBundle : GameUtils::kCodeBundle;
        std::vector<uint8_t> stored = GameUtils::ABEncryption(bundle->Build());
        kestrel::File::WriteAllBytesAtomic((fs::path(out) / GameUtils::HashedName(logical)).string(), stored);
        std::printf("%s %s: %zu modules\n", GameUtils::HashedName(logical).c_str(), logical, bundle->size());
    }
    return 0;
}

}  // namespace

ARDENVALE_PACK_COMMAND(scripts, "scripts",
                       "ardenvale-pack scripts --src DIR --out DIR [--settings FILE] [--compile]", Scripts)
