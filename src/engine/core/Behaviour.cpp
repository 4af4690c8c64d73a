/*
 * Turns changes of the enabled switch and of the object's active state into paired lifecycle
 * callbacks, and forwards routines to the engine with this behaviour as owner. Activate and
 * Deactivate both check the current state themselves, so calling them repeatedly is harmless;
 * live_ keeps OnEnable and OnDisable alternating.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace kestrel {

Behaviour::Behaviour() = default;

Behaviour::~Behaviour() {
    Engine::Get().UnregisterBehaviour(this);
}

void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (on)
        Activate();
    else
        Deactivate();
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy();
}

void Behaviour::Activate() {
    if (IsDestroyed() || !gameObject() || !gameObject()->activeInHierarchy()) return;
    if (!awoken_) {
        awoken_ = true;
        Awake();
        // Awake is user code and may have destroyed the behaviour or deactivated its object, so
        // the conditions are tested again before OnEnable.
        if (IsDestroyed() || !gameObject() || !gameObject()->activeInHierarchy()) return;
    }
    if (enabled_ && !live_) {
        live_ = true;
        OnEnable();
    }
}

void Behaviour::Deactivate() {
    if (!live_) return;
    // Callers change the switch or active state first and then call this; a behaviour that still
    // qualifies as active stays live.
    if (enabled_ && gameObject() && gameObject()->activeInHierarchy() && !IsDestroyed()) return;
    live_ = false;
    OnDisable();
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
    if (IsDestroyed()) {
        Debug::LogError("StartCoroutine on a destroyed behaviour");
        return nullptr;
    }
    return Engine::Get().StartRoutine(std::move(routine), this);
}

void Behaviour::StopCoroutine(const Coroutine& routine) {
    // Routines of other owners are ignored, as are finished ones, whose owner the engine has
    // cleared.
    if (routine && routine->owner == this) Engine::Get().StopRoutine(routine);
}

void Behaviour::StopAllCoroutines() {
    Engine::Get().StopRoutinesOf(this);
}

void Behaviour::RegisterMessage(const std::string& method, std::function<void(const std::string&)> handler) {
    messages_[method] = std::move(handler);
}

bool Behaviour::HandleMessage(const std::string& method, const std::string& arg) {
    auto it = messages_.find(method);
    if (it == messages_.end()) return false;
    auto handler = it->second;  // the handler may replace itself
    handler(arg);
    return true;
}

void Behaviour::OnObjectDestroy() {
    Engine::Get().StopRoutinesOf(this);
    Engine::Get().UnregisterBehaviour(this);
    messages_.clear();
    Component::OnObjectDestroy();
}

}  // namespace kestrel
