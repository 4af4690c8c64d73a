#pragma once
// A character's timed looks, driven by the scripts: a transparent fade, a dissolve, a hit flash and
// one configured effect by number (RoleEffectConfig), replacing every material or drawn as an extra
// pass (RoleEffect). The component sits on the character's root; on waking it finds the active
// skinned renderers below it (itself included), then the plain mesh renderers, and makes one
// RoleRenderer for each. Only private copies of materials whose shader name begins with
// "Prismwork/Role/" ever change; other materials never fade, dissolve or flash. Without renderers
// the component disables itself.
//
// Each frame: the transparent step, the dissolve step, the flash step. Disabling undoes every effect
// and gives the renderers their own shared materials back; destroying it destroys the copies.
// Properties used: "_Color" (alpha), "_Disslove", "_Flash", "_SrcBlend", "_DstBlend", "_Mode";
// keywords "DISSLOVE_ON" and "FLASH_ON". Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "render/role/RoleEffectConfig.h"

namespace kestrel {
class Material;
class Renderer;
}  // namespace kestrel

namespace ardenvale {

class RoleEffect;

/// One renderer of a character and its material sets. Owned by RoleVision.
class RoleRenderer {
public:
    explicit RoleRenderer(std::shared_ptr<kestrel::Renderer> renderer);
    ~RoleRenderer();
    RoleRenderer(const RoleRenderer&) = delete;
    RoleRenderer& operator=(const RoleRenderer&) = delete;

    std::shared_ptr<kestrel::Renderer> renderer;
    int subMeshCount = 0;
    std::vector<std::shared_ptr<kestrel::Material>> defaultMaterials;
    std::vector<std::shared_ptr<kestrel::Material>> instancedMaterials;
    /// subMeshCount slots; empty (absent) without a mesh.
    std::vector<std::shared_ptr<kestrel::Material>> replaceMaterials;
    bool hasReplaceMaterials = false;
    /// The private copies (owned).
    std::vector<std::shared_ptr<kestrel::Material>> materials;
    bool instanced = false;
    std::weak_ptr<RoleEffect> roleEffect;

    void UseInstancedMaterials();
    void RevertMaterials();
    void EnableTransparent();
    void UpdateTransparent(float alpha);
    void DisableTransparent();
    void EnableDisslove();
    void UpdateDisslove(float v);
    void DisableDisslove();
    void EnableFlash();
    void UpdateFlash(float v);
    void DisableFlash();
    void ApplyReplace(const std::shared_ptr<kestrel::Material>& m);
    void DisableReplace();
    void ApplyAdd(const std::shared_ptr<kestrel::Material>& m);
    void DisableAdd();
    /// Destroys the private copies.
    void Destroy();

private:
    bool RendererAlive() const;
};

class RoleVision : public kestrel::Behaviour {
public:
    enum class FadeState { None = 0, FadeIn = 1, FadeOut = 2 };
    using EffectType = RoleEffectConfig::EffectType;

    RoleVision() { SetName("RoleVision"); }
    ~RoleVision() override;
    std::string TypeName() const override { return "RoleVision"; }

    /// True when the material's shader name begins with "Prismwork/Role/".
    static bool IsRoleMaterial(const kestrel::Material* material);
    static bool IsRoleMaterial(const std::shared_ptr<kestrel::Material>& m) {
        return IsRoleMaterial(m.get());
    }

    void FadeInTransparent(float fadeTime);
    void FadeOutTransparent(float fadeTime);
    void DisableTransparent();
    void FadeInDisslove(float fadeTime);
    void FadeOutDisslove(float fadeTime);
    void DisableDisslove();
    /// Ignored while a Replace effect is applied.
    void ApplyFlash(float time);
    void DisableFlash();
    void ApplyEffect(int id);
    void DisableEffect();
    /// DisableTransparent, DisableDisslove, DisableFlash, DisableEffect.
    void DisableAllEffects();

    /// One frame of the three timed effects, `deltaTime` seconds (Update uses the frame time).
    void Step(float deltaTime);

    std::vector<std::unique_ptr<RoleRenderer>> roleRenderers;
    float currentTransparentFadeTime = 0;
    float transparentFadeTime = 1;
    FadeState transparentFadeState = FadeState::None;
    float currentDissloveFadeTime = 0;
    float dissloveFadeTime = 1;
    FadeState dissloveFadeState = FadeState::None;
    bool flashing = false;
    float currentFlashTime = 0;
    float flashTime = 0.2f;
    EffectType currentEffect = EffectType::None;
    std::shared_ptr<kestrel::Material> instancedEffectMaterial;
    int curretEffectID = -1;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void StartTransparent(FadeState state, float fadeTime);
    void StartDisslove(FadeState state, float fadeTime);
    void InstanceEffectMaterial();
    void DestroyEffectMaterial();
    void SetEffectMaterialAlpha(float alpha);
    void DestroyRenderers();
    bool built_ = false;
};

}  // namespace ardenvale
