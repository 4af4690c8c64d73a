#include "engine/core/Application.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <thread>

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

bool Application::quitRequested() { return quitRequested_; }
int Application::exitCode() { return exitCode_; }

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

void SystemInfo::DetectHost() {
    utsname u{};
    if (uname(&u) == 0) {
        operatingSystem = std::string(u.sysname) + " " + u.release;
        deviceName = u.nodename;
        deviceModel = std::string("Desktop ") + u.machine;
    }
    processorCount = static_cast<int>(std::thread::hardware_concurrency());
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) systemMemorySize = static_cast<int>(pages / 1024 * (pageSize / 1024));
    std::ifstream id("/etc/machine-id");
    std::getline(id, deviceUniqueIdentifier);
}

}  // namespace kestrel
