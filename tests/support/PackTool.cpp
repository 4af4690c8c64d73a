/*
 * Joins the compiled-in tool path and the caller's arguments, unescaped, into one shell command.
 */
#include "support/PackTool.h"

namespace testing_support {

const std::string& PackToolPath() {
    static const std::string path = ARDENVALE_PACK_BIN;
    return path;
}

CommandResult RunPackTool(const std::string& args) {
    return RunCommand(PackToolPath() + " " + args);
}

}  // namespace testing_support
