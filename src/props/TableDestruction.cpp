/*
 * Keeps a damage area alive at the object's position and repeats it every frame until Destroy.
 * Radius, Rect and Sector each store a shape, start playing and apply it at once; Update carries
 * on from the next frame. Apply reads the transform afresh each time, so the area follows a moving
 * object.
 */
#include "props/TableDestruction.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "props/Destruction.h"

namespace ardenvale {

namespace {
float Size(float v, const char* member) {
    if (!(v >= 0) || !std::isfinite(v))
        throw std::invalid_argument(std::string("TableDestruction.") + member +
                                    ": sizes must be finite and not negative");
    return v;
}
float Finite(float v, const char* member, const char* what) {
    if (!std::isfinite(v))
        throw std::invalid_argument(std::string("TableDestruction.") + member + ": the " + what +
                                    " must be finite");
    return v;
}
}  // namespace

void TableDestruction::Radius(float radius, float force) {
    _radius = Size(radius, "Radius");
    _force = Finite(force, "Radius", "force");
    _type = SphereType;
    // After Destroy this stays false, so a late call stores its values but Apply returns without a
    // query.
    _playing = !_isDestroy;
    Apply();
}

void TableDestruction::Rect(float x, float y, float z, float force) {
    // All values are checked before the first is stored, so a rejected call leaves the previous
    // query as it was.
    Size(x, "Rect");
    Size(y, "Rect");
    Size(z, "Rect");
    _force = Finite(force, "Rect", "force");
    _x = x;
    _y = y;
    _z = z;
    _type = BoxType;
    _playing = !_isDestroy;
    Apply();
}

void TableDestruction::Sector(float radius, float angle, float force) {
    _radius = Size(radius, "Sector");
    _angle = Finite(angle, "Sector", "angle");
    _force = Finite(force, "Sector", "force");
    _type = SectorType;
    _playing = !_isDestroy;
    Apply();
}

void TableDestruction::Destroy() {
    if (_isDestroy) return;
    _isDestroy = true;
    _playing = false;
    if (auto go = gameObjectRef()) kestrel::Object::Destroy(go);
}

void TableDestruction::Update() {
    // The frame stamp stops a shape set earlier in this frame from being applied a second time by
    // Update.
    if (_playing && _appliedFrame != kestrel::Time::frameCount) Apply();
}

void TableDestruction::Apply() {
    kestrel::Transform* t = transform();
    if (!_playing || !t) return;
    // Stamped only when a query really runs; a call without a transform leaves Update free to try
    // again.
    _appliedFrame = kestrel::Time::frameCount;
    const kestrel::Vector3 p = t->position();
    switch (_type) {
        case SphereType:
            Destruction::ApplyDamage(p, _radius, _force);
            break;
        case BoxType:
            Destruction::ApplyDamage(p, t->rotation(), _x, _y, _z, _force);
            break;
        case SectorType:
            Destruction::ApplyDamage(p, t->rotation(), _radius, _angle, _force);
            break;
        default:
            break;
    }
}

}  // namespace ardenvale
