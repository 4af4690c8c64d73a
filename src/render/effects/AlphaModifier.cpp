/*
 * Drives the alpha of private material copies from a curve and keeps the renderer, the animation
 * and the attached effects in step with it. Awake finds the components, OnEnable swaps the copies
 * in and restarts the clock, and Update samples the curve and then either hides everything or
 * shows and recolours it. The visible flag makes Hide and Show act only on a change of state,
 * while lastAlpha spares the materials a rewrite when the value has not moved.
 */
#include "render/effects/AlphaModifier.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/effects/WingEffect.h"
#include "render/pipeline/MaterialUtil.h"

namespace ardenvale {

void AlphaModifier::Awake() {
    alphaCurve.preWrapMode = kestrel::WrapMode::Loop;
    alphaCurve.postWrapMode = kestrel::WrapMode::Loop;
    animation_ = gameObject()->GetComponent<kestrel::Animation>();
    // Only the first enabled skinned renderer is faded; if there is none, renderer_ stays null and
    // the later steps skip it.
    for (const auto& r : gameObject()->GetComponentsInChildren<kestrel::SkinnedMeshRenderer>()) {
        if (r->enabled()) {
            renderer_ = r;
            break;
        }
    }
    if (animation_) {
        bornState_ = animation_->GetState("born");
        idleState_ = animation_->GetState("idle1");
    }
}

void AlphaModifier::OnEnable() {
    PrepareMaterials();
    if (animation_ && bornState_) {
        animation_->Play("born");
        playIdleTime_ = bornState_->length();
    }
    currentTime = 0;
}

void AlphaModifier::PrepareMaterials() {
    if (!renderer_) return;
    // The copies are made once and put back on each later enable, so colors_ is filled only once
    // and keeps matching materials_ by index.
    if (!materials_.empty()) {
        renderer_->SetSharedMaterials(materials_);
        return;
    }
    defaultMaterials_ = renderer_->sharedMaterials();
    std::vector<std::shared_ptr<kestrel::Material>> copies;
    for (const auto& m : defaultMaterials_) {
        auto copy = m ? std::make_shared<kestrel::Material>(*m) : nullptr;
        if (copy) {
            MaterialUtil::SetAsTransparant(copy);
            const kestrel::Color c = copy->GetColor("_Color");
            colors_.push_back(c);
            defaultAlphas_.push_back(c.a);
        } else {
            // An empty material slot gets a placeholder colour and a null copy, so that the
            // indices of all the lists still agree.
            colors_.push_back({1, 1, 1, 1});
            defaultAlphas_.push_back(1);
        }
        copies.push_back(copy);
    }
    materials_ = copies;
    renderer_->SetSharedMaterials(materials_);
}

void AlphaModifier::Update() {
    currentTime += kestrel::Time::deltaTime;
    const float a = alphaCurve.Evaluate(currentTime);
    if (a < kMinAlpha) {
        Hide();
    } else {
        // While hidden, lastAlpha is below kMinAlpha, so the first visible value differs from it
        // and Show is reached.
        if (a != lastAlpha) {
            Show();
            for (size_t i = 0; i < materials_.size(); ++i) {
                if (!materials_[i]) continue;
                materials_[i]->SetColor("_Color", {colors_[i].r, colors_[i].g, colors_[i].b, a});
            }
            // Iterates over a copy, because an effect that detaches itself during the call erases
            // its entry from effects_.
            for (auto* e : std::vector<WingEffect*>(effects_))
                e->OnUpdate(a);
        }
        if (animation_ && idleState_ && !animation_->IsPlaying("idle1") && currentTime >= playIdleTime_)
            animation_->CrossFade("idle1", 0.1f);
    }
    lastAlpha = a;
}

void AlphaModifier::Hide() {
    if (!visible) return;
    if (renderer_) renderer_->SetEnabled(false);
    for (auto* e : std::vector<WingEffect*>(effects_))
        e->Hide();
    if (animation_) animation_->Stop();
    visible = false;
}

void AlphaModifier::Show() {
    if (visible) return;
    if (renderer_) renderer_->SetEnabled(true);
    for (auto* e : std::vector<WingEffect*>(effects_))
        e->Show();
    visible = true;
    if (animation_ && bornState_) {
        animation_->Play("born");
        bornState_->time = 0;
        // "idle1" follows once "born" has run again.
        playIdleTime_ = currentTime + bornState_->length();
    }
}

void AlphaModifier::OnDisable() {
    // The shared materials go back first; the copies stay in materials_ for the next enable.
    if (renderer_ && !defaultMaterials_.empty()) renderer_->SetSharedMaterials(defaultMaterials_);
    for (auto* e : effects_)
        e->parent_ = nullptr;
    effects_.clear();
    if (!visible) {
        if (renderer_) renderer_->SetEnabled(true);
        visible = true;
    }
    // Makes the first visible sample after the next enable count as a change, so the colours are
    // written again.
    lastAlpha = 0;
}

void AlphaModifier::OnDestroy() {
    for (auto* e : effects_)
        e->parent_ = nullptr;
    effects_.clear();
    materials_.clear();
    defaultMaterials_.clear();
    renderer_.reset();
    animation_.reset();
}

void AlphaModifier::AddEffect(WingEffect* effect) {
    if (!effect || std::find(effects_.begin(), effects_.end(), effect) != effects_.end()) return;
    effects_.push_back(effect);
    effect->parent_ = this;
    if (!visible) {
        effect->Hide();
    } else {
        effect->Show();
        // Before the first Update lastAlpha is still 0, and the effect gets its alpha from that
        // Update instead.
        if (lastAlpha > 0) effect->OnUpdate(lastAlpha);
    }
}

void AlphaModifier::RemoveEffect(WingEffect* effect) {
    auto it = std::find(effects_.begin(), effects_.end(), effect);
    if (it == effects_.end()) return;
    effects_.erase(it);
    if (effect->parent_ == this) effect->parent_ = nullptr;
}

void AlphaModifier::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("alphaCurve", alphaCurve);
}

}  // namespace ardenvale
