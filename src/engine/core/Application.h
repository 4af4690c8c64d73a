#pragma once
// Process-wide facts about the running application, the screen and the device. All settable, so
// tests and the command line decide what the client believes it runs on. Thread: main.

#include <functional>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

enum class RuntimePlatform {
    WindowsEditor,
    OSXEditor,
    LinuxEditor,
    WindowsPlayer,
    OSXPlayer,
    LinuxPlayer,
    Android,
    IPhonePlayer,
};

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2
};

struct Application {
    static inline RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    static inline int targetFrameRate = -1;  // -1: uncapped
    static inline NetworkReachability internetReachability =
        NetworkReachability::ReachableViaLocalAreaNetwork;
    /// Writable data directory, a plain path without trailing separator.
    static inline std::string persistentDataPath;
    /// Packaged read-only assets directory, a plain path without trailing separator (or an address
    /// with a scheme on platforms whose packaged assets are not plain files).
    static inline std::string streamingAssetsPath;
    /// Packaged resources (templates, scenes, images) loaded by path.
    static inline std::string resourcesPath;
    static inline std::string version = "1.0";
    static inline bool isPlaying = true;

    static bool isEditor();
    static bool isMobilePlatform();
    /// Asks the main loop to stop after the current frame.
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    /// Opens an address through the handler installed by the host (default: log it).
    static void OpenURL(const std::string& url);
    static void SetOpenUrlHandler(std::function<void(const std::string&)> handler);
    static void Reset();
};

enum class SleepTimeout { NeverSleep = -1, SystemSetting = -2 };

struct Screen {
    static inline int width = 1280;
    static inline int height = 720;
    static inline float dpi = 160.0f;
    static inline Rect safeArea{0, 0, 1280, 720};
    static inline int sleepTimeout = static_cast<int>(SleepTimeout::SystemSetting);
    static inline bool fullScreen = false;
    /// Sets size and a safe area covering the whole screen.
    static void SetResolution(int w, int h);
};

enum class AnisotropicFiltering { Disable = 0, Enable = 1, ForceEnable = 2 };

/// The engine's quality levels: named presets the renderer reads (level 0 is the cheapest).
struct QualitySettings {
    static inline std::vector<std::string> names = {"Low", "Medium", "High"};
    /// Disable: no texture filters anisotropically; Enable: each texture as its anisoLevel says;
    /// ForceEnable: every texture at least at level 9. Read whenever a texture is drawn with.
    static inline AnisotropicFiltering anisotropicFiltering = AnisotropicFiltering::Enable;
    /// Samples a pixel of the screen: 0 (none), 2, 4 or 8 (other values count as the next lower
    /// of these). The renderer applies a change at the start of the next frame.
    static inline int antiAliasing = 0;
    static int GetQualityLevel() { return level_; }
    /// Selects the level `index` of `names`. Throws std::out_of_range for an index outside them.
    static void SetQualityLevel(int index, bool applyExpensiveChanges = true);

private:
    static inline int level_ = 2;
};

enum class BatteryStatus { Unknown = 0, Charging = 1, Discharging = 2, NotCharging = 3, Full = 4 };

struct SystemInfo {
    static inline std::string deviceModel = "Desktop";
    static inline std::string deviceName = "ardenvale";
    static inline std::string deviceUniqueIdentifier = "";
    static inline std::string operatingSystem = "Linux";
    static inline float batteryLevel = -1.0f;  // -1: unknown
    static inline BatteryStatus batteryStatus = BatteryStatus::Unknown;
    static inline int systemMemorySize = 0;  // MB
    static inline int processorCount = 1;
    static inline std::string graphicsDeviceName = "";
    /// Fills the desktop values from the running machine, the battery included.
    static void DetectHost();
    /// Reads batteryLevel and batteryStatus from the first supply of type "Battery" under `root`
    /// (the Linux power-supply class); -1 and Unknown when there is none or it cannot be read.
    static void ReadBattery(const std::string& root = "/sys/class/power_supply");
    /// Keeps the battery values current: reads them again once a second of real time, at the start
    /// of a frame. Idempotent.
    static void WatchBattery();
};

}  // namespace kestrel
