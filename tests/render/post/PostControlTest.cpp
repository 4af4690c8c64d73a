// Post-effect control on NullDevice: the manager's radial-blur fades (driven by the graphics
// manager's frames) and per-camera switches, the bloom volumes and the login hand-over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderFixture.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/LoginFade.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectVolume.h"
#include "render/post/PostEffectsManager.h"
#include "render/post/RenderPostComponents.h"
#include "render/post/ZqPostEffectProxy.h"
#include "render/quality/GraphicsDetails.h"
#include "render/quality/PostEffectsQuality.h"

using namespace kestrel;
using ardenvale::LoginFade;
using ardenvale::PostEffect;
using ardenvale::PostEffectsManager;
using ardenvale::PostEffectsQuality;
using ardenvale::PostEffectVolume;
using ardenvale::ZqPostEffectProxy;
using Fade = PostEffectsManager::FadeState;
using testing::ElementsAre;
using testing::FloatEq;
using testing::Pair;

namespace {
// Degrees between two orientations, seen through where they turn the forward and up axes.
float Degrees(Quaternion a, Quaternion b) {
    // One axis alone would miss a turn about itself: a roll about forward leaves forward where it
    // was and shows only in up. The two angles are added, so a pitch of 10 degrees gives 20, and a
    // bound of 0.05 covers both axes together.
    return Vector3::Angle(a * Vector3::forward(), b * Vector3::forward()) +
           Vector3::Angle(a * Vector3::up(), b * Vector3::up());
}
}  // namespace

// Fixture for the fade, switch and login tests, and the base of the volume tests. Fades advance
// only through rendered frames, so a test makes a request on the manager, runs Frames with a
// chosen time step and then reads the fields the manager wrote into the camera's PostEffect.
class PostControlTest : public render_test::NullTest {
protected:
    void SetUp() override {
        render_test::NullTest::SetUp();
        ardenvale::RegisterRenderPostComponents();
        GameObject::Create("TotalManager");  // where the per-frame driver goes
    }
    void TearDown() override {
        // Static state outlives the fixture object, so a tier set by one test has to be undone
        // before the next one starts.
        ardenvale::GraphicsDetails::ResetForTests();
        ardenvale::ShaderCache::Clear();
        render_test::NullTest::TearDown();
    }

    /// A camera whose PostEffect was authored with the given effects (in place when it wakes).
    std::shared_ptr<Camera> AuthoredCamera(bool bloom, bool vignetting, Vector3 position = {0, 0, -5}) {
        auto cam = MakeCamera(position);
        auto go = cam->gameObject();
        // On an active object AddComponent would wake the PostEffect before its setters had run.
        // While the object is inactive, waking waits for SetActive(true), so the flags set here
        // are the ones RevertAllPostEffects later returns to.
        go->SetActive(false);
        auto pe = go->AddComponent<PostEffect>();
        pe->SetBloomEnabled(bloom);
        pe->SetVignettingEnabled(vignetting);
        go->SetActive(true);
        return cam;
    }
    // Null when the camera has no PostEffect; tests use that to see whether a request added one.
    static std::shared_ptr<PostEffect> Effect(const std::shared_ptr<Camera>& cam) {
        return cam->gameObject()->GetComponent<PostEffect>();
    }
    /// Width and range of the camera's radial blur after each of `n` frames of `dt`.
    std::vector<std::pair<float, float>> BlurPerFrame(const std::shared_ptr<Camera>& cam, int n, double dt) {
        std::vector<std::pair<float, float>> seen;
        for (int i = 0; i < n; ++i) {
            // The values are read after the frame, so entry i shows what frame i was given. In the
            // fades below the range is four times the width, for example 0.125 with 0.5.
            Frames(1, dt);
            seen.emplace_back(Effect(cam)->_radialBlurWidth, Effect(cam)->_radialBlurRange);
        }
        return seen;
    }

    PostEffectsManager& manager() { return *PostEffectsManager::Instance(); }
};

TEST_F(PostControlTest, ARadialBlurFadeRisesToFullStrengthAndFallsAwayOverItsTimes) {
    auto cam = MakeCamera();
    manager().StartRadialBlur(cam, 1);
    ASSERT_TRUE(Effect(cam)) << "the camera gets post-processing";
    EXPECT_TRUE(Effect(cam)->RadialBlurEnabled());
    EXPECT_TRUE(Effect(cam)->enabled());
    EXPECT_EQ(ardenvale::GraphicsManager::Instance()->gameObject()->name(), "TotalManager");

    EXPECT_THAT(BlurPerFrame(cam, 5, 0.25),
                ElementsAre(Pair(0.0f, 0.0f), Pair(0.125f, 0.5f), Pair(0.25f, 1.0f), Pair(0.375f, 1.5f),
                            Pair(0.5f, 2.0f)));
    // None is the resting state at full strength as well as after a fade-out. The blur itself
    // stays on until EndRadialBlur is called.
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::None);
    float elapsed = manager().radialBlurCurrentTime();
    EXPECT_THAT(BlurPerFrame(cam, 2, 0.25), ElementsAre(Pair(0.5f, 2.0f), Pair(0.5f, 2.0f)));
    EXPECT_EQ(manager().radialBlurCurrentTime(), elapsed) << "no time passes at rest";

    manager().EndRadialBlur(0.5f);
    // Falling over 0.5 s, the frames see t = 0 and 0.25, giving 0.5 and then half of it. The third
    // frame sees t = 0.5, which completes the fade, switches the blur off and lets go of the
    // proxy.
    EXPECT_THAT(BlurPerFrame(cam, 2, 0.25), ElementsAre(Pair(0.5f, 2.0f), Pair(0.25f, 1.0f)));
    EXPECT_TRUE(Effect(cam)->RadialBlurEnabled());
    Frames(1, 0.25);
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::None);
    EXPECT_FALSE(Effect(cam)->RadialBlurEnabled());
    EXPECT_FALSE(Effect(cam)->enabled()) << "nothing else was on";
    EXPECT_FALSE(manager().currentPostEffectProxy());
}

// A length of 0 leaves no time to divide by, so the end value has to be taken directly. The
// request itself writes no strength; the width is still 0 until the next frame jumps to 0.5 and
// range 2. The fade-out likewise needs one frame to switch the blur off.
TEST_F(PostControlTest, AFadeOfNoLengthCompletesAtTheNextUpdate) {
    auto cam = MakeCamera();
    manager().StartRadialBlur(cam, 0);
    EXPECT_EQ(Effect(cam)->_radialBlurWidth, 0.0f);
    Frames(1);
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::None);
    EXPECT_EQ(Effect(cam)->_radialBlurWidth, 0.5f);
    EXPECT_EQ(Effect(cam)->_radialBlurRange, 2.0f);

    manager().EndRadialBlur(0);
    Frames(1);
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::None);
    EXPECT_FALSE(Effect(cam)->RadialBlurEnabled());
    EXPECT_FALSE(manager().currentPostEffectProxy());
}

// The quality tier governs the effect's flag and not the fade's arithmetic: width and range run
// through t = 0, 0.25 and 0.5 of a 0.5 s fade as usual, while RadialBlurEnabled stays false.
TEST_F(PostControlTest, AtTheLowTiersTheFadeRunsButTheBlurStaysOff) {
    for (auto tier : {PostEffectsQuality::Quality::Low, PostEffectsQuality::Quality::Medium}) {
        SCOPED_TRACE(static_cast<int>(tier));
        PostEffectsQuality::SetQualityLevel(tier);
        auto cam = MakeCamera();
        manager().StartRadialBlur(cam, 0.5f);
        EXPECT_THAT(BlurPerFrame(cam, 3, 0.25),
                    ElementsAre(Pair(0.0f, 0.0f), Pair(0.25f, 1.0f), Pair(0.5f, 2.0f)));
        EXPECT_FALSE(Effect(cam)->RadialBlurEnabled()) << "not permitted";
        // Each tier gets a camera of its own, so nothing written under the first tier can pass for
        // a result of the second.
        Object::DestroyImmediate(cam->gameObjectRef());
    }
}

// The manager fades one proxy at a time. A new request replaces the running fade, whichever camera
// it belonged to, and this test walks through the hand-overs in order, each step starting from the
// state the previous one left.
TEST_F(PostControlTest, FadesHandOverBetweenRequestsAndCameras) {
    auto first = MakeCamera(), second = MakeCamera();
    manager().StartRadialBlur(first, 1);
    Frames(2, 0.25);
    // Ended during the fade-in: the fade-out starts at once, from full strength.
    manager().EndRadialBlur(1);
    // The two frames of fade-in had only reached 0.125, so the width jumps up to 0.5 before it
    // falls. The next frame sees t = 0.25 of 1 s: 0.5 * 0.75 = 0.375.
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::FadeOut);
    EXPECT_THAT(BlurPerFrame(first, 2, 0.25), ElementsAre(Pair(0.5f, 2.0f), Pair(0.375f, 1.5f)));

    // Started on another camera during the fade-out: a new fade-in from 0 there; the first
    // camera's blur, which was ending, ends now.
    manager().StartRadialBlur(second, 1);
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::FadeIn);
    EXPECT_EQ(manager().currentPostEffectProxy(), manager().GetPostEffectProxy(second));
    EXPECT_FALSE(Effect(first)->RadialBlurEnabled());
    EXPECT_THAT(BlurPerFrame(second, 2, 0.25), ElementsAre(Pair(0.0f, 0.0f), Pair(0.125f, 0.5f)));
    // The first camera keeps the last width written to it, 0.375. Only its flag was switched off,
    // and later frames write to the second camera.
    EXPECT_FLOAT_EQ(Effect(first)->_radialBlurWidth, 0.375f) << "no longer faded";

    // The faded camera destroyed: the fade stops without touching anything.
    Object::DestroyImmediate(second->gameObjectRef());
    // With its target gone the fade cannot progress, so the state stays FadeIn however many frames
    // pass, while the current proxy reads as empty.
    Frames(3, 0.25);
    EXPECT_FALSE(manager().currentPostEffectProxy());
    EXPECT_EQ(manager().radialBlurFadeState(), Fade::FadeIn);
    manager().StartRadialBlur(nullptr, 1);  // no camera: nothing
    EXPECT_FALSE(manager().currentPostEffectProxy());
}

// Switching an effect on creates the PostEffect and its proxy when the camera has none; switching
// off, disabling all or reverting leaves such a camera untouched. After that, repeated requests
// have to find the same proxy, since it holds the flags to revert to.
TEST_F(PostControlTest, PerCameraSwitchesGoThroughTheCamerasProxy) {
    auto& m = manager();
    auto bare = MakeCamera();
    m.SetVignettingEnabled(false, bare);
    m.DisableAllPostEffects(bare);
    m.RevertAllPostEffects(bare);
    EXPECT_FALSE(Effect(bare)) << "switching off adds nothing";
    EXPECT_FALSE(m.GetPostEffectProxy(bare));

    m.SetVignettingEnabled(true, bare);
    ASSERT_TRUE(Effect(bare));
    EXPECT_TRUE(Effect(bare)->VignettingEnabled());
    auto proxy = m.GetPostEffectProxy(bare);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(m.CreatePostEffectProxy(bare), proxy) << "one proxy per camera";

    auto authored = AuthoredCamera(true, true);
    auto pe = Effect(authored);
    m.SetVignettingEnabled(false, authored);
    EXPECT_FALSE(pe->VignettingEnabled());
    EXPECT_TRUE(pe->BloomEnabled());
    // Both flags and the component's enabled state must survive this call, depth-of-field numbers
    // included.
    m.SetDOFEnabled(true, authored, 10, 1, 2);  // no depth of field: nothing changes
    EXPECT_TRUE(pe->BloomEnabled());
    EXPECT_TRUE(pe->enabled());

    m.DisableAllPostEffects(authored);
    EXPECT_FALSE(pe->BloomEnabled());
    EXPECT_FALSE(pe->enabled());
    // Reverting goes back to the authored flags, not to the state just before
    // DisableAllPostEffects: vignetting had been switched off on its own earlier and still comes
    // back on.
    m.RevertAllPostEffects(authored);
    EXPECT_TRUE(pe->enabled());
    EXPECT_TRUE(pe->BloomEnabled());
    EXPECT_TRUE(pe->VignettingEnabled()) << "back to the authored effects";

    // A tier that forbids vignetting ignores the request.
    PostEffectsQuality::SetQualityLevel(PostEffectsQuality::Quality::Low);
    m.SetVignettingEnabled(true, authored);
    EXPECT_FALSE(pe->VignettingEnabled());
}

// ---- volumes ----

class PostEffectVolumeTest : public PostControlTest {
protected:
    // The camera starts at x = 5 with bloom on, outside the small boxes most volume tests use, so
    // entering takes an explicit move. The tag matters because a volume looks for the main camera
    // by it.
    void SetUp() override {
        PostControlTest::SetUp();
        cam_ = AuthoredCamera(true, false, {5, 0, 0});
        cam_->gameObject()->SetTag("MainCamera");
        pe_ = Effect(cam_);
    }
    // The fields are set after AddComponent on an active object. That is early enough because the
    // box is taken from position and extends on the first frame, so each test must run a frame
    // before it relies on the bounds. The four bloom values differ from those the tests give the
    // camera, which makes an applied volume easy to tell apart.
    std::shared_ptr<PostEffectVolume> Volume(Vector3 at, Vector3 extends) {
        auto go = GameObject::Create("Volume");
        go->transform()->SetPosition(at);
        auto v = go->AddComponent<PostEffectVolume>();
        v->extends = extends;
        v->bloomIntensity = 50;
        v->bloomThreshhold = 2;
        v->bloomSoftKnee = 0.25f;
        v->bloomDiffusion = 3;
        return v;
    }
    // Takes the values in the order Bloom() returns them: intensity, threshold, soft knee,
    // diffusion.
    void SetBloom(float intensity, float threshold, float knee, float diffusion) {
        pe_->_bloomIntensity = intensity;
        pe_->_bloomThreshhold = threshold;
        pe_->_bloomSoftKnee = knee;
        pe_->_bloomDiffusion = diffusion;
    }
    void MoveCamera(Vector3 p) {
        // Moving alone changes nothing; the volume notices the new position during the frame that
        // follows.
        cam_->transform()->SetPosition(p);
        Frames(1);
    }
    std::vector<float> Bloom() const {
        return {pe_->_bloomIntensity, pe_->_bloomThreshhold, pe_->_bloomSoftKnee, pe_->_bloomDiffusion};
    }

    std::shared_ptr<Camera> cam_;
    std::shared_ptr<PostEffect> pe_;
};

// A volume acts on crossing its border, not on every frame spent inside. It writes its values once
// on entering and its backups once on leaving, so changes made by others in between last until the
// camera leaves.
TEST_F(PostEffectVolumeTest, TheCamerasBloomChangesOnEnteringAndComesBackOnLeaving) {
    SetBloom(10, 1.5f, 0.6f, 6);
    auto v = Volume({0, 0, 0}, {1, 2, 3});
    // The first frame fixes the box and, with the camera's bloom on, stores 10, 1.5, 0.6 and 6 as
    // the backups.
    Frames(1);
    EXPECT_EQ(v->bounds.center, Vector3(0, 0, 0));
    // The extends are half sizes: 1, 2, 3 around the origin spans -1 to 1, -2 to 2 and -3 to 3.
    EXPECT_EQ(v->bounds.extents, Vector3(1, 2, 3));
    EXPECT_THAT(Bloom(), ElementsAre(10, 1.5f, 0.6f, 6)) << "outside";

    MoveCamera({1, 2, -3});  // a corner of the box counts as inside
    EXPECT_TRUE(v->inside);
    EXPECT_THAT(Bloom(), ElementsAre(50, 2, 0.25f, 3));

    SetBloom(20, 1, 1, 1);  // changed by something else while inside: entered once, not again
    // Had the box followed the object to x = 100, the camera at x = 0.5 would count as having left
    // and the backups would be written over the 20.
    v->transform()->SetPosition({100, 0, 0});  // the box stays where it was fixed
    MoveCamera({0.5f, 0, 0});
    EXPECT_THAT(Bloom(), ElementsAre(20, 1, 1, 1));

    // Just past the face at x = 1. The values that return are those of the first frame, not the
    // 20, 1, 1, 1 set while inside.
    MoveCamera({1.01f, 0, 0});
    EXPECT_FALSE(v->inside);
    EXPECT_THAT(Bloom(), ElementsAre(10, 1.5f, 0.6f, 6)) << "the backups of the first frame";
}

// Whether the camera is inside is tracked even with bloom off, but values are neither backed up
// nor applied then. Since entering happens once, turning bloom on afterwards comes too late for
// the volume's values.
TEST_F(PostEffectVolumeTest, BloomThatIsOffKeepsTheDefaultsAndStillCountsAsInside) {
    pe_->SetBloomEnabled(false);
    SetBloom(10, 1.5f, 0.6f, 6);
    auto v = Volume({0, 0, 0}, {1, 1, 1});
    Frames(1);
    EXPECT_EQ(v->bloomIntensityBackup, 0);  // not taken: the camera's bloom was off

    MoveCamera({0, 0, 0});
    EXPECT_TRUE(v->inside);
    EXPECT_THAT(Bloom(), ElementsAre(10, 1.5f, 0.6f, 6)) << "bloom off: nothing written";
    pe_->SetBloomEnabled(true);
    Frames(2);
    EXPECT_THAT(Bloom(), ElementsAre(10, 1.5f, 0.6f, 6)) << "switching bloom on inside applies nothing";

    MoveCamera({0, 5, 0});
    // Bloom is on again by now, so leaving does write. No backup was ever taken, so the defaults
    // 0, 1, 0.5 and 7 replace the camera's own 10, 1.5, 0.6 and 6.
    EXPECT_THAT(Bloom(), ElementsAre(0, 1, 0.5f, 7)) << "leaving writes the default backups";
}

// The box reaches 10 units each way and holds the camera throughout, so only the missing tag, and
// then the missing PostEffect, can keep the volume from reporting it inside.
TEST_F(PostEffectVolumeTest, WithoutAMainCameraWithPostProcessingNothingHappens) {
    auto v = Volume({0, 0, 0}, {10, 10, 10});
    cam_->gameObject()->SetTag("Untagged");
    MoveCamera({0, 0, 0});
    EXPECT_FALSE(v->inside);
    cam_->gameObject()->SetTag("MainCamera");
    Object::DestroyImmediate(pe_);
    Frames(1);
    EXPECT_FALSE(v->inside);
}

TEST(PostControlFieldsTest, ValuesOutsideTheirRangesAreRefused) {
    // A plain TEST has no fixture to register the components, and parsing needs their field
    // descriptions.
    ardenvale::RegisterRenderPostComponents();
    auto parse = [](const std::string& component, const std::string& fields) {
        // Ranges are enforced while the template is parsed, so no object has to be created. The
        // component name and the field list are spliced into a minimal one-object template.
        ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "X", "components": [{"type": ")" + component +
                                  R"(", "fields": )" + fields + "}]}}",
                              "test");
    };
    // Accepted values lie near the refused ones: an extent of 0 passes and -1 does not, a fade-out
    // of 4 passes and 5 does not.
    EXPECT_NO_THROW(parse("PostEffectVolume", R"({"extends": [1, 0, 2], "bloomThreshhold": 8})"));
    EXPECT_NO_THROW(parse("SceneDistort", R"({"fadeInTime": 0.01, "fadeOutTime": 4})"));
    for (auto [component, fields] : std::vector<std::pair<std::string, std::string>>{
             {"PostEffectVolume", R"({"extends": [1, -1, 1]})"},
             {"PostEffectVolume", R"({"bloomIntensity": 101})"},
             {"PostEffectVolume", R"({"bloomDiffusion": 0.5})"},
             {"SceneDistort", R"({"fadeInTime": 0})"},
             {"SceneDistort", R"({"fadeOutTime": 5})"},
             {"SceneFade", R"({"fadeTime": -1})"},
             {"LoginFade", R"({"length": -2})"},
         })
        EXPECT_THROW(parse(component, fields), AssetError) << component << " " << fields;
}

// ---- the login hand-over ----

TEST_F(PostControlTest, TheLoginHandOverBlendsTheLightTheWaterAndTheBloomAway) {
    // The rotation and water values present before the fade component wakes are the select look.
    // The login values come from the component's fields, take effect on waking, and are then
    // blended back towards what was there before.
    auto light = GameObject::Create("Sun");
    Quaternion select = Quaternion::Euler(50, 30, 0);
    light->transform()->SetLocalRotation(select);
    auto water = MakeObject("Water", Mesh::CreateCube(), "Prismwork/Unlit");
    auto waterMaterial = water->sharedMaterial();
    waterMaterial->SetFloat("_ReflDistort", 0.9f);
    waterMaterial->SetFloat("_RefrDistort", 0.8f);
    waterMaterial->SetFloat("_MinRefraction", 0.7f);

    auto cam = MakeCamera();
    auto go = cam->gameObject();
    // Inactive while the fields are filled in, because waking already reads them and applies the
    // login look.
    go->SetActive(false);
    go->AddComponent<PostEffect>();
    auto fade = go->AddComponent<LoginFade>();
    fade->mainLight = light->transformRef();
    fade->loginLightEulerAngle = {10, 0, 0};
    fade->water = water;
    fade->loginReflectDistort = 0.1f;
    fade->loginRefractDistort = 0.2f;
    fade->loginRefraction = 0.3f;
    fade->loginBloomInstensity = 3;
    go->SetActive(true);

    auto pe = Effect(cam);
    // The copy is held from here on: the fade writes to this material, while the shared one keeps
    // 0.9, 0.8 and 0.7.
    auto m = water->material();
    EXPECT_NE(m, waterMaterial) << "the renderer's own copy";
    EXPECT_FLOAT_EQ(waterMaterial->GetFloat("_ReflDistort"), 0.9f) << "the shared asset is left alone";
    EXPECT_FLOAT_EQ(m->GetFloat("_ReflDistort"), 0.1f);
    EXPECT_FLOAT_EQ(m->GetFloat("_MinRefraction"), 0.3f);
    EXPECT_LT(Degrees(light->transform()->localRotation(), Quaternion::Euler(10, 0, 0)), 0.05f);
    EXPECT_TRUE(pe->BloomEnabled());
    EXPECT_EQ(pe->_bloomIntensity, 3);

    fade->FadeToSelect();
    // Intensity 3 × (1 − t / 2): at least 1 up to t = 4/3, then bloom goes off.
    std::vector<bool> bloomOn;
    // Here time is added before the values are worked out, so the first frame is t = 0.1. At t =
    // 1.3 the intensity is 3 * 0.35 = 1.05 and bloom is on; at 1.4 it is 0.9 and bloom goes off,
    // which leaves 13 of 16 frames.
    for (int i = 0; i < 16; ++i) {
        Frames(1, 0.1);
        bloomOn.push_back(pe->BloomEnabled());
    }
    EXPECT_EQ(std::count(bloomOn.begin(), bloomOn.end(), true), 13) << "on through t = 1.3";
    EXPECT_FALSE(bloomOn.back());
    // The blend at t = 1.6 of 2 s is 0.8 of the way from 0.1 to 0.9, which gives 0.74.
    EXPECT_NEAR(m->GetFloat("_ReflDistort"), 0.1f + 0.8f * 0.8f, 1e-4) << "water at t = 1.6";

    // Brings the time to 2.1, one step beyond the length of 2, so rounding in the summed steps
    // cannot leave the fade just short of its end.
    Frames(5, 0.1);
    EXPECT_FALSE(fade->fading()) << "past its length";
    EXPECT_EQ(pe->_bloomIntensity, 0);
    EXPECT_FLOAT_EQ(m->GetFloat("_ReflDistort"), 0.9f);
    EXPECT_FLOAT_EQ(m->GetFloat("_RefrDistort"), 0.8f);
    EXPECT_FLOAT_EQ(m->GetFloat("_MinRefraction"), 0.7f);
    EXPECT_LT(Degrees(light->transform()->localRotation(), select), 0.05f);

    // Going back to the login look is immediate: bloom and water are already set without another
    // frame.
    fade->FadeToLogin();
    EXPECT_TRUE(pe->BloomEnabled());
    EXPECT_FLOAT_EQ(m->GetFloat("_RefrDistort"), 0.2f);
}
