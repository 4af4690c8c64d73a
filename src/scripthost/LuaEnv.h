#pragma once
// The Lua environment of the script host: one Lua 5.4 state with the standard libraries, the
// binding layer, and `require` resolved in this order:
//   1. modules the scripts preloaded (package.preload);
//   2. built-in native modules (AddBuiltin), opened on first require;
//   3. the loaders added with AddLoader, in order (the script bundles);
//   4. packaged Lua files: <resources>/<name>.lua, names of letters, digits, '_', '-', '.', '/'
//      only, never "..".
// Native libraries from the disk (package.cpath) and package.path lookups are not searched;
// package.loadlib, os.execute and io.popen do not exist.
//
// Chunks from a loader are text only unless the loader marks them trusted or binary chunks are
// allowed (SetAllowBinaryChunks): a crafted precompiled chunk can crash the interpreter. The scripts'
// own load, loadfile and dofile load text only unless binary chunks are allowed.
// Lifetime: owns the state; references held by C++ after destruction become inert.
// Thread: main only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scripthost/bindings/LuaBind.h"

namespace ardenvale {

class LuaEnv {
public:
    struct Module {
        std::vector<uint8_t> bytes;
        /// The bytes did not come from the network (packaged or local files): binary chunks allowed.
        bool trusted = false;
    };
    /// Module name → its source, or none to let the next searcher try. May throw: the require fails
    /// with the exception's message.
    using Loader = std::function<std::optional<Module>(const std::string& name)>;

    LuaEnv();
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    lua_State* L() const { return L_; }

    void AddLoader(Loader loader);
    /// A native module opened by `open` on the first require of `name`.
    void AddBuiltin(const std::string& name, lua_CFunction open);
    void SetAllowBinaryChunks(bool allow) { allowBinary_ = allow; }
    bool allowBinaryChunks() const { return allowBinary_; }

    /// Compiles `chunk` (text only) named `chunkName` and runs it protected with `env` as its
    /// environment (globals when empty). Returns the chunk's first result. Throws lua::ScriptError.
    lua::LuaRef DoString(const std::string& chunk, const std::string& chunkName, const lua::LuaRef& env = {});
    /// A new table whose missing keys are read from the globals.
    lua::LuaRef NewEnvTable();
    lua::LuaRef Globals();

    /// Maintenance: releases the references that C++ dropped since the last tick.
    size_t Tick();

private:
    static const char* ScriptMode(lua_State* L, const char* requested);
    static int SafeLoad(lua_State* L);
    static int SafeLoadFile(lua_State* L);
    static int SafeDoFile(lua_State* L);
    static int BuiltinSearcher(lua_State* L);
    static int LoaderSearcher(lua_State* L);
    static int PackagedSearcher(lua_State* L);
    static LuaEnv* From(lua_State* L);

    lua_State* L_ = nullptr;
    std::vector<Loader> loaders_;
    std::vector<std::pair<std::string, lua_CFunction>> builtins_;
    bool allowBinary_ = false;
};

/// Opens the three built-in native modules of the host: "rapidjson", "lpeg", "protobuf.c".
void AddHostBuiltins(LuaEnv& env);

}  // namespace ardenvale
