/*
 * Plays position, rotation and alpha curves on top of the pose stored by Start. Start also
 * decides, material by material, which colour property the alpha goes to, and Update relies on
 * that list running parallel to the renderer's materials. Each playing Update applies the pose for
 * the current time and then advances the clock; enabling rewinds the clock but keeps the stored
 * pose.
 */
#include "render/effects/TransformModifier.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/effects/FieldChecks.h"
#include "render/effects/ModifierCurves.h"

namespace ardenvale {

void TransformModifier::Start() {
    startPosition_ = transform()->localPosition();
    startAngles_ = transform()->localEulerAngles();
    isLoop_ = false;
    for (auto* c : {&positionX, &positionY, &positionZ, &rotationX, &rotationY, &rotationZ, &alpha})
        isLoop_ = detail::PrepareModifierCurve(*c) || isLoop_;
    renderer_ = gameObject()->GetComponent<kestrel::Renderer>();
    const auto& keys = alpha.keys();
    // A key must differ from 1 by more than 0.01 to count; the default constant curve therefore
    // leaves the materials alone.
    const bool animatesAlpha = std::any_of(
        keys.begin(), keys.end(), [](const kestrel::Keyframe& k) { return std::fabs(k.value - 1) > 0.01f; });
    if (renderer_ && animatesAlpha) {
        for (const auto& m : renderer_->sharedMaterials()) {
            std::string property;
            if (m && m->renderQueue() >= 3000) {
                if (m->HasProperty("_Color"))
                    property = "_Color";
                else if (m->HasProperty("_RimColor"))
                    property = "_RimColor";
            }
            if (!property.empty()) bUpdateAlpha_ = true;
            // Pushed for skipped materials too, as an empty name, to keep the indexes aligned with
            // the material list.
            colorPropertyIDs_.push_back(property);
        }
    }
    // Update divides by life, so it must not be 0.
    life = std::max(life, 0.01f);
    started_ = true;
}

void TransformModifier::OnEnable() {
    isPlaying_ = true;
    currentLife_ = 0;
}

void TransformModifier::Update() {
    if (!started_ || !isPlaying_) return;
    // The last frame is clamped, not skipped: with life 1 and a clock of 1.2, t becomes 1 and the
    // end pose is still written below.
    if (!isLoop_ && currentLife_ >= life) {
        currentLife_ = life;
        isPlaying_ = false;
    }
    const float t = currentLife_ / life;
    transform()->SetLocalPosition(startPosition_ + kestrel::Vector3{positionX.Evaluate(t),
                                                                    positionY.Evaluate(t),
                                                                    positionZ.Evaluate(t)});
    // Only the curve values are multiplied by 360; a value of 0.5 adds half a turn to the stored
    // angle.
    transform()->SetLocalEulerAngles(
        startAngles_ +
        kestrel::Vector3{rotationX.Evaluate(t), rotationY.Evaluate(t), rotationZ.Evaluate(t)} * 360.0f);
    if (bUpdateAlpha_ && renderer_) {
        const auto& own = renderer_->materials();
        const float a = alpha.Evaluate(t);
        for (size_t i = 0; i < own.size() && i < colorPropertyIDs_.size(); ++i) {
            if (colorPropertyIDs_[i].empty() || !own[i]) continue;
            // Reads the colour back so that only its alpha changes.
            kestrel::Color c = own[i]->GetColor(colorPropertyIDs_[i]);
            c.a = a;
            own[i]->SetColor(colorPropertyIDs_[i], c);
        }
    }
    currentLife_ += kestrel::Time::deltaTime;
}

void TransformModifier::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("positionX", positionX);
    s.Field("positionY", positionY);
    s.Field("positionZ", positionZ);
    s.Field("rotationX", rotationX);
    s.Field("rotationY", rotationY);
    s.Field("rotationZ", rotationZ);
    s.Field("alpha", alpha);
    s.Field("life", life);
    if (!s.reading()) return;
    detail::RequireFinite("TransformModifier.life", life);
}

}  // namespace ardenvale
