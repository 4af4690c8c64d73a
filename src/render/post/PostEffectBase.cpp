/*
 * Finds an image effect's shader and builds its material on demand, with the device and GPU check
 * between the two, and drops the material when the effect is disabled.
 */
#include "render/post/PostEffectBase.h"

#include "engine/core/GameObject.h"
#include "engine/render/Graphics.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

void PostEffectBase::Awake() {
    _tr = transform();
    _camera = GetComponent<kestrel::Camera>();
}

bool PostEffectBase::Supported() {
    // A false result is not stored, so the next call asks the device and the shader again.
    if (_supported) return true;
    if (!kestrel::Graphics::supportsImageEffects()) return false;
    _supported = _shader && _shader->isSupported();
    return _supported;
}

bool PostEffectBase::CreateResources() {
    if (kestrel::IsNull(_shader)) _shader = ShaderCache::Find(_shaderName);
    if (!_shader || !Supported()) return false;
    if (kestrel::IsNull(_material)) _material = std::make_shared<kestrel::Material>(_shader);
    return true;
}

void PostEffectBase::OnDisableEffect() {
    if (_material) kestrel::Object::DestroyImmediate(_material);
    _material.reset();
}

}  // namespace ardenvale
