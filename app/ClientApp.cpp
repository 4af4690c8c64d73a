/*
 * Sets the client up from its options, runs the frame loop and takes everything down again.
 * RunClient drives it all: Configure fills in the application paths, applies the settings file and
 * then installs the services, sound and rendering that depend on both. After that the first scene
 * loads and the engine steps at a paced rate until a limit or a quit request. Problems during
 * start-up travel as exceptions to one catch in RunClient, while the loop itself runs outside that
 * catch.
 */
#include "ClientApp.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "PackagedScenes.h"
#include "bundles/AssetsList.h"
#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "engine/android/AndroidBridge.h"
#include "engine/android/DesktopActivity.h"
#include "engine/anim/AnimComponents.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/SceneFiles.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SdlAudioOutput.h"
#include "engine/audio/SilentAudioOutput.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/device/InputPump.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/Settings.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/net/WebRequest.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/physics/Colliders.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"
#include "engine/sdk/CrashReporter.h"
#include "engine/sdk/NativeCrashHandler.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiRendering.h"
#include "launch/LaunchMono.h"
#include "net/NetSettings.h"
#include "platform/PlatformComponents.h"
#include "platform/SDKForAndroid.h"
#include "platform/SDKManager.h"
#include "props/PropsComponents.h"
#include "render/environment/RenderEnvironmentComponents.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "render/post/RenderPostComponents.h"
#include "render/quality/RenderQualityComponents.h"
#include "scripthost/GameUtils.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "scriptutil/ScriptUtilComponents.h"
#include "ui/UiComponents.h"
#include "update/HotFixManager.h"
#include "update/HotFixWindow.h"

namespace ardenvale {

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultFrameRate = 60;

// Carries a finished message to the catch in RunClient, which prints it unchanged after the
// program name. That catch takes std::exception, so library errors during start-up end the same
// way.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Resolves a directory option to an absolute, normalised path without a trailing slash. Each
// message starts with the flag and the path as typed; without create, the directory must already
// exist.
std::string Directory(const std::string& flag, const std::string& path, bool create) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) throw StartupError(flag + " " + path + ": " + ec.message());
    // create_directories also returns false when the directory is already there, with ec clear, so
    // only false together with an error code is a failure.
    if (create && !fs::create_directories(p, ec) && ec)  // the system's reason, not a guess at it
        throw StartupError(flag + " " + path + ": cannot create the directory: " + ec.message());
    // A missing path can set ec as well as the not_found type, so the type is tested first to give
    // the plainer message; ec then covers the other failures.
    fs::file_status status = fs::status(p, ec);
    if (status.type() == fs::file_type::not_found)
        throw StartupError(flag + " " + path + ": no such directory");
    if (ec) throw StartupError(flag + " " + path + ": " + ec.message());
    if (!fs::is_directory(status)) throw StartupError(flag + " " + path + ": not a directory");
    std::string s = p.lexically_normal().string();
    // lexically_normal keeps a trailing slash, and the parent_path of "/x/content/resources/" is
    // "/x/content/resources", not the "/x/content" that SetUpRendering needs to find the default
    // shaders. The size test keeps the root "/" whole.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// "WebRequest": "TrustedCaFile", a PEM file of extra roots that HTTPS requests trust besides the
// system's (a relative path counts from the settings file's folder). Verification stays on.
// "ConnectTimeout" (seconds to connect, TLS included), "LowSpeedLimit" and "LowSpeedTime" (a transfer
// slower than LowSpeedLimit bytes a second for LowSpeedTime seconds fails): the limits of every
// request; 0 switches one off.
void ApplyWebRequestSettings(const kestrel::SettingsSection& section) {
    std::string caFile;
    // Starting from the current defaults leaves a limit that no key overwrites as it was. The
    // low-speed time goes through a 64-bit copy because the shared checker below yields int64_t.
    kestrel::WebRequest::Limits limits = kestrel::WebRequest::defaultLimits();
    int64_t lowSpeedTime = limits.lowSpeedSeconds;
    kestrel::SettingsBinder b;
    b.Bind("TrustedCaFile", &caFile);
    b.Bind<double>("ConnectTimeout", &limits.connectTimeout, "a number of seconds, 0 or more",
                   [](const rapidjson::Value& v) -> std::optional<double> {
                       // The negated range also refuses a NaN, for which both comparisons are
                       // false. Whole numbers pass too, since GetDouble converts them.
                       if (!v.IsNumber() || !(v.GetDouble() >= 0 && v.GetDouble() <= 86400))
                           return std::nullopt;
                       return v.GetDouble();
                   });
    auto count = [](const rapidjson::Value& v) -> std::optional<int64_t> {
        if (!v.IsInt64() || v.GetInt64() < 0 || v.GetInt64() > (int64_t{1} << 30)) return std::nullopt;
        return v.GetInt64();
    };
    b.Bind<int64_t>("LowSpeedLimit", &limits.lowSpeedBytes, "a whole number of bytes a second, 0 or more",
                    count);
    b.Bind<int64_t>("LowSpeedTime", &lowSpeedTime, "a whole number of seconds, 0 or more", count);
    b.Apply(section);
    // The checker lets values up to 1073741824 through, so the time is capped before it is
    // narrowed to int: 100000 becomes 86400, and 30 stays 30.
    limits.lowSpeedSeconds = static_cast<int>(std::min<int64_t>(lowSpeedTime, 86400));
    kestrel::WebRequest::SetDefaultLimits(limits);
    if (caFile.empty()) return;
    fs::path ca(caFile);
    // With the settings file /etc/game/client.json, "certs/extra.pem" becomes
    // /etc/game/certs/extra.pem. The file name is made absolute first, so the result is absolute
    // even when the settings file was given by a relative path.
    if (ca.is_relative()) ca = fs::absolute(section.fileName()).parent_path() / ca;
    try {
        kestrel::WebRequest::SetTrustedCaFile(ca.lexically_normal().string());
    } catch (const std::exception& e) {
        throw StartupError("settings file " + section.fileName() + ": WebRequest.TrustedCaFile: " + e.what());
    }
}

enum class AudioOutputChoice { Auto, Device, Silent };
// Written by ApplyAudioSettings and read by SetUpAudio, so Configure must apply the settings file
// before it sets up sound. Auto stands when there is no settings file or no Audio section.
AudioOutputChoice audioOutputChoice = AudioOutputChoice::Auto;

// "Audio": "Output", where sound goes: "auto" (the sound device with a window, silent without),
// "device" (the sound device, even headless) or "silent" (the engine's clock, no device).
void ApplyAudioSettings(const kestrel::SettingsSection& section) {
    kestrel::SettingsBinder b;
    b.Bind<AudioOutputChoice>("Output", &audioOutputChoice, "\"auto\", \"device\" or \"silent\"",
                              [](const rapidjson::Value& v) -> std::optional<AudioOutputChoice> {
                                  if (!v.IsString()) return std::nullopt;
                                  const std::string_view s(v.GetString(), v.GetStringLength());
                                  if (s == "auto") return AudioOutputChoice::Auto;
                                  if (s == "device") return AudioOutputChoice::Device;
                                  if (s == "silent") return AudioOutputChoice::Silent;
                                  return std::nullopt;
                              });
    b.Apply(section);
}

// Sound: the device when there is a window or the settings ask for one, else silent playback on
// the engine's clock. The device opens with the first sound; one that cannot open is logged and
// sound goes on silently.
void SetUpAudio(const ClientOptions& o) {
    kestrel::AudioSystem::Install();
    const bool device = audioOutputChoice == AudioOutputChoice::Device ||
                        (audioOutputChoice == AudioOutputChoice::Auto && o.window);
    if (device)
        kestrel::AudioSystem::SetOutput(std::make_shared<kestrel::SdlAudioOutput>());
    else
        kestrel::AudioSystem::SetOutput(std::make_shared<kestrel::SilentAudioOutput>());
}

// Hands each section to the part of the client that owns it; a section that comes back null is
// skipped, and an empty path means no file.
void ApplySettingsFile(const std::string& path) {
    if (path.empty()) return;
    kestrel::SettingsFile file = kestrel::SettingsFile::Load(path);
    if (auto* s = file.Section("WebRequest")) ApplyWebRequestSettings(*s);
    if (auto* s = file.Section("AssetDataPath")) AssetDataPath::ApplySettings(*s);
    if (auto* s = file.Section("SDKForAndroid")) SDKForAndroid::ApplySettings(*s);
    if (auto* s = file.Section("ServerConfig")) ServerConfig::ApplySettings(*s);
    if (auto* s = file.Section("HotFixWindow")) HotFixWindow::ApplySettings(*s);
    if (auto* s = file.Section("GameUtils")) GameUtils::ApplySettings(*s);
    if (auto* s = file.Section("Audio")) ApplyAudioSettings(*s);
    // Takes the whole file instead of one section. This call, and any section added later, has to
    // come before the closing check, which looks for sections nobody used.
    ApplyNetSettings(file);
    file.CheckAllSectionsUsed();
}

// The device, the shaders and the render step. A device that cannot be made is a start-up error.
void SetUpRendering(const ClientOptions& o) {
    kestrel::RenderAssets::Register();
    // Relies on the resourcesPath that Configure has already set: /x/content/resources gives
    // /x/content/shaders.
    std::string shaders =
        o.shaders.empty() ? (fs::path(kestrel::Application::resourcesPath).parent_path() / "shaders").string()
                          : o.shaders;
    if (o.noRender) {
        // Without a device the shaders are still read where they are: materials in bundles name them.
        if (fs::is_directory(shaders)) kestrel::Shader::LoadDirectory(shaders);
        // Leaving here also skips interface rendering and the screenshot directory;
        // ParseClientOptions refuses --no-render together with --screenshot.
        return;
    }
    kestrel::Screen::SetResolution(o.width, o.height);
    kestrel::GlDevice::Options device;
    device.width = o.width;
    device.height = o.height;
    device.window = o.window;
    try {
        kestrel::Graphics::SetDevice(std::make_shared<kestrel::GlDevice>(device));
    } catch (const kestrel::GpuError& e) {
        throw StartupError(std::string("no rendering device: ") + e.what() +
                           " (--no-render runs without one)");
    }
    if (!fs::is_directory(shaders)) throw StartupError("--shaders " + shaders + ": not a directory");
    if (kestrel::Shader::LoadDirectory(shaders) == 0)
        throw StartupError("--shaders " + shaders + ": no shader loaded");
    kestrel::UiRendering::Install();
    // Called to create and check the directory; the returned path is dropped, as the frame loop
    // uses o.screenshotDir itself. A bad directory thus stops the start instead of being logged at
    // each capture.
    if (!o.screenshotDir.empty()) Directory("--screenshot", o.screenshotDir, true);
}

// Runs once, before any scene loads, and throws on the first failure. The order matters: paths
// come before the preferences, crash reports and shaders located through them, settings before
// SetUpAudio, and component types before the first scene, which RunClient loads afterwards.
void Configure(const ClientOptions& o) {
    kestrel::Debug::MarkMainThread();
    if (!o.logFile.empty()) {
        std::string error;
        if (!kestrel::Debug::SetLogFile(o.logFile, &error)) throw StartupError(error);
    }
    kestrel::Application::platform = o.platform;
    kestrel::Application::streamingAssetsPath = Directory("--streaming-assets", o.streamingAssets, false);
    kestrel::Application::resourcesPath = Directory("--resources", o.resources, false);
    kestrel::Application::persistentDataPath = Directory("--persistent", o.persistent, true);
    kestrel::SystemInfo::DetectHost();
    kestrel::SystemInfo::WatchBattery();
    ApplySettingsFile(o.settings);
    kestrel::FontLibrary::Load(o.fonts);

    kestrel::PlayerPrefs::Open(kestrel::Application::persistentDataPath);
    const std::string crashReports =
        (fs::path(kestrel::Application::persistentDataPath) / "crash-reports.jsonl").string();
    kestrel::CrashReport::Set(std::make_shared<kestrel::FileCrashReporter>(crashReports));
    kestrel::NativeCrashHandler::Install(crashReports);  // a native crash lands beside the other reports
    // The desktop plays the app's Java side, so the SDK bridge talks to a host on every platform.
    kestrel::AndroidBridge::SetHost(std::make_shared<kestrel::DesktopActivity>());
    RegisterFrameworkComponents();
    bindings::InstallScriptHost();
    kestrel::AssetBundle::InstallSceneLoader();  // scenes from open scene bundles, else scene files
    SetUpAudio(o);
    SetUpRendering(o);
}

}  // namespace

void RegisterFrameworkComponents() {
    kestrel::RegisterUiComponents();
    kestrel::RegisterTextComponents();
    kestrel::RegisterParticleComponents();
    kestrel::RegisterAnimComponents();
    kestrel::RegisterPhysicsComponents();
    kestrel::RegisterNavComponents();
    RegisterUiComponents();
    // The quoted name is what the template loader knows the type by, so content depends on it: the
    // class can be renamed freely, the string cannot.
    kestrel::ComponentRegistry::Register<LaunchMono>("LaunchMono");
    kestrel::ComponentRegistry::Register<SDKManager>("SDKManager");
    kestrel::ComponentRegistry::Register<HotFixManager>("HotFixManager");
    RegisterPlatformComponents();
    RegisterScriptUtilComponents();
    RegisterRenderQualityComponents();
    RegisterBundleComponents();
    RegisterRenderPipelineComponents();
    RegisterRenderPostComponents();
    RegisterRenderEnvironmentComponents();
    RegisterPropsComponents();
    kestrel::ComponentRegistry::Register<TotalManager>("TotalManager");
    kestrel::ComponentRegistry::Register<SceneBehaviour>("SceneBehaviour");
}

int RunClient(const ClientOptions& o) {
    kestrel::Engine& engine = kestrel::Engine::Get();
    std::unique_ptr<kestrel::InputPump> input;  // a window's events; a run without one has none
    try {
        Configure(o);
        if (o.window) input = std::make_unique<kestrel::InputPump>();
        // A scene without a scene file in the resources directory comes from the scene bundles.
        const std::string sceneFile = kestrel::SceneFiles::PathFor(o.firstScene);
        // Bundles are searched only when the scene file is missing, because && stops at the first
        // false. OpenPackagedScene may also throw, and the catch below reports that too.
        if (!fs::exists(sceneFile) && !OpenPackagedScene(o.firstScene))
            throw StartupError("scene \"" + o.firstScene + "\": no scene file " + sceneFile +
                               ", and no scene bundle of the manifest holds it");
        // Installed before the load, so that sprite names met while the scene is built can already
        // be found in its bundles.
        InstallPackagedSpriteResolver();
        kestrel::SceneManager::LoadSceneImmediate(o.firstScene);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ardenvale-client: %s\n", e.what());
        // Set-up may have stopped before the pump was made; resetting an empty unique_ptr does
        // nothing.
        input.reset();
        kestrel::AudioSystem::SetOutput(nullptr);
        kestrel::Graphics::SetDevice(nullptr);
        return 1;
    }

    // The engine and the --seconds limit read the same clock, and start is taken after the first
    // scene has loaded, so loading time does not count towards the limit.
    auto clock = std::make_shared<kestrel::SteadyClock>();
    engine.SetClock(clock);
    const double start = clock->Now();
    long frames = 0;
    auto nextFrame = std::chrono::steady_clock::now();
    while (!kestrel::Application::quitRequested()) {
        // Tested before the step, so --frames 3 steps three times unless something ends the run
        // sooner.
        if (o.frames && frames >= *o.frames) break;
        if (o.seconds && clock->Now() - start >= *o.seconds) break;
        engine.Step();
        ++frames;
        // Leaving here means the last frame is counted but neither captured nor presented.
        if (input && input->quitRequested()) break;  // the player closed the window
        if (kestrel::Graphics::hasDevice()) {
            // frames has already been incremented, so with --screenshot-every 10 the first picture
            // is frame 10, written as frame-000010.png. ParseClientOptions refuses 0, which would
            // make the remainder a division by zero.
            if (!o.screenshotDir.empty() && frames % o.screenshotEvery == 0) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06ld.png", frames);
                try {
                    const std::string path = (fs::path(o.screenshotDir) / name).string();
                    kestrel::ScreenCapture::CaptureScreenshot(path);
                    kestrel::Debug::Log("ardenvale-client: frame written to " + path);
                } catch (const std::exception& e) {
                    kestrel::Debug::LogError(std::string("ardenvale-client: ") + e.what());
                }
            }
            kestrel::Graphics::device().Present();
        }
        int rate = kestrel::Application::targetFrameRate > 0 ? kestrel::Application::targetFrameRate
                                                             : kDefaultFrameRate;
        // At 60 frames a second the integer division gives 16666666 ns. Adding it to the previous
        // deadline rather than to the current time keeps one late wake-up from delaying all the
        // frames after it.
        nextFrame += std::chrono::nanoseconds(1'000'000'000 / rate);
        auto now = std::chrono::steady_clock::now();
        if (nextFrame > now)
            std::this_thread::sleep_until(nextFrame);
        else
            nextFrame = now;  // behind: don't try to catch up with a burst of frames
    }
    // The engine shuts down before the bundles close, since closing them destroys assets that its
    // scenes may still use. The device stays set until the bundles are closed and the shader
    // registry is cleared.
    engine.Shutdown();
    ClosePackagedScenes();
    input.reset();
    kestrel::AudioSystem::SetOutput(nullptr);  // the sound device closes
    kestrel::Shader::ClearRegistry();
    kestrel::Graphics::SetDevice(nullptr);
    // Saved after the engine's shutdown, so preferences changed during it are still written.
    kestrel::PlayerPrefs::Save();
    kestrel::Debug::Log("ardenvale-client: stopped after " + std::to_string(frames) + " frames");
    return kestrel::Application::exitCode();
}

}  // namespace ardenvale
