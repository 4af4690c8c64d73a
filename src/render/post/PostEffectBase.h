#pragma once
// Common base of single-shader image effects on a camera's object. On waking it caches the
// object's transform and camera. Disabling it destroys its material at once; the next frame makes
// it again. CreateResources finds the shader by _shaderName (ShaderCache) and makes the material;
// Supported says whether the device runs image effects and the GPU the shader (a true verdict is
// kept). Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace ardenvale {

class PostEffectBase : public kestrel::Behaviour {
public:
    ~PostEffectBase() override = default;

    /// The effect's shader is found and the material exists (made here when missing).
    virtual bool CreateResources();
    /// Image effects run on this device and the GPU supports the shader.
    virtual bool Supported();

    void Awake() override;
    void Start() override { OnStart(); }
    void OnDisable() override { OnDisableEffect(); }

protected:
    /// The first-frame hook (nothing by default).
    virtual void OnStart() {}
    /// Destroys the material now and forgets it.
    virtual void OnDisableEffect();

    std::shared_ptr<kestrel::Shader> _shader;
    std::shared_ptr<kestrel::Material> _material;
    std::string _shaderName;
    bool _supported = false;
    kestrel::Transform* _tr = nullptr;
    std::weak_ptr<kestrel::Camera> _camera;
};

}  // namespace ardenvale
