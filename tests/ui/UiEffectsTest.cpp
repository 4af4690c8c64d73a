// Mesh effects on the vertex streams of images (no device needed) and the pools they use.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "UiFixture.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "ui/Glow.h"
#include "ui/Gradient.h"
#include "ui/GradientMask.h"
#include "ui/ListPool.h"
#include "ui/MaskImage.h"
#include "ui/Mirror.h"
#include "ui/OrderInLayer.h"
#include "ui/Pool.h"
#include "ui/SpinWithMouse.h"

using namespace kestrel;
using ardenvale::MaskImage;
using namespace ardenvale::Halyard::Effects;
using namespace ardenvale::Halyard::Collections;

namespace {

class EffectsTest : public ui_test::UiTest {
protected:
    // A simple image of 100 x 60 centred on (200, 150): local rectangle [-50, 50] x [-30, 30].
    std::shared_ptr<Image> Quad() { return MakeImage("Image", {200, 150})->GetComponent<Image>(); }
    static const std::vector<UIVertex>& Verts(const Graphic& g) { return g.mesh().vertices; }
    // The triangle stream of the graphic's last mesh (three vertices a triangle).
    static std::vector<UIVertex> Stream(const Graphic& g) {
        std::vector<UIVertex> out;
        VertexHelper(g.mesh()).GetUIVertexStream(out);
        return out;
    }
};

}  // namespace

TEST(PoolTest, CountsItemsRunsCallbacksAndRefusesTheSameItemTwice) {
    int taken = 0, returned = 0;
    Pool<int> pool([&](int&) { ++taken; },
                   [&](int& v) {
                       ++returned;
                       v = 0;
                   });
    auto a = pool.Get(), b = pool.Get();
    *a = 7;
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.activeCount(), 2);
    pool.Recycle(a);
    EXPECT_EQ(*a, 0);
    EXPECT_EQ(pool.inactiveCount(), 1);
    EXPECT_EQ(pool.activeCount(), 1);
    try {
        pool.Recycle(a);
        ADD_FAILURE() << "recycled twice";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Internal error. Trying to destroy object that is already released to pool.");
    }
    EXPECT_EQ(pool.inactiveCount(), 1);
    EXPECT_EQ(pool.Get(), a);  // reused, not made
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(returned, 1);
    pool.Recycle(a);
    pool.Recycle(b);
    pool.Clear();
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.inactiveCount(), 0);
    EXPECT_THROW(pool.Recycle(nullptr), std::invalid_argument);
}

TEST(PoolTest, ListsComeBackEmptyWithTheirCapacity) {
    auto list = ListPool<int>::Get();
    list->assign(100, 1);
    auto* storage = list->data();
    ListPool<int>::Recycle(list);
    EXPECT_THROW(ListPool<int>::Recycle(list), std::logic_error);
    auto again = ListPool<int>::Get();
    EXPECT_EQ(again, list);
    EXPECT_TRUE(again->empty());
    EXPECT_GE(again->capacity(), 100u);
    again->push_back(2);
    EXPECT_EQ(again->data(), storage);  // no new allocation
    ListPool<int>::Recycle(again);
}

// Distance 1, power 2, glow alpha 1: copies at the diagonals get (1 - sqrt(2)/2)^2 = 0.086, along
// the axes 0.25. The passes run i, then j, from -1 to 1; each copy block lies before the source,
// which comes last, unchanged.
TEST_F(EffectsTest, GlowSurroundsTheGraphicWithFadingCopiesBeneathIt) {
    auto image = Quad();
    image->Rebuild();
    const std::vector<UIVertex> source = Stream(*image);
    ASSERT_EQ(source.size(), 6u);
    auto glow = image->gameObject()->AddComponent<Glow>();
    glow->m_GlowDistance = 1;
    glow->m_GlowColor = Color(0, 1, 0, 1);
    glow->m_GlowStep = 3;
    image->Rebuild();
    const auto& v = Verts(*image);
    ASSERT_EQ(v.size(), 9u * 6u);

    const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const bool diagonal = offsets[k][0] != 0 && offsets[k][1] != 0;
        const uint8_t alpha = diagonal ? 22 : 64;  // 0.0858 and 0.25 of 255
        for (size_t i = 0; i < 6; ++i) {
            const UIVertex& c = v[static_cast<size_t>(k) * 6 + i];
            EXPECT_FLOAT_EQ(c.position.x, source[i].position.x + 3.0f * static_cast<float>(offsets[k][0]));
            EXPECT_FLOAT_EQ(c.position.y, source[i].position.y + 3.0f * static_cast<float>(offsets[k][1]));
            EXPECT_EQ(c.color, (Color32{0, 255, 0, alpha}));
        }
    }
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(v[48 + i], source[i]);

    // The defaults make 24 copies; an outline adds four more in the shadow colour.
    glow->m_GlowDistance = 2;
    glow->outline = true;
    glow->SetEffectColor(Color::red());
    image->Rebuild();
    ASSERT_EQ(Verts(*image).size(), (25u + 4u) * 6u);
    EXPECT_EQ(Verts(*image)[24 * 6].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(Verts(*image)[28 * 6], source[0]);
}

// The plain shadow: one copy moved by the effect distance in the effect colour, beneath the source.
TEST_F(EffectsTest, ShadowDrawsOneMovedCopyBeneathTheGraphic) {
    auto image = Quad();
    image->SetColor(Color(1, 1, 1, 0.5f));
    image->Rebuild();
    const std::vector<UIVertex> source = Stream(*image);
    auto shadow = image->gameObject()->AddComponent<Shadow>();
    shadow->SetEffectDistance({4, -1000});
    EXPECT_EQ(shadow->effectDistance(), Vector2(4, -Shadow::kMaxEffectDistance));
    image->Rebuild();
    const auto& v = Verts(*image);
    ASSERT_EQ(v.size(), 12u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, source[i].position + Vector3(4, -600, 0));
        EXPECT_EQ(v[i].color, (Color32{0, 0, 0, 128 * 128 / 255}));  // 0.5 alpha times the graphic's
        EXPECT_EQ(v[6 + i], source[i]);
    }
    shadow->SetUseGraphicAlpha(false);
    image->Rebuild();
    EXPECT_EQ(Verts(*image)[0].color.a, 128);
}

// With use-graphic-alpha the copies fade with the graphic; large distances are bounded and the
// far corners of the square (beyond d + 1 from the centre) get no alpha instead of a NaN.
TEST_F(EffectsTest, GlowFadesWithTheGraphicAndStaysBoundedAndFinite) {
    auto image = Quad();
    image->SetColor(Color(1, 1, 1, 0.5f));
    auto glow = image->gameObject()->AddComponent<Glow>();
    glow->m_GlowDistance = 1;
    glow->m_GlowColor = Color(1, 1, 1, 1);
    image->Rebuild();
    EXPECT_EQ(Verts(*image)[6].color.a, 64 * 128 / 255);

    glow->m_GlowDistance = 5;
    image->Rebuild();
    EXPECT_EQ(Verts(*image)[0].color.a, 0);  // (-5, -5): 7.07 from the centre, beyond 6

    glow->m_GlowDistance = 1000;
    image->Rebuild();
    EXPECT_EQ(Verts(*image).size(),
              static_cast<size_t>((2 * Glow::kMaxGlowDistance + 1) * (2 * Glow::kMaxGlowDistance + 1) * 6));
    glow->m_GlowDistance = -3;
    image->Rebuild();
    EXPECT_EQ(Verts(*image).size(), 6u);
}

TEST_F(EffectsTest, GradientWritesThePlaceInTheBoundingBoxIntoUv1) {
    auto image = Quad();
    image->gameObject()->AddComponent<ardenvale::Halyard::Effects::Gradient>();
    image->Rebuild();
    for (const UIVertex& v : Verts(*image)) {
        EXPECT_FLOAT_EQ(v.uv1.x, (v.position.x + 50) / 100);
        EXPECT_FLOAT_EQ(v.uv1.y, (v.position.y + 30) / 60);
    }
    EXPECT_TRUE(HasChannel(canvas_->additionalShaderChannels(), AdditionalCanvasShaderChannels::TexCoord1));

    // Zero width: the extent counts as 1, so every x maps to 0.
    static_cast<RectTransform*>(image->transform())->SetSizeDelta({0, 60});
    image->Rebuild();
    for (const UIVertex& v : Verts(*image))
        EXPECT_FLOAT_EQ(v.uv1.x, 0);
}

TEST_F(EffectsTest, GradientMaskGivesEachQuadsCornersTheFourMaskCorners) {
    auto go = MakeRect("Text", {200, 150}, {200, 50});
    auto text = go->AddComponent<Text>();
    text->SetText("ab");  // two quads of four vertices
    go->AddComponent<GradientMask>();
    text->Rebuild();
    const auto& v = Verts(*text);
    ASSERT_EQ(v.size(), 8u);
    for (size_t i = 0; i < v.size(); ++i) {
        const Vector2 expected = GradientMask::uv[i % 4];
        EXPECT_EQ(Vector2(v[i].uv1.x, v[i].uv1.y), expected) << i;
    }
    EXPECT_EQ(GradientMask::uv[0], Vector2(0, 1));
    EXPECT_EQ(GradientMask::uv[2], Vector2(1, 0));
}

// A sprite in the upper-right quarter of a 4 x 4 atlas: uv0 runs over 0.5..1, uv1 over 0..1.
TEST_F(EffectsTest, MaskImageMapsTheSpriteRectangleToUv1AndLeavesSpritelessImages) {
    auto image = Quad();
    auto mask = image->gameObject()->AddComponent<MaskImage>();
    EXPECT_EQ(mask->image, image);
    image->Rebuild();
    const std::vector<UIVertex> plain = Verts(*image);
    for (const UIVertex& v : plain)
        EXPECT_EQ(v.uv1, Vector4());  // no sprite: unchanged

    auto atlas = std::make_shared<Texture2D>(4, 4);
    image->SetSprite(Sprite::Create(atlas, Rect(2, 2, 2, 2)));
    image->Rebuild();
    for (const UIVertex& v : Verts(*image)) {
        EXPECT_NEAR(v.uv0.x, v.position.x > 0 ? 1.0f : 0.5f, 1e-6);
        EXPECT_NEAR(v.uv1.x, v.position.x > 0 ? 1.0f : 0.0f, 1e-6);
        EXPECT_NEAR(v.uv1.y, v.position.y > 0 ? 1.0f : 0.0f, 1e-6);
    }
}

TEST_F(EffectsTest, MirrorSqueezesIntoTheMinimumHalfAndAppendsTheFlippedCopy) {
    auto image = Quad();
    auto mirror = image->gameObject()->AddComponent<Mirror>();
    struct Case {
        Mirror::MirrorType type;
        size_t vertices;
        float xMax, yMax;  // of the squeezed source block
    };
    const Case cases[] = {{Mirror::MirrorType::Horizontal, 12, 0, 30},
                          {Mirror::MirrorType::Vertical, 12, 50, 0},
                          {Mirror::MirrorType::Quarter, 24, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        mirror->SetMirrorType(c.type);
        image->Rebuild();
        const auto& v = Verts(*image);
        ASSERT_EQ(v.size(), c.vertices);
        float xMax = -1e9f, yMax = -1e9f;
        for (size_t i = 0; i < 6; ++i) {
            xMax = std::max(xMax, v[i].position.x);
            yMax = std::max(yMax, v[i].position.y);
        }
        EXPECT_FLOAT_EQ(xMax, c.xMax);
        EXPECT_FLOAT_EQ(yMax, c.yMax);
        // Every appended vertex is a source vertex reflected about a centre line.
        for (size_t i = 6; i < v.size(); ++i) {
            const UIVertex& m = v[i];
            const UIVertex& s = v[c.type == Mirror::MirrorType::Quarter && i >= 12 ? i - 12 : i - 6];
            const bool flipsX =
                c.type == Mirror::MirrorType::Horizontal || (c.type == Mirror::MirrorType::Quarter && i < 12);
            EXPECT_FLOAT_EQ(m.position.x, flipsX ? -s.position.x : s.position.x);
            EXPECT_FLOAT_EQ(m.position.y, flipsX ? s.position.y : -s.position.y);
            EXPECT_EQ(m.uv0, s.uv0);
        }
    }

    // Tiled and filled images are left as they are.
    for (Image::Type type : {Image::Type::Tiled, Image::Type::Filled}) {
        image->SetType(type);
        image->SetFillAmount(0.6f);
        mirror->SetEnabled(false);
        image->Rebuild();
        const std::vector<UIVertex> plain = Verts(*image);
        mirror->SetEnabled(true);
        image->Rebuild();
        EXPECT_EQ(Verts(*image), plain);
    }
}

TEST_F(EffectsTest, MirrorTypeMarksDirtyOnlyWhenItChanges) {
    auto image = Quad();
    auto mirror = image->gameObject()->AddComponent<Mirror>();
    image->Rebuild();
    mirror->SetMirrorType(Mirror::MirrorType::Horizontal);  // the default
    EXPECT_FALSE(image->verticesDirty());
    mirror->SetMirrorType(Mirror::MirrorType::Vertical);
    EXPECT_TRUE(image->verticesDirty());
}

// A 40 x 20 pixel sprite (100 pixels a unit against the canvas's 100): native size doubled along
// the mirrored axes, point anchors.
TEST_F(EffectsTest, MirrorNativeSizeDoublesTheMirroredAxes) {
    auto image = Quad();
    image->SetSprite(Sprite::Create(std::make_shared<Texture2D>(40, 20)));
    auto mirror = image->gameObject()->AddComponent<Mirror>();
    auto* rt = static_cast<RectTransform*>(image->transform());
    rt->SetAnchors({0.2f, 0.2f}, {0.8f, 0.8f});
    const std::pair<Mirror::MirrorType, Vector2> cases[] = {{Mirror::MirrorType::Horizontal, {80, 20}},
                                                            {Mirror::MirrorType::Vertical, {40, 40}},
                                                            {Mirror::MirrorType::Quarter, {80, 40}}};
    for (const auto& [type, size] : cases) {
        mirror->SetMirrorType(type);
        mirror->SetNativeSize();
        EXPECT_EQ(rt->anchorMax(), rt->anchorMin());
        EXPECT_EQ(rt->sizeDelta(), size);
        EXPECT_TRUE(image->verticesDirty());
    }
}

// Sliced images keep the minimum-side border at full size and squeeze the rest into the minimum
// half. 100 wide with 10-unit borders: columns at -50, -40 (kept), 40, 50 (to -5 and 0). 30 wide
// with a 20-unit left border: the border is cut at the centre and the middle and right columns
// collapse onto it; their triangles are dropped before the copy is appended.
TEST_F(EffectsTest, MirrorOfASlicedImageKeepsTheMinimumBorderAndDropsCollapsedTriangles) {
    auto image = Quad();
    auto tex = std::make_shared<Texture2D>(30, 30);
    image->SetSprite(Sprite::Create(tex, Rect(0, 0, 30, 30), {0.5f, 0.5f}, 100, {10, 10, 10, 10}));
    image->SetType(Image::Type::Sliced);
    image->gameObject()->AddComponent<Mirror>();
    auto columns = [&](size_t count) {
        std::set<float> xs;
        for (size_t i = 0; i < count; ++i)
            xs.insert(Verts(*image)[i].position.x);
        return std::vector<float>(xs.begin(), xs.end());
    };
    image->Rebuild();
    ASSERT_EQ(Verts(*image).size(), 2u * 9u * 6u);
    EXPECT_EQ(columns(54), (std::vector<float>{-50, -40, -5, 0}));

    image->SetSprite(Sprite::Create(tex, Rect(0, 0, 30, 30), {0.5f, 0.5f}, 100, {20, 10, 5, 10}));
    static_cast<RectTransform*>(image->transform())->SetSizeDelta({30, 60});
    image->Rebuild();
    const auto& v = Verts(*image);
    ASSERT_EQ(v.size(), 2u * 3u * 6u);  // the left column's three quads, and their copy
    EXPECT_EQ(columns(18), (std::vector<float>{-15, 0}));
    for (size_t t = 0; t < v.size(); t += 3) {
        const auto &a = v[t].position, &b = v[t + 1].position, &c = v[t + 2].position;
        EXPECT_FALSE(a == b || b == c || a == c) << t;
    }
}

// The effects and widgets read from a template and written back; bad enumeration values are
// refused with the template path.
TEST_F(EffectsTest, EffectAndWidgetFieldsTravelInTemplates) {
    const std::string json = R"({"format": 1, "root": {"name": "Root", "transform": {"type": "RectTransform"},
      "components": [
        {"type": "Image"},
        {"type": "Glow", "fields": {"outline": true, "m_GlowColor": [1, 0, 0, 1], "m_GlowDistance": 3,
                                    "m_GlowStep": 1.5, "m_FadePower": 1, "effectDistance": [2, 2]}},
        {"type": "Mirror", "fields": {"m_MirrorType": 2}},
        {"type": "OrderInLayer", "fields": {"mIndex": 4, "mLayoutType": 1, "mPanel": {"object": "", "component": "Canvas"}}},
        {"type": "Canvas"},
        {"type": "SpinWithMouse", "fields": {"Speed": 2, "Active": false}}]}})";
    auto go = Instantiate(ObjectTemplate::Parse(json, "effects.json"));
    auto glow = go->GetComponent<Glow>();
    ASSERT_TRUE(glow);
    EXPECT_TRUE(glow->outline);
    EXPECT_EQ(glow->m_GlowColor, Color::red());
    EXPECT_EQ(glow->m_GlowDistance, 3);
    EXPECT_EQ(glow->effectDistance(), Vector2(2, 2));
    EXPECT_EQ(go->GetComponent<Mirror>()->mirrorType(), Mirror::MirrorType::Quarter);
    auto order = go->GetComponent<ardenvale::OrderInLayer>();
    EXPECT_EQ(order->layoutType(), ardenvale::OrderInLayer::LayoutType::Above);
    EXPECT_EQ(order->mPanel, go->GetComponent<Canvas>());
    EXPECT_FALSE(go->GetComponent<ardenvale::SpinWithMouse>()->Active);
    const std::string written = ObjectTemplate::FromObject(*go)->ToJson(false);
    EXPECT_NE(written.find("\"m_GlowStep\":1.5"), std::string::npos) << written;

    for (const char* bad : {R"({"type": "Mirror", "fields": {"m_MirrorType": 7}})",
                            R"({"type": "OrderInLayer", "fields": {"mLayoutType": 3}})"}) {
        const std::string t =
            std::string(R"({"format": 1, "root": {"name": "R", "components": [)") + bad + "]}}";
        try {
            ObjectTemplate::Parse(t, "bad.json");
            ADD_FAILURE() << bad;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find("is not one of 0..2"), std::string::npos) << e.what();
        }
    }
}
