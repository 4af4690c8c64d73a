// The post-effect stack in pixels on the headless GL device: bloom, tone mapping, the colour
// lookup, vignetting and radial blur as the player sees them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/core/Transform.h"
#include "engine/render/Texture2D.h"
#include "render/post/PostFixture.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using ardenvale::PostEffect;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

constexpr int kSize = 64, kC = 32;  // square screen and its centre

// Flat _Color (mode 0), an 8-to-0 ramp over the screen's width (mode 1: 0 at the left, 8 at the
// right), or vertical stripes two pixels wide (mode 2).
constexpr const char* kPatternShader = R"(shader "Test/Pattern"
property _Color color 1 1 1 1
property _Mode float 0
pass
cull off
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform float _Mode;
out vec4 fragColor;
void main() {
    if (_Mode < 0.5) fragColor = _Color;
    else if (_Mode < 1.5) fragColor = vec4(vec3(gl_FragCoord.x / k_ScreenParams.x * 8.0), 1.0);
    else fragColor = vec4(vec3(mod(floor(gl_FragCoord.x / 2.0), 2.0)), 1.0);
}
#endif
endglsl
)";

/// An identity strip of n slices of n x n, or one that swaps red and blue.
std::shared_ptr<Texture2D> LutStrip(int n, bool swapRedBlue) {
    auto t = std::make_shared<Texture2D>(n * n, n);
    std::vector<Color32> px(static_cast<size_t>(n * n * n));
    auto level = [n](int i) { return static_cast<uint8_t>(i * 255 / (n - 1)); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n * n; ++x) {
            uint8_t r = level(x % n), g = level(y), b = level(x / n);
            px[static_cast<size_t>(y * n * n + x)] =
                swapRedBlue ? Color32{b, g, r, 255} : Color32{r, g, b, 255};
        }
    t->SetPixels32(px);
    t->wrapMode = TextureWrapMode::Clamp;
    return t;
}

class PostPixelTest : public post_test::PostTest<render_test::GlTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {kSize, kSize}; }
    void SetUp() override {
        PostTest::SetUp();
        Shader::Register(Shader::Parse(kPatternShader, "pattern"));
    }

    /// An orthographic camera seeing y -1 .. 1 (32 pixels a unit), with a PostEffect.
    template <class F>
    std::shared_ptr<PostEffect> Camera2D(F&& configure, Color background = {0, 0, 0, 1}) {
        auto pe = PostCamera(
            [&](PostEffect& p) {
                p.SetTonemapEnabled(false);
                configure(p);
            },
            background);
        pe->camera()->orthographic = true;
        pe->camera()->orthographicSize = 1;
        return pe;
    }
    /// A square of the pattern shader centred at the origin, `size` units wide.
    std::shared_ptr<Material> Square(float size, float mode, Color color = {1, 1, 1, 1}) {
        auto r = MakeObject("Square", Mesh::CreateQuad(), "Test/Pattern");
        r->transform()->SetLocalScale({size, size, 1});
        auto m = r->sharedMaterial();
        m->SetFloat("_Mode", mode);
        m->SetColor(color);
        return m;
    }
    std::vector<Color32> Row(int y) { return device().ReadPixels(0, {0, y, kSize, 1}); }
};

TEST_F(PostPixelTest, BrightSpotBloomsIntoItsNeighbourhoodOnly) {
    Square(0.25f, 0, {6, 6, 6, 1});  // 8 pixels across, far above the threshold
    auto pe = Camera2D([](PostEffect& p) {
        p.SetBloomEnabled(true);
        p._bloomIntensity = 30;  // 2^3 - 1 = 7 times the bloom image
    });
    ASSERT_TRUE(pe->bloomSupported());
    Frames(1);
    Color32 near = ScreenPixel(kC + 8, kC), far = ScreenPixel(2, 2);
    Color32 spot = ScreenPixel(kC, kC);
    EXPECT_EQ(spot.r, 255);
    pe->SetBloomEnabled(false);
    Frames(1);
    Color32 nearPlain = ScreenPixel(kC + 8, kC), farPlain = ScreenPixel(2, 2);
    EXPECT_EQ(nearPlain.r, 0) << "outside the spot";
    EXPECT_GT(near.r, nearPlain.r + 40) << "light spills beside the spot";
    EXPECT_LE(far.r, farPlain.r + 2) << "the dark corner stays dark";
}

TEST_F(PostPixelTest, ToneMappingKeepsAHighDynamicRangeRampInRange) {
    Square(4, 1);  // the whole view: 0 at the left, 8 at the right
    // HDR comes with bloom; at intensity 0 the bloom adds nothing.
    auto pe = Camera2D([](PostEffect& p) { p.SetBloomEnabled(true); });
    ASSERT_TRUE(pe->camera()->allowHDR);
    Frames(1);
    auto plain = Row(kC);
    pe->SetTonemapEnabled(true);
    Frames(1);
    auto mapped = Row(kC);
    // Without it everything from input 1 up (a column of 8 pixels) clips to white.
    EXPECT_EQ(plain[12].r, 255);
    EXPECT_EQ(plain[40].r, 255);
    // With it the ramp rises over the whole width up to the bright end, midtones well apart.
    for (int x = 1; x + 4 < kSize - 16; x += 4)
        EXPECT_LT(mapped[x].r, mapped[x + 4].r) << "at " << x;
    EXPECT_LT(mapped[12].r, 245);
    EXPECT_GT(mapped[4].r, 100) << "input 0.5 is lifted into the midtones, not crushed";
    EXPECT_LT(mapped[4].r, 200);
    for (auto& p : mapped)
        EXPECT_EQ(p.a, 255);
}

TEST_F(PostPixelTest, IdentityLookupChangesNothingAndASwappedOneSwapsColours) {
    const Color background{0.8f, 0.3f, 0.1f, 1};
    auto pe = Camera2D([](PostEffect&) {}, background);
    Frames(1);
    Color32 plain = ScreenPixel(kC, kC);

    // The strip shipped with the sample content is the identity.
    std::ifstream in(
        testing_support::SourceDir() / "content" / "sample-world" / "src" / "world" / "IdentityLut.png",
        std::ios::binary);
    ASSERT_TRUE(in) << "the sample content's lookup strip";
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto shipped = std::make_shared<Texture2D>();
    ASSERT_TRUE(shipped->LoadImage(png));
    ASSERT_EQ(shipped->width(), shipped->height() * shipped->height());
    shipped->wrapMode = TextureWrapMode::Clamp;

    pe->SetLutEnabled(true);
    for (auto& lut : {shipped, LutStrip(16, false), LutStrip(32, false)}) {
        pe->SetLutTexture(lut);
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(kC, kC), plain, 2)) << lut->width();
    }
    pe->SetLutTexture(LutStrip(16, true));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kC, kC), Color32{plain.b, plain.g, plain.r, 255}, 2));
}

TEST_F(PostPixelTest, VignettingDarkensTheCornersAndLeavesTheCentre) {
    auto pe = Camera2D([](PostEffect&) {}, {0.6f, 0.6f, 0.6f, 1});
    Frames(1);
    Color32 centre = ScreenPixel(kC, kC), corner = ScreenPixel(0, 0);
    pe->SetVignettingEnabled(true);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kC, kC), centre, 2));
    EXPECT_LT(ScreenPixel(0, 0).r, corner.r - 40);
    EXPECT_LT(ScreenPixel(kSize - 1, kSize - 1).r, corner.r - 40);
    EXPECT_GT(ScreenPixel(kC, 6).r, ScreenPixel(0, 0).r) << "darker the farther from the centre";
}

TEST_F(PostPixelTest, RadialBlurBlursAwayFromTheCentre) {
    Square(4, 2);  // vertical stripes over the whole view
    auto pe = Camera2D([](PostEffect&) {});
    auto contrast = [&](int from) {
        auto row = Row(kC);
        int lo = 255, hi = 0;
        for (int x = from; x < from + 4; ++x) {
            lo = std::min<int>(lo, row[x].r);
            hi = std::max<int>(hi, row[x].r);
        }
        return hi - lo;
    };
    Frames(1);
    EXPECT_EQ(contrast(kC - 2), 255);
    EXPECT_EQ(contrast(2), 255);
    pe->SetRadialBlurEnabled(true);
    pe->_radialBlurWidth = 1;
    Frames(1);
    EXPECT_GT(contrast(kC - 2), 200) << "the centre stays sharp";
    EXPECT_LT(contrast(2), 100) << "the edge is smeared along the radius";
}

TEST_F(PostPixelTest, SaturationZeroLeavesGrey) {
    auto pe = Camera2D([](PostEffect&) {}, {0.8f, 0.3f, 0.1f, 1});
    pe->SetSaturationEnable(true);
    pe->_saturation = 0;
    Frames(1);
    Color32 c = ScreenPixel(kC, kC);
    EXPECT_TRUE(Near(c, Color32{c.g, c.g, c.g, 255}, 1)) << "one luma in every channel";
    EXPECT_GT(c.g, 60);
    pe->_saturation = 1;
    Frames(1);
    EXPECT_GT(ScreenPixel(kC, kC).r, ScreenPixel(kC, kC).b + 100) << "a factor of 1 keeps the colour";
}

TEST_F(PostPixelTest, SunShaftsLightTheSkyAroundTheSunOnly) {
    auto sun = GameObject::Create("Sun");
    sun->transform()->SetPosition({0, 0, 100});  // straight ahead: the viewport centre
    Square(0.25f, 0, {0, 0, 0, 1});              // a dark object in front of the sun
    auto pe = Camera2D(
        [&](PostEffect& p) {
            p._sunTransform = sun;
            p._sunShaftsMaxRadius = 0.3f;
            p._sunShaftsScreenBlendMode = PostEffect::ScreenBlendMode::Add;
        },
        {0.4f, 0.4f, 0.45f, 1});
    Frames(1);
    Color32 nearPlain = ScreenPixel(kC + 8, kC), farPlain = ScreenPixel(1, 1),
            occluderPlain = ScreenPixel(kC, kC);
    pe->SetSunShaftsEnabled(true);
    Frames(1);
    EXPECT_GT(ScreenPixel(kC + 8, kC).r, nearPlain.r + 30) << "the sky beside the sun glows";
    EXPECT_TRUE(Near(ScreenPixel(1, 1), farPlain, 2)) << "beyond the shafts' radius nothing changes";
    EXPECT_GT(ScreenPixel(kC + 3, kC).r, occluderPlain.r) << "the shafts spill over the occluder's edge";
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);

    // Screen blending never goes past white and keeps the order of the sky's brightness.
    pe->_sunShaftsScreenBlendMode = PostEffect::ScreenBlendMode::Screen;
    pe->EnableShaderKeywords();
    Frames(1);
    EXPECT_GT(ScreenPixel(kC + 8, kC).r, nearPlain.r + 10);
    EXPECT_TRUE(Near(ScreenPixel(1, 1), farPlain, 2));
}

}  // namespace
