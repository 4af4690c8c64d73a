/*
 * Turns the command line into a ClientOptions or throws UsageError. ParseClientOptions walks the
 * arguments once from left to right, converting text through Number and PlatformNamed, and checks
 * combinations only after the walk, so the order of flags does not matter. A flag given twice
 * keeps its last value. --help is only recorded and parsing goes on, so acting on it is left to
 * the caller.
 */
#include "ClientOptions.h"

#include <charconv>

namespace ardenvale {

namespace {

// The whole text has to be the number: from_chars stops at the x of "12x", so the end test refuses
// it. An empty text, a leading space or plus sign, 0 and a value too large for T are refused too.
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
           "                        [--settings FILE] [--fonts FILE] [--platform "
           "editor|desktop|android|ios]\n"
           "                        [--scene NAME] [--frames N | --seconds S] [--log FILE]\n"
           "                        [--shaders DIR] [--size WxH] [--window | --no-render]\n"
           "                        [--screenshot DIR [--screenshot-every N]]\n";
}

ClientOptions ParseClientOptions(const std::vector<std::string>& args) {
    ClientOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the flag's value, so the loop's own increment then steps past it. The
        // reference a still names the flag, which later messages rely on.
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
        else if (a == "--shaders")
            o.shaders = value();
        else if (a == "--size") {
            const std::string& v = value();
            // "1920x1080" splits at index 4 into 1920 and 1080. Only the first x counts, so
            // "1920x1080x2" leaves "1080x2", which Number refuses, as it does the empty half of
            // "1920x".
            size_t x = v.find('x');
            if (x == std::string::npos) throw UsageError("--size needs WIDTHxHEIGHT, got '" + v + "'");
            o.width = Number<int>(a, v.substr(0, x));
            o.height = Number<int>(a, v.substr(x + 1));
            if (o.width > 16384 || o.height > 16384) throw UsageError("--size is at most 16384x16384");
        } else if (a == "--window")
            o.window = true;
        else if (a == "--no-render")
            o.noRender = true;
        else if (a == "--screenshot")
            o.screenshotDir = value();
        else if (a == "--screenshot-every")
            o.screenshotEvery = Number<long>(a, value());
        else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw UsageError("unknown argument '" + a + "'");
    }
    // Both are optionals, so this tests whether the flags were given, not their values.
    if (o.frames && o.seconds) throw UsageError("--frames and --seconds cannot be combined");
    if (o.noRender && (o.window || !o.screenshotDir.empty()))
        throw UsageError("--no-render cannot be combined with --window or --screenshot");
    return o;
}

}  // namespace ardenvale
