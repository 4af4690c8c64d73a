/*
 * Passes an ancestor AlphaModifier's alpha and visibility on to the renderers and particle systems
 * below this object. Awake gathers renderers, colours and property blocks into lists that share
 * one index, and OnUpdate relies on that match. FindParent registers with the nearest modifier up
 * the tree; disabling or destroying the effect removes it again.
 */
#include "render/effects/WingEffect.h"

#include "engine/core/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "render/effects/AlphaModifier.h"

namespace ardenvale {

void WingEffect::Awake() {
    for (const auto& r : gameObject()->GetComponentsInChildren<kestrel::Renderer>()) {
        renderers_.push_back(r);
        auto m = r->sharedMaterial();
        // A renderer without a material still gets an entry, white, so the three lists stay
        // aligned.
        colors_.push_back(m ? m->GetColor("_Color") : kestrel::Color{1, 1, 1, 1});
        blocks_.emplace_back();
    }
    particleSystems_ = gameObject()->GetComponentsInChildren<kestrel::ParticleSystem>();
}

void WingEffect::FindParent() {
    // Start and every change of parent lead here, so this check avoids registering again while
    // parent_ is set.
    if (parent_) return;
    for (auto* t = transform()->parent(); t; t = t->parent()) {
        if (auto m = t->gameObject()->GetComponent<AlphaModifier>()) {
            m->AddEffect(this);
            return;
        }
    }
}

void WingEffect::OnUpdate(float alpha) {
    for (size_t i = 0; i < renderers_.size(); ++i) {
        // The given alpha replaces the material's own: 0.8 over a colour with alpha 0.5 gives 0.8,
        // not 0.4.
        blocks_[i].SetColor("_Color", {colors_[i].r, colors_[i].g, colors_[i].b, alpha});
        renderers_[i]->SetPropertyBlock(blocks_[i]);
    }
}

void WingEffect::Hide() {
    if (!visible) return;
    for (const auto& r : renderers_)
        r->SetEnabled(false);
    for (const auto& p : particleSystems_)
        p->Pause(false);
    visible = false;
}

void WingEffect::Show() {
    if (visible) return;
    for (const auto& r : renderers_)
        r->SetEnabled(true);
    for (const auto& p : particleSystems_)
        p->Play(false);
    visible = true;
}

void WingEffect::OnDisable() {
    for (const auto& r : renderers_)
        r->SetPropertyBlock(kestrel::MaterialPropertyBlock{});
    if (parent_) parent_->RemoveEffect(this);
    parent_ = nullptr;
    // Undoes an earlier Hide, because the modifier that hid the effect no longer has it registered
    // to show it.
    Show();
}

void WingEffect::OnDestroy() {
    if (parent_) parent_->RemoveEffect(this);
    parent_ = nullptr;
    renderers_.clear();
    particleSystems_.clear();
}

}  // namespace ardenvale
