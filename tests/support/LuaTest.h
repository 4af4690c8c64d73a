#pragma once
// Lua chunks in a fresh script environment, for tests. Link test_support_lua.
//
//   EXPECT_THAT(ErrorOf("return json.encode(print)"), HasSubstr("cannot encode a function"));
//   EXPECT_EQ(Text("return Physics.Raycast(...) ~= nil"), "true");
//
// LuaTest is a fixture of its own; a fixture on another base (an engine fixture, say) derives from
// LuaScript as well, with `using LuaScript::Run;` (gtest's Test has a Run of its own), and exports
// the bindings it needs into `env`.

#include <gtest/gtest.h>

#include <string>

#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/LuaBind.h"

namespace testing_support {

class LuaScript {
public:
    /// Runs `chunk`, named "test" in error texts, and returns its first result. A Lua error
    /// propagates as lua::ScriptError.
    ardenvale::lua::LuaRef Run(const std::string& chunk);
    /// Runs `chunk` and returns the text of the Lua error it raises; "(no error)" when it runs
    /// through. Other exceptions propagate.
    std::string ErrorOf(const std::string& chunk);
    /// Runs `chunk` and returns its first result through tostring ("nil" when it returns nothing).
    std::string Text(const std::string& chunk);

    ardenvale::LuaEnv env;
};

class LuaTest : public ::testing::Test, protected LuaScript {
protected:
    using LuaScript::Run;
};

}  // namespace testing_support
