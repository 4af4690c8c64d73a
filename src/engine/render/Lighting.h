#pragma once
// Scene lighting that the shaders read: the main directional light, ambient colour, fog, and the
// light maps of baked scenes. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {

class Material;
class Texture2D;

enum class LightType { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

/// A light. The renderer uses the brightest enabled directional light as the main light (its
/// direction and colour times intensity reach shaders as k_MainLightDir / k_MainLightColor).
class Light : public Behaviour {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;
    /// Layers this light lights (all by default).
    int cullingMask = -1;
    /// Reach of a point or spot light in world units.
    float range = 10.0f;
    /// Full cone angle of a spot light, degrees.
    float spotAngle = 30.0f;
    /// Kept for scene data and the shadow passes that read it.
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f;

    /// Fields: "type" (0 spot, 1 directional, 2 point), "color", "intensity", "range",
    /// "spotAngle", "shadows" (0 none, 1 hard, 2 soft), "shadowStrength", "cullingMask". Values
    /// out of range are refused (std::invalid_argument).
    void Serialize(Serializer& s) override;

    /// Enabled lights on active objects, in creation order.
    static std::vector<std::shared_ptr<Light>> AllLights();
    /// The main directional light, or null.
    static std::shared_ptr<Light> MainLight();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

/// A scene's sky and ambient colour as scene data: while enabled, RenderSettings::skybox is
/// `material` and RenderSettings::ambientLight is `ambientLight`; disabling or destroying it puts
/// back the values it replaced (unless something else changed them since).
class SceneSky : public Behaviour {
public:
    std::shared_ptr<Material> material;
    Color ambientLight{0.2f, 0.2f, 0.2f, 1};

    std::string TypeName() const override { return "SceneSky"; }
    /// Fields: "material" (Material asset, the sky), "ambientLight" (colour).
    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<Material> savedSky_;
    Color savedAmbient_;
};

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

/// Scene-wide render settings.
struct RenderSettings {
    static inline bool fog = false;
    static inline FogMode fogMode = FogMode::ExponentialSquared;
    static inline Color fogColor{0.5f, 0.5f, 0.5f, 1};
    static inline float fogDensity = 0.01f;
    static inline float fogStartDistance = 0.0f;
    static inline float fogEndDistance = 300.0f;
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    /// The sky that cameras clearing with CameraClearFlags::Skybox draw behind everything (its
    /// first pass over the whole view at the far plane, e.g. "Prismwork/Skybox/Gradient"). Null:
    /// they clear to their background colour.
    static inline std::shared_ptr<Material> skybox;
    static void Reset();
};

/// One baked light map.
struct LightmapData {
    std::shared_ptr<Texture2D> lightmapColor;
};

struct LightmapSettings {
    /// Indexed by a renderer's lightmapIndex.
    static inline std::vector<LightmapData> lightmaps;
};

}  // namespace kestrel
