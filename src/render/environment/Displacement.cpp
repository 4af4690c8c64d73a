/*
 * Directs the object's camera into a texture and publishes that texture and the camera's placement
 * as shader globals. Start creates the texture once; afterwards OnPreRender may move the camera
 * and OnPostRender publishes its position and size, so the values describe the view just drawn.
 * The camera is held weakly, so each later use first checks that it still exists.
 */
#include "render/environment/Displacement.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

void Displacement::Start() {
    transform()->SetEulerAngles({90, 0, 0});
    auto camera = gameObject()->GetComponent<kestrel::Camera>();
    camera_ = camera;
    // This test comes before the texture is created, so an object without a camera or format
    // support leaves rt_ null.
    if (!camera || !kestrel::RenderTexture::SupportsFormat(kestrel::RenderTextureFormat::RGHalf, 0)) {
        gameObject()->SetActive(false);
        return;
    }
    rt_ = std::make_shared<kestrel::RenderTexture>(textureSize, textureSize, 0,
                                                   kestrel::RenderTextureFormat::RGHalf);
    rt_->SetName("Displacement");
    camera->targetTexture = rt_;
    kestrel::Shader::SetGlobalTexture(ShaderID::DisplaceTex, rt_);
}

void Displacement::OnEnable() {
    kestrel::Shader::EnableKeyword(kKeyword);
}

void Displacement::OnDisable() {
    kestrel::Shader::DisableKeyword(kKeyword);
}

void Displacement::OnPreRender() {
    // A player at (5, 1, 7) puts the camera at (5, 21, 7) with the default offset.
    if (followPlayer) transform()->SetPosition(GraphicsManager::RolePosition() + offset_);
}

void Displacement::OnPostRender() {
    auto camera = camera_.lock();
    if (!camera) return;
    const kestrel::Vector3 p = transform()->position();
    // With an orthographic size of 10, a camera at (5, 21, 7) yields (5, 21, 7, 10).
    displaceParam_ = {p.x, p.y, p.z, camera->orthographicSize};
    kestrel::Shader::SetGlobalVector(ShaderID::DisplaceParam, displaceParam_);
}

void Displacement::OnDestroy() {
    // The target is cleared only if it is still this texture, so one assigned by other code
    // survives. It happens before the texture is destroyed, so the camera does not keep a dead
    // target.
    if (auto camera = camera_.lock(); camera && camera->targetTexture == rt_) camera->targetTexture = nullptr;
    if (rt_) kestrel::Object::DestroyImmediate(rt_);
    rt_ = nullptr;
}

void Displacement::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("textureSize", textureSize);
    s.Field("followPlayer", followPlayer);
    // Checked only when reading; 256 and 1024 themselves pass, 255 throws.
    if (s.reading() && (textureSize < 256 || textureSize > 1024))
        throw std::invalid_argument("Displacement.textureSize: " + std::to_string(textureSize) +
                                    " is outside 256 .. 1024");
}

}  // namespace ardenvale
