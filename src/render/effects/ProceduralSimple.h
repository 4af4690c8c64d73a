#pragma once
// A weapon trail through any number of marker points across the blade, coloured along its length by
// a ramp (column 0, the newest, is white). It vanishes at once when ended. With fewer than two
// marker points it logs an error, builds no mesh and records nothing. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "render/effects/WeaponTrailBase.h"

namespace ardenvale {

class ProceduralSimple : public WeaponTrailBase {
public:
    ProceduralSimple() { SetName("ProceduralSimple"); }
    std::string TypeName() const override { return "ProceduralSimple"; }

    /// Marker points across the blade, in order (at least two).
    std::vector<std::shared_ptr<kestrel::GameObject>> _shapePoints;
    /// Colour ramp from the newest to the oldest column.
    std::vector<kestrel::Color> _colors;
    /// Start whenever enabled.
    bool _autoStart = false;

    void StartTrail() override;
    void EndTrail() override;
    void ClearTrail() override;

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;
    void OnDestroy() override;
    /// Fields: the base's, "_shapePoints" (object list), "_colors", "_autoStart".
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Itterate() override;
};

}  // namespace ardenvale
