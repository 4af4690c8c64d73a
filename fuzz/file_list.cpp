// File lists come from the resource server: any bytes must read as a list or fail with the line.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "update/HotFixVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto version = ardenvale::HotFixFormat::ReadHotFixVersion(std::vector<uint8_t>(data, data + size));
        // What the client writes must read back the same.
        std::string text = ardenvale::HotFixFormat::Write(version, ardenvale::HotFixListStyle::Server);
        auto again = ardenvale::HotFixFormat::ReadHotFixVersion(std::string_view(text));
        if (!(again.ResFileByName == version.ResFileByName)) std::abort();
    } catch (const ardenvale::HotFixFormatError&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
