/*
 * Combines the alpha, interaction and raycast settings of nested groups on demand: each static
 * query walks up from a transform and nothing is cached. The setters and the enable and disable
 * hooks go through Notify, which hands OnCanvasGroupChanged to the UI behaviours so that they can
 * query again.
 */
#include "engine/ui/CanvasGroup.h"

#include <cmath>
#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/Hierarchy.h"

namespace kestrel {

namespace {

// Walks the enabled groups from `t` upwards, stopping after a group that ignores its parents.
// `visit` returns false to stop early.
void ForEachGroup(const Transform* t, const std::function<bool(const CanvasGroup&)>& visit) {
    for (; t; t = t->parent()) {
        bool stop = false;
        for (auto& g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            if (!visit(*g)) return;
            // Only the parents are cut off: other groups on this same object are still visited,
            // and the walk ends after the inner loop.
            if (g->ignoreParentGroups()) stop = true;
        }
        if (stop) return;
    }
}

}  // namespace

void CanvasGroup::SetAlpha(float a) {
    // Non-finite input becomes 1, so negative infinity gives 1, not 0, while -0.5 clamps to 0.
    a = std::isfinite(a) ? Mathf::Clamp01(a) : 1.0f;
    if (detail::Change(alpha_, a)) Notify();
}

void CanvasGroup::SetInteractable(bool on) {
    if (detail::Change(interactable_, on)) Notify();
}

void CanvasGroup::SetBlocksRaycasts(bool on) {
    if (detail::Change(blocksRaycasts_, on)) Notify();
}

void CanvasGroup::SetIgnoreParentGroups(bool on) {
    if (detail::Change(ignoreParentGroups_, on)) Notify();
}

float CanvasGroup::EffectiveAlpha(const Transform* transform) {
    float a = 1.0f;
    ForEachGroup(transform, [&](const CanvasGroup& g) {
        // Alphas 0.5 and 0.5 give 0.25; with no enabled group the result stays 1.
        a *= g.alpha();
        return true;
    });
    return a;
}

bool CanvasGroup::AllowsInteraction(const Transform* transform) {
    bool ok = true;
    // The assignment is also the return value, so the first non-interactable group ends the walk
    // with false.
    ForEachGroup(transform, [&](const CanvasGroup& g) { return ok = g.interactable(); });
    return ok;
}

bool CanvasGroup::AllowsRaycasts(const Transform* transform) {
    bool ok = true;
    ForEachGroup(transform, [&](const CanvasGroup& g) { return ok = g.blocksRaycasts(); });
    return ok;
}

void CanvasGroup::Notify() {
    GameObject* go = gameObject();
    if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return;
    detail::NotifyUiBehaviours(go, this, &UIBehaviour::OnCanvasGroupChanged);
}

void CanvasGroup::OnEnable() {
    Notify();
}

void CanvasGroup::OnDisable() {
    // Already disabled here: what the listeners read no longer includes this group.
    Notify();
}

void CanvasGroup::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("alpha", alpha_);
    s.Field("interactable", interactable_);
    s.Field("blocksRaycasts", blocksRaycasts_);
    s.Field("ignoreParentGroups", ignoreParentGroups_);
    // Reading writes the field directly, bypassing SetAlpha, so its rule is applied again here.
    if (ReadingValues(s)) alpha_ = std::isfinite(alpha_) ? Mathf::Clamp01(alpha_) : 1.0f;
}

}  // namespace kestrel
