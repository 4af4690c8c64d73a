/*
 * Turns an object into a script-controlled trigger area and passes the engine's enter and exit
 * callbacks on to the scripts' handlers. The first accepted sizing call fixes the shape, since
 * each of the two setters returns early once the other's collider exists; later calls of the same
 * kind only resize. Destroy merely raises a flag: from then on nothing is reported, and the next
 * FixedUpdate destroys the object instead of waking its body.
 */
#include "props/TableTrigger.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "render/pipeline/LayerUtil.h"

namespace ardenvale {

namespace {
float Size(float v, const char* member) {
    // The negated comparison also refuses NaN, which fails every ordering test; infinity passes it
    // and needs the second test.
    if (!(v >= 0) || !std::isfinite(v))
        throw std::invalid_argument(std::string("TableTrigger.") + member +
                                    ": must be finite and not negative");
    return v;
}
}  // namespace

void TableTrigger::Awake() {
    if (gameObject()) gameObject()->SetLayer(LayerUtil::Trigger);
}

// Reuses a Rigidbody already on the object, whose gravity and kinematic settings are then
// overwritten.
void TableTrigger::AddBody() {
    kestrel::GameObject* go = gameObject();
    auto rb = go->GetComponent<kestrel::Rigidbody>();
    if (!rb) rb = go->AddComponent<kestrel::Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetIsKinematic(false);
}

void TableTrigger::SetRadius(float radius) {
    // Checked before the early return, so a bad radius throws even where the call would otherwise
    // be ignored.
    Size(radius, "Radius");
    if (_boxCollider || !gameObject() || IsDestroyed()) return;
    if (!_sphereCollider) {
        _sphereCollider = gameObject()->AddComponent<kestrel::SphereCollider>();
        _sphereCollider->SetIsTrigger(true);
        AddBody();
    }
    _sphereCollider->SetRadius(radius);
}

void TableTrigger::Rect(float x, float y, float z) {
    Size(x, "Rect");
    Size(y, "Rect");
    Size(z, "Rect");
    if (_sphereCollider || !gameObject() || IsDestroyed()) return;
    if (!_boxCollider) {
        _boxCollider = gameObject()->AddComponent<kestrel::BoxCollider>();
        _boxCollider->SetIsTrigger(true);
        AddBody();
    }
    _boxCollider->SetSize({x, y, z});
}

void TableTrigger::Destroy() {
    _isDestroy = true;
}

void TableTrigger::FixedUpdate() {
    if (_isDestroy) {
        if (auto go = gameObjectRef()) kestrel::Object::Destroy(go);
        return;
    }
    // A body at rest falls asleep, and a sleeping body meets nothing that is not itself moving.
    if (auto rb = GetComponent<kestrel::Rigidbody>(); rb && (_sphereCollider || _boxCollider)) rb->WakeUp();
}

void TableTrigger::Report(kestrel::Collider& other, const EventPhysical& event) {
    // Calling an empty std::function throws, so an unset event has to end here.
    if (_isDestroy || !event) return;
    kestrel::GameObject* go = other.gameObject();
    if (!go) return;
    auto t = go->GetComponent<TablePhysical>();
    if (!t) return;
    EventPhysical call = event;  // the handler may replace the event it runs from
    call(t);
}

void TableTrigger::OnTriggerEnter(kestrel::Collider& other) {
    Report(other, EnterEvent);
}

void TableTrigger::OnTriggerExit(kestrel::Collider& other) {
    Report(other, ExitEvent);
}

void TableTrigger::OnDestroy() {
    EnterEvent = nullptr;  // the scripts' handlers may hold this component
    ExitEvent = nullptr;
}

}  // namespace ardenvale
