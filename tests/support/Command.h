#pragma once
// Runs a command line through the shell and collects what it printed (stdout and stderr together).

#include <string>

namespace testing_support {

struct CommandResult {
    int code;            // the exit status; -1 when the command did not exit normally
    std::string output;  // stdout and stderr, interleaved as written
};

CommandResult RunCommand(const std::string& commandLine);

}  // namespace testing_support
