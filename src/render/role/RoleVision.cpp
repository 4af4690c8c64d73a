/*
 * Runs a character's fade, dissolve, flash and numbered effect. RoleVision keeps the states and
 * timers and passes each change to its RoleRenderers, which switch a renderer between three
 * material lists: the shared defaults, a list with private copies, and one filled with a single
 * replacement. Awake builds these wrappers, the Fade and Apply calls set a state, and Step
 * advances the timed ones, writing values into the copies. Starting a dissolve ends the numbered
 * effect; starting a transparent fade ends it too unless it is a Replace, which goes on with a
 * private copy of its material.
 */
#include "render/role/RoleVision.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/MaterialUtil.h"
#include "render/pipeline/RoleEffect.h"

namespace ardenvale {

using kestrel::Material;

namespace {
constexpr const char* kRolePrefix = "Prismwork/Role/";

// The colour is read back first so that only its alpha changes.
void SetAlpha(Material& m, float alpha) {
    kestrel::Color c = m.GetColor("_Color");
    c.a = alpha;
    m.SetColor("_Color", c);
}

std::shared_ptr<kestrel::Mesh> MeshOf(const kestrel::Renderer& r) {
    if (auto* skinned = dynamic_cast<const kestrel::SkinnedMeshRenderer*>(&r)) return skinned->sharedMesh;
    if (auto filter = r.gameObject()->GetComponent<kestrel::MeshFilter>()) return filter->sharedMesh;
    return nullptr;
}
}  // namespace

// ---- RoleRenderer ----

RoleRenderer::RoleRenderer(std::shared_ptr<kestrel::Renderer> r) : renderer(std::move(r)) {
    // instancedMaterials keeps the slot order and count of the defaults, with copies only where
    // the shader is a role one. materials lists those same copies again, so a write through it
    // shows on the renderer. Slots of role, other, role give 3 entries in instancedMaterials and 2
    // in materials.
    defaultMaterials = renderer->sharedMaterials();
    instancedMaterials.reserve(defaultMaterials.size());
    for (const auto& m : defaultMaterials) {
        if (RoleVision::IsRoleMaterial(m)) {
            auto copy = std::make_shared<Material>(*m);
            materials.push_back(copy);
            instancedMaterials.push_back(std::move(copy));
        } else {
            instancedMaterials.push_back(m);
        }
    }
    if (auto mesh = MeshOf(*renderer)) {
        subMeshCount = mesh->subMeshCount();
        // One slot per submesh, not per default material: 3 submeshes give 3 null slots, which
        // ApplyReplace fills before use.
        replaceMaterials.assign(static_cast<size_t>(subMeshCount), nullptr);
        hasReplaceMaterials = true;
    }
}

RoleRenderer::~RoleRenderer() {
    Destroy();
}

bool RoleRenderer::RendererAlive() const {
    return !kestrel::IsNull(renderer);
}

void RoleRenderer::UseInstancedMaterials() {
    // Fade, dissolve and flash share the copies, so a later one must not set the list again: that
    // would overwrite a replacement being shown.
    if (instanced || !RendererAlive()) return;
    renderer->SetSharedMaterials(instancedMaterials);
    instanced = true;
}

void RoleRenderer::RevertMaterials() {
    // The copies themselves stay, so a later effect can switch to them again without making new
    // ones.
    if (!instanced) return;
    if (RendererAlive()) renderer->SetSharedMaterials(defaultMaterials);
    instanced = false;
}

void RoleRenderer::EnableTransparent() {
    UseInstancedMaterials();
    for (auto& m : materials)
        MaterialUtil::SetAsTransparant(m);
}

void RoleRenderer::UpdateTransparent(float alpha) {
    for (auto& m : materials)
        SetAlpha(*m, alpha);
}

void RoleRenderer::DisableTransparent() {
    for (auto& m : materials)
        MaterialUtil::RevertTransparant(m);
}

void RoleRenderer::EnableDisslove() {
    UseInstancedMaterials();
    for (auto& m : materials) {
        m->EnableKeyword("DISSLOVE_ON");
        m->SetFloat("_Disslove", 0);
    }
}

void RoleRenderer::UpdateDisslove(float v) {
    for (auto& m : materials)
        m->SetFloat("_Disslove", v);
}

void RoleRenderer::DisableDisslove() {
    for (auto& m : materials)
        m->DisableKeyword("DISSLOVE_ON");
}

void RoleRenderer::EnableFlash() {
    UseInstancedMaterials();
    for (auto& m : materials) {
        m->EnableKeyword("FLASH_ON");
        m->SetFloat("_Flash", 0);
    }
}

void RoleRenderer::UpdateFlash(float v) {
    for (auto& m : materials)
        m->SetFloat("_Flash", v);
}

void RoleRenderer::DisableFlash() {
    for (auto& m : materials)
        m->DisableKeyword("FLASH_ON");
}

void RoleRenderer::ApplyReplace(const std::shared_ptr<Material>& m) {
    // Without a mesh there are no slots, so a Replace effect leaves this renderer's materials as
    // they are.
    if (!hasReplaceMaterials || !RendererAlive()) return;
    for (auto& slot : replaceMaterials)
        slot = m;
    renderer->SetSharedMaterials(replaceMaterials);
}

void RoleRenderer::DisableReplace() {
    if (!RendererAlive()) return;
    // Returns to the list in use beneath the replacement, so that a running fade goes on showing
    // on the copies.
    renderer->SetSharedMaterials(instanced ? instancedMaterials : defaultMaterials);
}

void RoleRenderer::ApplyAdd(const std::shared_ptr<Material>& m) {
    if (!RendererAlive()) return;
    auto effect = roleEffect.lock();
    // The weak pointer may still lock after the component was destroyed, hence IsNull. A live one
    // is reused, since DisableAdd only disables it.
    if (kestrel::IsNull(effect)) {
        effect = renderer->gameObject()->AddComponent<RoleEffect>();
        effect->Init(renderer, subMeshCount);
        roleEffect = effect;
    } else {
        effect->SetEnabled(true);
    }
    effect->SetMaterial(m);
}

void RoleRenderer::DisableAdd() {
    auto effect = roleEffect.lock();
    if (!kestrel::IsNull(effect)) effect->SetEnabled(false);
}

void RoleRenderer::Destroy() {
    for (auto& m : materials)
        kestrel::Object::DestroyImmediate(m);
    materials.clear();
}

// ---- RoleVision ----

RoleVision::~RoleVision() {
    DestroyRenderers();
}

bool RoleVision::IsRoleMaterial(const Material* m) {
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    return m && m->shader() && m->shader()->name().rfind(kRolePrefix, 0) == 0;
}

void RoleVision::Awake() {
    if (built_) return;
    built_ = true;
    auto go = gameObject();
    std::vector<std::shared_ptr<kestrel::Renderer>> found;
    for (auto& r : go->GetComponentsInChildren<kestrel::SkinnedMeshRenderer>())
        found.push_back(r);
    for (auto& r : go->GetComponentsInChildren<kestrel::MeshRenderer>())
        found.push_back(r);
    if (found.empty()) {
        SetEnabled(false);
        return;
    }
    roleRenderers.reserve(found.size());
    for (auto& r : found)
        roleRenderers.push_back(std::make_unique<RoleRenderer>(r));
}

void RoleVision::StartTransparent(FadeState state, float fadeTime) {
    transparentFadeTime = fadeTime;
    currentTransparentFadeTime = 0;
    // The starting alpha is written now rather than left to the next Step: 0 for a fade-in, so
    // that the character is not shown solid first, and 1 for a fade-out.
    for (auto& r : roleRenderers) {
        r->EnableTransparent();
        r->UpdateTransparent(state == FadeState::FadeIn ? 0.f : 1.f);
    }
    transparentFadeState = state;
    // EnableTransparent may just have put the copies over a replacement. A Replace effect is
    // therefore applied again, through a copy whose alpha can change.
    if (currentEffect == EffectType::Replace)
        InstanceEffectMaterial();
    else
        DisableEffect();
}

void RoleVision::FadeInTransparent(float fadeTime) {
    StartTransparent(FadeState::FadeIn, fadeTime);
}
void RoleVision::FadeOutTransparent(float fadeTime) {
    StartTransparent(FadeState::FadeOut, fadeTime);
}

void RoleVision::DisableTransparent() {
    if (transparentFadeState == FadeState::None) return;
    for (auto& r : roleRenderers)
        r->DisableTransparent();
    transparentFadeState = FadeState::None;
    currentTransparentFadeTime = 0;
}

void RoleVision::StartDisslove(FadeState state, float fadeTime) {
    dissloveFadeTime = fadeTime;
    currentDissloveFadeTime = 0;
    for (auto& r : roleRenderers)
        r->EnableDisslove();
    dissloveFadeState = state;
    // Dissolve values go only to the character's own copies, which a replacement would hide. Since
    // EnableDisslove ran first, DisableReplace brings back the copies, not the defaults.
    DisableEffect();
}

void RoleVision::FadeInDisslove(float fadeTime) {
    StartDisslove(FadeState::FadeIn, fadeTime);
}
void RoleVision::FadeOutDisslove(float fadeTime) {
    StartDisslove(FadeState::FadeOut, fadeTime);
}

void RoleVision::DisableDisslove() {
    if (dissloveFadeState == FadeState::None) return;
    for (auto& r : roleRenderers)
        r->DisableDisslove();
    dissloveFadeState = FadeState::None;
    currentDissloveFadeTime = 0;
}

void RoleVision::ApplyFlash(float time) {
    if (currentEffect == EffectType::Replace) return;
    flashing = true;
    flashTime = time;
    currentFlashTime = 0;
    for (auto& r : roleRenderers)
        r->EnableFlash();
}

void RoleVision::DisableFlash() {
    if (!flashing) return;
    for (auto& r : roleRenderers)
        r->DisableFlash();
    flashing = false;
    currentFlashTime = 0;
}

void RoleVision::ApplyEffect(int id) {
    if (id == curretEffectID) return;
    DestroyEffectMaterial();
    const RoleEffectConfig::EffectData* data = RoleEffectConfig::GetData(id);
    EffectType type = data ? data->effectType : EffectType::None;
    if (type == EffectType::Replace) {
        std::shared_ptr<Material> material = data->material;
        // An effect applied during a fade joins it at the current alpha: 0.5 seconds into a 2
        // second fade gives 0.25 fading in and 0.75 fading out. A fade time of 0 takes the end
        // value, 1 or 0, instead of dividing.
        if (material && transparentFadeState != FadeState::None) {
            instancedEffectMaterial = std::make_shared<Material>(*material);
            material = instancedEffectMaterial;
            SetEffectMaterialAlpha(
                transparentFadeState == FadeState::FadeIn
                    ? (transparentFadeTime > 0 ? currentTransparentFadeTime / transparentFadeTime : 1.f)
                    : (transparentFadeTime > 0 ? 1.f - currentTransparentFadeTime / transparentFadeTime
                                               : 0.f));
        }
        for (auto& r : roleRenderers) {
            if (currentEffect == EffectType::Add) r->DisableAdd();
            r->ApplyReplace(material);
        }
    } else if (type == EffectType::Add) {
        for (auto& r : roleRenderers) {
            if (currentEffect != EffectType::Add) r->DisableReplace();
            r->ApplyAdd(data->material);
        }
    }
    currentEffect = type;
    curretEffectID = id;
}

void RoleVision::InstanceEffectMaterial() {
    if (instancedEffectMaterial) return;
    const RoleEffectConfig::EffectData* data = RoleEffectConfig::GetData(curretEffectID);
    if (!data || !data->material) return;
    // The configured material is shared by the characters using this effect, so fading it directly
    // would fade them too.
    instancedEffectMaterial = std::make_shared<Material>(*data->material);
    for (auto& r : roleRenderers)
        r->ApplyReplace(instancedEffectMaterial);
}

void RoleVision::DestroyEffectMaterial() {
    if (!instancedEffectMaterial) return;
    kestrel::Object::DestroyImmediate(instancedEffectMaterial);
    instancedEffectMaterial = nullptr;
}

void RoleVision::SetEffectMaterialAlpha(float alpha) {
    if (instancedEffectMaterial) SetAlpha(*instancedEffectMaterial, alpha);
}

void RoleVision::DisableEffect() {
    if (currentEffect != EffectType::None) {
        // Renderers let go of the replacement before its copy is destroyed, so none is left
        // holding a destroyed material.
        for (auto& r : roleRenderers) {
            if (currentEffect == EffectType::Replace)
                r->DisableReplace();
            else if (currentEffect == EffectType::Add)
                r->DisableAdd();
        }
        DestroyEffectMaterial();
        currentEffect = EffectType::None;
    }
    // Reset even when no effect is on: ApplyEffect also records a number that led to none, and
    // would ignore the same number next time.
    curretEffectID = -1;
}

// Renderers switched to the private copies keep them afterwards; OnDisable takes them off with
// RevertMaterials.
void RoleVision::DisableAllEffects() {
    DisableTransparent();
    DisableDisslove();
    DisableFlash();
    DisableEffect();
}

void RoleVision::Step(float dt) {
    if (transparentFadeState != FadeState::None) {
        currentTransparentFadeTime += dt;
        // With a fade time of 0 and a dt of 0 or more the comparison fails at once, so the
        // division is not reached.
        if (currentTransparentFadeTime < transparentFadeTime) {
            float t = currentTransparentFadeTime / transparentFadeTime;
            float alpha = transparentFadeState == FadeState::FadeIn ? t : 1.f - t;
            for (auto& r : roleRenderers)
                r->UpdateTransparent(alpha);
            SetEffectMaterialAlpha(alpha);
        } else if (transparentFadeState == FadeState::FadeIn) {
            // Only a fade-in ends by itself. A fade-out whose time is up keeps its state until
            // DisableTransparent or a new fade.
            for (auto& r : roleRenderers)
                r->DisableTransparent();
            transparentFadeState = FadeState::None;
            SetEffectMaterialAlpha(1);
        }
    }
    if (dissloveFadeState != FadeState::None) {
        currentDissloveFadeTime += dt;
        if (currentDissloveFadeTime < dissloveFadeTime) {
            float t = currentDissloveFadeTime / dissloveFadeTime;
            // Runs opposite to alpha: 0.25 seconds into a 1 second dissolve gives 0.75 fading in
            // and 0.25 fading out.
            float v = dissloveFadeState == FadeState::FadeIn ? 1.f - t : t;
            for (auto& r : roleRenderers)
                r->UpdateDisslove(v);
        } else if (dissloveFadeState == FadeState::FadeIn) {
            for (auto& r : roleRenderers)
                r->DisableDisslove();
            dissloveFadeState = FadeState::None;
        }
    }
    if (flashing) {
        currentFlashTime += dt;
        if (currentFlashTime < flashTime) {
            // Falls in a straight line: with the default 0.2 seconds, 0.05 elapsed gives 0.75.
            float v = 1.f - currentFlashTime / flashTime;
            for (auto& r : roleRenderers)
                r->UpdateFlash(v);
        } else {
            for (auto& r : roleRenderers)
                r->DisableFlash();
        }
    }
}

void RoleVision::Update() {
    Step(kestrel::Time::deltaTime);
}

void RoleVision::OnDisable() {
    // RevertMaterials acts only on renderers switched to the copies. A replacement laid over the
    // plain defaults is undone by DisableEffect alone, so this call is needed as well.
    DisableAllEffects();
    for (auto& r : roleRenderers)
        r->RevertMaterials();
}

void RoleVision::OnDestroy() {
    DestroyRenderers();
}

void RoleVision::DestroyRenderers() {
    // Reached from both OnDestroy and the destructor; the second call finds nothing left. Clearing
    // the list destroys the private copies through ~RoleRenderer.
    DestroyEffectMaterial();
    roleRenderers.clear();
}

}  // namespace ardenvale
