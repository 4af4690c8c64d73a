#pragma once
// Runs the real pack tool, tools/ardenvale-pack, as the tests' build made it. Link test_support_pack:
// it also has the tool built before the tests that run it.
//
//   auto r = testing_support::RunPackTool("version --dir " + in + " --res-version 1001014 --out " + out);
//   ASSERT_EQ(r.code, 0) << r.output;

#include <string>

#include "support/Command.h"

namespace testing_support {

/// The pack tool's path in the build tree.
const std::string& PackToolPath();

/// Runs `ardenvale-pack <args>` through the shell (so quote what the shell must not split) and
/// returns its exit status and everything it printed.
CommandResult RunPackTool(const std::string& args);

}  // namespace testing_support
