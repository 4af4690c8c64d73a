#include "support/LuaTest.h"

namespace testing_support {

ardenvale::lua::LuaRef LuaTest::Run(const std::string& chunk) {
    return env.DoString(chunk, "test");
}

std::string LuaTest::ErrorOf(const std::string& chunk) {
    try {
        Run(chunk);
    } catch (const ardenvale::lua::ScriptError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace testing_support
