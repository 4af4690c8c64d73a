#pragma once
// Command line of the client executable.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"

namespace ardenvale {

struct ClientOptions {
    std::string streamingAssets = "content/streaming-assets";
    std::string persistent = "run/persistent";
    std::string resources = "content/resources";
    std::string settings;  // empty: compiled-in defaults
    std::string fonts = "content/fonts/fonts.json";
    kestrel::RuntimePlatform platform = kestrel::RuntimePlatform::LinuxPlayer;
    std::string firstScene = "Launch";
    std::optional<long> frames;
    std::optional<double> seconds;
    std::string logFile;
    /// Shader directory; empty: "shaders" beside the resources directory.
    std::string shaders;
    /// Screen size of the rendering device.
    int width = 1280;
    int height = 720;
    /// A window (SDL2) instead of the headless screen.
    bool window = false;
    /// No rendering device at all (the engine steps without drawing).
    bool noRender = false;
    /// Write every Nth frame as DIR/frame-000001.png (frame numbers from 1).
    std::string screenshotDir;
    long screenshotEvery = 1;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. Throws UsageError with a one-line reason.
ClientOptions ParseClientOptions(const std::vector<std::string>& args);
const char* ClientUsage();

}  // namespace ardenvale
