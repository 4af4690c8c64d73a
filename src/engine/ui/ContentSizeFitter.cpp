/*
 * Sizes rectangles to their content. Enabled fitters register in a shared list of weak pointers,
 * and ApplyAll runs through it, fitting the horizontal axis and then the vertical one of each. Fit
 * asks LayoutUtility for a minimum or preferred size, which comes from the object's LayoutElement
 * first and, for preferred sizes, from its graphics when the element sets none. The setters apply
 * their axis immediately, without waiting for the pass.
 */
#include "engine/ui/ContentSizeFitter.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Text.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

namespace {

// The list holds weak pointers, so registration does not keep a fitter alive; users must expect
// expired entries.
std::vector<std::weak_ptr<ContentSizeFitter>>& Fitters() {
    static std::vector<std::weak_ptr<ContentSizeFitter>> list;
    return list;
}

bool Horizontal(RectTransform::Axis axis) {
    return axis == RectTransform::Axis::Horizontal;
}

/// The largest size the object's enabled graphics ask for along the axis (0 without any).
float GraphicsPreferred(const GameObject& go, RectTransform::Axis axis) {
    float best = 0;
    for (const auto& c : go.GetComponents<Graphic>()) {
        if (!c || c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
        // Only Text and Image contribute a size; other graphics are passed over. The largest wins,
        // so sizes 80 and 50 give 80, not 130.
        if (auto* text = dynamic_cast<const Text*>(c.get()))
            best = std::max(best, Horizontal(axis) ? text->preferredWidth() : text->preferredHeight());
        else if (auto* image = dynamic_cast<const Image*>(c.get()))
            best = std::max(best, Horizontal(axis) ? image->preferredWidth() : image->preferredHeight());
    }
    return best;
}

/// The enabled LayoutElement of the object (null when none), and whether it hides the object.
const LayoutElement* ElementOf(const GameObject& go) {
    auto e = go.GetComponent<LayoutElement>();
    // The returned pointer does not own the element, so use it at once, as the callers here do,
    // and do not store it.
    return e && !e->IsDestroyed() && e->isActiveAndEnabled() ? e.get() : nullptr;
}

}  // namespace

void LayoutElement::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("minWidth", minWidth);
    s.Field("minHeight", minHeight);
    s.Field("preferredWidth", preferredWidth);
    s.Field("preferredHeight", preferredHeight);
    s.Field("ignoreLayout", ignoreLayout);
    // Negative sizes have a meaning, "not set", to LayoutUtility, but a NaN preferred size would
    // fail its < 0 test and come out of std::max as the result.
    if (ReadingValues(s)) {
        detail::CheckFinite("LayoutElement.minWidth", minWidth);
        detail::CheckFinite("LayoutElement.minHeight", minHeight);
        detail::CheckFinite("LayoutElement.preferredWidth", preferredWidth);
        detail::CheckFinite("LayoutElement.preferredHeight", preferredHeight);
    }
}

float LayoutUtility::GetMinSize(const RectTransform& rt, RectTransform::Axis axis) {
    GameObject* go = rt.gameObject();
    if (!go) return 0;
    if (const LayoutElement* e = ElementOf(*go)) {
        if (e->ignoreLayout) return 0;
        float v = Horizontal(axis) ? e->minWidth : e->minHeight;
        // A negative minimum counts as not set and falls through to 0.
        if (v >= 0) return v;
    }
    return 0;  // graphics have no minimum of their own
}

float LayoutUtility::GetPreferredSize(const RectTransform& rt, RectTransform::Axis axis) {
    GameObject* go = rt.gameObject();
    if (!go) return 0;
    // Starts as "not set", so an object without an enabled element goes on to its graphics.
    float preferred = -1;
    if (const LayoutElement* e = ElementOf(*go)) {
        if (e->ignoreLayout) return 0;
        preferred = Horizontal(axis) ? e->preferredWidth : e->preferredHeight;
    }
    // Zero is a real setting and keeps the graphics from being asked; only a negative value does
    // not.
    if (preferred < 0) preferred = GraphicsPreferred(*go, axis);
    // The minimum wins over a smaller preference: with preferredWidth -1, minWidth 120 and a Text
    // that prefers 80, the result is 120.
    return std::max(preferred, GetMinSize(rt, axis));
}

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
    // The check comes before the assignment, so if it throws, the old mode stays in place.
    detail::CheckEnum("ContentSizeFitter.horizontalFit", mode, FitMode::Unconstrained,
                      FitMode::PreferredSize);
    horizontalFit_ = mode;
    SetLayoutHorizontal();
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
    detail::CheckEnum("ContentSizeFitter.verticalFit", mode, FitMode::Unconstrained, FitMode::PreferredSize);
    verticalFit_ = mode;
    SetLayoutVertical();
}

void ContentSizeFitter::Fit(RectTransform::Axis axis, FitMode mode) {
    // Switching to Unconstrained leaves the last fitted size as it is; no earlier size is
    // restored.
    if (mode == FitMode::Unconstrained || !IsActive()) return;
    // An object with a plain Transform has no rectangle to size, so the cast gives null and
    // nothing happens.
    auto* rt = dynamic_cast<RectTransform*>(gameObject() ? gameObject()->transform() : nullptr);
    if (!rt) return;
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis)
                                          : LayoutUtility::GetPreferredSize(*rt, axis);
    const float current = Horizontal(axis) ? rt->rect().width : rt->rect().height;
    // Skipping an equal size keeps the repeated layout passes from writing to a rectangle that
    // already fits.
    if (current != size) rt->SetSizeWithCurrentAnchors(axis, size);
}

void ContentSizeFitter::SetLayoutHorizontal() {
    Fit(RectTransform::Axis::Horizontal, horizontalFit_);
}

void ContentSizeFitter::SetLayoutVertical() {
    Fit(RectTransform::Axis::Vertical, verticalFit_);
}

void ContentSizeFitter::ApplyAll() {
    auto& list = Fitters();
    std::erase_if(list, [](const std::weak_ptr<ContentSizeFitter>& w) {
        auto f = w.lock();
        return !f || f->IsDestroyed();
    });
    // The pass works on its own strong references: a fitter enabled or disabled while sizes change
    // edits the shared list, which would invalidate a loop running over it. One disabled midway is
    // still visited, but Fit then returns early.
    std::vector<std::shared_ptr<ContentSizeFitter>> live;
    for (auto& w : list)
        live.push_back(w.lock());
    for (auto& f : live) {
        f->SetLayoutHorizontal();
        f->SetLayoutVertical();
    }
}

void ContentSizeFitter::OnEnable() {
    UIBehaviour::OnEnable();
    auto self = std::static_pointer_cast<ContentSizeFitter>(shared_from_this());
    auto& list = Fitters();
    // Removing an earlier entry first keeps each fitter in the list once; enabling it again moves
    // it to the end, and so to the end of the pass.
    std::erase_if(list, [&](const std::weak_ptr<ContentSizeFitter>& w) { return w.lock() == self; });
    list.push_back(self);
}

void ContentSizeFitter::OnDisable() {
    std::erase_if(Fitters(), [this](const std::weak_ptr<ContentSizeFitter>& w) {
        auto f = w.lock();
        // Expired entries are dropped along the way, which also covers this fitter if its last
        // owner is already gone.
        return !f || f.get() == this;
    });
    UIBehaviour::OnDisable();
}

void ContentSizeFitter::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("horizontalFit", horizontalFit_);
    s.Field("verticalFit", verticalFit_);
    // Reading sets the modes without the setters, so nothing is resized here; the next ApplyAll
    // uses the new modes if the fitter is enabled.
    if (ReadingValues(s)) {
        detail::CheckEnum("ContentSizeFitter.horizontalFit", horizontalFit_, FitMode::Unconstrained,
                          FitMode::PreferredSize);
        detail::CheckEnum("ContentSizeFitter.verticalFit", verticalFit_, FitMode::Unconstrained,
                          FitMode::PreferredSize);
    }
}

}  // namespace kestrel
