#pragma once
// A weapon trail between an outer and an inner point of the blade. Ended, it fades out over
// _fadeoutDuration seconds of clock time: the ribbon spreads outward at _spreadSpeed while its own
// material's "_Color" alpha and "_Brightness" run down to 0; then its vertices collapse (the
// renderer stays on, so the next swing draws again). Owns the renderer's material copy.
// Thread: main.

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "render/effects/WeaponTrailBase.h"

namespace kestrel {
class Material;
}

namespace ardenvale {

class ProceduralSimpleNew : public WeaponTrailBase {
public:
    ProceduralSimpleNew() { SetName("ProceduralSimpleNew"); }
    std::string TypeName() const override { return "ProceduralSimpleNew"; }

    std::shared_ptr<kestrel::GameObject> _innerPoint, _outerPoint;
    float _fadeoutDuration = 0.25f;  // seconds
    float _spreadSpeed = 2;          // units per second

    void StartTrail() override;
    void EndTrail() override;
    void ClearTrail() override;

    bool isFading() const { return _fadeoutTime != 0; }
    float fadeAlpha() const { return _fadeAlpha; }
    float fadeBrightness() const { return _fadeBrightness; }
    const std::shared_ptr<kestrel::Material>& material() const { return _materal; }

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;
    /// Fields: the base's, "_innerPoint", "_outerPoint" (objects), "_fadeoutDuration" (seconds),
    /// "_spreadSpeed".
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Itterate() override;

private:
    void Fade();

    double _fadeoutTime = 0;  // clock time the fade ends; 0: not fading
    std::shared_ptr<kestrel::Material> _materal;
    float _originalBrightness = 0;
    kestrel::Color _originalColor{1, 1, 1, 1};
    float _fadeAlpha = 1;
    float _fadeBrightness = 4;
};

}  // namespace ardenvale
