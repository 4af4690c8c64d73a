/*
 * Feeds curve values into the offset half of the texture transform through a property block,
 * leaving the shared material untouched; Start reads the tiling, Update writes the block, and
 * disabling replaces it with an empty one.
 */
#include "render/effects/UVOffsetModifier.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"
#include "render/effects/ModifierCurves.h"

namespace ardenvale {

void UVOffsetModifier::Start() {
    renderer_ = gameObject()->GetComponent<kestrel::Renderer>();
    if (!renderer_) return;
    detail::PrepareModifierCurve(offsetU);
    detail::PrepareModifierCurve(offsetV);
    auto m = renderer_->sharedMaterial();
    // Without the property the tiling stays at its default of 1 by 1.
    if (m && m->HasProperty("_MainTex_ST")) scaleOffset_ = m->GetVector("_MainTex_ST");
    block_ = kestrel::MaterialPropertyBlock{};
}

void UVOffsetModifier::Update() {
    if (!renderer_) return;
    // x and y keep the tiling; the material's own offset in z and w is replaced by the curves, not
    // added to.
    block_.SetVector("_MainTex_ST", {scaleOffset_.x, scaleOffset_.y, offsetU.Evaluate(currentTime_),
                                     offsetV.Evaluate(currentTime_)});
    renderer_->SetPropertyBlock(block_);
    currentTime_ += kestrel::Time::deltaTime;
}

void UVOffsetModifier::OnDisable() {
    if (renderer_) renderer_->SetPropertyBlock(kestrel::MaterialPropertyBlock{});
}

void UVOffsetModifier::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("offsetU", offsetU);
    s.Field("offsetV", offsetV);
}

}  // namespace ardenvale
