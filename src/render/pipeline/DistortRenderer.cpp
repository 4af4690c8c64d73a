/*
 * Reports distorting objects to the current camera's manager as they are about to be drawn,
 * leaving out inactive or disabled ones and cameras without a manager. HeatDistortion inherits
 * this and sets its layer anew after each frame's updates, overriding a change made during them.
 */
#include "render/pipeline/DistortRenderer.h"

#include "engine/core/GameObject.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/RenderManager.h"

namespace ardenvale {

void DistortRenderer::OnWillRenderObject() {
    if (!isActiveAndEnabled()) return;
    if (RenderManager* manager = RenderManager::Current()) manager->AddDistortRenderer();
}

void HeatDistortion::LateUpdate() {
    gameObject()->SetLayer(LayerUtil::Distort);
}

}  // namespace ardenvale
