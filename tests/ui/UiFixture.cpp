/*
 * Builds the scene the UI tests share and advances it in fixed steps. SetUp makes the canvas and
 * event system that the other helpers rely on. Objects go under that canvas unless a parent is
 * given.
 */
#include "UiFixture.h"

#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "ui/UiComponents.h"

namespace ui_test {

using namespace kestrel;

void UiTest::SetUp() {
    EngineTest::SetUp();
    Application::isPlaying = true;
    ardenvale::RegisterUiComponents();
    canvasObject_ = GameObject::CreateWith<RectTransform>("Canvas");
    canvasObject_->SetLayer(5);
    canvas_ = canvasObject_->AddComponent<Canvas>();
    canvasObject_->AddComponent<GraphicRaycaster>();
    eventSystem_ = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    engine().Step(kDt);  // lays the canvas out on the screen
}

std::shared_ptr<GameObject> UiTest::MakeRect(const std::string& name, Vector2 screenCentre, Vector2 size,
                                             GameObject* parent) {
    auto go = GameObject::CreateWith<RectTransform>(name);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetParent(parent ? parent->transform() : canvasObject_->transform(), false);
    rt->SetSizeDelta(size);
    Vector3 world(screenCentre.x, screenCentre.y, 0);
    // Set after parenting and as a world position, so a nested rectangle also lands on the
    // requested screen point.
    rt->SetPosition(world);
    return go;
}

std::shared_ptr<GameObject> UiTest::MakeImage(const std::string& name, Vector2 screenCentre, Vector2 size) {
    auto go = MakeRect(name, screenCentre, size);
    go->AddComponent<Image>();
    return go;
}

void UiTest::Run(double seconds) {
    // Rounds to the nearest whole frame: 0.1 s is 6.4 frames and runs 6, 0.2 s is 12.8 and runs
    // 13.
    int n = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < n; ++i)
        engine().Step(kDt);
}

}  // namespace ui_test
