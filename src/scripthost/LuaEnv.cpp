/*
 * Sets up a Lua state in which scripts reach code through four module searchers and three replaced
 * load functions. The constructor stores the object's address in the Lua registry; the static
 * callbacks fetch it back through From and so see loaders_, builtins_ and the binary-chunk flag as
 * they are at each call. Loaders and built-ins can therefore be added after construction, but
 * before the first require that needs them. DoString runs a chunk from C++, optionally in an
 * environment such as NewEnvTable makes.
 */
#include "scripthost/LuaEnv.h"

#include <cstring>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/io/File.h"

extern "C" int luaopen_lpeg(lua_State* L);

namespace ardenvale {

int luaopen_rapidjson(lua_State* L);
int luaopen_protobuf_c(lua_State* L);

namespace {

const char* const kEnvKey = "ardenvale.env";

// Accepts "ui/main" and refuses "/ui", "a..b" and names with a backslash or colon, so the path
// PackagedSearcher joins has no parent step and no drive part.
bool IsSafeModuleName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

const char* const kBinaryRefused = "attempt to load a binary chunk (precompiled chunks are not allowed)";

/// The results of a load that asked for binary chunks only while they are not allowed: fail, reason.
int RefuseBinaryOnly(lua_State* L) {
    luaL_pushfail(L);
    lua_pushstring(L, kBinaryRefused);
    return 2;
}

void RemoveField(lua_State* L, const char* table, const char* name) {
    if (lua_getglobal(L, table) == LUA_TTABLE) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// The scripts' load, loadfile and dofile are the host's own, with the standard library's
// behaviour: no standard version stays reachable (the debug library reads upvalues) to load a
// precompiled chunk behind the mode check.

constexpr int kReaderSlot = 5;  // keeps the reader's last piece alive while the chunk is parsed

// lua_load calls this repeatedly on SafeLoad's stack, so index 1 is the script's reader function.
// The piece is parked in a fixed slot because Lua may collect a popped string while its text is
// still being parsed. A nil or an empty string ends the chunk.
const char* ReadPiece(lua_State* L, void*, size_t* size) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, kReaderSlot);
    return lua_tolstring(L, kReaderSlot, size);
}

/// The results of load and loadfile: the chunk (with `env`, an argument index or 0, as its first
/// upvalue), or fail and the message.
int LoadResults(lua_State* L, int status, int env) {
    if (status != LUA_OK) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        // lua_setupvalue leaves the value on the stack when the chunk has no upvalue; without the
        // pop, the environment would be returned in place of the chunk.
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
}

int DoFileContinue(lua_State* L, int, lua_KContext) {
    return lua_gettop(L) - 1;
}

}  // namespace

/// The load mode for a script's `requested` mode: text only unless binary chunks are allowed; null
/// when the script asked for binary chunks only and they are not allowed.
const char* LuaEnv::ScriptMode(lua_State* L, const char* requested) {
    if (From(L)->allowBinary_) return requested;
    // With binary chunks off, "bt" and "t" both become "t", and "b" gives null, which load and
    // loadfile turn into a failure result.
    return std::strchr(requested, 't') ? "t" : nullptr;
}

int LuaEnv::SafeLoad(lua_State* L) {  // load(chunk [, chunkname [, mode [, env]]])
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    const char* mode = ScriptMode(L, luaL_optstring(L, 3, "bt"));
    // Must be read before lua_settop below, which fills missing slots with nil: load(f) would then
    // look like load(f, nil, nil, nil), and the chunk would get nil as its environment.
    int env = lua_isnone(L, 4) ? 0 : 4;
    if (!mode) return RefuseBinaryOnly(L);
    int status;
    if (text) {
        status = luaL_loadbufferx(L, text, length, luaL_optstring(L, 2, text), mode);
    } else {
        const char* chunkName = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReaderSlot);
        status = lua_load(L, &ReadPiece, nullptr, chunkName, mode);
    }
    return LoadResults(L, status, env);
}

int LuaEnv::SafeLoadFile(lua_State* L) {  // loadfile([filename [, mode [, env]]])
    const char* name = luaL_optstring(L, 1, nullptr);
    const char* mode = ScriptMode(L, luaL_optstring(L, 2, "bt"));
    int env = lua_isnone(L, 3) ? 0 : 3;
    if (!mode) return RefuseBinaryOnly(L);
    return LoadResults(L, luaL_loadfilex(L, name, mode), env);
}

int LuaEnv::SafeDoFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, ScriptMode(L, "bt")) != LUA_OK) return lua_error(L);
    // The continuation lets the file's code yield inside a coroutine; Lua calls it after a resume,
    // and the direct call below covers the ordinary return.
    lua_callk(L, 0, LUA_MULTRET, 0, &DoFileContinue);
    return DoFileContinue(L, 0, 0);
}

LuaEnv::LuaEnv() {
    L_ = luaL_newstate();
    if (!L_) throw std::runtime_error("LuaEnv: cannot create a Lua state (out of memory)");
    luaL_openlibs(L_);
    lua::OpenState(L_);
    lua_pushlightuserdata(L_, this);
    lua_setfield(L_, LUA_REGISTRYINDEX, kEnvKey);

    // package.searchers = {preload, built-in, loaders, packaged files}
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "searchers");
    lua_rawgeti(L_, -1, 1);  // the standard preload searcher
    // A fresh table keeps the preload searcher and leaves out the standard path and C library
    // searchers. Position is priority: require asks entries 1 to 4 in turn and stops at the first
    // that returns a function.
    lua_createtable(L_, 4, 0);
    lua_insert(L_, -2);
    lua_rawseti(L_, -2, 1);
    lua_pushcfunction(L_, &LuaEnv::BuiltinSearcher);
    lua_rawseti(L_, -2, 2);
    lua_pushcfunction(L_, &LuaEnv::LoaderSearcher);
    lua_rawseti(L_, -2, 3);
    lua_pushcfunction(L_, &LuaEnv::PackagedSearcher);
    lua_rawseti(L_, -2, 4);
    lua_setfield(L_, -3, "searchers");
    lua_pop(L_, 1);
    lua_pushliteral(L_, "");
    lua_setfield(L_, -2, "path");
    lua_pushliteral(L_, "");
    lua_setfield(L_, -2, "cpath");
    lua_pop(L_, 1);

    // Scripts load text chunks only (a crafted precompiled chunk can crash the interpreter), never
    // native code, and start no processes.
    lua_pushcfunction(L_, &LuaEnv::SafeLoad);
    lua_setglobal(L_, "load");
    lua_pushcfunction(L_, &LuaEnv::SafeLoadFile);
    lua_setglobal(L_, "loadfile");
    lua_pushcfunction(L_, &LuaEnv::SafeDoFile);
    lua_setglobal(L_, "dofile");
    RemoveField(L_, "package", "loadlib");
    RemoveField(L_, "os", "execute");
    RemoveField(L_, "io", "popen");
}

LuaEnv::~LuaEnv() {
    // Closing runs the remaining finalizers, which may still call From; the members are intact
    // here because they are destroyed after this body.
    if (L_) lua_close(L_);
}

LuaEnv* LuaEnv::From(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kEnvKey);
    auto* env = static_cast<LuaEnv*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return env;
}

void LuaEnv::AddLoader(Loader loader) {
    loaders_.push_back(std::move(loader));
}

void LuaEnv::AddBuiltin(const std::string& name, lua_CFunction open) {
    builtins_.emplace_back(name, open);
}

int LuaEnv::BuiltinSearcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    for (auto& [n, open] : From(L)->builtins_) {
        if (n == name) {
            lua_pushcfunction(L, open);
            lua_pushliteral(L, ":builtin:");
            return 2;
        }
    }
    // Returning just a string makes require try the next searcher; the text becomes part of its
    // final error if none succeeds.
    lua_pushfstring(L, "no built-in module '%s'", name.c_str());
    return 1;
}

int LuaEnv::LoaderSearcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    LuaEnv* env = From(L);
    std::optional<Module> found;
    std::string error;
    // The exception is noted here and raised as a Lua error after the catch block is left, so it
    // does not travel through Lua's own frames. The separate flag covers an exception whose
    // message is empty.
    bool failed = false;
    for (auto& loader : env->loaders_) {
        try {
            found = loader(name);
        } catch (const std::exception& e) {
            error = e.what();
            failed = true;
        }
        if (failed || found) break;
    }
    if (failed) {
        lua_pushlstring(L, error.data(), error.size());
        error = std::string();
        return lua_error(L);
    }
    if (!found) {
        lua_pushfstring(L, "no module '%s' in the script loaders", name.c_str());
        return 1;
    }
    const char* mode = (found->trusted || env->allowBinary_) ? "bt" : "t";
    std::string chunkName = "@" + name;
    // A module that is found but does not compile raises an error, so a packaged file of the same
    // name is not tried.
    int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size(),
                                  chunkName.c_str(), mode);
    found.reset();
    if (status != LUA_OK)
        return luaL_error(L, "error loading module '%s': %s", name.c_str(), lua_tostring(L, -1));
    lua_pushvalue(L, 1);
    return 2;
}

int LuaEnv::PackagedSearcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    if (kestrel::Application::resourcesPath.empty() || !IsSafeModuleName(name)) {
        lua_pushfstring(L, "no packaged file for '%s'", name.c_str());
        return 1;
    }
    // The name is used as it stands, dots included: "ui.main" looks for "ui.main.lua", not
    // "ui/main.lua".
    std::string path = kestrel::Application::resourcesPath + "/" + name + ".lua";
    if (!kestrel::File::Exists(path)) {
        lua_pushfstring(L, "no file '%s'", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    try {
        bytes = kestrel::File::ReadAllBytes(path);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) return luaL_error(L, "%s", error.c_str());
    int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                  ("@" + path).c_str(), "t");
    if (status != LUA_OK)
        return luaL_error(L, "error loading module '%s': %s", name.c_str(), lua_tostring(L, -1));
    lua_pushstring(L, path.c_str());
    return 2;
}

lua::LuaRef LuaEnv::DoString(const std::string& chunk, const std::string& chunkName, const lua::LuaRef& env) {
    int top = lua_gettop(L_);
    if (luaL_loadbufferx(L_, chunk.data(), chunk.size(), chunkName.c_str(), "t") != LUA_OK) {
        std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "cannot load chunk";
        lua_settop(L_, top);
        throw lua::ScriptError(message, "");
    }
    if (!env.empty()) {
        env.Push(L_);
        if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);
    }
    lua::ProtectedCall(L_, 0, 1);
    // The reference is taken before the stack is reset, while the result is still on top.
    lua::LuaRef result = lua::LuaRef::At(L_, -1);
    lua_settop(L_, top);
    return result;
}

lua::LuaRef LuaEnv::NewEnvTable() {
    lua_createtable(L_, 0, 0);
    // The metatable redirects reads alone: a global assignment in a chunk run with this table
    // stays in the table and leaves the shared globals untouched.
    lua_createtable(L_, 0, 1);
    lua_pushglobaltable(L_);
    lua_setfield(L_, -2, "__index");
    lua_setmetatable(L_, -2);
    lua::LuaRef ref = lua::LuaRef::At(L_, -1);
    lua_pop(L_, 1);
    return ref;
}

lua::LuaRef LuaEnv::Globals() {
    lua_pushglobaltable(L_);
    lua::LuaRef ref = lua::LuaRef::At(L_, -1);
    lua_pop(L_, 1);
    return ref;
}

size_t LuaEnv::Tick() {
    return lua::ReleasePending(L_);
}

// Registers the openers without running them. Call it before scripts require these names, or the
// search moves on to the loaders and packaged files.
void AddHostBuiltins(LuaEnv& env) {
    env.AddBuiltin("rapidjson", &luaopen_rapidjson);
    env.AddBuiltin("lpeg", &luaopen_lpeg);
    env.AddBuiltin("protobuf.c", &luaopen_protobuf_c);
}

}  // namespace ardenvale
