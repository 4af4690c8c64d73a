/*
 * Keeps one command buffer attached to the camera from Init to Teardown and refills it for each
 * rendering. Effects are held weakly, so one that dies between culling and drawing is skipped.
 */
#include "render/pipeline/RoleEffectPass.h"

#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "render/pipeline/RoleEffect.h"

namespace ardenvale {

RoleEffectPass::~RoleEffectPass() {
    Teardown();
}

void RoleEffectPass::Init(kestrel::Camera& camera) {
    // A second Init would otherwise leave the earlier buffer attached to its camera.
    Teardown();
    camera_ = std::static_pointer_cast<kestrel::Camera>(camera.shared_from_this());
    commandBuffer_ = std::make_shared<kestrel::CommandBuffer>("RoleEffect Pass");
    camera.AddCommandBuffer(kestrel::CameraEvent::BeforeForwardAlpha, commandBuffer_);
}

void RoleEffectPass::AddEffect(RoleEffect& e) {
    effects_.push_back(std::static_pointer_cast<RoleEffect>(e.shared_from_this()));
}

// Appends without clearing first, so EndFrame must run between two calls or the earlier draws are
// repeated.
void RoleEffectPass::Render() {
    if (!commandBuffer_) return;
    for (auto& weak : effects_)
        if (auto e = weak.lock(); e && !e->IsDestroyed()) e->Render(*commandBuffer_);
}

void RoleEffectPass::EndFrame() {
    if (commandBuffer_) commandBuffer_->Clear();
    effects_.clear();
}

void RoleEffectPass::Teardown() {
    effects_.clear();
    if (!commandBuffer_) return;
    commandBuffer_->Clear();
    if (auto cam = camera_.lock())
        cam->RemoveCommandBuffer(kestrel::CameraEvent::BeforeForwardAlpha, commandBuffer_);
    commandBuffer_ = nullptr;
}

}  // namespace ardenvale
