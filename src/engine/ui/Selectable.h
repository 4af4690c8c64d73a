#pragma once
// Base of the controls a player operates (toggles, sliders, input fields...): takes part in
// selection and navigation, knows whether it is interactable (its own switch and every canvas group
// above it), and shows its state on a target graphic by a colour tint or a sprite swap.
// Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class Graphic;
class Sprite;

/// Colours of the tint transition, multiplied by colorMultiplier, faded over fadeDuration seconds.
struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
    bool operator==(const ColorBlock&) const = default;
};

/// Sprites of the sprite-swap transition, by the names templates use (Sprite::Resolve).
struct SpriteState {
    std::string highlightedSprite;
    std::string pressedSprite;
    std::string selectedSprite;
    std::string disabledSprite;
};

class Selectable;

struct Navigation {
    enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    Mode mode = Mode::Automatic;
    /// Explicit mode: the neighbours.
    std::shared_ptr<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
};

class Selectable : public UIBehaviour,
                   public IMoveHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2 };
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    Selectable();
    ~Selectable() override;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    /// Interactable and not below a canvas group that blocks interaction.
    bool IsInteractable() const;

    Transition transition() const { return transition_; }
    void SetTransition(Transition t);
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& c);
    const SpriteState& spriteState() const { return spriteState_; }
    void SetSpriteState(const SpriteState& s);
    /// The graphic the transition acts on (an Image for sprite swaps).
    std::shared_ptr<Graphic> targetGraphic() const { return targetGraphic_; }
    void SetTargetGraphic(std::shared_ptr<Graphic> g);
    const Navigation& navigation() const { return navigation_; }
    void SetNavigation(const Navigation& n) { navigation_ = n; }

    SelectionState currentSelectionState() const;

    /// Active, enabled selectables (in the order they were enabled).
    static std::vector<std::shared_ptr<Selectable>> allSelectables();
    /// The best interactable selectable from this one's edge in a world direction (null when none).
    std::shared_ptr<Selectable> FindSelectable(Vector3 direction) const;
    virtual std::shared_ptr<Selectable> FindSelectableOnLeft() const;
    virtual std::shared_ptr<Selectable> FindSelectableOnRight() const;
    virtual std::shared_ptr<Selectable> FindSelectableOnUp() const;
    virtual std::shared_ptr<Selectable> FindSelectableOnDown() const;
    /// Makes this the event system's selected object.
    virtual void Select();

    void OnMove(AxisEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

    void Serialize(Serializer& s) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    void OnTransformParentChanged() override;
    /// Shows a state on the target graphic; `instant` skips the fade.
    virtual void DoStateTransition(SelectionState state, bool instant);
    bool IsPressed() const { return IsActive() && isPointerDown_ && isPointerInside_; }
    bool IsHighlighted() const { return IsActive() && isPointerInside_ && !isPointerDown_; }
    void EvaluateAndTransitionToSelectionState() { DoStateTransition(currentSelectionState(), false); }

private:
    void Navigate(AxisEventData& eventData, const std::shared_ptr<Selectable>& target);

    bool interactable_ = true;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    SpriteState spriteState_;
    std::shared_ptr<Graphic> targetGraphic_;
    Navigation navigation_;
    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;
};

}  // namespace kestrel
