/*
 * Copies a camera's finished image to its destination, then draws one material over it. The copy
 * comes first because the draw samples no source and has to find the image already in the
 * destination.
 */
#include "render/post/SceneDistortRenderer.h"

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"

namespace ardenvale {

void DrawOverImage(kestrel::Material& material, const std::shared_ptr<kestrel::RenderTexture>& destination) {
    if (material.passCount() < 1) return;
    kestrel::Graphics::Blit(nullptr, destination, &material, 0);
}

void SceneDistortRenderer::OnRenderImage(const std::shared_ptr<kestrel::RenderTexture>& source,
                                         const std::shared_ptr<kestrel::RenderTexture>& destination) {
    kestrel::Graphics::Blit(source, destination);
    if (kestrel::IsNull(material)) return;
    DrawOverImage(*material, destination);
}

}  // namespace ardenvale
