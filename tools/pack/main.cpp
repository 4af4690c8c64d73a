// ardenvale-pack: builds what the servers hand to the client (file lists, resource-server
// directories, bundles). `ardenvale-pack --help` lists the commands. Every failure prints one line
// on stderr and exits non-zero: 2 for bad arguments, 1 for inputs or outputs that cannot be used.

#include <cstdio>
#include <exception>
#include <string>

#include "PackCommand.h"

namespace {

std::string Usage() {
    std::string usage;
    for (const pack::Command& c : pack::Commands()) {
        usage += usage.empty() ? "usage: " : "       ";
        usage += c.usage;
        usage += "\n";
    }
    return usage;
}

std::string Names() {
    std::string names;
    for (const pack::Command& c : pack::Commands())
        names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    try {
        if (argc < 2) throw pack::UsageError("missing command (" + Names() + ")");
        for (const pack::Command& c : pack::Commands())
            if (argv[1] == std::string(c.name)) return c.run(argc, argv);
        throw pack::UsageError("unknown command \"" + std::string(argv[1]) + "\" (" + Names() + ")");
    } catch (const pack::UsageError& e) {
        std::fprintf(stderr, "ardenvale-pack: %s (see ardenvale-pack --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ardenvale-pack: %s\n", e.what());
        return 1;
    }
}
