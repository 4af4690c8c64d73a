#pragma once
// Controls a whole UI subtree at once: its alpha, whether it takes input and whether it blocks
// raycasts. Groups nest: the effective alpha is the product of the group alphas on the way up,
// and a group with ignoreParentGroups stops the walk. Thread: main.

#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class CanvasGroup : public UIBehaviour {
public:
    float alpha() const { return alpha_; }
    /// Clamped to [0, 1].
    void SetAlpha(float a);
    /// Selectables below a non-interactable group do not take input.
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    /// Graphics below a group with blocksRaycasts off are not hit by raycasts.
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool on);
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool on);

    /// Product of the alphas of the enabled groups on `transform`'s object and above it, up to
    /// and including the first group with ignoreParentGroups.
    static float EffectiveAlpha(const Transform* transform);
    /// Whether every enabled group on the way up (as above) is interactable.
    static bool AllowsInteraction(const Transform* transform);
    /// Whether every enabled group on the way up (as above) blocks raycasts.
    static bool AllowsRaycasts(const Transform* transform);

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Notify();

    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace kestrel
