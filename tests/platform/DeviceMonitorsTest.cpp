#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/AssetDataPath.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/ui/ImmediateGui.h"
#include "platform/BatteryUtils.h"
#include "platform/FPS.h"
#include "platform/PlatformComponents.h"
#include "support/EngineFixture.h"

using namespace ardenvale;
using kestrel::BatteryStatus;
using kestrel::GameObject;
using kestrel::ImmediateGui;
using kestrel::Rect;
using kestrel::SystemInfo;

namespace {

class FpsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The expected rectangles depend on this size: the diagnostic text starts at (10, 40) and
        // fills the rest, 800 - 10 by 600 - 40.
        kestrel::Screen::SetResolution(800, 600);
    }
    std::shared_ptr<FPS> Display() { return GameObject::Create("FPS")->AddComponent<FPS>(); }
};

TEST_F(FpsTest, MeasuresFramesOverHalfSecondWindowsOfRealTime) {
    auto fps = Display();
    // After five frames exactly 0.5 s has passed since the window opened and no rate is published
    // yet, so a window closes only once it is longer than that. The opening frame counts in the
    // first window, giving 6 / 0.625 = 9.6. A frame that closes a window is not counted in the
    // next, hence 5 / 0.625 = 8 and then 3 / 0.75 = 4. Steps of 0.125 and 0.25 are exact in
    // binary, so the sums do not drift across the limit.
    Frames(5, 0.125);  // the window opens at the first frame (0.125 s)
    EXPECT_EQ(fps->Fps(), 0.0f);
    Frames(1, 0.125);  // 0.75 s: six frames in 0.625 s
    EXPECT_FLOAT_EQ(fps->Fps(), 9.6f);
    Frames(4, 0.125);
    EXPECT_FLOAT_EQ(fps->Fps(), 9.6f);
    Frames(1, 0.125);  // 1.375 s: five frames in 0.625 s
    EXPECT_FLOAT_EQ(fps->Fps(), 8.0f);
    Frames(2, 0.25);  // a slow stretch
    Frames(1, 0.25);  // 2.125 s: three frames in 0.75 s
    EXPECT_FLOAT_EQ(fps->Fps(), 4.0f);
}

TEST_F(FpsTest, DrawsTheRateAndDiagnosticLinesOnlyWithTheFpsSwitch) {
    auto fps = Display();
    fps->AddContent("draw calls 12");
    fps->AddContent("textures 40");
    // Measuring goes on while the switch is off, so the 9.6 from this first window is ready to
    // draw on the next frame.
    Frames(6, 0.125);
    EXPECT_TRUE(ImmediateGui::Elements().empty());  // IsFps is off

    AssetDataPath::IsFps = true;
    Frames(1, 0.125);
    const auto& drawn = ImmediateGui::Elements();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "fps:9.60");
    EXPECT_EQ(drawn[0].rect, Rect(10, 10, 120, 45));
    EXPECT_EQ(drawn[1].text, "draw calls 12\ntextures 40");
    EXPECT_EQ(drawn[1].rect, Rect(10, 40, 790, 560));
    for (const auto& e : drawn) {
        EXPECT_EQ(e.style.fontSize, 30);
        EXPECT_EQ(e.style.textColor, kestrel::Color::red());
    }
}

TEST_F(FpsTest, KeepsTheLast26DiagnosticLines) {
    auto fps = Display();
    for (int i = 1; i <= 27; ++i)
        fps->AddContent("line " + std::to_string(i));
    std::string expected;
    for (int i = 2; i <= 27; ++i)
        expected += (i > 2 ? "\n" : "") + std::string("line ") + std::to_string(i);
    EXPECT_EQ(fps->contentStr(), expected);
}

TEST_F(FpsTest, ScreenLogModeDrawsTheLogNewestFirstAndIgnoresDiagnostics) {
    FPS::IsScreenLog = true;
    auto* clock = engine().manualClock();
    clock->Set(1.2);
    FPS::Log("first");  // creates the "FPS" object
    auto fps = GameObject::Find("FPS")->GetComponent<FPS>();
    ASSERT_NE(fps, nullptr);
    fps->AddContent("ignored");
    EXPECT_EQ(fps->contentStr(), "");
    clock->Set(2.37);
    FPS::Log("second");
    ASSERT_EQ(FPS::Lines().size(), 2u);
    // An entry is the message, the time cut to one decimal, and the gap since the previous entry;
    // the first gap counts from zero.
    EXPECT_EQ(FPS::Lines()[0], "first,1.2差1.2");
    const std::string& second = FPS::Lines()[1];
    // 2.37 is cut to 2.3, not rounded to 2.4, and the gap is taken between the cut times: 2.3 -
    // 1.2 = 1.1, where the raw times would give 1.17. The gap is parsed and compared with a
    // tolerance because the subtraction may leave trailing digits.
    ASSERT_EQ(second.rfind("second,2.3差", 0), 0u) << second;
    EXPECT_NEAR(std::stod(second.substr(std::string("second,2.3差").size())), 1.1, 1e-6);

    Frames(1);
    ASSERT_EQ(ImmediateGui::Elements().size(), 1u);
    EXPECT_EQ(ImmediateGui::Elements()[0].rect, Rect(10, 10, 800, 600));
    EXPECT_EQ(ImmediateGui::Elements()[0].text, second + "\n" + "first,1.2差1.2\n");

    // With the two entries above this makes 103, so the cap of 100 drops "first", "second" and
    // "n0". Lines() stays oldest first; only the drawing reverses it.
    for (int i = 0; i < 101; ++i)
        FPS::Log("n" + std::to_string(i));
    ASSERT_EQ(FPS::Lines().size(), 100u);
    EXPECT_EQ(FPS::Lines().front().rfind("n1,", 0), 0u);
    EXPECT_EQ(FPS::Lines().back().rfind("n100,", 0), 0u);
}

class BatteryTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto root = GameObject::Create("Battery");
        charging = GameObject::Create("Charging");
        charging->transform()->SetParent(root->transform());
        for (int i = 0; i < 4; ++i) {
            bars.push_back(GameObject::Create("Bar" + std::to_string(i)));
            bars.back()->transform()->SetParent(root->transform());
        }
        // The fields are filled before any frame runs, because the polling routine starts on the
        // first frame. The indicators are children of the root so that a template made from it
        // includes them.
        battery = root->AddComponent<BatteryUtils>();
        battery->_PrebatterystateImage = charging;
        battery->_batteryLevelImages = bars;
    }
    void Platform(float level, BatteryStatus status) {
        SystemInfo::batteryLevel = level;
        SystemInfo::batteryStatus = status;
    }
    // Reads each bar's own active flag, in the order of _batteryLevelImages.
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (auto& b : bars)
            out.push_back(b->activeSelf());
        return out;
    }

    std::shared_ptr<GameObject> charging;
    std::vector<std::shared_ptr<GameObject>> bars;
    std::shared_ptr<BatteryUtils> battery;
};

TEST_F(BatteryTest, BarsShowTheChargeInQuartersAndTheIndicatorShowsCharging) {
    struct Case {
        float level;
        BatteryStatus status;
        std::vector<bool> bars;
        bool charging;
    };
    // Bar i, counted from 0, lights once the level reaches (i + 1) / 4: 0.6 passes 0.25 and 0.5
    // and lights two, exactly 0.25 lights one, 0.2 none. The charging indicator follows the status
    // alone and is off for Full. The cases share one component, so each also tests the change from
    // the case before.
    std::vector<Case> cases = {
        {0.6f, BatteryStatus::Discharging, {true, true, false, false}, false},
        {1.0f, BatteryStatus::Full, {true, true, true, true}, false},
        {0.25f, BatteryStatus::Charging, {true, false, false, false}, true},
        {0.2f, BatteryStatus::Charging, {false, false, false, false}, true},
        {-1.0f, BatteryStatus::Unknown, {false, false, false, false}, false},  // unknown charge
        {0.75f, BatteryStatus::NotCharging, {true, true, true, false}, false},
    };
    for (const auto& c : cases) {
        Platform(c.level, c.status);
        Frames(4, 0.25);  // one polling interval
        EXPECT_EQ(Shown(), c.bars) << c.level;
        EXPECT_EQ(charging->activeSelf(), c.charging) << c.level;
    }
}

TEST_F(BatteryTest, ReadsEveryIntervalAndRefreshesOnAStatusChangeAlone) {
    battery->_timeInterval = 2.0f;
    Platform(0.6f, BatteryStatus::Discharging);
    Frames(1, 0.25);  // first frame: the routine starts and reads at once
    EXPECT_TRUE(battery->monitoring());
    EXPECT_FALSE(charging->activeSelf());
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, false, false}));

    Platform(0.6f, BatteryStatus::Charging);  // same level, new status
    Frames(7, 0.25);                          // 1.75 s later: not yet time to read again
    EXPECT_FALSE(charging->activeSelf());
    // The eighth frame completes the 2 s interval.
    Frames(1, 0.25);
    EXPECT_TRUE(charging->activeSelf());
    EXPECT_EQ(battery->batteryStatus(), BatteryStatus::Charging);

    // At 0.6 this bar would be lit, so it stays hidden only if the next poll, which falls within
    // these 2 s, skips the redraw.
    bars[0]->SetActive(false);  // unchanged readings leave the indicators alone
    Frames(8, 0.25);
    EXPECT_FALSE(bars[0]->activeSelf());

    kestrel::Object::Destroy(battery);
    Frames(1);
    EXPECT_FALSE(battery->monitoring());
    Platform(1.0f, BatteryStatus::Full);
    // These 5 s cover more than two intervals; a poll that saw Full would have switched the
    // charging indicator off.
    Frames(20, 0.25);
    EXPECT_TRUE(charging->activeSelf());  // nobody reads any more
}

TEST_F(BatteryTest, SceneSetFieldsTravelInTemplates) {
    RegisterPlatformComponents();
    battery->_timeInterval = 3.0f;
    std::string json = kestrel::ObjectTemplate::FromObject(*battery->gameObject())->ToJson();
    auto copy = kestrel::Instantiate(kestrel::ObjectTemplate::Parse(json, "battery.json"));
    auto copied = copy->GetComponent<BatteryUtils>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->_timeInterval, 3.0f);
    ASSERT_NE(copied->_PrebatterystateImage, nullptr);
    // A reference must be resolved inside the copy; one still pointing at the source object's
    // child would have the old root as parent.
    EXPECT_EQ(copied->_PrebatterystateImage->transform()->parent(),
              copy->transform());  // the copy's own child
    ASSERT_EQ(copied->_batteryLevelImages.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(copied->_batteryLevelImages[i], nullptr);
        EXPECT_EQ(copied->_batteryLevelImages[i]->name(), "Bar" + std::to_string(i));
        EXPECT_EQ(copied->_batteryLevelImages[i]->transform()->parent(), copy->transform());
    }

    auto broken = json;
    auto at = broken.find("\"_batteryLevelImagesCount\"");
    ASSERT_NE(at, std::string::npos);
    // Replaces the two characters after the colon, so it relies on ToJson writing one space and a
    // one-digit count. Parse itself must refuse the result, before anything is instantiated.
    broken.replace(broken.find(':', at) + 1, 2, " -3");  // ": 4" becomes ": -3"
    try {
        kestrel::ObjectTemplate::Parse(broken, "battery.json");
        FAIL() << "a negative count was accepted";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("_batteryLevelImagesCount -3 is not 0..256"));
    }
}

}  // namespace
