#include "ui/UIEventListener.h"

#include <stdexcept>

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "ui/detail/PassEvent.h"

namespace ardenvale {

using kestrel::AxisEventData;
using kestrel::BaseEventData;
using kestrel::PointerEventData;

std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<kestrel::GameObject>& go) {
    if (!go || go->IsDestroyed()) throw std::invalid_argument("UIEventListener.Get: no object");
    if (auto l = go->GetComponent<UIEventListener>()) return l;
    return go->AddComponent<UIEventListener>();
}

void UIEventListener::Call(const char* where, const VoidDelegate& d) {
    if (!d) return;
    try {
        d(gameObjectRef());
    } catch (...) {
        detail::LogDelegateFailure(where);
    }
}

void UIEventListener::Call(const char* where, const VectorDelegate& d, PointerEventData& data) {
    if (!d) return;
    try {
        d(gameObjectRef(), data);
    } catch (...) {
        detail::LogDelegateFailure(where);
    }
}

void UIEventListener::Update() {
    UIBehaviour::Update();
    if (!_isDown || !onLongPress) return;
    _longPressTime += kestrel::Time::deltaTime;
    if (_longPressTime >= LongPressTime) {
        _isDown = false;
        Call("UIEventListener.onLongPress", onLongPress);
    }
}

void UIEventListener::OnPointerClick(PointerEventData& eventData) {
    auto keep = shared_from_this();  // a delegate may destroy the object
    // A press that became a long press is no click. A held time of 0 never is one (LongPressTime 0
    // without a long-press callback must not swallow every click).
    const bool longPressed = _longPressTime > 0 && _longPressTime >= LongPressTime;
    if (!longPressed) Call("UIEventListener.onClick", onClick, eventData);
    if (eventData.clickCount == 2) Call("UIEventListener.onDoubleClick", onDoubleClick);
    if (IsPassEvent) detail::PassOn(eventData, &kestrel::ISubmitHandler::OnSubmit);
}

void UIEventListener::OnPointerDown(PointerEventData& eventData) {
    auto keep = shared_from_this();
    _longPressTime = 0;
    _isDown = true;
    _passDragTarget.reset();
    Call("UIEventListener.onDown", onDown, eventData);
    if (IsPassEvent) detail::PassOn(eventData, &kestrel::IPointerDownHandler::OnPointerDown);
}

void UIEventListener::OnPointerUp(PointerEventData& eventData) {
    auto keep = shared_from_this();
    _isDown = false;
    Call("UIEventListener.onUp", onUp, eventData);
    if (IsPassEvent) detail::PassOn(eventData, &kestrel::IPointerUpHandler::OnPointerUp);
}

void UIEventListener::OnPointerEnter(PointerEventData&) {
    Call("UIEventListener.onEnter", onEnter);
}

void UIEventListener::OnPointerExit(PointerEventData&) {
    Call("UIEventListener.onExit", onExit);
}

void UIEventListener::OnSelect(BaseEventData&) {
    Call("UIEventListener.onSelect", onSelect);
}

void UIEventListener::OnUpdateSelected(BaseEventData&) {
    Call("UIEventListener.onUpdateSelect", onUpdateSelect);
}

void UIEventListener::OnDeselect(BaseEventData&) {
    Call("UIEventListener.onDeSelect", onDeSelect);
}

void UIEventListener::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (IsPassEvent)
        detail::PassOn(eventData, &kestrel::IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void UIEventListener::OnBeginDrag(PointerEventData& eventData) {
    auto keep = shared_from_this();
    _isDown = false;
    Call("UIEventListener.onDragStart", onDragStart, eventData);
    if (IsPassEvent) {
        // The rest of the drag goes to the receiver when it takes drags; otherwise it stays here.
        auto target = detail::PassOn(eventData, &kestrel::IBeginDragHandler::OnBeginDrag);
        if (target && kestrel::ExecuteEvents::CanHandleEvent<kestrel::IDragHandler>(target.get()))
            _passDragTarget = target;
        else
            _passDragTarget.reset();
    }
}

void UIEventListener::OnDrag(PointerEventData& eventData) {
    auto keep = shared_from_this();
    _isDown = false;
    Call("UIEventListener.onDrag", onDrag, eventData);
    if (!IsPassEvent) return;
    if (auto target = _passDragTarget.lock(); target && !target->IsDestroyed())
        eventData.pointerDrag = target;
    detail::PassOn(eventData, &kestrel::IDragHandler::OnDrag);
}

void UIEventListener::OnEndDrag(PointerEventData& eventData) {
    auto keep = shared_from_this();
    Call("UIEventListener.onDragEnd", onDragEnd, eventData);
    if (!IsPassEvent) return;
    if (auto target = _passDragTarget.lock(); target && !target->IsDestroyed())
        eventData.pointerDrag = target;
    detail::PassOn(eventData, &kestrel::IEndDragHandler::OnEndDrag);
    _passDragTarget.reset();
}

void UIEventListener::OnDrop(PointerEventData& eventData) {
    auto keep = shared_from_this();
    Call("UIEventListener.onDrop", onDrop);
    if (IsPassEvent) detail::PassOn(eventData, &kestrel::IDropHandler::OnDrop);
}

void UIEventListener::OnScroll(PointerEventData& eventData) {
    auto keep = shared_from_this();
    Call("UIEventListener.onScroll", onScroll, eventData);
    if (IsPassEvent) detail::PassOn(eventData, &kestrel::IScrollHandler::OnScroll);
}

void UIEventListener::OnMove(AxisEventData&) {
    Call("UIEventListener.onMove", onMove);
}

void UIEventListener::Serialize(kestrel::Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("IsPassEvent", IsPassEvent);
    s.Field("LongPressTime", LongPressTime);
}

}  // namespace ardenvale
