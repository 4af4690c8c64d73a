#include "update/HotFixManager.h"

#include "engine/core/GameObject.h"
#include "launch/L.h"

namespace ardenvale {

HotFixManager* HotFixManager::GetInstance() {
    if (!kestrel::IsNull(_instance)) return _instance;
    auto go = kestrel::GameObject::Create("HitFixManager");
    kestrel::GameObject::DontDestroyOnLoad(go);
    _instance = go->AddComponent<HotFixManager>().get();
    return _instance;
}

HotFixManager::~HotFixManager() {
    if (_instance == this) _instance = nullptr;
}

void HotFixManager::Start() { L::Log("HotFixManager: the update takes over"); }

}  // namespace ardenvale
