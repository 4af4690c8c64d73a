#pragma once
// An attack volume set up by scripts: Radius, Rect or Sector gives its shape and force, applies
// the matching Destruction query at once from the object's position (and rotation), and from then
// on applies it again every frame, from wherever the object is, until Destroy. A later call
// replaces the shape. Sizes must be finite and not negative, angles and forces finite
// (std::invalid_argument otherwise). Thread: main.

#include "engine/core/Behaviour.h"

namespace ardenvale {

class TableDestruction : public kestrel::Behaviour {
public:
    enum Type { None = 0, SphereType = 1, BoxType = 2, SectorType = 3 };

    /// A sphere of `radius`.
    void Radius(float radius, float force);
    /// A box `x` wide, `z` deep, reaching `y` above and below the object (see Destruction).
    void Rect(float x, float y, float z, float force);
    /// A sector of `radius` opening `angle` degrees about the object's forward axis.
    void Sector(float radius, float angle, float force);
    /// Stops the volume and destroys its object (once).
    void Destroy();

    int type() const { return _type; }
    bool playing() const { return _playing; }

    std::string TypeName() const override { return "TableDestruction"; }

protected:
    void Update() override;

private:
    void Apply();

    float _radius = 0, _angle = 0, _x = 0, _y = 0, _z = 0, _force = 0;
    bool _playing = false, _isDestroy = false;
    int _type = None;
    int64_t _appliedFrame = -1;  // the frame of the last query: one per frame
};

}  // namespace ardenvale
