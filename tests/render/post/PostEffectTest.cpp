// The post-effect stack on NullDevice: set-up, flags and keywords, the bloom pyramid's levels and
// values, the temporaries of a frame, the device rules for bloom and HDR.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "render/post/BloomPyramid.h"
#include "render/post/PostEffectBase.h"
#include "render/post/PostFixture.h"
#include "render/post/RenderPostComponents.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::BloomLevels;
using ardenvale::PostEffect;
using ardenvale::ZqPostEffectProxy;

namespace {

// Runs the post-effect component on a device that records its calls, so set-up, shader keywords,
// uploaded values and render targets can be asserted without real pixels. Most tests configure a
// PostEffect through PostCamera, run frames and then read its materials or the recorded textures
// and draws. Materials appear with the first frame, so that frame has to come before any look at
// them. The call log runs on from set-up, and tests that count one frame's textures clear it
// first. The last tests cover scene fields, the single-shader effect base and the bloom math.
class PostEffectNullTest : public post_test::PostTest<render_test::NullTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return screen_; }
    // Size reported through ScreenSize. The pyramid test resizes the device and Screen itself
    // instead, once for each of its cases.
    std::pair<int, int> screen_{1920, 1080};

    /// Sizes of the R11G11B10 float textures the device made, in order.
    std::vector<std::pair<int, int>> FloatTargetsMade() {
        // Filtering by format picks out the bloom levels, and call order keeps the down chain
        // ahead of the up chain. Everything since the last ClearCalls is counted.
        std::vector<std::pair<int, int>> out;
        for (auto& c : device().calls())
            if (c.op == DeviceOp::CreateTexture && c.texture.format == GpuTextureFormat::R11G11B10Float)
                out.push_back({c.texture.width, c.texture.height});
        return out;
    }
    /// An object ahead of the cameras, as their sun.
    std::shared_ptr<GameObject> Sun(Vector3 at = {0, 0, 100}) {
        // The default lies far along +z, in front of the camera; sun shafts need a sun there and
        // are dropped for a frame without one.
        auto sun = GameObject::Create("Sun");
        sun->transform()->SetPosition(at);
        return sun;
    }
    // One program name per draw in the order drawn, so the last entry is what produced the final
    // image.
    std::vector<std::string> DrawNames() {
        std::vector<std::string> out;
        for (auto& d : device().Draws())
            out.push_back(device().ProgramName(d.program));
        return out;
    }
};

TEST_F(PostEffectNullTest, FullScreenTriangleCoversClipSpace) {
    auto& mesh = kestrel::Mesh::FullscreenTriangle();
    EXPECT_EQ(mesh->name(), "Fullscreen Triangle");
    // The corners reach to 3 so that the long edge, x + y = 2, passes exactly through the
    // clip-space corner (1, 1). One triangle thus covers the whole square from -1 to 1, with no
    // diagonal seam as two triangles would have.
    EXPECT_EQ(mesh->vertices(), (std::vector<Vector3>{{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}}));
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.get(), kestrel::Mesh::FullscreenTriangle().get()) << "built once";
}

// Init has run by the time PostCamera returns, so the explicit call further down is a second one
// and must not add another proxy.
TEST_F(PostEffectNullTest, InitSetsUpTheCameraAndAddsOneProxy) {
    auto pe = PostCamera([](PostEffect& p) { p.SetBloomEnabled(true); });
    auto* cam = pe->camera();
    ASSERT_TRUE(cam);
    EXPECT_TRUE(pe->inited());
    EXPECT_FALSE(cam->allowMSAA);
    EXPECT_EQ(pe->gameObject()->GetComponents<ZqPostEffectProxy>().size(), 1u);
    EXPECT_TRUE(pe->bloomSupported());
    EXPECT_TRUE(cam->allowHDR) << "bloom on and supported";
    pe->Init();  // again: nothing changes
    EXPECT_EQ(pe->gameObject()->GetComponents<ZqPostEffectProxy>().size(), 1u);
}

// One frame of a bloom camera: the pyramid's shape, its values and what the frame gives back.
TEST_F(PostEffectNullTest, BloomPyramidFollowsTheCameraSize) {
    // One screen size with the level count, the sample scale and the size of each down level
    // expected for it. Sizes halve and round down, so 135 is followed by 67 and 67 by 33.
    struct Case {
        int width, height;
        int levels;
        float sampleScale;
        std::vector<std::pair<int, int>> down;
    };
    for (const Case& c :
         {Case{1920, 1080, 6, 1.4069f, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}}},
          Case{2, 2, 1, 0.5f, {{1, 1}}}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Device and Screen must agree on the size before the camera is made, since the camera's
        // targets follow from it.
        device().ResizeScreen(c.width, c.height);
        Screen::SetResolution(c.width, c.height);
        // The pyramid starts at half the screen. The expected numbers agree with log2(960) + 7 -
        // 10 = 6.907: six whole levels, and the remaining 0.907 plus 0.5 gives the scale 1.407.
        // For a 1x1 start the sum is -3, which is held at one level with a scale of 0.5.
        BloomLevels shape = BloomLevels::For(c.width / 2, c.height / 2, 7);
        EXPECT_EQ(shape.levels, c.levels);
        EXPECT_NEAR(shape.sampleScale, c.sampleScale, 1e-3f);

        auto pe = PostCamera([](PostEffect& p) {
            p.SetBloomEnabled(true);
            p._bloomIntensity = 10;
        });
        // Drops the textures made during set-up, so that only this frame's targets are compared.
        device().ClearCalls();
        Frames(1);
        // The down chain, then the up chain at the sizes of levels n-2 .. 0.
        std::vector<std::pair<int, int>> made = c.down;
        // The smallest level is the start of the way up and needs no second texture. Six levels
        // therefore make 6 + 5 = 11 textures, and a single level makes just one because the loop
        // does not run.
        for (int i = c.levels - 2; i >= 0; --i)
            made.push_back(c.down[i]);
        EXPECT_EQ(FloatTargetsMade(), made);
        EXPECT_NEAR(pe->bloomMaterial()->GetFloat("_SampleScale"), c.sampleScale, 1e-3f);
        Vector4 param = pe->material()->GetVector("_BloomParam");
        EXPECT_NEAR(param.x, 1.0f, 1e-5f) << "2^(10/10) - 1";
        EXPECT_NEAR(param.y, c.sampleScale, 1e-3f);
        EXPECT_EQ(param.z, 0);
        EXPECT_EQ(param.w, 0);
        // The material still refers to the bloom image after the frame although the texture has
        // gone back to the pool, so its size can be read here while no temporary counts as in use.
        auto bloomTex = pe->material()->GetTexture("_BloomTex");
        ASSERT_TRUE(bloomTex);
        EXPECT_EQ(std::pair(bloomTex->width(), bloomTex->height()), c.down[0]);
        EXPECT_EQ(pe->pyramidSlotsInUse(), 0);
        EXPECT_EQ(pe->tempTargetCount(), 0u);
        EXPECT_EQ(RenderTexture::temporariesInUse(), 0u) << "every level and the bloom image went back";
        // Removes this camera so that the next size is rendered by its own camera alone.
        Object::DestroyImmediate(pe->gameObjectRef());
    }
}

TEST_F(PostEffectNullTest, BloomValuesOfAFrame) {
    auto pe = PostCamera([](PostEffect& p) { p.SetBloomEnabled(true); });
    Frames(1);
    // With no values set, these are the numbers for threshold 1 and soft knee 0.5, the same ones
    // the math test at the end gets from BloomThreshold directly.
    Vector4 t = pe->bloomMaterial()->GetVector("_Threshold");
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.y, 0.49999f, 1e-6f);
    EXPECT_NEAR(t.z, 1.00002f, 1e-6f);
    EXPECT_NEAR(t.w, 0.49999f, 1e-5f);
    // By the formula 2^(intensity / 10) - 1, an intensity of 0 gives 1 - 1 = 0, so the bloom adds
    // nothing although its passes still run.
    EXPECT_EQ(pe->material()->GetVector("_BloomParam").x, 0.0f) << "intensity 0";
    // The pyramid ran with passes 0, 1 and 2 of the bloom shader before the composite.
    std::vector<std::string> names;
    for (auto& d : device().Draws())
        names.push_back(device().ProgramName(d.program));
    ASSERT_FALSE(names.empty());
    EXPECT_THAT(names.front(), testing::HasSubstr("Bloom pass Prefilter"));
    EXPECT_THAT(names.back(), testing::HasSubstr("PostEffect pass Composite"));
    EXPECT_THAT(names.back(), testing::HasSubstr("BLOOM_ON"));
}

TEST_F(PostEffectNullTest, FlagsDriveKeywordsOnlyWhenTheyChange) {
    auto pe = PostCamera();
    // The shafts keyword would be missing from the set below without a sun in front of the camera.
    pe->_sunTransform = Sun();
    // Before the first frame there is no material: the flags are kept and applied on creation.
    pe->SetTonemapEnabled(false);
    pe->SetRadialBlurEnabled(true);
    pe->SetVignettingEnabled(true);
    pe->SetSaturationEnable(true);
    pe->_sunShaftsScreenBlendMode = PostEffect::ScreenBlendMode::Add;
    pe->SetSunShaftsEnabled(true);
    EXPECT_FALSE(pe->material());
    Frames(1);
    auto m = pe->material();
    ASSERT_TRUE(m);
    // Compared as a whole set, so a keyword left on by mistake, such as the one for tonemapping,
    // fails as well.
    EXPECT_EQ(m->keywordSet(), (std::set<std::string>{"RB_ON", "SAT_ON", "SS_ADD", "VIGN_ON"}));

    // Writing a flag's current value changes nothing, for bloom not even the HDR permission.
    uint64_t revision = m->keywordRevision();
    Camera* cam = pe->camera();
    // Set by hand against the bloom flag, which is off. If writing the same flag again still
    // updated the camera, this would turn back to false.
    cam->allowHDR = true;
    pe->SetTonemapEnabled(false);
    pe->SetRadialBlurEnabled(true);
    pe->SetBloomEnabled(false);
    EXPECT_EQ(m->keywordRevision(), revision);
    EXPECT_TRUE(cam->allowHDR);

    // New values switch the flag's keywords; bloom also the camera's HDR.
    pe->SetBloomEnabled(true);
    EXPECT_TRUE(m->IsKeywordEnabled("BLOOM_ON"));
    EXPECT_TRUE(cam->allowHDR);
    pe->SetBloomEnabled(false);
    EXPECT_FALSE(m->IsKeywordEnabled("BLOOM_ON"));
    EXPECT_FALSE(cam->allowHDR);
    pe->SetTonemapEnabled(true);
    EXPECT_TRUE(m->IsKeywordEnabled("TONEMAP_ON"));
    pe->SetSunShaftsEnabled(false);
    EXPECT_FALSE(m->IsKeywordEnabled("SS_ADD") || m->IsKeywordEnabled("SS_SCREEN"));
}

// Without a mode being set, the shafts use the screen blend. The keyword depends on the flag, on
// the mode and on where the sun is in the current frame, and the test varies the last two.
TEST_F(PostEffectNullTest, SunShaftBlendModesAndAnUnknownOne) {
    auto sun = Sun();
    auto pe = PostCamera([&](PostEffect& p) {
        p.SetSunShaftsEnabled(true);
        p._sunTransform = sun;
    });
    Frames(1);
    auto m = pe->material();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->IsKeywordEnabled("SS_SCREEN"));
    // The shafts image stays bound to the material after the frame, though its temporary has been
    // returned, as the two counts below show.
    EXPECT_TRUE(m->GetTexture("_ColorBuffer")) << "the shafts image of the frame";
    EXPECT_EQ(pe->tempTargetCount(), 0u);
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);

    // A sun behind the camera (or none) switches the shafts off for the frame.
    sun->transform()->SetPosition({0, 0, -100});
    Frames(1);
    EXPECT_FALSE(m->IsKeywordEnabled("SS_SCREEN"));
    sun->transform()->SetPosition({0, 0, 100});
    Frames(1);
    EXPECT_TRUE(m->IsKeywordEnabled("SS_SCREEN"));
    pe->_sunShaftsScreenBlendMode = PostEffect::ScreenBlendMode::Add;
    // The blend mode is a plain field, so assigning it does not touch the material. The keywords
    // follow once they are applied again, and the old mode's keyword must go off at the same time.
    pe->EnableShaderKeywords();
    EXPECT_TRUE(m->IsKeywordEnabled("SS_ADD"));
    EXPECT_FALSE(m->IsKeywordEnabled("SS_SCREEN"));
    // A value outside the enum switches both shaft keywords off and is logged once, by the
    // explicit call that follows.
    pe->_sunShaftsScreenBlendMode = static_cast<PostEffect::ScreenBlendMode>(5);
    pe->EnableShaderKeywords();
    EXPECT_FALSE(m->IsKeywordEnabled("SS_ADD") || m->IsKeywordEnabled("SS_SCREEN"));
    EXPECT_THAT(Logged(LogType::Error), testing::Contains("5 not released"));
    Frames(3);  // the frames go without shafts and say nothing more
    EXPECT_FALSE(m->IsKeywordEnabled("SS_ADD") || m->IsKeywordEnabled("SS_SCREEN"));
    auto errors = Logged(LogType::Error);
    // Counted rather than merely found: a frame that logged the bad mode again would raise this
    // above 1.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "5 not released"), 1);
}

// Bloom support can fail in two ways, by device model or by a missing texture format. Either way
// the camera must stay out of HDR, since it is bloom that asks for it, while the bloom flag and
// its keyword still behave as usual.
TEST_F(PostEffectNullTest, DevicesWithoutBloomNeverRenderInHdr) {
    for (bool model : {true, false}) {
        SCOPED_TRACE(model ? "vivo V3M A" : "no R11G11B10 float targets");
        if (model)
            SystemInfo::deviceModel = "vivo V3M A (2016)";
        else
            device().SetFormatSupported(GpuTextureFormat::R11G11B10Float, false);
        auto pe = PostCamera([](PostEffect& p) { p.SetBloomEnabled(true); });
        EXPECT_FALSE(pe->bloomSupported());
        EXPECT_FALSE(pe->camera()->allowHDR);
        // Off and on again makes a real change of the flag, which is the path that normally turns
        // HDR on. Writing true over true would be ignored and show nothing.
        pe->SetBloomEnabled(false);
        pe->SetBloomEnabled(true);
        EXPECT_FALSE(pe->camera()->allowHDR);
        device().ClearCalls();
        Frames(1);
        EXPECT_TRUE(FloatTargetsMade().empty()) << "no pyramid";
        EXPECT_TRUE(pe->material()->IsKeywordEnabled("BLOOM_ON")) << "the flag still drives the keyword";
        Object::DestroyImmediate(pe->gameObjectRef());
        // Both settings belong to the device or the process and not to the camera, so each pass
        // puts them back before the next one runs.
        SystemInfo::deviceModel = "Desktop";
        device().SetFormatSupported(GpuTextureFormat::R11G11B10Float, true);
    }
}

TEST_F(PostEffectNullTest, FrameUploadsTheValuesOfTheEffectsThatAreOn) {
    // A grading strip is a row of square tiles, as many as it is high: height 16 needs a width of
    // 16 * 16 = 256.
    auto lut = std::make_shared<Texture2D>(16 * 16, 16);
    auto pe = PostCamera([&](PostEffect& p) {
        p.SetRadialBlurEnabled(true);
        p.SetVignettingEnabled(true);
        p.SetSaturationEnable(true);
        p.SetLutEnabled(true);
        p.SetLutTexture(lut);
        p._radialBlurWidth = 0.25f;
        p._radialBlurRange = 3;
        p._vignettingIntensity = 4;
        p._saturation = 1.5f;
    });
    Frames(1);
    auto m = pe->material();
    EXPECT_EQ(m->GetVector("_RadialBlurParam"), (Vector4{0.25f, 3, 0, 0}));
    // The intensity is uploaded at a tenth of its field value, so 4 becomes 0.4. Saturation goes
    // up unscaled.
    EXPECT_NEAR(m->GetFloat("_VignettingIntensity"), 0.4f, 1e-6f);
    EXPECT_EQ(m->GetFloat("_Saturation"), 1.5f);
    EXPECT_EQ(m->GetTexture("_LutTex"), lut);
    EXPECT_TRUE(m->IsKeywordEnabled("LUT_ON"));

    // A strip of the wrong shape (or none) leaves grading off rather than painting the frame.
    pe->SetLutTexture(std::make_shared<Texture2D>(64, 16));
    Frames(1);
    EXPECT_FALSE(m->IsKeywordEnabled("LUT_ON"));
    EXPECT_THAT(Logged(LogType::Error), testing::Contains(testing::HasSubstr("PostEffect.Lut2D")));
    // Because the flag is still on, assigning a good strip brings the keyword back at once,
    // without waiting for a frame.
    pe->SetLutTexture(lut);
    EXPECT_TRUE(m->IsKeywordEnabled("LUT_ON"));
}

TEST_F(PostEffectNullTest, WithoutItsShaderTheImageIsCopiedUnchanged) {
    // Every shader but the composite: each frame is a plain copy, and the lookup is tried again.
    auto kept = Shader::All();
    Shader::ClearRegistry();
    for (auto& shader : kept)
        if (shader->name() != PostEffect::kShaderName) Shader::Register(shader);
    auto pe = PostCamera();
    Frames(2);
    EXPECT_FALSE(pe->material());
    auto names = DrawNames();
    ASSERT_FALSE(names.empty());
    EXPECT_THAT(names.back(), testing::HasSubstr("Hidden/Kestrel/Blit"));
    int misses = 0;
    for (auto& line : Logged(LogType::Error))
        misses += line == std::string("Can't find shader: ") + PostEffect::kShaderName;
    // Each of the two frames must look the shader up and log the miss. A lookup remembered as
    // failed would log once, and a shader registered later would never be picked up.
    EXPECT_GE(misses, 2) << "looked up again every frame";
}

TEST_F(PostEffectNullTest, DestroyingTheComponentDestroysItsMaterials) {
    auto pe = PostCamera([](PostEffect& p) { p.SetBloomEnabled(true); });
    Frames(1);
    // These handles keep the material objects reachable after the component is gone, so that
    // IsDestroyed can still be asked of them.
    auto composite = pe->material();
    auto bloom = pe->bloomMaterial();
    Object::DestroyImmediate(pe);
    EXPECT_TRUE(composite->IsDestroyed());
    EXPECT_TRUE(bloom->IsDestroyed());
}

TEST_F(PostEffectNullTest, FieldsComeFromScenesAndBadOnesAreRefused) {
    ardenvale::RegisterRenderPostComponents();
    // The sun is a child in the same template and is referred to by name, so the reference has to
    // resolve to the new instance's own child. The soft knee is left out on purpose to show that
    // an omitted field keeps its default.
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Eye", "components": [
        {"type": "Camera"},
        {"type": "PostEffect", "fields": {"_tonemapEnabled": false, "_bloomEnabled": true, "_vignettingEnabled": true,
            "_sunShaftsScreenBlendMode": 1, "_sunTransform": {"object": "Sun"}, "_sunColor": [1, 0.5, 0, 1],
            "_bloomIntensity": 12, "_bloomThreshhold": 0.8, "_bloomDiffusion": 5, "_radialBlurRange": 2,
            "_vignettingIntensity": 3, "_saturation": 0.5}}],
        "children": [{"name": "Sun"}]}})",
                                   "eye");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto pe = root->GetComponent<PostEffect>();
    ASSERT_TRUE(pe);
    EXPECT_FALSE(pe->TonemapEnabled());
    EXPECT_TRUE(pe->BloomEnabled() && pe->VignettingEnabled() && !pe->LutEnabled());
    EXPECT_EQ(pe->_sunShaftsScreenBlendMode, PostEffect::ScreenBlendMode::Add);
    EXPECT_EQ(pe->_sunTransform, root->transform()->Find("Sun")->gameObjectRef());
    EXPECT_EQ(pe->_sunColor, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(pe->_bloomIntensity, 12);
    EXPECT_FLOAT_EQ(pe->_bloomThreshhold, 0.8f);
    EXPECT_EQ(pe->_bloomSoftKnee, 0.5f) << "default kept";
    EXPECT_EQ(pe->_bloomDiffusion, 5);
    EXPECT_EQ(pe->_radialBlurRange, 2);
    EXPECT_EQ(pe->_vignettingIntensity, 3);
    EXPECT_EQ(pe->_saturation, 0.5f);
    EXPECT_TRUE(pe->camera()->allowHDR) << "read before waking: bloom is on when it wakes";
    EXPECT_EQ(root->GetComponents<ZqPostEffectProxy>().size(), 1u);
    // The proxy captured the scene's flags, not the defaults: dropping the tier and raising it
    // again brings the authored bloom back.
    ardenvale::PostEffectsQuality::SetQualityLevel(ardenvale::PostEffectsQuality::Quality::Low);
    EXPECT_FALSE(pe->BloomEnabled() || pe->enabled());
    ardenvale::PostEffectsQuality::SetQualityLevel(ardenvale::PostEffectsQuality::Quality::Highest);
    EXPECT_TRUE(pe->BloomEnabled() && pe->VignettingEnabled() && pe->enabled());

    // The modes used here are 0 and 1, so 2 is refused at parse time. The unknown mode in the
    // sun-shaft test gets past this only because it is cast in code.
    testing_support::ExpectFieldsRefused("PostEffect", R"({"_sunShaftsScreenBlendMode": 2})",
                                         "PostEffect._sunShaftsScreenBlendMode");
    testing_support::ExpectFieldsRefused("PostEffect", R"({"_lutTexture": {"asset": "nowhere.png"}})",
                                         "_lutTexture");
}

// The base of single-shader effects: its shader by name, its material made once and dropped when
// it is disabled.
class TintEffect : public ardenvale::PostEffectBase {
public:
    // The name has to be in place before CreateResources looks the shader up; a shader that is
    // registered anyway keeps the test independent of any effect.
    TintEffect() { _shaderName = "Hidden/Kestrel/Blit"; }
    // Counts the calls and then defers to the base, which shows that CreateResources goes through
    // the virtual method.
    bool Supported() override {
        ++supportedCalls;
        return PostEffectBase::Supported();
    }
    const std::shared_ptr<Material>& material() const { return _material; }
    // The effect refers to its camera weakly, so this is null once the camera is gone. The raw
    // pointer does not keep the camera alive.
    Camera* camera() const { return _camera.lock().get(); }
    int supportedCalls = 0;
};

TEST_F(PostEffectNullTest, EffectBaseMakesItsMaterialAndDropsItWhenDisabled) {
    auto cam = MakeCamera();
    auto effect = cam->gameObject()->AddComponent<TintEffect>();
    EXPECT_EQ(effect->camera(), cam.get()) << "cached on waking";
    ASSERT_TRUE(effect->CreateResources());
    EXPECT_EQ(effect->supportedCalls, 1) << "the virtual support test";
    auto m = effect->material();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->shader()->name(), "Hidden/Kestrel/Blit");
    // A second call succeeds and returns with the same material, so callers may repeat it before
    // each use.
    EXPECT_TRUE(effect->CreateResources());
    EXPECT_EQ(effect->material(), m) << "made once";
    // Disabling both clears the effect's reference and destroys the material, which the test sees
    // through the handle it kept.
    effect->SetEnabled(false);
    EXPECT_FALSE(effect->material());
    EXPECT_TRUE(m->IsDestroyed());

    // Deriving again replaces only the name. The base constructor runs first, so this assignment
    // is the one that counts.
    struct Unnamed : TintEffect {
        Unnamed() { _shaderName = "Nope/Missing"; }
    };
    auto none = cam->gameObject()->AddComponent<Unnamed>();
    // A missing shader is an ordinary failure: false, no material and a logged error.
    EXPECT_FALSE(none->CreateResources());
    EXPECT_FALSE(none->material());
    EXPECT_THAT(Logged(LogType::Error), testing::Contains("Can't find shader: Nope/Missing"));
}

TEST(PostEffectMath, Exp2AndThreshold) {
    EXPECT_NEAR(PostEffect::Exp2(0), 1.0f, 1e-6f);
    EXPECT_NEAR(PostEffect::Exp2(1), 2.0f, 1e-5f);
    EXPECT_NEAR(PostEffect::Exp2(-2), 0.25f, 1e-6f);
    // The four values agree with a knee of 1 * 0.5 + 0.00001 = 0.50001: the threshold 1, then 1 -
    // 0.50001 = 0.49999, twice the knee = 1.00002, and 0.25 / 0.50001 = 0.49999. The small
    // addition keeps that last division defined when the soft knee is 0.
    Vector4 t = ardenvale::BloomThreshold(1, 0.5f);
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.y, 0.49999f, 1e-6f);
    EXPECT_NEAR(t.z, 1.00002f, 1e-6f);
    EXPECT_NEAR(t.w, 0.49999f, 1e-5f);
}

}  // namespace
