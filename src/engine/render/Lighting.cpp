/*
 * Keeps the list of enabled lights, loads and checks light settings, and applies a scene's sky and
 * ambient colour to the global RenderSettings. Lights add themselves in OnEnable and leave in
 * OnDisable; AllLights reads that list, and MainLight chooses from its result. SceneSky saves the
 * global values when enabled and puts them back when disabled. The list and the settings are
 * shared without locks, so use them from one thread.
 */
#include "engine/render/Lighting.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/render/Material.h"

namespace kestrel {

namespace {
// Weak pointers, so being listed does not keep a light alive.
std::vector<std::weak_ptr<Light>>& lights() {
    static std::vector<std::weak_ptr<Light>> l;
    return l;
}
}  // namespace

void Light::OnEnable() {
    lights().push_back(std::static_pointer_cast<Light>(shared_from_this()));
}

// Removes this light and, in the same sweep, entries whose light no longer exists.
void Light::OnDisable() {
    auto& l = lights();
    l.erase(std::remove_if(l.begin(), l.end(),
                           [this](const std::weak_ptr<Light>& w) {
                               auto s = w.lock();
                               return !s || s.get() == this;
                           }),
            l.end());
}

void Light::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("type", type);
    s.Field("color", color);
    s.Field("intensity", intensity);
    s.Field("range", range);
    s.Field("spotAngle", spotAngle);
    s.Field("shadows", shadows);
    s.Field("shadowStrength", shadowStrength);
    s.Field("cullingMask", cullingMask);
    // The checks apply to loading only; writing returns here. They run after the fields are
    // assigned, and the first bad value throws std::invalid_argument.
    if (!s.reading()) return;
    auto refuse = [](const std::string& what) { throw std::invalid_argument("Light." + what); };
    if (static_cast<int>(type) < 0 || static_cast<int>(type) > 2)
        refuse("type: " + std::to_string(static_cast<int>(type)) + " is not a light type (0 to 2)");
    if (static_cast<int>(shadows) < 0 || static_cast<int>(shadows) > 2)
        refuse("shadows: " + std::to_string(static_cast<int>(shadows)) + " is not a shadow type (0 to 2)");
    // Written as !(x >= 0) because comparisons with NaN are false, so NaN is refused too; isfinite
    // then refuses infinity. The range checks below use the same form.
    if (!(intensity >= 0) || !std::isfinite(intensity)) refuse("intensity: must be finite and not negative");
    if (!(range >= 0) || !std::isfinite(range)) refuse("range: must be finite and not negative");
    if (!(spotAngle >= 1 && spotAngle <= 179)) refuse("spotAngle: must be from 1 to 179 degrees");
    if (!(shadowStrength >= 0 && shadowStrength <= 1)) refuse("shadowStrength: must be from 0 to 1");
}

void SceneSky::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    s.Asset("material", material);
    s.Field("ambientLight", ambientLight);
}

// The old values must be saved before they are overwritten, as OnDisable needs them.
void SceneSky::OnEnable() {
    savedSky_ = RenderSettings::skybox;
    savedAmbient_ = RenderSettings::ambientLight;
    RenderSettings::skybox = material;
    RenderSettings::ambientLight = ambientLight;
}

// Each value is restored only if it still equals what this component set, so a sky or ambient
// colour changed in the meantime survives.
void SceneSky::OnDisable() {
    if (RenderSettings::skybox == material) RenderSettings::skybox = savedSky_;
    if (RenderSettings::ambientLight == ambientLight) RenderSettings::ambientLight = savedAmbient_;
    savedSky_ = nullptr;
}

// Returns owning pointers in the order the lights were enabled, so the result stays valid if
// lights are disabled while a caller loops over it.
std::vector<std::shared_ptr<Light>> Light::AllLights() {
    std::vector<std::shared_ptr<Light>> out;
    for (auto& w : lights())
        if (auto s = w.lock(); s && s->isActiveAndEnabled()) out.push_back(s);
    return out;
}

// The strict comparison keeps the earlier light on a tie: directional lights of intensity 1, 2 and
// 2 give the second. Null when no directional light is enabled.
std::shared_ptr<Light> Light::MainLight() {
    std::shared_ptr<Light> best;
    for (auto& l : AllLights())
        if (l->type == LightType::Directional && (!best || l->intensity > best->intensity)) best = l;
    return best;
}

// Also empties the lightmap list, which lives in LightmapSettings.
void RenderSettings::Reset() {
    fog = false;
    fogMode = FogMode::ExponentialSquared;
    fogColor = {0.5f, 0.5f, 0.5f, 1};
    fogDensity = 0.01f;
    fogStartDistance = 0.0f;
    fogEndDistance = 300.0f;
    ambientLight = {0.2f, 0.2f, 0.2f, 1};
    skybox = nullptr;
    LightmapSettings::lightmaps.clear();
}

}  // namespace kestrel
