#pragma once
// The press feel and the diverge effect of BriskButton for any UI element, with one delayed event
// (raised when the diverge copy has finished growing). Serialized fields are public. Thread: main.
//
// SetEnabled(bool) / Enabled() are a plain flag for the scripts that this component does not read;
// they hide Behaviour::SetEnabled, so switch the behaviour itself through a Behaviour reference.

#include <memory>

#include "engine/math/Math.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UIEvent.h"
#include "ui/detail/PressSpring.h"

namespace ardenvale::Brisk::UI {

class UIButtonScale : public kestrel::UIBehaviour,
                      public kestrel::IPointerDownHandler,
                      public kestrel::IPointerUpHandler,
                      public kestrel::IPointerClickHandler {
public:
    /// The element that is scaled and copied; the component's own rectangle when none is set
    /// (chosen at start-up).
    std::shared_ptr<kestrel::RectTransform> tweenTarget;
    bool showPressed = false;
    kestrel::Vector3 pressed{0.97f, 0.97f, 0.97f};
    float pressedDuration = 0.2f;
    bool showDiverge = false;
    kestrel::Vector3 diverge{1.15f, 1.4f, 1.1f};
    float divergeDuration = 0.2f;

    /// Raised when the scale tween of a diverge copy completes.
    kestrel::UIEvent<>& onDelayClick() { return _onDelayClick; }

    void SetEnabled(bool on) { _enabled = on; }
    bool Enabled() const { return _enabled; }

    void OnPointerDown(kestrel::PointerEventData& eventData) override;
    void OnPointerUp(kestrel::PointerEventData& eventData) override;
    void OnPointerClick(kestrel::PointerEventData& eventData) override;

    void Serialize(kestrel::Serializer& s) override;

protected:
    void Start() override;

private:
    void OnPress(bool isPressed);

    kestrel::UIEvent<> _onDelayClick;
    bool _enabled = false;
    detail::PressSpring _spring{*this, tweenTarget, pressedDuration};
};

}  // namespace ardenvale::Brisk::UI
