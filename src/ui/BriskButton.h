#pragma once
// A button with feel: it shrinks while pressed and springs back on release, can throw off a
// fading "diverge" copy of itself when clicked, and raises click, double-click and delayed events,
// with a short cool-down against repeated clicks.
//
// Put it on a UI object under a canvas with a GraphicRaycaster: the object needs a graphic that is
// hit by raycasts (an Image, a BriskEmptyImage) on itself or a child. The fields below are
// serialized: templates set them.
//
// Timing (scaled time): the press and spring-back tweens last _pressedDuration each; the diverge
// copy fades and grows for 4 x _divergeDuration and is destroyed at the end of the frame in which
// that span has passed since the click, when OnDelay is raised too; the click cool-down lasts
// _clickDelay. Thread: main. The events are shared objects: SetOnClick(e) makes the button raise `e`.

#include <memory>

#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"
#include "ui/BriskButtonEvent.h"
#include "ui/detail/PressSpring.h"

namespace ardenvale::Brisk::UI {

class BriskButton : public kestrel::UIBehaviour,
                    public kestrel::IPointerDownHandler,
                    public kestrel::IPointerUpHandler,
                    public kestrel::IPointerClickHandler {
public:
    BriskButton();

    /// When false the button ignores presses and clicks.
    bool isActive = true;

    std::shared_ptr<BriskButtonEvent> OnClick() const { return _onClick; }
    std::shared_ptr<BriskButtonEvent> OnDoubleClick() const { return _onDoubleClick; }
    std::shared_ptr<BriskButtonEvent> OnDelay() const { return _onDelay; }
    /// Replaces the event object; null installs a new empty event.
    void SetOnClick(std::shared_ptr<BriskButtonEvent> e);
    void SetOnDoubleClick(std::shared_ptr<BriskButtonEvent> e);
    void SetOnDelay(std::shared_ptr<BriskButtonEvent> e);
    /// Clears the listeners of all three events.
    void RemoveAllListeners();

    /// The element that is scaled and copied (after start-up: the button's own rectangle when none
    /// was set).
    std::shared_ptr<kestrel::RectTransform> tweenTarget() const { return _tweenTarget; }

    void OnPointerDown(kestrel::PointerEventData& eventData) override;
    void OnPointerUp(kestrel::PointerEventData& eventData) override;
    void OnPointerClick(kestrel::PointerEventData& eventData) override;

    void Serialize(kestrel::Serializer& s) override;

protected:
    void OnEnable() override;
    void Start() override;

private:
    void OnPress(bool pressed);
    std::shared_ptr<BriskButton> Self();
    kestrel::Routine ClickRoutine();
    kestrel::Routine DelayRoutine(float seconds);

    std::shared_ptr<kestrel::RectTransform> _tweenTarget;
    bool _showPressed = false;
    kestrel::Vector3 _pressed{0.9f, 0.9f, 0.9f};
    float _pressedDuration = 0.2f;
    bool _showDiverge = false;
    kestrel::Vector3 _diverge{1.15f, 1.4f, 1.1f};
    float _divergeDuration = 0.2f;
    float _clickDelay = 0.1f;
    std::shared_ptr<BriskButtonEvent> _onClick;
    std::shared_ptr<BriskButtonEvent> _onDoubleClick;
    std::shared_ptr<BriskButtonEvent> _onDelay;

    detail::PressSpring _spring{*this, _tweenTarget, _pressedDuration};
    bool _canClick = true;
};

}  // namespace ardenvale::Brisk::UI
