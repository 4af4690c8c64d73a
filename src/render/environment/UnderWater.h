#pragma once
// The underwater look of one water area (its object's height is the water line). After all
// per-frame updates it decides afresh whether the main camera is under water: always with
// forceUnderWater; otherwise only while the character swims (GraphicsManager::IsSwimming) and all
// four corners of the main camera's near plane are at or below the line. Under water it enables
// the global keyword "UNDERWATER", puts the underwater fog on (not when forced) and shows the
// caustic frame of the moment as "_CausticTex"; out of the water it disables the keyword and puts
// the scene's own fog back (taken on the first frame). On its first frame it also publishes
// "_CausticParam", "_SunDir", "_SunColor" and "_UnderWaterCol".
//
// IsUnderWater() is the decision of the last area that ran (the post-effect stack reads it).
// Disabling the component switches the look off. Thread: main.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class GameObject;
class Texture2D;
}  // namespace kestrel

namespace ardenvale {

class UnderWater : public kestrel::Behaviour {
public:
    static constexpr const char* kKeyword = "UNDERWATER";
    /// "_SunDir" without a sun.
    static constexpr kestrel::Vector4 kDefaultSunDir{-0.31f, -0.57f, -0.76f, -1.0f};

    UnderWater() { SetName("UnderWater"); }
    std::string TypeName() const override { return "UnderWater"; }

    bool forceUnderWater = false;
    float height = 61;
    kestrel::Color underWaterCol{1, 1, 1, 1};
    kestrel::Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogStart = 10, fogEnd = 100;
    std::vector<std::shared_ptr<kestrel::Texture2D>> causticTextures;
    int framePerSecond = 8;
    float causticScale = 32;
    kestrel::Color causticColor{1, 1, 1, 1};
    /// The sun's object: its forward axis is the light direction.
    std::shared_ptr<kestrel::GameObject> sun;
    kestrel::Color sunColor{1, 1, 1, 1};

    static bool IsUnderWater() { return isUnderWater; }
    /// The caustic frame shown at `time` seconds: floor(time × fps) modulo `count` (0 when count < 1).
    static int CausticFrame(double time, int framePerSecond, int count);

    void Start() override;
    void LateUpdate() override;
    void OnDisable() override;
    /// Fields: "forceUnderWater", "height", "underWaterCol", "fogColor", "fogStart", "fogEnd",
    /// "causticTextures" (Texture2D assets), "framePerSecond", "causticScale" (not 0),
    /// "causticColor", "sun" (object reference), "sunColor" (colours of both up to intensity 8).
    void Serialize(kestrel::Serializer& s) override;

private:
    bool CameraBelowLine() const;
    void RestoreFog() const;

    static inline bool isUnderWater = false;
    kestrel::Color defaultFogColor{0.5f, 0.5f, 0.5f, 1};
    float defaultFogStart = 0, defaultFogEnd = 300;
    bool captured_ = false;
    mutable std::array<kestrel::Vector3, 4> frustumCorners{};
    kestrel::Vector4 causticParam{};
};

}  // namespace ardenvale
