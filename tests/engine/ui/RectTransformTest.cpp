// Rectangle layout: anchors, pivot, offsets, corners, and canvases sized by the screen.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/CanvasScaler.h"

namespace ui_test {
namespace {

// Checks where rectangles end up by comparing hand-computed numbers with three readings: rect(),
// which is local to the pivot, localPosition(), which is relative to the parent, and
// GetWorldCorners(). The first group of tests needs no canvas: a parentless rectangle with point
// anchors and a fixed size stands in as the parent. The second group uses the canvas from UiTest,
// whose size comes from the screen, and runs a frame or ForceUpdateCanvases between changing the
// screen and reading the result. Comparisons allow 1e-3 because positions pass through several
// float multiplications.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

// Compares x and y only; z is ignored, so a test that cares about depth checks it separately.
void ExpectVec(Vector3 v, float x, float y) {
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
}

// Rows are brace-initialised in declaration order, so reordering these fields silently changes the
// table. The pivot comes third here but last in MakeRect.
struct LayoutCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    // The origin is minus pivot times size: pivot (1, 0) with size 50 x 50 gives x = -50, y = 0.
    Rect rect;              // expected, local space
    // The anchor reference point plus anchoredPosition. Between separate anchors the pivot picks
    // the reference point: the top strip has x = -200 + 0.5 * 400 = 0 and y = 150, so (0, -10)
    // lands on (0, 140).
    Vector2 localPosition;  // expected, in the parent's space
};

class RectLayoutTest : public testing_support::EngineTest {};

// In each row the size is the anchor span times the parent's size plus sizeDelta. The top strip
// spans the full width and no height, so it is 400 - 20 = 380 wide and 0 + 40 = 40 high.
TEST_F(RectLayoutTest, AnchorsPivotAndSizePlaceTheRectangleInA400x300Parent) {
    // The parent's rectangle is (-200, -150) to (200, 150).
    const LayoutCase cases[] = {
        {"centre point",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, 20},
         {100, 50},
         {-50, -25, 100, 50},
         {10, 20}},
        {"lower-left point, pivot lower-left",
         {0, 0},
         {0, 0},
         {0, 0},
         {5, 5},
         {100, 50},
         {0, 0, 100, 50},
         {-195, -145}},
        {"upper-right point, pivot lower-right",
         {1, 1},
         {1, 1},
         {1, 0},
         {-10, -60},
         {50, 50},
         {-50, 0, 50, 50},
         {190, 90}},
        {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -150, 400, 300}, {0, 0}},
        {"full stretch, smaller by 40 x 60",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-40, -60},
         {-180, -120, 360, 240},
         {0, 0}},
        {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 40}, {-190, -40, 380, 40}, {0, 140}},
        {"left half stretch", {0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}, {0, -150, 200, 300}, {-200, 0}},
    };
    // Without a parent and with both anchors on one point, the size is sizeDelta itself.
    auto parent = MakeRect("Parent", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto go = MakeRect("Child", parent->transform(), c.anchorMin, c.anchorMax, c.anchoredPosition,
                           c.sizeDelta, c.pivot);
        ExpectRect(RT(go)->rect(), c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        ExpectVec(RT(go)->localPosition(), c.localPosition.x, c.localPosition.y);
        // Local position and anchored position describe the same placement.
        RT(go)->SetLocalPosition(RT(go)->localPosition() + Vector3(3, 4, 0));
        // Anchors, pivot and size are unchanged, so the shift of (3, 4) must appear unaltered: the
        // first row goes from (10, 20) to (13, 24).
        EXPECT_NEAR(RT(go)->anchoredPosition().x, c.anchoredPosition.x + 3, 1e-3f);
        EXPECT_NEAR(RT(go)->anchoredPosition().y, c.anchoredPosition.y + 4, 1e-3f);
        // No frame runs inside the loop, so the child is removed immediately and each row starts
        // with an empty parent.
        Object::DestroyImmediate(go);
    }
}

// The off-centre pivot (0.25, 0.75) makes sure the offsets describe edges and do not depend on
// where the pivot lies. Setting one offset must leave the other alone, and sizeDelta becomes
// offsetMax - offsetMin = (-30 - 10, -40 - 20).
TEST_F(RectLayoutTest, OffsetsAreEdgeDistancesFromTheAnchors) {
    auto parent = MakeRect("Parent", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    auto go = MakeRect("Child", parent->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.25f, 0.75f});
    RT(go)->SetOffsetMin({10, 20});
    RT(go)->SetOffsetMax({-30, -40});
    EXPECT_EQ(RT(go)->offsetMin(), Vector2(10, 20));
    EXPECT_EQ(RT(go)->offsetMax(), Vector2(-30, -40));
    EXPECT_EQ(RT(go)->sizeDelta(), Vector2(-40, -60));
    // The parent is centred on the world origin, so world corners can be read in its coordinates:
    // left is -200 + 10 and top is 150 - 40.
    auto corners = RT(go)->GetWorldCorners();
    ExpectVec(corners[0], -190, -130);  // bottom-left: 10 in from the left, 20 up from the bottom
    ExpectVec(corners[1], -190, 110);   // top-left
    ExpectVec(corners[2], 170, 110);    // top-right: 30 in from the right, 40 down from the top
    ExpectVec(corners[3], 170, -130);   // bottom-right
}

TEST_F(RectLayoutTest, ChildrenFollowWhenTheParentIsResized) {
    auto parent = MakeRect("Parent", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    auto stretched = MakeRect("Stretched", parent->transform(), {0, 0}, {1, 1}, {0, 0}, {-20, -20});
    auto corner = MakeRect("Corner", parent->transform(), {1, 1}, {1, 1}, {-10, -10}, {20, 20}, {1, 1});
    // The children are not touched here; their new placement must come from the parent's size
    // alone.
    RT(parent)->SetSizeDelta({600, 500});
    ExpectRect(RT(stretched)->rect(), -290, -240, 580, 480);
    EXPECT_EQ(RT(corner)->anchoredPosition(), Vector2(-10, -10));
    // The upper-right anchor moved from (200, 150) to (300, 250); the unchanged (-10, -10) is then
    // added.
    ExpectVec(RT(corner)->localPosition(), 290, 240);
    // Grandchildren follow through the resized child.
    auto inner = MakeRect("Inner", stretched->transform(), {0, 0}, {1, 0}, {0, 0}, {0, 10}, {0.5f, 0});
    RT(parent)->SetSizeDelta({200, 100});
    // The middle rectangle is now 180 x 80, so a strip along its bottom is 180 wide and sits at y
    // = -40.
    ExpectRect(RT(inner)->rect(), -90, 0, 180, 10);
    ExpectVec(RT(inner)->localPosition(), 0, -40);
}

TEST_F(RectLayoutTest, SizeWithCurrentAnchorsAndInsetFromEdge) {
    auto parent = MakeRect("Parent", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
    auto go = MakeRect("Child", parent->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    RT(go)->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
    // The anchors still span 400, so a width of 100 needs 100 - 400 = -300. The vertical axis must
    // keep its 300.
    EXPECT_FLOAT_EQ(RT(go)->sizeDelta().x, -300);
    EXPECT_FLOAT_EQ(RT(go)->rect().width, 100);
    EXPECT_FLOAT_EQ(RT(go)->rect().height, 300);
    RT(go)->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 10, 50);
    auto corners = RT(go)->GetWorldCorners();
    // Only the vertical axis is placed by the inset: 150 - 10 = 140 for the top, 140 - 50 = 90 for
    // the bottom. The width of 100 stays centred, hence x = -50.
    ExpectVec(corners[1], -50, 140);  // top edge 10 below the parent's top
    ExpectVec(corners[0], -50, 90);
}

TEST_F(RectLayoutTest, WorldCornersUnderAMovedAndScaledParent) {
    auto parent = MakeRect("Parent", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    RT(parent)->SetPosition({500, 350, 0});
    RT(parent)->SetLocalScale({2, 2, 1});
    // The child is 180 x 80 in local units and twice that in the world, so its corners lie 180 and
    // 80 away from (500, 350).
    auto child = MakeRect("Child", parent->transform(), {0, 0}, {1, 1}, {0, 0}, {-20, -20});
    auto corners = RT(child)->GetWorldCorners();
    ExpectVec(corners[0], 320, 270);
    ExpectVec(corners[1], 320, 430);
    ExpectVec(corners[2], 680, 430);
    ExpectVec(corners[3], 680, 270);
    // A quarter turn moves the corners around the pivot.
    RT(parent)->SetLocalEulerAngles({0, 0, 90});
    // The earlier corners are a snapshot and have to be fetched again after the turn.
    corners = RT(child)->GetWorldCorners();
    ExpectVec(corners[0], 580, 170);  // bottom-left (-180, -80) turned to (80, -180)
    // The turned child spans x 420 to 580 and y 170 to 530. Both points would give the opposite
    // answer for the unturned rectangle, so a hit test that ignored rotation would fail here.
    EXPECT_TRUE(RT(child)->ContainsScreenPoint({500, 500}));
    EXPECT_FALSE(RT(child)->ContainsScreenPoint({660, 350}));
}

// The corner starts at x = 100 - 200 + 30 = -70 in the world, and B's left edge is at -50 - 50 =
// -100, which leaves an anchored x of 30.
TEST_F(RectLayoutTest, ReparentingKeepsTheWorldPlacementWhenAsked) {
    auto a = MakeRect("A", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 300});
    auto b = MakeRect("B", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, 20}, {100, 100});
    auto child = MakeRect("Child", a->transform(), {0, 0}, {0, 0}, {30, 30}, {40, 40}, {0, 0});
    auto before = RT(child)->GetWorldCorners();
    // Passing true keeps the world placement; MakeRect passes false, which keeps the local values
    // instead.
    RT(child)->SetParent(b->transform(), true);
    auto after = RT(child)->GetWorldCorners();
    for (int i = 0; i < 4; ++i)
        ExpectVec(after[i], before[i].x, before[i].y);
    // Under B the same corner is reached from B's lower-left anchor.
    EXPECT_NEAR(RT(child)->anchoredPosition().x, (100 - 200 + 30) - (-50 - 50), 1e-3f);
}

class CanvasLayoutTest : public UiTest {};

TEST_F(CanvasLayoutTest, RootCanvasCoversTheScreenAndFollowsItsSize) {
    auto full = MakeRect("Full", root(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto corners = RT(full)->GetWorldCorners();
    ExpectVec(corners[0], 0, 0);
    ExpectVec(corners[2], 800, 600);

    // The new resolution reaches the canvas during the next frame, so the corners are read after
    // it.
    Screen::SetResolution(1024, 768);
    Frames(1);
    corners = RT(full)->GetWorldCorners();
    ExpectVec(corners[2], 1024, 768);
    EXPECT_EQ(canvas->pixelRect(), Rect(0, 0, 1024, 768));

    // With a scale factor the canvas is smaller in its own units and still covers the screen.
    canvas->SetScaleFactor(2);
    // 1024 / 2 by 768 / 2, centred on the pivot. No frame runs in between, so SetScaleFactor
    // itself has to resize the canvas.
    ExpectRect(RT(canvasGo)->rect(), -256, -192, 512, 384);
    corners = RT(full)->GetWorldCorners();
    ExpectVec(corners[0], 0, 0);
    ExpectVec(corners[2], 1024, 768);
    EXPECT_THROW(canvas->SetScaleFactor(0), std::invalid_argument);
}

TEST_F(CanvasLayoutTest, ARootCanvasBelowAMovedObjectStillCoversTheScreen) {
    auto holder = GameObject::Create("UIRoot");
    holder->transform()->SetPosition({-1000, 50, 7});
    holder->transform()->SetLocalScale({2, 2, 2});
    // With false the canvas keeps its local values and would inherit the holder's offset and
    // doubling; the update has to cancel both.
    RT(canvasGo)->SetParent(holder->transform(), false);
    Canvas::ForceUpdateCanvases();
    auto corners = RT(canvasGo)->GetWorldCorners();
    ExpectVec(corners[0], 0, 0);
    ExpectVec(corners[2], 800, 600);
    // The holder sits at z = 7, which ExpectVec would not notice.
    EXPECT_NEAR(corners[0].z, 0, 1e-4f);
}

// The ratios are 1600 / 800 = 2 and 900 / 600 = 1.5. Matching halfway gives 2^((log2 2 + log2 1.5)
// / 2) = 1.732, which the tolerance tells apart from the plain average of 1.75.
TEST_F(CanvasLayoutTest, ScalerFitsTheReferenceResolution) {
    auto scaler = canvasGo->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {800, 600};
    scaler->matchWidthOrHeight = 0.5f;
    Screen::SetResolution(1600, 900);
    Canvas::ForceUpdateCanvases();
    // Width wants 2, height 1.5: the logarithmic middle is sqrt(3).
    EXPECT_NEAR(canvas->scaleFactor(), std::sqrt(3.0f), 1e-4f);
    // Canvas width times factor must give back the screen's width; the tolerance is wider because
    // float rounding grows with the size of the number.
    EXPECT_NEAR(RT(canvasGo)->rect().width * canvas->scaleFactor(), 1600, 1e-2f);
    // Expand takes the smaller ratio, so the canvas is at least the reference size: about 1067 x
    // 600 units.
    scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.5f);
    // Shrink takes the larger ratio, so the canvas is at most the reference size: 800 x 450 units.
    scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Shrink;
    Canvas::ForceUpdateCanvases();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
}

}  // namespace
}  // namespace ui_test
