/*
 * Settles a terrain piece's shadow and depth flags and its shader from the shared material before
 * the base class wakes.
 */
#include "render/pipeline/TerrainRenderer.h"

#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

void TerrainRenderer::Awake() {
    TakeRenderer();
    auto r = renderer();
    auto material = r ? r->sharedMaterial() : nullptr;
    if (kestrel::IsNull(material)) {
        receiveShadow = false;
        useDepthTexture = false;
    } else if (material->shader() && material->shader()->name() == kT4MShader &&
               !kestrel::LightmapSettings::lightmaps.empty()) {
        // Without the replacement the terrain keeps its own shader rather than losing it.
        if (auto terrain = ShaderCache::Find(kTerrainShader)) material->SetShader(terrain);
    }
    // The base class wakes after the flags and shader are settled, and the validity check comes
    // last because clearing both flags can leave the piece with nothing to do.
    CustomRenderer::Awake();
    if (!IsValid()) SetEnabled(false);
}

void TerrainRenderer::OnValidate() {
    if (IsValid() && !enabled()) SetEnabled(true);
    CustomRenderer::OnValidate();
}

}  // namespace ardenvale
