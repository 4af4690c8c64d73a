#include "engine/render/Lighting.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace kestrel {

namespace {
std::vector<std::weak_ptr<Light>>& lights() {
    static std::vector<std::weak_ptr<Light>> l;
    return l;
}
}  // namespace

void Light::OnEnable() {
    lights().push_back(std::static_pointer_cast<Light>(shared_from_this()));
}

void Light::OnDisable() {
    auto& l = lights();
    l.erase(std::remove_if(l.begin(), l.end(),
                           [this](const std::weak_ptr<Light>& w) {
                               auto s = w.lock();
                               return !s || s.get() == this;
                           }),
            l.end());
}

std::vector<std::shared_ptr<Light>> Light::AllLights() {
    std::vector<std::shared_ptr<Light>> out;
    for (auto& w : lights())
        if (auto s = w.lock(); s && s->isActiveAndEnabled()) out.push_back(s);
    return out;
}

std::shared_ptr<Light> Light::MainLight() {
    std::shared_ptr<Light> best;
    for (auto& l : AllLights())
        if (l->type == LightType::Directional && (!best || l->intensity > best->intensity)) best = l;
    return best;
}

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
