/*
 * Runs a command through popen, reads its merged output and converts the wait status into an exit
 * code.
 */
#include "support/Command.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {

CommandResult RunCommand(const std::string& commandLine) {
    const std::string cmd = commandLine + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + commandLine);
    std::string out;
    char buf[4096];
    size_t n;
    // Read to the end before pclose, or a full pipe could block the child.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace testing_support
