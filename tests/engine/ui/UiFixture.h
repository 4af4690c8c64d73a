/*
 * Gives UI tests a ready scene and short ways to fill it. UiTest builds the canvas, raycaster and
 * event system before each test; MakeRect and ImageAt add objects, and Click feeds the event
 * system. Recorders attached through Record write into the fixture's one log, so the order of
 * events across several objects can be compared as a list of strings. Injecting input does not run
 * a frame, so tests do that themselves before checking results.
 */
#pragma once
// A screen-space canvas on an 800 x 600 screen with a raycaster and an event system, and helpers
// that build rectangles, images and handlers that record what they receive.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiComponents.h"
#include "support/EngineFixture.h"

namespace ui_test {

using namespace kestrel;

// Parents the rectangle first, without keeping its world placement, so the values set afterwards
// are relative to the new parent. A null parent leaves it at the top of the scene. The pivot
// defaults to the centre.
inline std::shared_ptr<GameObject> MakeRect(const std::string& name, Transform* parent, Vector2 anchorMin,
                                            Vector2 anchorMax, Vector2 anchoredPosition, Vector2 sizeDelta,
                                            Vector2 pivot = {0.5f, 0.5f}) {
    auto go = GameObject::CreateWith<RectTransform>(name);
    auto* rt = static_cast<RectTransform*>(go->transform());
    if (parent) rt->SetParent(parent, false);
    rt->SetAnchors(anchorMin, anchorMax);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(sizeDelta);
    rt->SetAnchoredPosition(anchoredPosition);
    return go;
}

// The cast is unchecked: the object must have been created with a RectTransform, as MakeRect does.
// The returned pointer does not own anything.
inline RectTransform* RT(const std::shared_ptr<GameObject>& go) {
    return static_cast<RectTransform*>(go->transform());
}

/// Records every event it receives as "<object>:<event>".
class Recorder : public Behaviour,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IInitializePotentialDragHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler,
                 public IScrollHandler,
                 public ISelectHandler,
                 public IDeselectHandler,
                 public IUpdateSelectedHandler,
                 public IMoveHandler,
                 public ISubmitHandler {
public:
    // The log is borrowed and must outlive the recorder.
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void Add(const std::string& what) { log_->push_back(name() + ":" + what); }
    void OnPointerEnter(PointerEventData&) override { Add("enter"); }
    void OnPointerExit(PointerEventData&) override { Add("exit"); }
    void OnPointerDown(PointerEventData&) override { Add("down"); }
    void OnPointerUp(PointerEventData&) override { Add("up"); }
    // The click count is part of the entry, so a second click on an object named A reads
    // "A:click2".
    void OnPointerClick(PointerEventData& e) override {
        Add("click" + std::to_string(e.clickCount));
        lastClick = e.position;
    }
    void OnInitializePotentialDrag(PointerEventData&) override { Add("potential"); }
    void OnBeginDrag(PointerEventData&) override { Add("begin"); }
    void OnDrag(PointerEventData&) override { Add("drag"); }
    void OnEndDrag(PointerEventData&) override { Add("end"); }
    void OnDrop(PointerEventData&) override { Add("drop"); }
    void OnScroll(PointerEventData& e) override {
        Add("scroll");
        lastScroll = e.scrollDelta;
    }
    void OnSelect(BaseEventData&) override { Add("select"); }
    void OnDeselect(BaseEventData&) override { Add("deselect"); }
    void OnUpdateSelected(BaseEventData&) override {
        if (recordUpdates) Add("update");
    }
    // Logs the direction as its enum number, so expected strings depend on the order of that enum.
    void OnMove(AxisEventData& e) override { Add("move" + std::to_string(static_cast<int>(e.moveDir))); }
    void OnSubmit(BaseEventData&) override { Add("submit"); }

    // Off by default, so update events do not crowd the log; a test that wants them switches this
    // on.
    bool recordUpdates = false;
    Vector2 lastClick;
    Vector2 lastScroll;

private:
    std::vector<std::string>* log_;
};

class UiTest : public testing_support::EngineTest {
protected:
    // The base set-up comes first. The UI components are registered and the screen size fixed
    // before the canvas exists, so tests start from a known 800 x 600 layout.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterUiComponents();
        Screen::SetResolution(800, 600);
        canvasGo = GameObject::CreateWith<RectTransform>("Canvas");
        canvas = canvasGo->AddComponent<Canvas>();
        raycaster = canvasGo->AddComponent<GraphicRaycaster>();
        auto esGo = GameObject::Create("EventSystem");
        events = esGo->AddComponent<EventSystem>();
    }

    // The default parent for images; it stays valid as long as canvasGo holds the canvas.
    Transform* root() const { return canvasGo->transform(); }

    /// An image covering [x, x + w) x [y, y + h) of the screen.
    std::shared_ptr<Image> ImageAt(const std::string& name, float x, float y, float w, float h,
                                   Transform* parent = nullptr) {
        // Anchors and pivot are all at the lower left, so (x, y) is the lower-left corner measured
        // from the parent's. The position equals screen pixels only directly below an unscaled
        // canvas; a child at (10, 10) of an image at (100, 0) starts at (110, 10).
        auto go = MakeRect(name, parent ? parent : root(), {0, 0}, {0, 0}, {x, y}, {w, h}, {0, 0});
        return go->AddComponent<Image>();
    }

    // Each recorder gets the same log, which belongs to the fixture.
    std::shared_ptr<Recorder> Record(const std::shared_ptr<GameObject>& go) {
        return go->AddComponent<Recorder>(&log);
    }
    // Lets a test pass the image it got from ImageAt directly; the recorder goes on that
    // component's object.
    std::shared_ptr<Recorder> Record(const std::shared_ptr<Component>& c) {
        return Record(c->gameObject()->ref());
    }

    // Press and release at one point. No frame is run, so the caller does that when it needs the
    // result.
    void Click(Vector2 p) {
        events->InjectPointerDown(p);
        events->InjectPointerUp(p);
    }

    std::shared_ptr<GameObject> canvasGo;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<GraphicRaycaster> raycaster;
    std::shared_ptr<EventSystem> events;
    std::vector<std::string> log;
};

}  // namespace ui_test
