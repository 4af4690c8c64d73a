#pragma once
// Physics values as the scripts hold them. A script may keep a hit long after the query, past the
// destruction of the collider it names, so the script-side hit holds its collider weakly: once the
// collider is gone `collider`, `transform` and `rigidbody` read nil (a destroyed collider that is
// still referenced elsewhere reads as itself, and IsNull tells). Bindings that hand a
// kestrel::RaycastHit to Lua convert it with ToScript; kestrel::RaycastHit itself is not exported.
// Thread: main.

#include <cstddef>
#include <memory>

#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace kestrel {
class Collider;
}

namespace ardenvale::bindings {

/// The Lua class "RaycastHit". Default-constructed it is the empty hit (no collider, distance 0).
struct ScriptRaycastHit {
    kestrel::Vector3 point;
    kestrel::Vector3 normal;
    float distance = 0;
    std::weak_ptr<kestrel::Collider> collider;
};

ScriptRaycastHit ToScript(const kestrel::RaycastHit& hit);

/// The most entries a non-allocating query fills: the length of a results table (its entries 1..n)
/// is its capacity, and a longer table is refused rather than allocated for.
constexpr size_t kMaxQueryResults = 1024;

}  // namespace ardenvale::bindings
