/*
 * Holds the mutable state behind the application, screen, quality and device facts, and fills the
 * device part from the running machine. Quitting just sets a flag and a code that others poll,
 * while opening an address goes to an installed handler or, failing that, to the log. DetectHost
 * ends with ReadBattery, and WatchBattery hooks the same read into the engine's frame start, so
 * both share one way of updating the battery fields.
 */
#include "engine/core/Application.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kestrel {

namespace {
bool quitRequested_ = false;
int exitCode_ = 0;
std::function<void(const std::string&)> openUrlHandler_;
}  // namespace

bool Application::isEditor() {
    return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor ||
           platform == RuntimePlatform::LinuxEditor;
}

bool Application::isMobilePlatform() {
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

void Application::Quit(int code) {
    quitRequested_ = true;
    exitCode_ = code;
}

bool Application::quitRequested() {
    return quitRequested_;
}
int Application::exitCode() {
    return exitCode_;
}

void Application::OpenURL(const std::string& url) {
    if (openUrlHandler_) {
        openUrlHandler_(url);
        return;
    }
    Debug::Log("Application.OpenURL: " + url);
}

void Application::SetOpenUrlHandler(std::function<void(const std::string&)> handler) {
    openUrlHandler_ = std::move(handler);
}

// Platform, paths, version and reachability keep their values here; the quit state, handler, frame
// rate and playing flag go back to their defaults.
void Application::Reset() {
    quitRequested_ = false;
    exitCode_ = 0;
    openUrlHandler_ = nullptr;
    targetFrameRate = -1;
    isPlaying = true;
}

void Screen::SetResolution(int w, int h) {
    width = w;
    height = h;
    safeArea = Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
}

void QualitySettings::SetQualityLevel(int index, bool) {
    // The signed check comes first because a negative index cast to an unsigned size would look
    // huge. With three names, 0 to 2 pass and 3 throws, leaving level_ unchanged.
    if (index < 0 || index >= static_cast<int>(names.size()))
        throw std::out_of_range("QualitySettings.SetQualityLevel: level " + std::to_string(index) + " of " +
                                std::to_string(names.size()));
    level_ = index;
}

void SystemInfo::DetectHost() {
    utsname u{};
    if (uname(&u) == 0) {
        operatingSystem = std::string(u.sysname) + " " + u.release;
        deviceName = u.nodename;
        deviceModel = std::string("Desktop ") + u.machine;
    }
    processorCount = static_cast<int>(std::thread::hardware_concurrency());
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    // Both factors are divided by 1024 before multiplying, which gives megabytes without a large
    // intermediate product: 4194304 pages of 4096 bytes become 4096 * 4 = 16384.
    if (pages > 0 && pageSize > 0) systemMemorySize = static_cast<int>(pages / 1024 * (pageSize / 1024));
    std::ifstream id("/etc/machine-id");
    std::getline(id, deviceUniqueIdentifier);
    ReadBattery();
}

namespace {

// A file that cannot be opened gives an empty string, which callers treat as no value.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

}  // namespace

void SystemInfo::ReadBattery(const std::string& root) {
    batteryLevel = -1.0f;
    batteryStatus = BatteryStatus::Unknown;
    std::error_code ec;
    std::vector<std::filesystem::path> supplies;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        supplies.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the choice among several batteries
    // repeatable.
    std::sort(supplies.begin(), supplies.end());
    for (const auto& supply : supplies) {
        if (FirstLine(supply / "type") != "Battery") continue;
        const std::string capacity = FirstLine(supply / "capacity");
        char* end = nullptr;
        const long percent = std::strtol(capacity.c_str(), &end, 10);
        // The text must be a whole number from 0 to 100: "87" gives 0.87, while "87%" stops strtol
        // early and leaves -1. The empty check is needed because strtol on "" also ends at the
        // terminator.
        if (!capacity.empty() && end && *end == '\0' && percent >= 0 && percent <= 100)
            batteryLevel = static_cast<float>(percent) / 100.0f;
        const std::string status = FirstLine(supply / "status");
        if (status == "Charging")
            batteryStatus = BatteryStatus::Charging;
        else if (status == "Discharging")
            batteryStatus = BatteryStatus::Discharging;
        else if (status == "Not charging")
            batteryStatus = BatteryStatus::NotCharging;
        else if (status == "Full")
            batteryStatus = BatteryStatus::Full;
        // The first battery decides, even if its capacity or status was not understood.
        return;
    }
}

void SystemInfo::WatchBattery() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    Engine::Get().AddHook(FramePhase::FrameStart, [] {
        // Starting at 0 makes the first frame read at once; after that, frames within a second of
        // the last read return early.
        static double next = 0;
        const double now = Engine::Get().clock()->Now();
        if (now < next) return;
        next = now + 1.0;
        ReadBattery();
    });
}

}  // namespace kestrel
