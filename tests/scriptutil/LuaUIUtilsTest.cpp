/*
 * Starts tweens through LuaUIUtils and the PulseScale component, then reads transforms and
 * callback counts back at known times. Tween time passes only through the Frames calls of the base
 * fixture, so each check can be worked out from the step size, the duration and the ease. The
 * tests cover end states, the rotation path, callbacks, chained settings, killing a tween and what
 * happens when a pulsing object or component is destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "scriptutil/LuaUIUtils.h"
#include "scriptutil/PulseScale.h"
#include "support/EngineFixture.h"

using namespace ardenvale;
using kestrel::GameObject;
using kestrel::Transform;
using kestrel::Vector2;
using kestrel::Vector3;

namespace {

// Compares axis by axis with a small tolerance for float error, for example from converting
// rotations to Euler angles; the label tells which table row failed.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

class LuaUIUtilsTest : public testing_support::EngineTest {
protected:
    // The default position has three different nonzero values, so an axis that is wrongly moved,
    // or wrongly left alone, shows up in the comparison.
    std::shared_ptr<GameObject> Object(Vector3 position = {1, 2, 3}) {
        auto go = GameObject::Create("target");
        go->transform()->SetLocalPosition(position);
        return go;
    }
};

TEST_F(LuaUIUtilsTest, StartFunctionsReachTheirEndStates) {
    using Read = std::function<Vector3(Transform*)>;
    Read position = [](Transform* t) { return t->position(); };
    Read local = [](Transform* t) { return t->localPosition(); };
    Read scale = [](Transform* t) { return t->localScale(); };
    // The objects have no parent, so world angles equal local ones and this reader also serves the
    // DoLocalRotate row.
    Read euler = [](Transform* t) { return t->eulerAngles(); };
    struct Case {
        const char* name;
        std::function<void(Transform*)> start;
        Read read;
        Vector3 end;
    };
    std::vector<Case> cases = {
        {"DoMove",
         [](Transform* t) {
             LuaUIUtils::DoMove(t, {4, 5, 6}, 0.5f);
         },
         position,
         {4, 5, 6}},
        {"DoMove2",
         [](Transform* t) {
             // The Vector2 forms of move and scale drive z to 0 instead of keeping it: here z goes
             // from 3 to 0.
             LuaUIUtils::DoMove2(t, Vector2{4, 5}, 0.5f);
         },
         position,
         {4, 5, 0}},
        {"DoMoveX", [](Transform* t) { LuaUIUtils::DoMoveX(t, 9.25f, 0.5f); }, position, {9.25f, 2, 3}},
        {"DoMoveY", [](Transform* t) { LuaUIUtils::DoMoveY(t, 9.25f, 0.5f); }, position, {1, 9.25f, 3}},
        {"DoMoveZ", [](Transform* t) { LuaUIUtils::DoMoveZ(t, 9.25f, 0.5f); }, position, {1, 2, 9.25f}},
        {"DoLocalMove",
         [](Transform* t) {
             LuaUIUtils::DoLocalMove(t, Vector3{7, 8, 9}, 0.5f);
         },
         local,
         {7, 8, 9}},
        {"DoLocalMove2",
         [](Transform* t) {
             LuaUIUtils::DoLocalMove(t, Vector2{7, 8}, 0.5f);
         },
         local,
         {7, 8, 0}},
        {"DoLocalMoveZ", [](Transform* t) { LuaUIUtils::DoLocalMoveZ(t, -4, 0.5f); }, local, {1, 2, -4}},
        {"DoScale",
         [](Transform* t) {
             LuaUIUtils::DoScale(t, Vector3{2, 3, 4}, 0.5f);
         },
         scale,
         {2, 3, 4}},
        {"DoScale2",
         [](Transform* t) {
             // With the starting scale of 1 on each axis, z shrinks to 0 here.
             LuaUIUtils::DoScale(t, Vector2{2, 2}, 0.5f);
         },
         scale,
         {2, 2, 0}},
        {"DoScaleY", [](Transform* t) { LuaUIUtils::DoScaleY(t, 3, 0.5f); }, scale, {1, 3, 1}},
        {"DoRotate",
         [](Transform* t) {
             LuaUIUtils::DoRotate(t, Vector3{0, 90, 0}, 0.5f);
         },
         euler,
         {0, 90, 0}},
        {"DoRotate2",
         [](Transform* t) {
             LuaUIUtils::DoRotate(t, Vector2{30, 45}, 0.5f);
         },
         euler,
         {30, 45, 0}},
        {"DoLocalRotate2",
         [](Transform* t) {
             // Angles read back in the range 0 to 360, so the end is expected as 270 and not as
             // -90.
             LuaUIUtils::DoLocalRotate(t, Vector2{0, 270}, 0.5f);
         },
         euler,
         {0, 270, 0}},
    };
    for (const auto& c : cases) {
        auto go = Object();
        c.start(go->transform());
        Frames(1, 0.25);
        // Half of the 0.5 s has passed. Without this check, a function that jumped straight to its
        // end value would also pass the final comparison.
        EXPECT_GT(Vector3::Distance(c.read(go->transform()), c.end), 1e-3f) << c.name << " ended too early";
        // 0.25 + 0.25 is exact in binary, so the second frame lands precisely on the duration and
        // no extra frame is needed.
        Frames(1, 0.25);
        ExpectNear(c.read(go->transform()), c.end, c.name);
    }
}

TEST_F(LuaUIUtilsTest, RotationsTakeTheShortWay) {
    auto go = Object();
    // Ease 1 is linear, which makes half the time half the angle; the check below relies on that.
    LuaUIUtils::SetEase(LuaUIUtils::DoRotate(go->transform(), Vector3{0, 270, 0}, 1.0f), 1);
    Frames(2, 0.25);  // halfway: -45 degrees (315), not 135
    EXPECT_NEAR(go->transform()->eulerAngles().y, 315.0f, 0.1f);
}

TEST_F(LuaUIUtilsTest, DoFloatReportsRisingValuesEndingAtTheEnd) {
    std::vector<float> values;
    auto tween = LuaUIUtils::DoFloat(0, 10, 1, [&](float v) { values.push_back(v); });
    // 12 frames of 0.1 s run past the 1 s duration, so the final value has been reported whatever
    // the rounding of the summed steps. No ease is set, so only the order and the bounds are
    // checked, not the values in between.
    Frames(12, 0.1);
    ASSERT_GE(values.size(), 5u);
    EXPECT_FLOAT_EQ(values.back(), 10.0f);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GE(values.front(), 0.0f);
    EXPECT_FALSE(tween.IsActive());

    // OnUpdate on the handle replaces the value callback: a tween has one update callback.
    std::vector<float> first;
    int plain = 0;
    auto replaced = LuaUIUtils::DoFloat(0, 1, 1, [&](float v) { first.push_back(v); });
    // The replacement happens before any frame has run, so an empty list also shows that DoFloat
    // does not report a value on creation.
    LuaUIUtils::OnUpdate(replaced, [&] { ++plain; });
    // 0.3 s of a 1 s tween: it is still running, and each frame gives one update call.
    Frames(3, 0.1);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(plain, 3);
}

TEST_F(LuaUIUtilsTest, SettingsChainOnTheSameHandle) {
    auto go = Object({0, 0, 0});
    int started = 0, completed = 0;
    auto tween = LuaUIUtils::DoMoveX(go->transform(), 10, 1.0f);
    // The calls run from the inside out: ease, delay, relative, start callback, complete callback.
    // Each returns the handle it was given, which is what lets scripts chain them.
    auto same = LuaUIUtils::OnComplete(LuaUIUtils::OnStart(LuaUIUtils::SetRelative(LuaUIUtils::SetDelay(
                                                               LuaUIUtils::SetEase(tween, 1), 0.5f)),
                                                           [&] { ++started; }),
                                       [&] { ++completed; });
    EXPECT_EQ(same, tween);
    // The tween was created at x = 0, but its start value is taken after the delay, so the move
    // counts from 5 and ends at 5 + 10 = 15.
    go->transform()->SetLocalPosition({5, 0, 0});  // relative: counts from the start value
    Frames(1, 0.25);                               // still in the delay
    EXPECT_EQ(started, 0);
    EXPECT_FLOAT_EQ(go->transform()->position().x, 5.0f);
    Frames(3, 0.25);  // 0.5 s after the delay, linear: halfway
    EXPECT_EQ(started, 1);
    EXPECT_NEAR(go->transform()->position().x, 10.0f, 1e-4f);
    // Six frames make 1.5 s, which is the 0.5 s delay plus the whole 1 s move.
    Frames(2, 0.25);
    EXPECT_NEAR(go->transform()->position().x, 15.0f, 1e-4f);
    EXPECT_EQ(completed, 1);

    // The tween has already completed here, and an unknown ease number must still be rejected.
    EXPECT_THROW(LuaUIUtils::SetEase(tween, 999), std::invalid_argument);
    EXPECT_THROW(LuaUIUtils::DoMove(nullptr, {1, 1, 1}, 1), std::invalid_argument);
}

TEST_F(LuaUIUtilsTest, KillWithOrWithoutCompleting) {
    for (bool complete : {true, false}) {
        auto go = Object({0, 0, 0});
        int completed = 0;
        auto tween = LuaUIUtils::OnComplete(
            LuaUIUtils::SetEase(LuaUIUtils::DoMoveX(go->transform(), 8, 1), 1), [&] { ++completed; });
        // Linear from 0 to 8 in 1 s, so x is 2 after this frame. Kill with true jumps to 8 and
        // runs the complete callback; with false x stays at 2 and the callback is not run.
        Frames(1, 0.25);
        LuaUIUtils::Kill(tween, complete);
        Frames(2, 0.25);
        EXPECT_FLOAT_EQ(go->transform()->position().x, complete ? 8.0f : 2.0f) << complete;
        EXPECT_EQ(completed, complete ? 1 : 0);
        EXPECT_FALSE(tween.IsActive());
    }
}

TEST_F(LuaUIUtilsTest, PulseScaleBreathesUntilItsObjectIsDestroyed) {
    auto go = GameObject::Create("pulse");
    // The scale is set before the component is added, so the pulse starts from 0.5; z stays at 1
    // throughout.
    go->transform()->SetLocalScale({0.5f, 0.5f, 1});
    go->AddComponent<PulseScale>();
    std::vector<float> peaks;
    for (int half = 0; half < 4; ++half) {
        // Each round covers one half of the pulse, so the readings fall on its turning points: up
        // to 1, back to 0.5, and again.
        Frames(7, 0.1);  // 0.7 s
        peaks.push_back(go->transform()->localScale().x);
        EXPECT_FLOAT_EQ(go->transform()->localScale().z, 1.0f);
    }
    ASSERT_EQ(peaks.size(), 4u);
    EXPECT_NEAR(peaks[0], 1.0f, 1e-4f);
    EXPECT_NEAR(peaks[1], 0.5f, 1e-4f);
    EXPECT_NEAR(peaks[2], 1.0f, 1e-4f);
    EXPECT_NEAR(peaks[3], 0.5f, 1e-4f);
    // 0.3 s into the next rise, so the scale must lie strictly between the two ends.
    Frames(3, 0.1);
    float x = go->transform()->localScale().x;
    EXPECT_GT(x, 0.5f);
    EXPECT_LT(x, 1.0f);

    kestrel::Object::Destroy(go);
    Frames(1, 0.1);
    // The endless tween has to go with its object, within one frame; the 20 frames after it would
    // bring out errors from a tween still using the destroyed transform.
    EXPECT_EQ(kestrel::Tweens::activeCount(), 0);
    Frames(20, 0.1);
    EXPECT_TRUE(Logged(kestrel::LogType::Exception).empty());
    EXPECT_TRUE(Logged(kestrel::LogType::Error).empty());
}

TEST_F(LuaUIUtilsTest, PulseScaleStopsWithItsComponent) {
    auto go = GameObject::Create("pulse");
    auto pulse = go->AddComponent<PulseScale>();
    Frames(3, 0.1);
    kestrel::Object::Destroy(pulse);
    Frames(1, 0.1);
    // Read after the frame that follows Destroy, so a last change during that frame does not
    // count; from here on the scale must stay exactly equal.
    Vector3 at = go->transform()->localScale();
    Frames(20, 0.1);
    EXPECT_EQ(go->transform()->localScale(), at);
}

}  // namespace
