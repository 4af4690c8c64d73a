/*
 * Turns the command line into an exit code: 2 with the usage text for a bad argument, 0 after
 * help, otherwise what RunClient returns.
 */
#include <cstdio>

#include "ClientApp.h"

int main(int argc, char** argv) {
    ardenvale::ClientOptions options;
    try {
        options = ardenvale::ParseClientOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ardenvale::UsageError& e) {
        std::fprintf(stderr, "ardenvale-client: %s\n%s", e.what(), ardenvale::ClientUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(ardenvale::ClientUsage(), stdout);
        return 0;
    }
    return ardenvale::RunClient(options);
}
