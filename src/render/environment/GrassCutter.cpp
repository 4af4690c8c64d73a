/*
 * Lets a camera's drawing build up in one texture by switching its clear mode. Start and OnEnable
 * select a solid clear, and OnPostRender turns clearing off once a render is done, so later
 * renders draw over the earlier ones. Each render also publishes the camera's placement and the
 * height for shaders to read. Start creates the texture and OnDestroy releases it.
 */
#include "render/environment/GrassCutter.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

void GrassCutter::Start() {
    transform()->SetEulerAngles({90, 0, 0});
    auto camera = gameObject()->GetComponent<kestrel::Camera>();
    camera_ = camera;
    // Without a camera no texture is made, and OnPostRender returns early.
    if (!camera) return;
    const auto format = kestrel::RenderTexture::SupportsFormat(kestrel::RenderTextureFormat::R8, 0)
                            ? kestrel::RenderTextureFormat::R8
                            : kestrel::RenderTextureFormat::ARGB32;
    rt_ = std::make_shared<kestrel::RenderTexture>(textureSize, textureSize, 0, format);
    rt_->SetName("GrassCutter");
    rt_->filterMode = kestrel::FilterMode::Point;
    rt_->wrapMode = kestrel::TextureWrapMode::Clamp;
    camera->targetTexture = rt_;
    // An OnEnable that runs before Start finds camera_ empty and cannot set this mode, so it is
    // set here as well.
    camera->clearFlags = kestrel::CameraClearFlags::SolidColor;  // the first render after enabling
    kestrel::Shader::SetGlobalTexture(ShaderID::GrassCutterTex, rt_);
}

void GrassCutter::OnEnable() {
    kestrel::Shader::EnableKeyword(kKeyword);
    frameCount_ = kestrel::Time::frameCount;
    // Re-enabling wipes the marks gathered earlier, since the next render clears the texture
    // before drawing.
    if (auto camera = camera_.lock()) camera->clearFlags = kestrel::CameraClearFlags::SolidColor;
}

void GrassCutter::OnDisable() {
    kestrel::Shader::DisableKeyword(kKeyword);
}

void GrassCutter::OnPostRender() {
    auto camera = camera_.lock();
    if (!camera) return;
    const kestrel::Vector3 p = transform()->position();
    // Read after the render, so the position and size match what was just drawn; a camera at (3,
    // 20, 4) with size 8 gives (3, 20, 4, 8).
    grassCutterParam_ = {p.x, p.y, p.z, camera->orthographicSize};
    kestrel::Shader::SetGlobalVector(ShaderID::GrassCutterParam, grassCutterParam_);
    kestrel::Shader::SetGlobalFloat(ShaderID::GrassCutterHeight, height);
    // Only the first render after enabling clears, even when the camera renders twice that frame.
    camera->clearFlags = kestrel::CameraClearFlags::Nothing;
}

void GrassCutter::OnDestroy() {
    // Detaches the texture before destroying it, but leaves alone a target that other code has
    // since put on the camera.
    if (auto camera = camera_.lock(); camera && camera->targetTexture == rt_) camera->targetTexture = nullptr;
    if (rt_) kestrel::Object::DestroyImmediate(rt_);
    rt_ = nullptr;
}

void GrassCutter::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("textureSize", textureSize);
    s.Field("height", height);
    // Both bounds are allowed: 1024 passes and 1025 throws. Saving does not check.
    if (s.reading() && (textureSize < 256 || textureSize > 1024))
        throw std::invalid_argument("GrassCutter.textureSize: " + std::to_string(textureSize) +
                                    " is outside 256 .. 1024");
}

}  // namespace ardenvale
