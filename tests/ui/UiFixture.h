#pragma once
// A screen-space canvas with a raycaster and an event system; buttons are placed by their centre
// in screen pixels. Input is injected and delivered on the next frame.

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

namespace ui_test {

class UiTest : public testing_support::EngineTest {
protected:
    static constexpr double kDt = 1.0 / 64;  // exact in binary: frame times add up without rounding

    void SetUp() override;

    /// A UI object with a rectangle of `size` centred at `screenCentre`, under `parent` (the canvas
    /// when null).
    std::shared_ptr<kestrel::GameObject> MakeRect(const std::string& name, kestrel::Vector2 screenCentre,
                                                  kestrel::Vector2 size = {100, 60},
                                                  kestrel::GameObject* parent = nullptr);
    /// MakeRect with an Image (hit by raycasts).
    std::shared_ptr<kestrel::GameObject> MakeImage(const std::string& name, kestrel::Vector2 screenCentre,
                                                   kestrel::Vector2 size = {100, 60});

    void Down(kestrel::Vector2 p) { eventSystem_->InjectPointerDown(p); }
    void Up(kestrel::Vector2 p) { eventSystem_->InjectPointerUp(p); }
    void Click(kestrel::Vector2 p) {
        Down(p);
        Up(p);
    }
    /// Runs frames of kDt until `seconds` more have passed.
    void Run(double seconds);

    std::shared_ptr<kestrel::GameObject> canvasObject_;
    std::shared_ptr<kestrel::Canvas> canvas_;
    std::shared_ptr<kestrel::EventSystem> eventSystem_;
};

}  // namespace ui_test
