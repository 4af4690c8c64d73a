/*
 * Evaluates Lua chunks in the shared env; ErrorOf and Text both go through Run.
 */
#include "support/LuaTest.h"

namespace testing_support {

ardenvale::lua::LuaRef LuaScript::Run(const std::string& chunk) {
    return env.DoString(chunk, "test");
}

std::string LuaScript::ErrorOf(const std::string& chunk) {
    try {
        Run(chunk);
    } catch (const ardenvale::lua::ScriptError& e) {
        return e.what();
    }
    return "(no error)";
}

std::string LuaScript::Text(const std::string& chunk) {
    lua_State* L = env.L();
    // The newline before `end` stops a trailing `--` comment in the chunk from swallowing it.
    Run("return tostring((function() " + chunk + "\nend)())").Push(L);
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
}

}  // namespace testing_support
