/*
 * Prepares the grass below one root object, then shows or hides it by quality tier. Awake()
 * registers the setup and clears the patches' static flag, which has to happen before Start()
 * combines them in the Windows editor. On other platforms Start() gives the combined meshes their
 * light maps instead. Both paths end by applying the current tier.
 */
#include "render/environment/VegetationSetup.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "render/environment/GrassMarkers.h"
#include "render/pipeline/ShaderID.h"
#include "render/quality/GraphicsOptimizer.h"

namespace ardenvale {

VegetationSetup::~VegetationSetup() {
    Release();
}

void VegetationSetup::Release() {
    VegetationQuality::UnregisterSetup(this);
    // Release() runs from OnDestroy() and again from the destructor; the comparison spares a newer
    // setup that has since become Instance.
    if (Instance == this) Instance = nullptr;
}

void VegetationSetup::Awake() {
    Instance = this;
    for (auto& d : gameObject()->GetComponentsInChildren<DetailInfo>(true))
        d->gameObject()->SetStatic(false);
    VegetationQuality::RegisterSetup(this);
}

void VegetationSetup::Start() {
    if (kestrel::Application::platform == kestrel::RuntimePlatform::WindowsEditor) {
        GraphicsOptimizer::OptimizeGrass(*gameObject());
        for (auto& d : gameObject()->GetComponentsInChildren<DetailInfo>(true))
            kestrel::Object::Destroy(d->gameObjectRef());
    } else {
        const auto& lightmaps = kestrel::LightmapSettings::lightmaps;
        for (auto& grass : gameObject()->GetComponentsInChildren<CombinedGrassMesh>(true)) {
            const int i = grass->lightmapIndex;
            if (i < 0 || i >= static_cast<int>(lightmaps.size())) continue;
            auto renderer = grass->gameObject()->GetComponent<kestrel::MeshRenderer>();
            if (!renderer || !renderer->sharedMaterial()) continue;
            renderer->sharedMaterial()->SetTexture(ShaderID::LightMap, lightmaps[i].lightmapColor);
        }
    }
    SetQualityLevel(VegetationQuality::QualityLevel());
}

void VegetationSetup::SetQualityLevel(int quality) {
    if (quality != 0 && quality != 1) return;
    // Inactive objects are included, since those switched off by Low could not be found again for
    // High.
    for (auto& grass : gameObject()->GetComponentsInChildren<CombinedGrassMesh>(true))
        grass->gameObject()->SetActive(quality == 1);
}

void VegetationSetup::OnDestroy() {
    Release();
}

}  // namespace ardenvale
