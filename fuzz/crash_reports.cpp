// The crash-report file is appended to by processes that may die mid-write and read at the next
// start: any bytes must read back as the reports they hold, and a report added after them must read
// back whole.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/sdk/CrashReporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file =
        (std::filesystem::temp_directory_path() / ("fuzz_crash_reports." + std::to_string(getpid())))
            .string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kestrel::FileCrashReporter reporter(file);
    size_t before = reporter.Reports().size();

    // The new report carries some of the input's bytes in each field.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string name = bytes.substr(0, 8), message = bytes.substr(size / 3, 24),
                stack = bytes.substr(size / 2);
    if (!reporter.ReportException(name, message, stack)) std::abort();
    auto after = reporter.Reports();
    if (after.size() != before + 1) std::abort();
    const auto& last = after.back();
    if (last.name != name || last.message != message || last.stack != stack || last.uncaught) std::abort();
    return 0;
}
