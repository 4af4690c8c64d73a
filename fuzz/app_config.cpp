// The packaged app configuration is XML that a build step writes and a damaged package can break:
// any bytes must be read or refused with std::runtime_error, changing nothing.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "engine/core/Log.h"

using ardenvale::ServerConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kestrel::Debug::SetConsole(false);
        ardenvale::AssetDataPath::ChannelStatus = 1;  // the ids come from the text
        ardenvale::AssetDataPath::isWWWPlatform = false;
        ServerConfig::LocalNow = [] { return ServerConfig::FromTicks(638000000000000000); };
        return true;
    }();
    (void)ready;
    ServerConfig::PlatId = "\x01unset";
    ServerConfig::DitchId = "\x01unset";
    ServerConfig::DateTicks = false;
    try {
        ServerConfig::ReadAppConfig(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        if (ServerConfig::PlatId != "\x01unset" || ServerConfig::DitchId != "\x01unset" ||
            ServerConfig::DateTicks)
            std::abort();
        return 0;
    }
    if (ServerConfig::PlatId == "\x01unset" || ServerConfig::DitchId == "\x01unset") std::abort();
    return 0;
}
