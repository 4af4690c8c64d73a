#pragma once
// The root of a scene's grass. When it wakes it becomes the Instance and marks every grass patch
// (DetailInfo) below it as movable, so that combining may merge them. On its first frame inside the
// Windows authoring tool it combines the grass (GraphicsOptimizer::OptimizeGrass) and destroys the
// patches; in the game it hands every combined grass mesh below it (inactive ones too) whose light
// map index is valid its light map's colour texture as "_LightMap" of the mesh's shared material.
// Then it follows the vegetation tier: High switches every combined grass object below it on
// (inactive ones included), Low switches them all off.
//
// Registered with VegetationQuality while it lives; Instance is cleared when it is destroyed.
// Thread: main.

#include <string>

#include "engine/core/Behaviour.h"
#include "render/quality/VegetationQuality.h"

namespace ardenvale {

class VegetationSetup : public kestrel::Behaviour, public IVegetationSetup {
public:
    static inline VegetationSetup* Instance = nullptr;

    VegetationSetup() { SetName("VegetationSetup"); }
    ~VegetationSetup() override;
    std::string TypeName() const override { return "VegetationSetup"; }

    /// Numeric form of the tier: 1 (High) on, 0 (Low) off; anything else changes nothing.
    void SetQualityLevel(int quality);
    void SetQualityLevel(VegetationQuality::Quality level) override {
        SetQualityLevel(static_cast<int>(level));
    }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Release();
};

}  // namespace ardenvale
