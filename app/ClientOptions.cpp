#include "ClientOptions.h"

#include <charconv>

namespace ardenvale {

namespace {

template <class T>
T Number(const std::string& flag, const std::string& text) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v <= 0)
        throw UsageError(flag + " needs a positive number, got '" + text + "'");
    return v;
}

kestrel::RuntimePlatform PlatformNamed(const std::string& name) {
    if (name == "editor") return kestrel::RuntimePlatform::LinuxEditor;
    if (name == "desktop") return kestrel::RuntimePlatform::LinuxPlayer;
    if (name == "android") return kestrel::RuntimePlatform::Android;
    if (name == "ios") return kestrel::RuntimePlatform::IPhonePlayer;
    throw UsageError("--platform must be editor, desktop, android or ios, got '" + name + "'");
}

}  // namespace

const char* ClientUsage() {
    return "usage: ardenvale-client [--streaming-assets DIR] [--persistent DIR] [--resources DIR]\n"
           "                        [--settings FILE] [--fonts FILE] [--platform editor|desktop|android|ios]\n"
           "                        [--scene NAME] [--frames N | --seconds S] [--log FILE]\n";
}

ClientOptions ParseClientOptions(const std::vector<std::string>& args) {
    ClientOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--streaming-assets")
            o.streamingAssets = value();
        else if (a == "--persistent")
            o.persistent = value();
        else if (a == "--resources")
            o.resources = value();
        else if (a == "--settings")
            o.settings = value();
        else if (a == "--fonts")
            o.fonts = value();
        else if (a == "--platform")
            o.platform = PlatformNamed(value());
        else if (a == "--scene")
            o.firstScene = value();
        else if (a == "--frames")
            o.frames = Number<long>(a, value());
        else if (a == "--seconds")
            o.seconds = Number<double>(a, value());
        else if (a == "--log")
            o.logFile = value();
        else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw UsageError("unknown argument '" + a + "'");
    }
    if (o.frames && o.seconds) throw UsageError("--frames and --seconds cannot be combined");
    return o;
}

}  // namespace ardenvale
