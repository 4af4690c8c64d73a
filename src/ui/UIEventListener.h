#pragma once
// A catch-all UI event component: every pointer, drag, selection, scroll and move event of its
// object becomes a call of one of the public delegate fields, which the scripts assign. It adds a
// long press (the pointer held for LongPressTime seconds of scaled time, counted while onLongPress
// is set) and a double click (a click with click count 2), and can pass events on to whatever lies
// beneath it (IsPassEvent).
//
// Calls: each event calls its delegate (when set) first; a click calls onClick unless the press
// became a long press, then onDoubleClick for the second click in a row. With IsPassEvent the
// click, press, release, drag, potential drag, scroll and drop events are then sent to the top
// object under the pointer that has no pass-through listener (clicks as submit events); a drag
// passed on at its start makes the receiving object the press's drag object, so that the rest of
// the drag goes to it. Enter, exit, selection and move events are never passed on.
//
// A delegate that throws is logged (with the Lua traceback for a script error) and the event
// goes on. The pointer data given to VectorDelegate belongs to the event system and is valid
// during the call only. Thread: main.

#include <functional>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIBehaviour.h"

namespace ardenvale {

class UIEventListener : public kestrel::UIBehaviour,
                        public kestrel::IPointerClickHandler,
                        public kestrel::IPointerDownHandler,
                        public kestrel::IPointerUpHandler,
                        public kestrel::IPointerEnterHandler,
                        public kestrel::IPointerExitHandler,
                        public kestrel::ISelectHandler,
                        public kestrel::IUpdateSelectedHandler,
                        public kestrel::IDeselectHandler,
                        public kestrel::IInitializePotentialDragHandler,
                        public kestrel::IBeginDragHandler,
                        public kestrel::IDragHandler,
                        public kestrel::IEndDragHandler,
                        public kestrel::IDropHandler,
                        public kestrel::IScrollHandler,
                        public kestrel::IMoveHandler {
public:
    /// `go`: the listener's own object.
    using VoidDelegate = std::function<void(std::shared_ptr<kestrel::GameObject> go)>;
    /// `go` and the pointer event.
    using VectorDelegate =
        std::function<void(std::shared_ptr<kestrel::GameObject> go, kestrel::PointerEventData& data)>;

    /// The object's listener; one is added when it has none. Null `go` throws std::invalid_argument.
    static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<kestrel::GameObject>& go);

    VectorDelegate onClick;
    VoidDelegate onDoubleClick;
    VoidDelegate onLongPress;
    VectorDelegate onDown;
    VectorDelegate onUp;
    VoidDelegate onEnter;
    VoidDelegate onExit;
    VoidDelegate onSelect;
    VoidDelegate onUpdateSelect;
    VoidDelegate onDeSelect;
    VectorDelegate onDrag;
    VectorDelegate onDragStart;
    VectorDelegate onDragEnd;
    VoidDelegate onDrop;
    VectorDelegate onScroll;
    VoidDelegate onMove;

    /// Pass events on to the object beneath (serialized).
    bool IsPassEvent = false;
    /// Seconds the pointer must be held for a long press (serialized).
    float LongPressTime = 1.0f;

    /// Long-press tracking: pressed and not yet released, dragged or long-pressed; time held.
    bool isDown() const { return _isDown; }
    float longPressTime() const { return _longPressTime; }
    /// The object that receives the passed-on drag of the current press (null when none).
    std::shared_ptr<kestrel::GameObject> passDragTarget() const { return _passDragTarget.lock(); }

    void OnPointerClick(kestrel::PointerEventData& eventData) override;
    void OnPointerDown(kestrel::PointerEventData& eventData) override;
    void OnPointerUp(kestrel::PointerEventData& eventData) override;
    void OnPointerEnter(kestrel::PointerEventData& eventData) override;
    void OnPointerExit(kestrel::PointerEventData& eventData) override;
    void OnSelect(kestrel::BaseEventData& eventData) override;
    void OnUpdateSelected(kestrel::BaseEventData& eventData) override;
    void OnDeselect(kestrel::BaseEventData& eventData) override;
    void OnInitializePotentialDrag(kestrel::PointerEventData& eventData) override;
    void OnBeginDrag(kestrel::PointerEventData& eventData) override;
    void OnDrag(kestrel::PointerEventData& eventData) override;
    void OnEndDrag(kestrel::PointerEventData& eventData) override;
    void OnDrop(kestrel::PointerEventData& eventData) override;
    void OnScroll(kestrel::PointerEventData& eventData) override;
    void OnMove(kestrel::AxisEventData& eventData) override;

    std::string TypeName() const override { return "UIEventListener"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Update() override;

private:
    void Call(const char* where, const VoidDelegate& d);
    void Call(const char* where, const VectorDelegate& d, kestrel::PointerEventData& data);

    bool _isDown = false;
    float _longPressTime = 0;
    std::weak_ptr<kestrel::GameObject> _passDragTarget;
};

}  // namespace ardenvale
