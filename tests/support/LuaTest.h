#pragma once
// Base fixture for tests that run Lua chunks in a fresh script environment. Link test_support_lua.
//
//   EXPECT_THAT(ErrorOf("return json.encode(print)"), HasSubstr("cannot encode a function"));

#include <gtest/gtest.h>

#include <string>

#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/LuaBind.h"

namespace testing_support {

class LuaTest : public ::testing::Test {
protected:
    /// Runs `chunk`, named "test" in error texts, and returns its first result. A Lua error
    /// propagates as lua::ScriptError.
    ardenvale::lua::LuaRef Run(const std::string& chunk);
    /// Runs `chunk` and returns the text of the Lua error it raises; "(no error)" when it runs
    /// through. Other exceptions propagate.
    std::string ErrorOf(const std::string& chunk);

    ardenvale::LuaEnv env;
};

}  // namespace testing_support
