// The server configuration answer comes from the network: any text must be read by the flat lookup
// and either fill the configuration or be refused with std::runtime_error, changing nothing.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/AssetDataPath.h"
#include "common/FlatJson.h"
#include "common/ServerConfig.h"
#include "engine/core/Log.h"

using ardenvale::ServerConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        kestrel::Debug::SetConsole(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The lookup gives the text between the key's opening and the next quote, "\/" read as "/".
    for (const char* key : {"ResVersion", "Resource", "flags", ""}) {
        std::string value = ardenvale::GetJson(key, text);
        if (value.find('"') != std::string::npos || value.size() > text.size()) std::abort();
        if (!value.empty() && text.find(std::string("\"") + key + "\":\"") == std::string::npos) std::abort();
    }

    ServerConfig::ServerConfigParams = "before";
    ServerConfig::ResVersion = -7;
    ServerConfig::DateTicks = false;
    ardenvale::AssetDataPath::Flags = 1;
    try {
        ServerConfig::ReadServerConfig(text);
    } catch (const std::runtime_error&) {
        if (ServerConfig::ServerConfigParams != "before" || ServerConfig::ResVersion != -7) std::abort();
        return 0;
    }
    if (ServerConfig::ServerConfigParams != text) std::abort();
    if (ServerConfig::Resource != ardenvale::GetJson("Resource", text)) std::abort();
    // Accepted: a decimal integer, which strtol reads the same.
    if (!ServerConfig::Flags &&
        ServerConfig::ResVersion != std::strtol(ardenvale::GetJson("ResVersion", text).c_str(), nullptr, 10))
        std::abort();
    return 0;
}
