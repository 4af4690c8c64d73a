// UI effects and ordering through GlDevice: gradient and glow on an image, a mirrored image, and a
// particle effect drawn between two panels by their sorting orders. 160 x 120 screen; pixels are
// compared within 3 levels a channel unless a case says otherwise.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "SamplePanel.h"
#include "engine/assets/AssetResolver.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRendering.h"
#include "support/TempDir.h"
#include "ui/Glow.h"
#include "ui/Gradient.h"
#include "ui/GradientMask.h"
#include "ui/MaskImage.h"
#include "ui/Mirror.h"
#include "ui/UIEffectOrderInLayer.h"
#include "ui/UiComponents.h"

using namespace kestrel;
using ardenvale::Halyard::Effects::Glow;
using ardenvale::Halyard::Effects::Mirror;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

const Color32 kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

class UiEffectsGlTest : public render_test::GlTest {
protected:
    void SetUp() override {
        render_test::GlTest::SetUp();
        Application::isPlaying = true;
        UiRendering::Install();
        ardenvale::RegisterUiComponents();
    }

    std::shared_ptr<Canvas> MakeCanvas(RenderMode mode = RenderMode::ScreenSpaceOverlay,
                                       const std::shared_ptr<Camera>& cam = nullptr) {
        auto go = GameObject::CreateWith<RectTransform>("Canvas");
        auto canvas = go->AddComponent<Canvas>();
        canvas->SetRenderMode(mode);
        if (cam) canvas->SetWorldCamera(cam);
        return canvas;
    }
    // An image over [x0, x1] x [y0, y1] of its canvas (units from the lower-left corner).
    std::shared_ptr<Image> MakeImage(const std::shared_ptr<Canvas>& canvas, Color color, float x0, float x1,
                                     float y0, float y1) {
        auto go = GameObject::CreateWith<RectTransform>("Image");
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetParent(canvas->transform(), false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta({x1 - x0, y1 - y0});
        rt->SetAnchoredPosition({(x0 + x1) / 2, (y0 + y1) / 2});
        auto image = go->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
};

Color32 Mix(Color a, Color b, float t) {
    return ToColor32(Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1));
}

}  // namespace

// The gradient effect writes each vertex's place into uv1; the gradient shader mixes its two
// colours by it, left to right here. Without the effect uv1 is 0 everywhere: the first colour.
TEST_F(UiEffectsGlTest, AGradientRunsAcrossTheImage) {
    auto canvas = MakeCanvas();
    auto image = MakeImage(canvas, Color::white(), 30, 130, 40, 80);
    auto material = std::make_shared<Material>(Shader::Find("Prismwork/UI/Gradient"));
    material->SetColor("_ColorFrom", Color::red());
    material->SetColor("_ColorTo", Color::blue());
    material->SetFloat("_Direction", 0);
    image->SetMaterial(material);
    auto gradient = image->gameObject()->AddComponent<ardenvale::Halyard::Effects::Gradient>();

    Frames(1);
    EXPECT_TRUE(HasChannel(canvas->additionalShaderChannels(), AdditionalCanvasShaderChannels::TexCoord1));
    for (int x : {31, 55, 80, 105, 129}) {
        const float t = (static_cast<float>(x) + 0.5f - 30) / 100;
        EXPECT_TRUE(Near(ScreenPixel(x, 60), Mix(Color::red(), Color::blue(), t))) << x;
    }
    EXPECT_TRUE(Near(ScreenPixel(20, 60), kBlack));

    // Vertical: bottom to top.
    material->SetFloat("_Direction", 1);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 45), Mix(Color::red(), Color::blue(), 5.5f / 40)));
    EXPECT_TRUE(Near(ScreenPixel(80, 75), Mix(Color::red(), Color::blue(), 35.5f / 40)));

    gradient->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 75), kRed));
}

// A white glow of distance 2 and step 2 reaches up to 4 pixels beyond each edge, fading outwards;
// the image itself stays on top, unchanged.
TEST_F(UiEffectsGlTest, AGlowShinesOutsideTheImagesEdge) {
    auto canvas = MakeCanvas();
    auto image = MakeImage(canvas, Color::red(), 60, 100, 40, 80);
    auto glow = image->gameObject()->AddComponent<Glow>();
    glow->m_GlowColor = Color(1, 1, 1, 1);
    glow->m_GlowStep = 2;
    image->SetVerticesDirty();

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 60), kRed));
    EXPECT_TRUE(Near(ScreenPixel(61, 60), kRed));
    const Color32 near = ScreenPixel(101, 60), far = ScreenPixel(103, 60);
    EXPECT_GT(near.g, 40);  // white light over black: grey
    EXPECT_GT(near.g, far.g);
    EXPECT_GT(far.g, 0);
    EXPECT_EQ(near.r, near.g);
    EXPECT_TRUE(Near(ScreenPixel(106, 60), kBlack));  // beyond the reach
    EXPECT_GT(ScreenPixel(80, 37).g, 40);             // below, and to the left, too
    EXPECT_GT(ScreenPixel(58, 60).g, 40);

    glow->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(101, 60), kBlack));
}

// A 2 x 2 texture (bottom row red, green; top row blue, white) drawn mirrored: the left half shows
// the whole texture squeezed, the right half the same flipped.
TEST_F(UiEffectsGlTest, AMirroredImageRepeatsItsHalfFlipped) {
    auto tex = std::make_shared<Texture2D>(2, 2);
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({kRed, kGreen, kBlue, {255, 255, 255, 255}});
    auto canvas = MakeCanvas();
    auto image = MakeImage(canvas, Color::white(), 40, 120, 30, 90);
    image->SetSprite(Sprite::Create(tex));
    auto mirror = image->gameObject()->AddComponent<Mirror>();

    Frames(1);
    const Color32 white{255, 255, 255, 255};
    struct Probe {
        int x, y;
        Color32 c;
    };
    // x: 40..60 texel column 0, 60..80 column 1, 80..100 column 1 again, 100..120 column 0.
    const Probe horizontal[] = {{50, 45, kRed},   {70, 45, kGreen}, {90, 45, kGreen}, {110, 45, kRed},
                                {50, 75, kBlue},  {70, 75, white},  {90, 75, white},  {110, 75, kBlue},
                                {30, 60, kBlack}, {130, 60, kBlack}};
    for (const Probe& p : horizontal)
        EXPECT_TRUE(Near(ScreenPixel(p.x, p.y), p.c)) << p.x << ", " << p.y;
    // The right half equals the left half flipped, pixel for pixel.
    auto px = Graphics::device().ReadPixels(0, {40, 30, 80, 60});
    int mismatches = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            if (!(px[static_cast<size_t>(y * 80 + x)] == px[static_cast<size_t>(y * 80 + 79 - x)]))
                ++mismatches;
    EXPECT_EQ(mismatches, 0);

    // Quarter: y 30..45 row 0, 45..60 row 1, 60..75 row 1, 75..90 row 0.
    mirror->SetMirrorType(Mirror::MirrorType::Quarter);
    Frames(1);
    const Probe quarter[] = {{50, 35, kRed},  {70, 35, kGreen}, {50, 52, kBlue}, {70, 52, white},
                             {50, 67, kBlue}, {110, 67, kBlue}, {110, 85, kRed}, {90, 85, kGreen}};
    for (const Probe& p : quarter)
        EXPECT_TRUE(Near(ScreenPixel(p.x, p.y), p.c)) << p.x << ", " << p.y;
}

// The mask shader multiplies alpha by _MaskTex at uv1. MaskImage puts uv1 over the sprite, which
// sits in the right half of a 4 x 2 atlas; GradientMask gives each quad's corners (0, 1), (1, 1),
// (1, 0), (0, 0) in vertex order, which for an image's quad (lower-left, upper-left, upper-right,
// lower-right) runs the mask's x from the bottom edge to the top one (text quads start at the
// upper-left, so there it runs left to right). The mask (2 x 1) is opaque on its left texel and
// clear on its right one.
TEST_F(UiEffectsGlTest, MasksLayTheirTextureOverTheSpriteOrTheQuad) {
    auto mask = std::make_shared<Texture2D>(2, 1);
    mask->filterMode = FilterMode::Point;
    mask->SetPixels32({{255, 255, 255, 255}, {255, 255, 255, 0}});
    auto atlas = std::make_shared<Texture2D>(4, 2);
    atlas->filterMode = FilterMode::Point;
    atlas->SetPixels32(std::vector<Color32>(8, kGreen));
    auto material = std::make_shared<Material>(Shader::Find("Prismwork/UI/Mask"));
    material->SetTexture("_MaskTex", mask);
    auto canvas = MakeCanvas();
    canvas->SetAdditionalShaderChannels(AdditionalCanvasShaderChannels::TexCoord1);

    auto sprite = MakeImage(canvas, Color::white(), 20, 60, 40, 80);
    sprite->SetSprite(Sprite::Create(atlas, Rect(2, 0, 2, 2)));
    sprite->SetMaterial(material);
    sprite->gameObject()->AddComponent<ardenvale::MaskImage>();
    auto quad = MakeImage(canvas, Color::blue(), 100, 140, 40, 80);
    quad->SetMaterial(material);
    quad->gameObject()->AddComponent<ardenvale::Halyard::Effects::GradientMask>();

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(30, 60), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(50, 60), kBlack));
    EXPECT_TRUE(Near(ScreenPixel(120, 45), kBlue));
    EXPECT_TRUE(Near(ScreenPixel(120, 75), kBlack));
}

// Two panels, each its own camera canvas: the back one (order 0) green over the whole view, the
// front one (order 2) blue over the right part. A red particle effect under the back panel with
// UIEffectOrderInLayer is drawn at the back panel's order + 1: over the back panel, under the
// front one. Raising the back panel above the front one takes the effect along.
TEST_F(UiEffectsGlTest, AParticleEffectIsDrawnBetweenTwoPanelsByTheirOrder) {
    auto cam = MakeCamera({0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 6;  // 10 pixels a unit, the screen centre on the z axis
    auto back = MakeCanvas(RenderMode::ScreenSpaceCamera, cam);
    back->SetPlaneDistance(6);
    auto front = MakeCanvas(RenderMode::ScreenSpaceCamera, cam);
    front->SetPlaneDistance(6);
    front->SetSortingOrder(2);
    auto backImage = MakeImage(back, Color::green(), 0, 160, 0, 120);
    MakeImage(front, Color::blue(), 90, 160, 0, 120);

    Canvas::ForceUpdateCanvases();  // the panels take their place in front of the camera first

    auto effect = GameObject::Create("Effect");
    effect->transform()->SetParent(back->transform(), false);
    effect->transform()->SetPosition({0, 0, 6});  // screen (80, 60)
    auto ps = effect->AddComponent<ParticleSystem>();
    ps->main.startLifetime = 100;
    ps->main.startSpeed = 0;
    ps->main.startSize = 4;  // 40 pixels: x and y 60..100 around the centre, less the corners
    ps->main.startColor = Color::red();
    ps->shape.enabled = false;
    ps->emission.rateOverTime = 0;
    auto renderer = effect->AddComponent<ParticleSystemRenderer>();
    renderer->SetSharedMaterial(std::make_shared<Material>(Shader::Find("Prismwork/Particles/AlphaBlended")));
    ps->Emit(1);
    effect->AddComponent<ardenvale::UIEffectOrderInLayer>();

    Frames(1);
    EXPECT_EQ(renderer->sortingOrder, 1);
    EXPECT_TRUE(Near(ScreenPixel(70, 60), kRed));    // the particle covers the back panel
    EXPECT_TRUE(Near(ScreenPixel(95, 60), kBlue));   // the front panel covers the particle
    EXPECT_TRUE(Near(ScreenPixel(30, 60), kGreen));  // back panel only
    EXPECT_TRUE(Near(ScreenPixel(130, 60), kBlue));

    back->SetSortingOrder(5);
    Frames(1);
    EXPECT_EQ(renderer->sortingOrder, 6);
    EXPECT_TRUE(Near(ScreenPixel(95, 60), kRed));
    EXPECT_TRUE(Near(ScreenPixel(130, 60), kGreen));  // the back panel is in front now
    (void)backImage;
}

namespace {

// The sample game's panel template (content/sample/bundles/templates/panel.json) with its real
// materials, on an 800 x 300 screen: a row of three 200 x 64 buttons centred 100 pixels above the
// bottom edge, the middle one over x 300..500, y 68..132.
class SamplePanelGlTest : public UiEffectsGlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {800, 300}; }

    std::shared_ptr<GameObject> LoadPanel() {
        auto panel = Instantiate(ui_test::LoadSamplePanelTemplate());
        // The chat line shares the panel; these probes look at the button row beneath it.
        panel->transform()->Find("Chat")->gameObject()->SetActive(false);
        return panel;
    }
};

}  // namespace

TEST_F(SamplePanelGlTest, TheSamplePanelsButtonsGlowOverAGradientAndItsEffectSitsAboveThePanel) {
    auto panel = LoadPanel();
    Frames(1);
    auto* button = panel->transform()->Find("ButtonRow/Button2");
    ASSERT_TRUE(button);
    // Bottom to top from (0.15, 0.3, 0.75) to (0.55, 0.8, 1).
    const Color from(0.15f, 0.3f, 0.75f, 1), to(0.55f, 0.8f, 1, 1);
    EXPECT_TRUE(Near(ScreenPixel(400, 70), Mix(from, to, 2.5f / 64)));
    EXPECT_TRUE(Near(ScreenPixel(400, 129), Mix(from, to, 61.5f / 64)));
    // The white glow lies beside the button, over the backdrop, in the colours of the button's
    // gradient (it goes through the same material).
    const Color32 backdrop = ScreenPixel(400, 250), beside = ScreenPixel(502, 100);
    EXPECT_GT(beside.b, backdrop.b + 25);
    EXPECT_GT(beside.b, beside.r);
    EXPECT_TRUE(Near(ScreenPixel(510, 100), backdrop));

    auto effect = panel->transform()->Find("Sparkle");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->gameObject()->GetComponent<ParticleSystemRenderer>()->sortingOrder, 11);
}
