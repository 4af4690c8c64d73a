/*
 * Checks the record of elements that immediate-mode GUI calls leave behind for a frame. A small
 * behaviour draws from OnGUI, the fixture steps the engine with Frames, and the tests read the
 * result back through ImmediateGui::Elements(). The record and the tint are static state shared by
 * all callers. Each pass replaces the record, so a frame's elements have to be read before the
 * next frame runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ImmediateGui.h"
#include "support/EngineFixture.h"

using kestrel::Color;
using kestrel::GuiElement;
using kestrel::ImmediateGui;
using kestrel::Rect;

namespace {

/// Draws one label per frame with the frame's number, and a box on even frames.
class Counter : public kestrel::Behaviour {
public:
    int frame = 0;
    void OnGUI() override {
        ++frame;
        kestrel::GuiStyle style;
        style.fontSize = 20;
        style.textColor = Color::green();
        style.alignment = kestrel::TextAnchor::MiddleRight;
        ImmediateGui::Label(Rect(5, 6, 70, 80), "frame " + std::to_string(frame), style);
        if (frame % 2 == 0) {
            // Left set on purpose: the white label of frame 3 can only pass if the engine puts the
            // tint back between passes.
            ImmediateGui::color = Color(1, 1, 1, 0.5f);
            ImmediateGui::Box(Rect(0, 0, 10, 10), "even");
        }
    }
};

class ImmediateGuiTest : public testing_support::EngineTest {};

TEST_F(ImmediateGuiTest, TheRecordHoldsExactlyTheLastPass) {
    auto counter = kestrel::GameObject::Create("hud")->AddComponent<Counter>();
    Frames(1);  // OnGUI starts with the frame after Start
    ASSERT_EQ(ImmediateGui::Elements().size(), 1u);
    // Refers into the live record, so it is read only before the next Frames call replaces the
    // contents.
    const GuiElement& label = ImmediateGui::Elements()[0];
    EXPECT_EQ(label.kind, GuiElement::Kind::Label);
    EXPECT_EQ(label.rect, Rect(5, 6, 70, 80));
    EXPECT_EQ(label.text, "frame 1");
    EXPECT_EQ(label.style.fontSize, 20);
    EXPECT_EQ(label.style.textColor, Color::green());
    EXPECT_EQ(label.style.alignment, kestrel::TextAnchor::MiddleRight);
    EXPECT_EQ(label.tint, Color::white());
    EXPECT_EQ(ImmediateGui::recordFrame(), kestrel::Time::frameCount);

    Frames(1);
    ASSERT_EQ(ImmediateGui::Elements().size(), 2u);
    EXPECT_EQ(ImmediateGui::Elements()[0].text, "frame 2");
    EXPECT_EQ(ImmediateGui::Elements()[1].kind, GuiElement::Kind::Box);
    EXPECT_EQ(ImmediateGui::Elements()[1].tint, Color(1, 1, 1, 0.5f));

    Frames(1);  // the tint does not leak into the next pass
    ASSERT_EQ(ImmediateGui::Elements().size(), 1u);
    EXPECT_EQ(ImmediateGui::Elements()[0].text, "frame 3");
    EXPECT_EQ(ImmediateGui::Elements()[0].tint, Color::white());

    counter->SetEnabled(false);
    // A disabled behaviour draws nothing, but the record must still be emptied rather than keep
    // the label of frame 3.
    Frames(1);
    EXPECT_TRUE(ImmediateGui::Elements().empty());
}

TEST_F(ImmediateGuiTest, RecordIsCompleteWhenTheEndOfFrameRuns) {
    kestrel::GameObject::Create("hud")->AddComponent<Counter>();
    std::vector<std::string> seen;
    // Copies the texts out during the frame, since the next pass replaces them.
    engine().AddHook(kestrel::FramePhase::EndOfFrame, [&] {
        for (const auto& e : ImmediateGui::Elements())
            seen.push_back(e.text);
    });
    Frames(3);
    EXPECT_THAT(seen, testing::ElementsAre("frame 1", "frame 2", "even", "frame 3"));
}

}  // namespace
