/*
 * Fades a group of materials by rewriting their alpha from colours remembered at waking. Awake
 * fills two parallel lists, FadeIn and FadeOut set the state, start progress and speed, and Update
 * moves the progress and hands it to Apply until the end value is reached. A fade called before
 * Awake has no materials to act on.
 */
#include "render/environment/WorldEffect.h"

#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

// Entry i of colors_ belongs to entry i of materials_, so both lists must grow together. Renderers
// disabled at this moment are left out of later fades too.
void WorldEffect::Awake() {
    materials_.clear();
    colors_.clear();
    for (auto& r : gameObject()->GetComponentsInChildren<kestrel::Renderer>()) {
        if (!r->enabled()) continue;
        for (auto& m : r->materials()) {
            if (!m) continue;
            materials_.push_back(m);
            colors_.push_back(m->color());
        }
    }
}

// Progress per second: a 2 second fade gives 0.5. Zero, negative, NaN and infinite times give
// infinity, which ends the fade at the next update.
float WorldEffect::SpeedFor(float fadeTime) {
    return fadeTime > 0 && std::isfinite(fadeTime) ? 1 / fadeTime : std::numeric_limits<float>::infinity();
}

void WorldEffect::FadeIn(float fadeTime) {
    // Shows the start value at once when nothing is running. During another fade the alpha holds
    // until the next update, then jumps to the restarted progress.
    if (fadeState_ == FadeState::None) Apply(0);
    fadeProgress_ = 0;
    fadeState_ = FadeState::FadeIn;
    fadeSpeed_ = SpeedFor(fadeTime);
}

void WorldEffect::FadeOut(float fadeTime) {
    if (fadeState_ == FadeState::None) Apply(1);
    fadeProgress_ = 1;
    fadeState_ = FadeState::FadeOut;
    fadeSpeed_ = SpeedFor(fadeTime);
}

void WorldEffect::Update() {
    const float step = fadeSpeed_ * kestrel::Time::deltaTime;
    switch (fadeState_) {
        case FadeState::FadeIn:
            fadeProgress_ += step;
            // An infinite speed times a zero frame time is NaN, which fails this test and the one
            // for fading out, so such a fade still finishes.
            if (fadeProgress_ < 1) {
                Apply(fadeProgress_);
            } else {
                fadeProgress_ = 1;
                Apply(1);
                fadeState_ = FadeState::None;
            }
            break;
        case FadeState::FadeOut:
            fadeProgress_ -= step;
            if (fadeProgress_ > 0) {
                Apply(fadeProgress_);
            } else {
                fadeProgress_ = 0;
                Apply(0);
                fadeState_ = FadeState::None;
            }
            break;
        case FadeState::None:
            break;
    }
}

void WorldEffect::Apply(float a) {
    for (size_t i = 0; i < materials_.size(); ++i) {
        if (!materials_[i]) continue;
        // Starts from the remembered colour, not the material's current one, so repeated fades do
        // not compound. A remembered alpha of 0.8 at a = 0.5 gives 0.4.
        tempCol_ = colors_[i];
        tempCol_.a = kestrel::Mathf::Lerp(0, colors_[i].a, a);
        materials_[i]->SetColor(ShaderID::Color, tempCol_);
    }
}

void WorldEffect::OnDisable() {
    // The alphas stay as they are. The next fade then counts as started from rest and applies its
    // start value first.
    fadeState_ = FadeState::None;
}

void WorldEffect::OnTransformParentChanged() {
    if (!clone) return;
    auto own = gameObject()->GetComponent<RenderManager>();
    auto* parent = transform()->parent();
    // Moving to the scene root leaves no parent, and the object keeps its own settings.
    if (!own || !parent) return;
    auto theirs = parent->gameObject()->GetComponentInParent<RenderManager>();
    if (theirs && theirs != own) own->CopyFrom(*theirs);
}

void WorldEffect::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("clone", clone);
}

}  // namespace ardenvale
