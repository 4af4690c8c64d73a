/*
 * Draws full-screen passes with one shared triangle, built on demand and reused by later blits.
 */
#include "render/post/FullScreen.h"

#include "engine/render/Graphics.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

std::shared_ptr<kestrel::Mesh> FullScreen::s_FullscreenTriangle;

const std::shared_ptr<kestrel::Mesh>& FullScreen::fullscreenTriangle() {
    // A held pointer is not enough: the mesh is rebuilt if the engine object behind it was
    // destroyed.
    if (!s_FullscreenTriangle || s_FullscreenTriangle->IsDestroyed()) {
        auto mesh = std::make_shared<kestrel::Mesh>("Fullscreen Triangle");
        // The long edge runs through (1, 1), so the triangle just reaches the viewport's far
        // corner.
        mesh->SetVertices({{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}});
        mesh->SetTriangles({0, 1, 2}, 0, false);
        mesh->UploadMeshData(false);
        s_FullscreenTriangle = std::move(mesh);
    }
    return s_FullscreenTriangle;
}

void FullScreen::Blit(const std::shared_ptr<kestrel::Texture>& source,
                      const std::shared_ptr<kestrel::RenderTexture>& destination, kestrel::Material& material,
                      int pass) {
    kestrel::Graphics::SetRenderTarget(destination);
    material.SetTexture(ShaderID::MainTex, source);
    // The target has already been switched when a pass fails.
    if (!material.SetPass(pass)) return;
    kestrel::Graphics::DrawMeshNow(*fullscreenTriangle(), kestrel::Matrix4x4::identity());
}

}  // namespace ardenvale
