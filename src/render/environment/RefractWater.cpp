/*
 * Swaps the renderer's shader for its hidden variant at start, then reports the surface to the
 * current render manager when a camera is about to draw it.
 */
#include "render/environment/RefractWater.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

void RefractWater::Start() {
    auto r = gameObject()->GetComponent<kestrel::Renderer>();
    _renderer = r;
    if (kestrel::IsNull(r)) {
        SetEnabled(false);
        return;
    }
    auto authored = r->sharedMaterial();
    if (kestrel::IsNull(authored) || !authored->shader()) return;
    auto hidden = ShaderCache::Find("Hidden/" + authored->shader()->name());
    if (kestrel::IsNull(hidden)) return;
    // Goes through material(), not sharedMaterial(), so other renderers using the authored asset
    // keep its shader.
    r->material()->SetShader(hidden);
}

void RefractWater::OnWillRenderObject() {
    if (auto* manager = RenderManager::Current()) manager->AddDistortRenderer();
}

}  // namespace ardenvale
