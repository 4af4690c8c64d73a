// Pixels of the render state, clearing, sampling and multisampling choices (GlDevice, headless).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "support/Png.h"

using namespace kestrel;
using render_test::GlTest;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

constexpr int kCx = 80, kCy = 60;  // screen centre

}  // namespace

// A script makes an opaque material transparent by setting its state floats and render queue.
TEST_F(GlTest, MaterialFloatsTurnAnOpaqueQuadBlended) {
    MakeCamera({0, 0, -2}, Color(0, 1, 0, 1));
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    auto mat = quad->sharedMaterial();
    mat->SetColor(Color(1, 0, 0, 0.5f));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 128}));

    mat->SetRenderQueue(RenderQueue::Transparent);
    mat->SetInt("_SrcBlend", static_cast<int>(BlendMode::SrcAlpha));
    mat->SetInt("_DstBlend", static_cast<int>(BlendMode::OneMinusSrcAlpha));
    mat->SetInt("_ZWrite", 0);
    Frames(1);
    // Half red over the green background (alpha blends the same way: 0.5 * 0.5 + 0.5 * 1).
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {128, 128, 0, 191}, 2));
    EXPECT_TRUE(Near(ScreenPixel(2, 2), {0, 255, 0, 255}));

    // Back to opaque: one, zero.
    mat->SetInt("_SrcBlend", static_cast<int>(BlendMode::One));
    mat->SetInt("_DstBlend", static_cast<int>(BlendMode::Zero));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 128}));
}

// Depth test and culling from floats: a quad behind a wall shows through with "Always"; a quad
// culled by its front faces disappears.
TEST_F(GlTest, MaterialFloatsChooseDepthTestAndCulling) {
    MakeCamera({0, 0, -2});
    auto wall = MakeObject("Wall", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 0});
    wall->transform()->SetLocalScale({4, 4, 1});
    wall->sharedMaterial()->SetColor(Color::blue());
    auto hidden = MakeObject("Hidden", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 1});
    auto mat = hidden->sharedMaterial();
    mat->SetColor(Color::red());
    mat->SetRenderQueue(RenderQueue::Geometry + 1);  // after the wall
    struct Case {
        int zTest, cull;
        Color32 centre;
    } cases[] = {
        {static_cast<int>(CompareFunction::LessEqual), static_cast<int>(CullMode::Back), {0, 0, 255, 255}},
        {static_cast<int>(CompareFunction::Always), static_cast<int>(CullMode::Back), {255, 0, 0, 255}},
        {static_cast<int>(CompareFunction::Disabled), static_cast<int>(CullMode::Off), {255, 0, 0, 255}},
        {static_cast<int>(CompareFunction::Always), static_cast<int>(CullMode::Front), {0, 0, 255, 255}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ztest " << c.zTest << " cull " << c.cull);
        mat->SetInt("_ZTest", c.zTest);
        mat->SetInt("_Cull", c.cull);
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), c.centre));
    }
}

namespace {
// Renders a mirror camera by hand while its object is about to be drawn, with fog off around it.
class FoglessMirror : public Behaviour, public IWillRenderObject {
public:
    std::shared_ptr<Camera> mirror;
    void OnWillRenderObject() override {
        bool fog = RenderSettings::fog;
        RenderSettings::fog = false;
        mirror->Render();
        RenderSettings::fog = fog;
    }
};
}  // namespace

TEST_F(GlTest, AMirrorRenderedInsideACameraSwitchesFogOffForItselfOnly) {
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogStartDistance = 0;
    RenderSettings::fogEndDistance = 0.5f;  // everything 1 unit away is all fog
    RenderSettings::fogColor = Color(1, 1, 0, 1);
    auto rt = std::make_shared<RenderTexture>(32, 32, 16);
    auto mirror = MakeCamera({10, 0, -1});
    mirror->targetTexture = rt;
    mirror->SetEnabled(false);
    auto seen = MakeObject("Seen", Mesh::CreateQuad(), "Prismwork/Unlit", {10, 0, 0});
    seen->sharedMaterial()->SetColor(Color::red());

    MakeCamera({0, 0, -1});
    auto surface = MakeObject("Surface", Mesh::CreateQuad(), "Prismwork/Unlit");
    surface->gameObject()->AddComponent<FoglessMirror>()->mirror = mirror;
    Frames(1);
    EXPECT_TRUE(Near(rt->ReadPixels({16, 16, 1, 1}).at(0), {255, 0, 0, 255}));  // no fog in the mirror
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 255, 0, 255}));               // the main view keeps it
}

// A screen copy published at BeforeForwardAlpha is still the copy when a later buffer of the same
// camera asks for a temporary of the same size and fills it.
TEST_F(GlTest, CommandBufferTemporariesStayTakenUntilTheirCameraEnds) {
    auto cam = MakeCamera({0, 0, -2}, Color(0, 1, 0, 1));
    int grab = Shader::PropertyToID("_GrabTexture"), scratch = Shader::PropertyToID("_Scratch");
    auto copy = std::make_shared<CommandBuffer>("Grab");
    copy->GetTemporaryRT(grab, -1, -1);
    copy->Blit(RenderTargetIdentifier::CameraTarget(), RenderTargetIdentifier::Temporary(grab));
    auto other = std::make_shared<CommandBuffer>("Other");
    other->GetTemporaryRT(scratch, -1, -1);
    other->SetRenderTarget(RenderTargetIdentifier::Temporary(scratch));
    other->ClearRenderTarget(false, true, Color(1, 0, 0, 1));
    auto show = std::make_shared<CommandBuffer>("Show");  // stands for a transparent draw sampling it
    show->Blit(RenderTargetIdentifier::Temporary(grab), RenderTargetIdentifier::CameraTarget());
    cam->AddCommandBuffer(CameraEvent::BeforeForwardAlpha, copy);
    cam->AddCommandBuffer(CameraEvent::BeforeForwardAlpha, other);
    cam->AddCommandBuffer(CameraEvent::AfterForwardAlpha, show);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 255, 0, 255}));
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);  // all back once the camera is done
}

namespace {
// Passes the image on unchanged.
class CopyEffect : public Behaviour, public IRenderImage {
public:
    void OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                       const std::shared_ptr<RenderTexture>& dst) override {
        Graphics::Blit(src, dst);
    }
};
}  // namespace

// A camera drawing into the right half leaves the left half as it was, whether it draws straight
// into the screen or through an intermediate image (forced, or for an image effect).
TEST_F(GlTest, ACameraWithAPartialViewportDrawsOnlyIntoItsViewport) {
    auto cam = MakeCamera({0, 0, -2}, Color(1, 0, 0, 1));
    cam->rect = Rect(0.5f, 0, 0.5f, 1);
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");  // in the right half's middle
    quad->transform()->SetLocalScale({0.3f, 0.3f, 1});
    quad->sharedMaterial()->SetColor(Color::blue());
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        cam->forceIntoRenderTexture = way == 1;
        if (way == 2) cam->gameObject()->AddComponent<CopyEffect>();
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(20, kCy), {0, 0, 0, 255}));  // the frame's own clear, kept
        EXPECT_TRUE(Near(ScreenPixel(90, 10), {255, 0, 0, 255}));
        EXPECT_TRUE(Near(ScreenPixel(120, kCy), {0, 0, 255, 255}));  // not stretched over the screen
        EXPECT_TRUE(Near(ScreenPixel(100, kCy), {255, 0, 0, 255}));
    }
}

// A camera that clears only depth (or nothing) draws over what the cameras before it drew, also
// when an image effect makes it draw through an intermediate image, over the whole screen or in
// its viewport.
TEST_F(GlTest, ACameraThatKeepsTheColourDrawsOverEarlierCamerasThroughItsImageEffect) {
    MakeCamera({0, 0, -2}, Color(1, 0, 0, 1));  // red everywhere, sees the blue quad too
    auto over = MakeCamera({0, 0, -2});
    over->depth = 1;
    over->gameObject()->AddComponent<CopyEffect>();
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    quad->transform()->SetLocalScale({0.3f, 0.3f, 1});
    quad->sharedMaterial()->SetColor(Color::blue());
    struct Case {
        CameraClearFlags flags;
        Rect rect;
    } cases[] = {{CameraClearFlags::Depth, Rect(0, 0, 1, 1)},
                 {CameraClearFlags::Nothing, Rect(0, 0, 1, 1)},
                 {CameraClearFlags::Depth, Rect(0.5f, 0, 0.5f, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << static_cast<int>(c.flags) << ", x " << c.rect.x);
        over->clearFlags = c.flags;
        over->rect = c.rect;
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(10, 10), {255, 0, 0, 255}));    // the first camera's clear
        EXPECT_TRUE(Near(ScreenPixel(150, 110), {255, 0, 0, 255}));  // inside the second's viewport
        EXPECT_TRUE(Near(ScreenPixel(c.rect.x > 0 ? 120 : kCx, kCy), {0, 0, 255, 255}));
        EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);
    }
}

namespace {

// 256 x 256 texels: a checker of single texels, or stripes 4 texels wide across u.
std::shared_ptr<Texture2D> Pattern(bool mipChain, bool stripes) {
    auto t = std::make_shared<Texture2D>(256, 256, mipChain);
    std::vector<Color32> px(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            bool white = stripes ? (x / 4) % 2 == 0 : (x + y) % 2 == 0;
            px[static_cast<size_t>(y * 256 + x)] =
                white ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 255};
        }
    t->SetPixels32(px);
    return t;
}

struct Spread {
    double mean = 0, deviation = 0;
};

// Mean and standard deviation of the red channel over a rectangle of the screen.
Spread RedSpread(const RectInt& r) {
    auto px = Graphics::device().ReadPixels(0, r);
    Spread s;
    for (auto& p : px)
        s.mean += p.r;
    s.mean /= static_cast<double>(px.size());
    for (auto& p : px)
        s.deviation += (p.r - s.mean) * (p.r - s.mean);
    s.deviation = std::sqrt(s.deviation / static_cast<double>(px.size()));
    return s;
}

}  // namespace

// A checker of single texels seen from far away (about five texels a pixel): mip levels average
// it to an even grey, the single level samples black and white texels.
TEST_F(GlTest, MipmapsAverageAFarCheckerToGrey) {
    MakeCamera({0, 0, -2});
    auto quad = MakeObject("Checker", Mesh::CreateQuad(), "Prismwork/Unlit");  // ~52 pixels across
    struct Case {
        bool mips;
        FilterMode filter;
        bool grey;
    } cases[] = {
        {false, FilterMode::Point, false},     {false, FilterMode::Bilinear, false},
        {false, FilterMode::Trilinear, false}, {true, FilterMode::Point, true},
        {true, FilterMode::Bilinear, true},    {true, FilterMode::Trilinear, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mips " << c.mips << " filter " << static_cast<int>(c.filter));
        auto tex = Pattern(c.mips, false);
        tex->filterMode = c.filter;
        EXPECT_EQ(tex->mipmapCount(), c.mips ? 9 : 1);
        quad->sharedMaterial()->SetMainTexture(tex);
        Frames(1);
        Spread s = RedSpread({kCx - 15, kCy - 15, 30, 30});
        if (c.grey) {
            EXPECT_NEAR(s.mean, 127.5, 4);
            EXPECT_LT(s.deviation, 4);
        } else {
            EXPECT_GT(s.deviation, 40) << "mean " << s.mean;
        }
    }

    // The same checker drawn into a render texture: its levels are made after the drawing.
    auto checker = Pattern(false, false);
    checker->filterMode = FilterMode::Point;
    for (bool mips : {false, true}) {
        SCOPED_TRACE(testing::Message() << "render texture mips " << mips);
        auto rt = std::make_shared<RenderTexture>(256, 256, 0);
        rt->useMipMap = mips;
        rt->filterMode = FilterMode::Trilinear;
        Graphics::Blit(checker, rt);
        quad->sharedMaterial()->SetMainTexture(rt);
        Frames(1);
        Spread s = RedSpread({kCx - 15, kCy - 15, 30, 30});
        if (mips)
            EXPECT_LT(s.deviation, 4);
        else
            EXPECT_GT(s.deviation, 40);
    }
}

// The same far checker as a bundle texture: the entry that asks for mipmaps and trilinear filtering
// loads with its mip chain and draws grey, the one that asks for nothing keeps a single level.
TEST_F(GlTest, BundleTexturesGetTheMipChainTheirEntryAsksFor) {
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c)
                rgba[static_cast<size_t>((y * 256 + x) * 4 + c)] = c == 3 || (x + y) % 2 == 0 ? 255 : 0;
    const std::string png = testing_support::PngFromRgba(256, 256, rgba);
    AssetBundleBuilder builder("textures");
    TextureImportSettings smooth;
    smooth.mipmaps = true;
    smooth.filter = FilterMode::Trilinear;
    builder.Add(AssetKind::Texture, "Smooth.png", png, smooth);
    builder.Add(AssetKind::Texture, "Plain.png", png);
    auto bundle = AssetBundle::LoadFromMemory(builder.Build());
    ASSERT_NE(bundle, nullptr);

    MakeCamera({0, 0, -2});
    auto quad = MakeObject("Checker", Mesh::CreateQuad(), "Prismwork/Unlit");
    for (bool mips : {true, false}) {
        SCOPED_TRACE(mips ? "Smooth" : "Plain");
        auto tex = bundle->LoadAsset<Texture2D>(mips ? "Smooth" : "Plain");
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->mipmapCount(), mips ? 9 : 1);
        EXPECT_EQ(tex->filterMode, mips ? FilterMode::Trilinear : FilterMode::Bilinear);
        quad->sharedMaterial()->SetMainTexture(tex);
        Frames(1);
        Spread s = RedSpread({kCx - 15, kCy - 15, 30, 30});
        if (mips) {
            EXPECT_NEAR(s.mean, 127.5, 4);
            EXPECT_LT(s.deviation, 4);
        } else {
            EXPECT_GT(s.deviation, 40) << "mean " << s.mean;
        }
    }
    bundle->Unload(true);
}

// Stripes across a floor that recedes from the camera: filtering that picks the mip level by the
// squeezed direction blurs them away; anisotropic filtering keeps them.
TEST_F(GlTest, AnisotropicFilteringKeepsStripesOnAReceedingFloor) {
    MakeCamera({0, 0.5f, -2});
    auto floor = MakeObject("Floor", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 18});
    floor->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
    floor->transform()->SetLocalScale({2, 40, 1});
    auto mat = floor->sharedMaterial();
    mat->SetInt("_Cull", static_cast<int>(CullMode::Off));
    mat->SetTextureScale("_MainTex", {1, 20});
    auto tex = Pattern(true, true);
    tex->filterMode = FilterMode::Trilinear;
    mat->SetMainTexture(tex);
    struct Case {
        AnisotropicFiltering quality;
        int level;
        bool sharp;
    } cases[] = {
        {AnisotropicFiltering::Disable, 16, false},
        {AnisotropicFiltering::Enable, 16, true},
        {AnisotropicFiltering::Enable, 1, false},
        {AnisotropicFiltering::ForceEnable, 1, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << static_cast<int>(c.quality) << " level " << c.level);
        QualitySettings::anisotropicFiltering = c.quality;
        tex->anisoLevel = c.level;
        Frames(1);
        Spread s = RedSpread({kCx - 30, 38, 60, 6});
        if (c.sharp)
            EXPECT_GT(s.deviation, 25);  // llvmpipe at 16: about 37
        else
            EXPECT_LT(s.deviation, 8);  // about 0
    }
}

namespace {
// Pixels neither background (black) nor the triangle (white): the blend of a covered edge.
int EdgeBlends(const std::vector<Color32>& px) {
    return static_cast<int>(
        std::count_if(px.begin(), px.end(), [](Color32 p) { return p.r > 24 && p.r < 231; }));
}
}  // namespace

// A white quad turned 30 degrees: its slanted edges get blended pixels only when multisampled,
// on the screen and in render textures (resolved before they are read or sampled).
TEST_F(GlTest, MultisamplingBlendsTriangleEdges) {
    auto cam = MakeCamera({0, 0, -2});
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    quad->transform()->SetRotation(Quaternion::Euler(0, 0, 30));
    const RectInt all{0, 0, 160, 120};
    for (int aa : {0, 2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << "screen samples " << aa);
        QualitySettings::antiAliasing = aa;
        Frames(1);
        int blends = EdgeBlends(device().ReadPixels(0, all));
        if (aa == 0)
            EXPECT_EQ(blends, 0);
        else
            EXPECT_GT(blends, 60);  // four edges of about 50 pixels each
        EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 255, 255, 255}));
    }
    QualitySettings::antiAliasing = 0;

    auto copy = std::make_shared<RenderTexture>(160, 120, 0);
    for (int aa : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "render texture samples " << aa);
        auto rt = std::make_shared<RenderTexture>(160, 120, 24);
        rt->antiAliasing = aa;
        cam->targetTexture = rt;
        Frames(1);
        Graphics::Blit(rt, copy);  // samples the resolved image
        for (auto* t : {rt.get(), copy.get()}) {
            int blends = EdgeBlends(t->ReadPixels());
            if (aa == 1)
                EXPECT_EQ(blends, 0);
            else
                EXPECT_GT(blends, 60);
        }
    }
}

// A camera clearing with the sky shows the gradient sky behind what it draws: sky colour towards
// the top, horizon colour at eye height, ground colour below; a solid-colour camera does not.
TEST_F(GlTest, TheSkyClearFlagDrawsTheSkyboxMaterial) {
    auto sky = std::make_shared<Material>(Shader::Find("Prismwork/Skybox/Gradient"));
    sky->SetColor("_SkyColor", Color(0, 0, 1, 1));
    sky->SetColor("_HorizonColor", Color(1, 1, 1, 1));
    sky->SetColor("_GroundColor", Color(0, 1, 0, 1));
    sky->SetFloat("_Exponent", 1);
    RenderSettings::skybox = sky;
    auto cam = MakeCamera({0, 0, 0}, Color(1, 0, 1, 1));
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 5});
    quad->transform()->SetLocalScale({0.5f, 0.5f, 1});
    quad->sharedMaterial()->SetColor(Color::red());

    cam->clearFlags = CameraClearFlags::Skybox;
    Frames(1);
    // The top and bottom rows look 30 degrees up and down: half way to the sky and ground colours.
    EXPECT_TRUE(Near(ScreenPixel(kCx, 119), {128, 128, 255, 255}, 4));
    EXPECT_TRUE(Near(ScreenPixel(kCx, 0), {128, 255, 128, 255}, 4));
    EXPECT_TRUE(Near(ScreenPixel(2, kCy), {255, 255, 255, 255}, 4));  // the horizon, beside the quad
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 255}));       // drawn over the sky

    cam->clearFlags = CameraClearFlags::SolidColor;
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, 119), {255, 0, 255, 255}));
    // Without a sky material the sky flag clears to the background colour.
    RenderSettings::skybox = nullptr;
    cam->clearFlags = CameraClearFlags::Skybox;
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, 119), {255, 0, 255, 255}));

    // Clearing a render texture with the sky by hand: as the camera sees it, whatever the depth.
    auto rt = std::make_shared<RenderTexture>(40, 30, 24);
    Graphics::SetRenderTarget(rt);
    GL::Clear(true, true, Color(0, 0, 0, 1), 0.0f);  // nearest depth everywhere
    RenderSettings::skybox = sky;
    GL::ClearWithSkybox(false, *cam);
    EXPECT_TRUE(Near(rt->ReadPixels({20, 29, 1, 1}).at(0), {131, 131, 255, 255}, 4));
    EXPECT_TRUE(Near(rt->ReadPixels({20, 0, 1, 1}).at(0), {131, 255, 131, 255}, 4));
    RenderSettings::skybox = nullptr;
    GL::ClearWithSkybox(true, *cam);
    EXPECT_TRUE(Near(rt->ReadPixels({20, 29, 1, 1}).at(0), {255, 0, 255, 255}));
}
