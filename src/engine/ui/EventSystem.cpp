/*
 * Queues injected pointer, key and navigation input and turns it into handler calls on game
 * objects during the frame's input phase. The hook calls Process() on the current system, which
 * hands over to an input module on the same object or goes straight to DeliverInput(). That
 * replays the queue in order: a pointer event is raycast into its PointerEventData, then passed to
 * the hover, press, drag, release or scroll step it needs. Pointer state stays in pointers_
 * between events, and keys wait in keys_ until the selected object's update call pops them.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Utf8.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/detail/UiUpdate.h"

namespace kestrel {

namespace {

// Registry of enabled systems in the order they were enabled. It holds them weakly, so being
// listed does not keep a system alive.
std::vector<std::weak_ptr<EventSystem>>& Systems() {
    static std::vector<std::weak_ptr<EventSystem>> list;
    return list;
}

// Installs the hook once per process. The hook looks up the current system on each call, so it
// need not be replaced when systems come and go.
void EnsureInputHook() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Engine::Get().AddHook(FramePhase::Input, [] {
        if (EventSystem* es = EventSystem::current()) es->Process();
    });
}

GameObject* ParentObject(GameObject* go) {
    Transform* p = go ? go->transform()->parent() : nullptr;
    return p ? p->gameObject() : nullptr;
}

// Nearest object that is an ancestor of both, or one of the two itself: for Panel/Row/A and
// Panel/Row/B it is Row, and when b lies below a it is a. Null when either is null or they share
// no ancestor.
std::shared_ptr<GameObject> FindCommonRoot(const std::shared_ptr<GameObject>& a,
                                           const std::shared_ptr<GameObject>& b) {
    if (!a || !b) return nullptr;
    for (GameObject* x = a.get(); x; x = ParentObject(x))
        for (GameObject* y = b.get(); y; y = ParentObject(y))
            if (x == y) return x->ref();
    return nullptr;
}

bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold) {
    if (!useDragThreshold) return true;
    // Compares squares to avoid a root, and reaching the threshold is enough: a move of (6, 8)
    // with threshold 10 gives 100 >= 100 and starts the drag.
    return (pressPos - currentPos).sqrMagnitude() >= threshold * threshold;
}

bool IsLive(const std::shared_ptr<GameObject>& go) {
    return go && !go->IsDestroyed();
}

}  // namespace

// ---- event data ----

std::shared_ptr<GameObject> BaseEventData::selectedObject() const {
    return eventSystem_ ? eventSystem_->currentSelectedGameObject() : nullptr;
}

void BaseEventData::SetSelectedObject(const std::shared_ptr<GameObject>& go) {
    // Passes this event on, so the select and deselect handlers receive the same data object.
    if (eventSystem_) eventSystem_->SetSelectedGameObject(go, *this);
}

// Clearing the press on release moves the pressed object into lastPress, which is what
// ProcessPress() compares with to count clicks. Setting the same object again leaves lastPress
// alone.
void PointerEventData::SetPointerPress(const std::shared_ptr<GameObject>& go) {
    if (go == pointerPress_) return;
    lastPress = pointerPress_;
    pointerPress_ = go;
}

// ---- event system ----

EventSystem::EventSystem() = default;
EventSystem::~EventSystem() = default;

// The first active system in enabling order wins; null when there is none. The returned pointer
// does not own the system.
EventSystem* EventSystem::current() {
    auto& list = Systems();
    std::erase_if(list, [](const std::weak_ptr<EventSystem>& w) { return w.expired(); });
    for (auto& w : list)
        if (auto es = w.lock(); es && es->isActiveAndEnabled()) return es.get();
    return nullptr;
}

void EventSystem::OnEnable() {
    EnsureInputHook();
    detail::EnsureUiHooks();
    auto self = std::static_pointer_cast<EventSystem>(shared_from_this());
    auto& list = Systems();
    // A system enabled again is moved to the end, so one that was enabled earlier and is still
    // active stays current.
    std::erase_if(list, [&](const std::weak_ptr<EventSystem>& w) { return w.expired() || w.lock() == self; });
    list.push_back(self);
}

void EventSystem::OnDisable() {
    std::erase_if(Systems(), [&](const std::weak_ptr<EventSystem>& w) {
        auto es = w.lock();
        return !es || es.get() == this;
    });
    // Presses and hovers end with the system; a later enable starts from a clean state.
    ReleasePointers();
    queue_.clear();
    keys_.clear();
}

void EventSystem::ReleasePointers() {
    // The map is emptied before handlers run, so whatever they do to pointers_ cannot disturb this
    // loop. A held press gets its pointer-up and a running drag its end, but no click or drop is
    // sent.
    auto pointers = std::move(pointers_);
    pointers_.clear();
    for (auto& [id, data] : pointers) {
        if (IsLive(data->pointerPress()))
            ExecuteEvents::Execute(data->pointerPress(), *data, &IPointerUpHandler::OnPointerUp);
        if (IsLive(data->pointerDrag) && data->dragging)
            ExecuteEvents::Execute(data->pointerDrag, *data, &IEndDragHandler::OnEndDrag);
        HandlePointerExitAndEnter(*data, nullptr);
    }
}

// A destroyed selection reads as none, so callers need not test for it; an inactive object is
// still returned.
std::shared_ptr<GameObject> EventSystem::currentSelectedGameObject() const {
    auto go = selected_.lock();
    return IsLive(go) ? go : nullptr;
}

void EventSystem::SetSelectedGameObject(const std::shared_ptr<GameObject>& go) {
    BaseEventData data(this);
    SetSelectedGameObject(go, data);
}

void EventSystem::SetSelectedGameObject(const std::shared_ptr<GameObject>& go, BaseEventData& data) {
    // Refuses a selection made from inside OnSelect or OnDeselect, which would otherwise nest and
    // leave the handlers' order and selected_ at odds.
    if (selecting_) {
        Debug::LogError("EventSystem: cannot select " + (go ? go->name() : std::string("nothing")) +
                        " while a selection change is in progress");
        return;
    }
    auto previous = currentSelectedGameObject();
    if (previous == go) return;
    selecting_ = true;
    // Clears the flag on leaving the scope, even if a handler throws; a flag left set would block
    // later selection changes.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{selecting_};
    // During OnDeselect the old object is still the selected one; during OnSelect the new one is.
    // The liveness test below covers selecting nothing as well as an object destroyed by the
    // deselect handler.
    if (previous) ExecuteEvents::Execute(previous, data, &IDeselectHandler::OnDeselect);
    selected_ = go;
    if (IsLive(go)) ExecuteEvents::Execute(go, data, &ISelectHandler::OnSelect);
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
    results.clear();
    std::vector<std::shared_ptr<GraphicRaycaster>> raycasters;
    for (auto& canvas : Canvas::AllCanvases())
        for (auto& r : canvas->gameObject()->GetComponents<GraphicRaycaster>())
            if (r->isActiveAndEnabled()) raycasters.push_back(r);
    for (auto& r : raycasters)
        r->Raycast(eventData, results);
    // Puts the top-most hit first: sorting order, then raycaster priority, then depth, then
    // distance. A dropdown list at 30000 therefore comes before its blocker at 29999. Remaining
    // ties keep the order in which hits were added. Hits need their module set, since it is
    // dereferenced here.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        if (a.module != b.module) {
            int ra = a.module->renderOrderPriority(), rb = b.module->renderOrderPriority();
            if (ra != rb) return ra > rb;
        }
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.distance < b.distance;
    });
    for (size_t i = 0; i < results.size(); ++i)
        results[i].index = static_cast<int>(i);
}

// Answers from the last event processed for that pointer, without a new raycast. An unknown id,
// such as a touch already lifted, gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && IsLive(it->second->pointerEnter);
}

// The result is valid only while the entry exists: a touch's is erased when it lifts, and
// disabling the system drops them all.
const PointerEventData* EventSystem::GetPointerEventData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second.get();
}

// ---- injection ----

EventSystem::Injected EventSystem::Injected::Pointer(Kind k, Vector2 position, InputButton button,
                                                     int touchId) {
    Injected e(k);
    e.position = position;
    // A touch id of 0 or more overrides the button: touch 2 injected with Right becomes pointer 2
    // with Left. A negative id means the mouse, whose pointer id is derived from the button.
    e.button = touchId >= 0 ? InputButton::Left : button;
    e.pointerId = touchId >= 0 ? touchId : MousePointerId(e.button);
    return e;
}

void EventSystem::InjectPointerDown(Vector2 position, InputButton button, int touchId) {
    // Injection only queues; handlers run at a later delivery, not inside this call.
    queue_.push_back(Injected::Pointer(Injected::Kind::Down, position, button, touchId));
}

void EventSystem::InjectPointerUp(Vector2 position, InputButton button, int touchId) {
    queue_.push_back(Injected::Pointer(Injected::Kind::Up, position, button, touchId));
}

void EventSystem::InjectPointerMove(Vector2 position, int touchId) {
    queue_.push_back(Injected::Pointer(Injected::Kind::Move, position, InputButton::Left, touchId));
}

void EventSystem::InjectScroll(Vector2 position, Vector2 delta) {
    Injected e(Injected::Kind::Scroll);
    e.position = position;
    e.delta = delta;
    // Scrolling shares the left button's pointer, the one whose state carries the mouse hover.
    e.pointerId = MousePointerId(InputButton::Left);
    queue_.push_back(e);
}

void EventSystem::InjectKey(UIKey key, bool shift, bool control) {
    if (key == UIKey::None) return;
    Injected e(Injected::Kind::Key);
    e.key.key = key;
    e.key.shift = shift;
    e.key.control = control;
    queue_.push_back(e);
}

void EventSystem::InjectText(const std::string& utf8) {
    bool valid = true;
    std::string text = TypedText(utf8, valid);
    if (!valid) Debug::LogWarning("EventSystem: typed text is not valid UTF-8; the rest is dropped");
    // Invalid input only warns: text that TypedText did return is still queued as one event. An
    // empty result is not, as a key event must carry either a key or text.
    if (text.empty()) return;
    Injected e(Injected::Kind::Key);
    e.key.text = std::move(text);
    queue_.push_back(e);
}

void EventSystem::InjectMove(MoveDirection direction) {
    if (direction == MoveDirection::None) return;
    Injected e(Injected::Kind::Move2D);
    e.direction = direction;
    queue_.push_back(e);
}

void EventSystem::InjectSubmit() {
    queue_.push_back(Injected(Injected::Kind::Submit));
}

void EventSystem::InjectCancel() {
    queue_.push_back(Injected(Injected::Kind::Cancel));
}

// Meant to be called in a loop from the selected object's OnUpdateSelected, as keys left over are
// cleared right after it. Keys come out oldest first, and out is untouched on false.
bool EventSystem::PopKeyEvent(KeyEvent& out) {
    if (keys_.empty()) return false;
    out = keys_.front();
    keys_.pop_front();
    return true;
}

// ---- delivery ----

PointerEventData& EventSystem::PointerData(int pointerId, InputButton button) {
    // Indexing creates an empty slot for a new id, filled just below. The button counts only at
    // that moment; an existing pointer keeps its own.
    auto& slot = pointers_[pointerId];
    if (!slot) {
        slot = std::make_unique<PointerEventData>(this);
        slot->pointerId = pointerId;
        slot->button = button;
    }
    return *slot;
}

void EventSystem::RaycastInto(PointerEventData& data, Vector2 position) {
    // Clears the used mark left by the previous event, since the same data object serves one event
    // after another.
    data.Reset();
    // Must come before the position is overwritten, or the delta would be zero and drags would not
    // move.
    data.delta = position - data.position;
    data.position = position;
    data.scrollDelta = Vector2::zero();
    std::vector<RaycastResult> results;
    RaycastAll(data, results);
    if (results.empty())
        data.pointerCurrentRaycast.Clear();
    else
        data.pointerCurrentRaycast = results.front();
}

void EventSystem::Process() {
    // Handlers may drop the last outside reference to this system; this one keeps it alive until
    // the call returns.
    auto keep = shared_from_this();
    if (!isActiveAndEnabled()) return;
    if (GameObject* go = gameObject()) {
        auto module = go->GetComponent<StandaloneInputModule>();
        if (module && !module->IsDestroyed()) {
            if (module->isActiveAndEnabled()) {
                module->Process();
            } else {
                // An input module that is switched off reads nothing: the input is dropped.
                queue_.clear();
                keys_.clear();
                SendUpdateSelected();
            }
            return;
        }
    }
    DeliverInput();
}

void EventSystem::DeliverInput() {
    if (!isActiveAndEnabled()) return;
    Canvas::ForceUpdateCanvases();  // hit the layout as it is now
    // Input injected by a handler lands in the fresh queue and waits for the next delivery, so it
    // cannot extend this loop.
    std::deque<Injected> batch;
    batch.swap(queue_);
    for (const Injected& e : batch) {
        // A handler may have disabled the system; the rest of the batch is then dropped.
        if (!isActiveAndEnabled()) return;
        // Flushes waiting keys before input that could change the selection. For "a", a click on
        // another field, then "b", the first field gets "a" and the newly selected one "b".
        if (e.kind != Injected::Kind::Key && !keys_.empty()) SendUpdateSelected();
        switch (e.kind) {
            case Injected::Kind::Down: {
                auto& data = PointerData(e.pointerId, e.button);
                RaycastInto(data, e.position);
                if (e.pointerId >= 0 || e.button == InputButton::Left) ProcessMove(data);
                ProcessPress(data);
                break;
            }
            case Injected::Kind::Up: {
                auto& data = PointerData(e.pointerId, e.button);
                RaycastInto(data, e.position);
                if (e.pointerId >= 0 || e.button == InputButton::Left) ProcessMove(data);
                // The drag step comes before the release, so the drag handler sees the final
                // position before its drag ends.
                ProcessDrag(data);
                ProcessRelease(data);
                if (e.pointerId >= 0) {
                    // A lifted finger leaves whatever it was over.
                    HandlePointerExitAndEnter(data, nullptr);
                    // Ends the lifetime of data, so nothing may use it after this line. The same
                    // touch id starts afresh next time.
                    pointers_.erase(e.pointerId);
                }
                break;
            }
            case Injected::Kind::Move: {
                if (e.pointerId >= 0) {
                    auto& data = PointerData(e.pointerId, InputButton::Left);
                    RaycastInto(data, e.position);
                    ProcessMove(data);
                    ProcessDrag(data);
                    break;
                }
                // The mouse: every button's state moves; hovering follows the left button's.
                for (InputButton b : {InputButton::Left, InputButton::Right, InputButton::Middle}) {
                    int id = MousePointerId(b);
                    // Right and middle have state only once they were pressed or released; before
                    // that there is nothing to move.
                    if (b != InputButton::Left && !pointers_.count(id)) continue;
                    auto& data = PointerData(id, b);
                    RaycastInto(data, e.position);
                    if (b == InputButton::Left) ProcessMove(data);
                    ProcessDrag(data);
                }
                break;
            }
            case Injected::Kind::Scroll: {
                auto& data = PointerData(e.pointerId, InputButton::Left);
                RaycastInto(data, e.position);
                ProcessMove(data);
                // Set after RaycastInto(), which zeroes it, and cleared again below so that later
                // events do not look like scrolling.
                data.scrollDelta = e.delta;
                ProcessScroll(data);
                data.scrollDelta = Vector2::zero();
                break;
            }
            case Injected::Kind::Key:
                // Consecutive keys pile up and reach the selected object in one update call.
                keys_.push_back(e.key);
                break;
            case Injected::Kind::Move2D:
            case Injected::Kind::Submit:
            case Injected::Kind::Cancel:
                SendNavigation(e);
                break;
        }
    }
    // Runs even when nothing was queued, so an active selected object gets its update call on an
    // idle delivery too.
    SendUpdateSelected();
}

void EventSystem::ProcessMove(PointerEventData& data) {
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject);
}

void EventSystem::ProcessDrag(PointerEventData& data) {
    // pointerDrag is chosen at press time, so moving without a press stops here.
    if (!data.IsPointerMoving() || !IsLive(data.pointerDrag)) return;
    if (!data.dragging && ShouldStartDrag(data.pressPosition, data.position,
                                          static_cast<float>(pixelDragThreshold), data.useDragThreshold)) {
        ExecuteEvents::Execute(data.pointerDrag, data, &IBeginDragHandler::OnBeginDrag);
        // Set after OnBeginDrag, whose handler therefore still sees dragging as false. The
        // liveness test is then repeated because that handler may have destroyed the object.
        data.dragging = true;
    }
    if (!data.dragging || !IsLive(data.pointerDrag)) return;
    // Dragging something other than what was pressed cancels the press.
    if (data.pointerPress() != data.pointerDrag) {
        // For a button inside a draggable panel, the button gets its pointer-up but no click once
        // the panel starts to drag. An object that is both pressed and dragged stays eligible for
        // its click.
        if (IsLive(data.pointerPress()))
            ExecuteEvents::Execute(data.pointerPress(), data, &IPointerUpHandler::OnPointerUp);
        data.eligibleForClick = false;
        data.SetPointerPress(nullptr);
        data.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute(data.pointerDrag, data, &IDragHandler::OnDrag);
}

void EventSystem::ProcessPress(PointerEventData& data) {
    data.eligibleForClick = true;
    data.delta = Vector2::zero();
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    auto over = data.pointerCurrentRaycast.gameObject;
    // Done before the press handlers run, so an object that selects itself in OnPointerDown is not
    // deselected again by the same press.
    DeselectIfSelectionChanged(over, data);

    auto pressed = ExecuteEvents::ExecuteHierarchy(over, data, &IPointerDownHandler::OnPointerDown);
    // With no press handler, the click handler stands in as the pressed object; otherwise the
    // release would have nothing to match and no click would follow.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    double now = Time::unscaledTime;
    // Both lastPress and clickTime still describe the earlier press here, so they must be read
    // before the updates below. Pressing one object twice within kDoubleClickTime gives 1, then 2;
    // another object or a longer pause starts again at 1.
    if (pressed && pressed == data.lastPress && now - data.clickTime < kDoubleClickTime)
        ++data.clickCount;
    else
        data.clickCount = 1;
    data.clickTime = now;
    data.SetPointerPress(pressed);
    data.rawPointerPress = over;

    // Looked up separately from the press, so the dragged object may differ from the pressed one.
    data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    if (data.pointerDrag)
        ExecuteEvents::Execute(data.pointerDrag, data,
                               &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void EventSystem::ProcessRelease(PointerEventData& data) {
    auto pressed = data.pointerPress();
    if (IsLive(pressed)) ExecuteEvents::Execute(pressed, data, &IPointerUpHandler::OnPointerUp);
    auto over = data.pointerCurrentRaycast.gameObject;
    // A click needs the handler under the release to be the pressed object, so letting go
    // elsewhere cancels it. A drop is sent only when no click is, and OnDrop comes before
    // OnEndDrag.
    auto clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    if (IsLive(pressed) && pressed == clickHandler && data.eligibleForClick)
        ExecuteEvents::Execute(pressed, data, &IPointerClickHandler::OnPointerClick);
    else if (IsLive(data.pointerDrag) && data.dragging)
        ExecuteEvents::ExecuteHierarchy(over, data, &IDropHandler::OnDrop);

    data.eligibleForClick = false;
    data.SetPointerPress(nullptr);
    data.rawPointerPress = nullptr;
    if (IsLive(data.pointerDrag) && data.dragging)
        ExecuteEvents::Execute(data.pointerDrag, data, &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag = nullptr;
    // The pointer may have moved onto something else while pressed and dragging.
    if (over != data.pointerEnter) {
        // Going through null first makes objects shared by the old and new chain receive both an
        // exit and an enter.
        HandlePointerExitAndEnter(data, nullptr);
        HandlePointerExitAndEnter(data, over);
    }
}

void EventSystem::ProcessScroll(PointerEventData& data) {
    if (!data.IsScrolling()) return;
    auto handler = ExecuteEvents::GetEventHandler<IScrollHandler>(data.pointerCurrentRaycast.gameObject);
    if (handler) ExecuteEvents::Execute(handler, data, &IScrollHandler::OnScroll);
}

void EventSystem::HandlePointerExitAndEnter(PointerEventData& data,
                                            const std::shared_ptr<GameObject>& newEnter) {
    if (!newEnter || !data.pointerEnter) {
        // Leave everything, innermost first.
        auto hovered = data.hovered;
        // Remembers who was told, so that the second loop reaches only hovered objects no longer
        // among the parents of pointerEnter, for example after reparenting. They get their exit
        // too, and nobody gets two.
        std::vector<GameObject*> done;
        for (GameObject* t = data.pointerEnter.get(); t; t = ParentObject(t))
            for (auto& h : hovered)
                if (h.get() == t) {
                    ExecuteEvents::Execute(t, data, &IPointerExitHandler::OnPointerExit);
                    done.push_back(t);
                }
        for (auto& h : hovered)
            if (std::find(done.begin(), done.end(), h.get()) == done.end())
                ExecuteEvents::Execute(h, data, &IPointerExitHandler::OnPointerExit);
        data.hovered.clear();
        if (!newEnter) {
            data.pointerEnter = nullptr;
            return;
        }
    }
    if (data.pointerEnter == newEnter) return;
    // Objects above both ends see neither exit nor enter: from Panel/A to Panel/B, A exits, B
    // enters and Panel hears nothing. Moving from a child to its parent only exits the child.
    auto common = FindCommonRoot(data.pointerEnter, newEnter);
    if (data.pointerEnter) {
        for (GameObject* t = data.pointerEnter.get(); t && t != common.get(); t = ParentObject(t)) {
            ExecuteEvents::Execute(t, data, &IPointerExitHandler::OnPointerExit);
            std::erase_if(data.hovered, [&](const std::shared_ptr<GameObject>& h) { return h.get() == t; });
        }
    }
    data.pointerEnter = newEnter;
    // Enters run from the innermost object outwards. Coming from nothing, common is null and the
    // loop climbs to the top of the hierarchy.
    for (GameObject* t = newEnter.get(); t && t != common.get(); t = ParentObject(t)) {
        ExecuteEvents::Execute(t, data, &IPointerEnterHandler::OnPointerEnter);
        data.hovered.push_back(t->ref());
    }
}

void EventSystem::DeselectIfSelectionChanged(const std::shared_ptr<GameObject>& current,
                                             BaseEventData& data) {
    auto handler = ExecuteEvents::GetEventHandler<ISelectHandler>(current);
    // Pressing within the selected object keeps the selection; pressing anything else, or empty
    // space, clears it. The new object is not selected here: that is left to its own handlers.
    if (handler != currentSelectedGameObject()) SetSelectedGameObject(nullptr, data);
}

void EventSystem::SendUpdateSelected() {
    auto selected = currentSelectedGameObject();
    // An inactive selection gets no call, yet its keys are still cleared below.
    if (selected && selected->activeInHierarchy()) {
        BaseEventData data(this);
        ExecuteEvents::Execute(selected, data, &IUpdateSelectedHandler::OnUpdateSelected);
    }
    // Keys nobody took are dropped: they belonged to this moment's selection.
    keys_.clear();
}

void EventSystem::SendNavigation(const Injected& e) {
    if (!sendNavigationEvents) return;
    auto selected = currentSelectedGameObject();
    // With nothing selected, a move is used up by selecting the first object, and submit and
    // cancel have no effect.
    if (!selected) {
        if (IsLive(firstSelectedGameObject) && e.kind == Injected::Kind::Move2D)
            SetSelectedGameObject(firstSelectedGameObject);
        return;
    }
    if (e.kind == Injected::Kind::Move2D) {
        AxisEventData data(this);
        data.moveDir = e.direction;
        // Indexed by MoveDirection from Left to Down, so the order must match the enum. None would
        // run past the end; InjectMove() keeps it out of the queue.
        static const Vector2 kVectors[4] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
        data.moveVector = kVectors[static_cast<int>(e.direction)];
        ExecuteEvents::Execute(selected, data, &IMoveHandler::OnMove);
    } else if (e.kind == Injected::Kind::Submit) {
        BaseEventData data(this);
        ExecuteEvents::Execute(selected, data, &ISubmitHandler::OnSubmit);
    } else {
        BaseEventData data(this);
        ExecuteEvents::Execute(selected, data, &ICancelHandler::OnCancel);
    }
}

void EventSystem::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    // Only settings are stored; the selection, queue and pointer states are not.
    s.Field("firstSelected", firstSelectedGameObject);
    s.Field("pixelDragThreshold", pixelDragThreshold);
    s.Field("sendNavigationEvents", sendNavigationEvents);
}

}  // namespace kestrel
