#pragma once
// A component with an enabled switch and the lifecycle callbacks the engine calls.
//
// Order for a behaviour added to an active object: Awake and OnEnable at once; Start on the next
// frame before its first Update. Each frame: FixedUpdate (per physics step), Update, LateUpdate.
// Disabling or deactivating calls OnDisable; destruction calls OnDisable (when enabled) then
// OnDestroy. Routines started on a behaviour stop when its object is destroyed.

#include <functional>
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace kestrel {

class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    /// Enabled, on an object active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const;

    /// Starts a routine on this behaviour: it runs to its first wait before this returns.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();

    /// Handler for GameObject::SendMessage(method, text).
    void RegisterMessage(const std::string& method, std::function<void(const std::string&)> handler);
    bool HandleMessage(const std::string& method, const std::string& arg);

    // Lifecycle callbacks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}
    virtual void OnTransformParentChanged() {}
    /// Immediate-mode GUI pass, after the canvases.
    virtual void OnGUI() {}

protected:
    void OnObjectDestroy() override;

private:
    friend class Engine;
    friend class GameObject;
    // Engine-side lifecycle bookkeeping.
    void Activate();    // awake on first activation, then enable when active and enabled
    void Deactivate();  // OnDisable when it was enabled

    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable called and OnDisable not yet
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);
    size_t engineSlot_ = kNoSlot;  // this behaviour's place in the engine's list
    std::map<std::string, std::function<void(const std::string&)>> messages_;
};

}  // namespace kestrel
