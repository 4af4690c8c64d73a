#include "platform/FPS.h"

#include <cmath>
#include <cstdio>

#include "common/AssetDataPath.h"
#include "common/Format.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace ardenvale {

namespace {
double RealTime() {
    return kestrel::Engine::Get().clock()->Now();
}
}  // namespace

void FPS::Log(const std::string& s) {
    if (!IsScreenLog) return;
    if (!kestrel::GameObject::Find("FPS")) {
        auto go = kestrel::GameObject::Create("FPS");
        kestrel::GameObject::DontDestroyOnLoad(go);
        go->AddComponent<FPS>();
    }
    // Cuts the time to tenths: 12.38 becomes 12.3, and after an earlier line at 11.1 the
    // difference is about 1.2. The first line is measured from 0, so its difference equals its
    // time.
    float t = std::trunc(static_cast<float>(RealTime()) * 10.0f) / 10.0f;
    std::string line = s + "," + ShortFloat(t) + "差" + ShortFloat(t - _fT);
    _fT = t;
    _sLogs.push_back(std::move(line));
    while (_sLogs.size() > kMaxLogLines)
        _sLogs.pop_front();
}

void FPS::AddContent(const std::string& content) {
    if (IsScreenLog) return;
    // Room is made before the push, so the list never exceeds 26 lines; Log trims after its push
    // instead.
    while (_content.size() >= kMaxContentLines)
        _content.pop_front();
    _content.push_back(content);
    // The joined text is rebuilt here, when a line arrives, so that OnGUI can draw it without
    // joining on each pass.
    _contentStr.clear();
    for (size_t i = 0; i < _content.size(); ++i) {
        if (i) _contentStr += '\n';
        _contentStr += _content[i];
    }
}

void FPS::Start() {
    // Without this the first window would reach back to clock time 0 and give a far too low rate.
    lastInterval = RealTime();
    frames = 0;
    style.fontSize = 30;
    style.textColor = kestrel::Color::red();
}

void FPS::Update() {
    ++frames;
    double now = RealTime();
    if (now > lastInterval + updateInterval) {
        // Divides by the time that really passed, not by the nominal 0.5: 31 frames in 0.51 s give
        // about 60.8.
        fps = static_cast<float>(frames / (now - lastInterval));
        frames = 0;
        lastInterval = now;
    }
}

void FPS::OnGUI() {
    using kestrel::Rect;
    using kestrel::Screen;
    if (IsScreenLog) {
        std::string text;
        for (auto it = _sLogs.rbegin(); it != _sLogs.rend(); ++it)
            text += *it + "\n";
        kestrel::ImmediateGui::Label(
            Rect(10, 10, static_cast<float>(Screen::width), static_cast<float>(Screen::height)), text, style);
        // Log mode ends here, so the log is drawn even when IsFps is off.
        return;
    }
    if (!AssetDataPath::IsFps) return;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f", static_cast<double>(fps));
    kestrel::ImmediateGui::Label(Rect(10, 10, 120, 45), std::string("fps:") + rate, style);
    kestrel::ImmediateGui::Label(
        Rect(10, 40, static_cast<float>(Screen::width - 10), static_cast<float>(Screen::height - 40)),
        _contentStr, style);
}

}  // namespace ardenvale
