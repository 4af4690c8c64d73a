/*
 * Fixes the flags of a custom renderer to depth casting only and registers it without asking for
 * the graphics quality level, unlike the base class. The flag is set before the base Awake runs,
 * because that call fetches the mesh only when it finds renderDepth set.
 */
#include "render/pipeline/DepthRenderer.h"

#include "render/pipeline/RenderManager.h"

namespace ardenvale {

void DepthRenderer::Awake() {
    renderDepth = true;
    CustomRenderer::Awake();
}

void DepthRenderer::OnValidate() {
    receiveShadow = false;
    renderDepth = true;
    useDepthTexture = false;
    CustomRenderer::OnValidate();
}

void DepthRenderer::OnWillRenderObject() {
    RenderManager* manager = RenderManager::Current();
    if (!manager) return;
    if (!mesh()) TakeMesh();
    manager->AddDepthRenderer(*this);
}

}  // namespace ardenvale
