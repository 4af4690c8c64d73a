// Which graphics a screen point hits, and in which order.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"

namespace ui_test {
namespace {

class RaycastTest : public UiTest {
protected:
    std::vector<std::string> HitNames(Vector2 p) {
        PointerEventData data(events.get());
        data.position = p;
        std::vector<RaycastResult> results;
        Canvas::ForceUpdateCanvases();
        events->RaycastAll(data, results);
        std::vector<std::string> names;
        for (auto& r : results)
            names.push_back(r.gameObject->name());
        return names;
    }
    using Names = std::vector<std::string>;
};

TEST_F(RaycastTest, LaterSiblingsAndChildrenAreOnTop) {
    auto back = ImageAt("Back", 0, 0, 400, 400);
    auto child = ImageAt("Child", 10, 10, 100, 100, back->transform());
    ImageAt("Front", 50, 50, 100, 100);
    EXPECT_EQ(HitNames({60, 60}), (Names{"Front", "Child", "Back"}));
    EXPECT_EQ(HitNames({15, 15}), (Names{"Child", "Back"}));
    EXPECT_EQ(HitNames({300, 300}), (Names{"Back"}));
    EXPECT_EQ(HitNames({500, 500}), Names{});
    // Moving a sibling to the end brings it to the top.
    back->transform()->SetAsLastSibling();
    EXPECT_EQ(HitNames({60, 60}), (Names{"Child", "Back", "Front"}));
    // The edge rule: lower and left edges are inside, upper and right edges outside.
    EXPECT_EQ(HitNames({400, 10}), Names{});
    EXPECT_EQ(HitNames({0, 0}), (Names{"Back"}));
}

TEST_F(RaycastTest, InactiveDisabledAndNonTargetGraphicsAreNotHit) {
    auto a = ImageAt("A", 0, 0, 100, 100);
    auto b = ImageAt("B", 0, 0, 100, 100);
    auto c = ImageAt("C", 0, 0, 100, 100);
    b->SetRaycastTarget(false);
    c->SetEnabled(false);
    EXPECT_EQ(HitNames({50, 50}), (Names{"A"}));
    a->gameObject()->SetActive(false);
    EXPECT_EQ(HitNames({50, 50}), Names{});
    c->SetEnabled(true);
    EXPECT_EQ(HitNames({50, 50}), (Names{"C"}));
    raycaster->SetEnabled(false);
    EXPECT_EQ(HitNames({50, 50}), Names{});
}

TEST_F(RaycastTest, CanvasGroupsThatDoNotBlockRaycastsHideTheirSubtree) {
    auto panel = ImageAt("Panel", 0, 0, 200, 200);
    ImageAt("Button", 10, 10, 50, 50, panel->transform());
    auto group = panel->gameObject()->AddComponent<CanvasGroup>();
    group->SetBlocksRaycasts(false);
    EXPECT_EQ(HitNames({20, 20}), Names{});
    // A nested group that ignores its parents takes raycasts again.
    auto inner = panel->transform()->GetChild(0)->gameObject()->AddComponent<CanvasGroup>();
    inner->SetIgnoreParentGroups(true);
    EXPECT_EQ(HitNames({20, 20}), (Names{"Button"}));
    group->SetEnabled(false);
    EXPECT_EQ(HitNames({20, 20}), (Names{"Button", "Panel"}));
}

TEST_F(RaycastTest, CanvasGroupAlphaAndInteractionNest) {
    auto outer = MakeRect("Outer", root(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto inner = MakeRect("Inner", outer->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto g1 = outer->AddComponent<CanvasGroup>();
    auto g2 = inner->AddComponent<CanvasGroup>();
    g1->SetAlpha(0.5f);
    g2->SetAlpha(0.4f);
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(inner->transform()), 0.2f);
    g2->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(inner->transform()), 0.4f);
    g2->SetIgnoreParentGroups(false);
    g1->SetInteractable(false);
    EXPECT_FALSE(CanvasGroup::AllowsInteraction(inner->transform()));
    g1->SetAlpha(7);
    EXPECT_FLOAT_EQ(g1->alpha(), 1.0f);
}

TEST_F(RaycastTest, RectMaskClipsRaycastsAndMarksTheGraphicsBelow) {
    auto viewport = MakeRect("Viewport", root(), {0, 0}, {0, 0}, {100, 100}, {200, 100}, {0, 0});
    auto mask = viewport->AddComponent<RectMask2D>();
    auto inside = ImageAt("Inside", 10, 10, 50, 50, viewport->transform());       // screen 110..160
    auto straddle = ImageAt("Straddle", 150, 0, 100, 50, viewport->transform());  // 250..350 crosses 300
    auto outside = ImageAt("Outside", 300, 0, 50, 50, viewport->transform());     // 400..450
    EXPECT_EQ(HitNames({120, 120}), (Names{"Inside"}));
    EXPECT_EQ(HitNames({280, 120}), (Names{"Straddle"}));
    EXPECT_EQ(HitNames({320, 120}), Names{});  // the visible part ends at the mask
    EXPECT_EQ(HitNames({420, 120}), Names{});

    EXPECT_TRUE(inside->hasClipRect());
    EXPECT_EQ(inside->clipRect(), Rect(100, 100, 200, 100));
    EXPECT_FALSE(inside->culled());
    EXPECT_FALSE(straddle->culled());
    EXPECT_TRUE(outside->culled());
    straddle->Rebuild();
    const auto& verts = straddle->mesh().vertices;
    EXPECT_FALSE(straddle->IsClipped(verts[0].position));  // left edge at 250
    EXPECT_TRUE(straddle->IsClipped(verts[2].position));   // right edge at 350

    mask->SetEnabled(false);
    Canvas::ForceUpdateCanvases();
    EXPECT_FALSE(inside->hasClipRect());
    EXPECT_FALSE(outside->culled());
    EXPECT_EQ(HitNames({420, 120}), (Names{"Outside"}));
}

TEST_F(RaycastTest, AlphaHitTestReadsTheSpriteTexture) {
    // Left half transparent, right half opaque.
    auto tex = std::make_shared<Texture2D>(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            tex->SetPixel32(x, y, {255, 255, 255, static_cast<uint8_t>(x < 4 ? 0 : 255)});
    auto back = ImageAt("Back", 0, 0, 400, 400);
    auto img = ImageAt("Icon", 100, 100, 80, 40);
    img->SetSprite(Sprite::Create(tex));
    EXPECT_EQ(HitNames({110, 120}), (Names{"Icon", "Back"}));  // without a threshold every point hits
    img->SetAlphaHitTestMinimumThreshold(0.5f);
    EXPECT_EQ(HitNames({110, 120}), (Names{"Back"}));
    EXPECT_EQ(HitNames({139, 120}), (Names{"Back"}));
    EXPECT_EQ(HitNames({141, 120}), (Names{"Icon", "Back"}));
    EXPECT_EQ(HitNames({179, 139}), (Names{"Icon", "Back"}));
    // With the aspect kept in a taller rectangle the sprite is drawn 80 x 40 at the bottom (the
    // pivot is the lower-left corner); the empty band above it is not hit.
    img->SetPreserveAspect(true);
    RT(img->gameObject()->ref())->SetSizeDelta({80, 80});
    EXPECT_EQ(HitNames({150, 130}), (Names{"Icon", "Back"}));
    EXPECT_EQ(HitNames({150, 150}), (Names{"Back"}));
    img->SetAlphaHitTestMinimumThreshold(1.5f);
    EXPECT_EQ(HitNames({150, 130}), (Names{"Back"}));
}

TEST_F(RaycastTest, HigherCanvasOrderIsOnTopWhateverTheCreationOrder) {
    ImageAt("Low", 0, 0, 100, 100);
    auto top = GameObject::CreateWith<RectTransform>("Popup");
    auto popup = top->AddComponent<Canvas>();
    top->AddComponent<GraphicRaycaster>();
    ImageAt("High", 0, 0, 100, 100, top->transform());
    EXPECT_EQ(HitNames({50, 50}), (Names{"High", "Low"}));  // equal order: the later canvas
    popup->SetSortingOrder(-1);
    EXPECT_EQ(HitNames({50, 50}), (Names{"Low", "High"}));
    canvas->SetSortingOrder(-5);
    EXPECT_EQ(HitNames({50, 50}), (Names{"High", "Low"}));

    // A nested canvas that overrides sorting lifts its graphics above their siblings.
    auto nested = MakeRect("Nested", root(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto nestedCanvas = nested->AddComponent<Canvas>();
    ImageAt("Badge", 0, 0, 100, 100, nested->transform());
    auto under = ImageAt("Under", 0, 0, 100, 100);  // later sibling, but on the parent canvas
    EXPECT_EQ(HitNames({50, 50})[0], "High");
    nestedCanvas->SetOverrideSorting(true);
    nestedCanvas->SetSortingOrder(10);
    EXPECT_EQ(HitNames({50, 50}), (Names{"Badge", "High", "Under", "Low"}));
    EXPECT_EQ(under->depth(), 1);  // the overriding canvas draws its graphics on its own
}

}  // namespace
}  // namespace ui_test
