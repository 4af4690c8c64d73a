/*
 * Gives shaders a copy of the scene behind transparent geometry, but only in renderings where a
 * distorting renderer was counted. The order for each rendering is AddRenderer during culling,
 * then Prepare to record the copy, then EndFrame to empty the buffer and reset the count. The
 * buffer stays attached to the camera from Init to Teardown.
 */
#include "render/pipeline/DistortManager.h"

#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/PropertyId.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

DistortManager::~DistortManager() {
    Teardown();
}

void DistortManager::Init(kestrel::Camera& camera) {
    // Detaches the buffer of an earlier Init, so that a repeated call does not leave two on the
    // camera.
    Teardown();
    camera_ = std::static_pointer_cast<kestrel::Camera>(camera.shared_from_this());
    commandBuffer_ = std::make_shared<kestrel::CommandBuffer>(kBufferName);
    camera.AddCommandBuffer(kestrel::CameraEvent::BeforeForwardAlpha, commandBuffer_);
}

void DistortManager::Prepare() {
    auto cam = camera_.lock();
    if (!commandBuffer_ || kestrel::IsNull(cam)) return;
    if (rendererNum <= 0) {
        // Gives the camera its own setting back once, on the first rendering without distortion.
        if (forced_) cam->forceIntoRenderTexture = wasForced_;
        forced_ = false;
        return;
    }
    // Saved only on the first of consecutive distorting renderings. On the second the camera
    // already reads true from this class, and saving that would lose an original false.
    if (!forced_) {
        wasForced_ = cam->forceIntoRenderTexture;
        forced_ = true;
    }
    cam->forceIntoRenderTexture = true;
    commandBuffer_->Clear();
    commandBuffer_->GetTemporaryRT(ShaderID::ScreenCopy, -2, -2, 0, kestrel::FilterMode::Bilinear,
                                   kestrel::RenderTextureFormat::Default);
    commandBuffer_->Blit(kestrel::RenderTargetIdentifier::CurrentActive(),
                         kestrel::RenderTargetIdentifier::Temporary(ShaderID::ScreenCopy));
    static const int sceneTex = kestrel::PropertyId::Get("_SceneTex");
    commandBuffer_->SetGlobalTexture(sceneTex,
                                     kestrel::RenderTargetIdentifier::Temporary(ShaderID::ScreenCopy));
}

void DistortManager::EndFrame() {
    // Prepare returns early at a count of zero without clearing, so this is what stops an old copy
    // from running again.
    if (commandBuffer_) commandBuffer_->Clear();
    rendererNum = 0;
}

void DistortManager::Teardown() {
    rendererNum = 0;
    if (!commandBuffer_) return;
    commandBuffer_->Clear();
    auto cam = camera_.lock();
    if (!kestrel::IsNull(cam)) {
        cam->RemoveCommandBuffer(kestrel::CameraEvent::BeforeForwardAlpha, commandBuffer_);
        if (forced_) cam->forceIntoRenderTexture = wasForced_;
    }
    forced_ = false;
    commandBuffer_ = nullptr;
}

}  // namespace ardenvale
