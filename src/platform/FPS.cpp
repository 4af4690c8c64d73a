#include "platform/FPS.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Engine.h"
#include "launch/Format.h"

namespace ardenvale {

void FPS::Log(const std::string& s) {
    if (!IsScreenLog) return;
    if (!kestrel::GameObject::Find("FPS")) {
        auto go = kestrel::GameObject::Create("FPS");
        kestrel::GameObject::DontDestroyOnLoad(go);
        go->AddComponent<FPS>();
    }
    float t = std::trunc(static_cast<float>(kestrel::Engine::Get().clock()->Now()) * 10.0f) / 10.0f;
    std::string line = s + "," + ShortFloat(t) + "差" + ShortFloat(t - _fT);
    _fT = t;
    _sLogs.push_back(std::move(line));
    while (_sLogs.size() > kMaxLogLines) _sLogs.pop_front();
}

}  // namespace ardenvale
