// The environment's shared shader values on NullDevice: rain and lightning, wind, height fog, the
// main light, and the world effect's fades and render-manager copy.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/environment/HeightFog.h"
#include "render/environment/MainLight.h"
#include "render/environment/RenderEnvironmentComponents.h"
#include "render/environment/Weather.h"
#include "render/environment/Wind.h"
#include "render/environment/WorldEffect.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/ShaderID.h"
#include "render/pipeline/ShadowPass.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::HeightFog;
using ardenvale::Lightning;
using ardenvale::MainLight;
using ardenvale::ShaderID;
using ardenvale::Weather;
using ardenvale::Wind;
using ardenvale::WorldEffect;

namespace {

// Sets up environment components on a null device and checks what they leave in the global shader
// values and keywords, or in materials for the world effect. Make configures a component before it
// wakes; a test then steps frames or calls the component directly and reads results back through
// Global. Shader globals are shared by the whole process, so TearDown switches off the three
// keywords that a component still enabled at the end of a test would leave on. The last test
// builds the components from templates instead, covering loaded values and refused ones.
class EnvironmentTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    void TearDown() override {
        for (const char* k : {Weather::kKeyword, Wind::kKeyword, HeightFog::kKeyword})
            Shader::DisableKeyword(k);
        pipeline_test::PipelineTest<render_test::NullTest>::TearDown();
    }

    /// A component T on a fresh object, set up by `edit` before it wakes, as from a scene.
    template <class T>
    std::shared_ptr<T> Make(const std::function<void(T&)>& edit = {}) {
        // A temporary T supplies the type name, which becomes the object's name.
        auto go = GameObject::Create(T().TypeName());
        // The object must be inactive while the component is added; otherwise it would wake with
        // its defaults, before edit has run. Wind, for one, reads its direction only at waking.
        go->SetActive(false);
        auto c = go->template AddComponent<T>();
        if (edit) edit(*c);
        go->SetActive(true);
        return c;
    }

    static Vector4 Global(int id) { return Shader::GetGlobalVector(id); }
};

// Fields not passed here keep their defaults. Without a curve the flash has length 0.
Lightning Flash(float weight, AnimationCurve curve = {}, Color color = {1, 1, 1, 1}) {
    Lightning l;
    l.weight = weight;
    l.curve = std::move(curve);
    l.color = color;
    return l;
}

TEST_F(EnvironmentTest, WeatherWritesRainValuesAndItsKeywordFollowsEnabling) {
    auto noise = std::make_shared<Texture2D>(4, 4);
    auto w = Make<Weather>([&](Weather& w) {
        w.noise = noise;
        w.strength = 2;
        w.smoothess = 0.6f;
        w.color = {2, 1, 0.5f, 1};
    });
    EXPECT_TRUE(Shader::IsKeywordEnabled(Weather::kKeyword));
    Frames(1);
    // Strength lands in y and smoothess in z; the test sets nothing for x and w.
    EXPECT_EQ(Global(ShaderID::RainParam), (Vector4{1, 2, 0.6f, 0}));
    EXPECT_EQ(Shader::GetGlobalTexture(ShaderID::RainNoise), noise);
    EXPECT_EQ(Global(ShaderID::RainColor), (Vector4{2, 1, 0.5f, 1}));
    w->SetEnabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled(Weather::kKeyword));
}

TEST_F(EnvironmentTest, LightningKindsArePickedByCumulativeWeight) {
    // The running sums are 1 and 1 + 3 = 4, and the last one is also the total weight.
    auto w = Make<Weather>([](Weather& w) { w.lightnings = {Flash(1), Flash(3)}; });
    EXPECT_FLOAT_EQ(w->totalWeight(), 4);
    EXPECT_FLOAT_EQ(w->lightnings[0].clmapWeight, 1);
    EXPECT_FLOAT_EQ(w->lightnings[1].clmapWeight, 4);
    // A kind owns the values up to and including its running sum: 1.0 still picks kind 0, 1.001
    // picks kind 1, and the top value 4.0 stays in range.
    for (auto [r, kind] : {std::pair{0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {1.001f, 1}, {4.0f, 1}})
        EXPECT_EQ(w->PickLightning(r), kind) << r;

    // Over many flashes about one in four is of the first kind.
    w->SetRandomSeed(7);
    // With no pause and empty curves a flash takes two frames, one to begin and one to end, so
    // 4000 frames give about 2000 flashes.
    w->lightningIntervalMin = w->lightningIntervalMax = 0;
    int first = 0, flashes = 0;
    for (int i = 0; i < 4000; ++i) {
        Frames(1);
        // The time is 0 only on the frame where a flash begins, so each flash is counted once.
        if (w->currentLightning() >= 0 && w->currentTime() == 0) {
            ++flashes;
            first += w->currentLightning() == 0;
        }
    }
    ASSERT_GT(flashes, 1000);
    // With about 2000 draws the share's standard deviation is near 0.01, so 0.04 leaves wide room
    // around the expected 1 / (1 + 3).
    EXPECT_NEAR(static_cast<double>(first) / flashes, 0.25, 0.04);
}

TEST_F(EnvironmentTest, AFlashFollowsItsCurveThenAPauseOfRandomLengthFollows) {
    auto w = Make<Weather>([](Weather& w) {
        // The curve falls from 1 to 0 over one second, which makes the flash's length 1. Equal
        // intensity bounds take the randomness out of the brightness.
        Lightning l = Flash(1, AnimationCurve::Linear(0, 1, 1, 0), {1, 0.5f, 0, 1});
        l.intensityMin = l.intensityMax = 2;
        w.lightnings = {l};
        w.lightningIntervalMin = 5;
        w.lightningIntervalMax = 6;
    });
    // Between flashes the colour is black with alpha 1, not all zeros.
    EXPECT_EQ(Global(ShaderID::RainLightningColor), (Vector4{0, 0, 0, 1}));
    Frames(1, 0.25);  // the first pause is 0: the flash begins now
    ASSERT_EQ(w->currentLightning(), 0);
    EXPECT_FLOAT_EQ(w->lightnings[0].length, 1);
    Frames(1, 0.25);  // curve(0.25) = 0.75, times 2
    // The factor 0.75 * 2 = 1.5 scales alpha as well: red 1 gives 1.5, green 0.5 gives 0.75 and
    // alpha 1 gives 1.5.
    Vector4 c = Global(ShaderID::RainLightningColor);
    EXPECT_NEAR(c.x, 1.5f, 1e-5);
    EXPECT_NEAR(c.y, 0.75f, 1e-5);
    EXPECT_NEAR(c.w, 1.5f, 1e-5);
    Frames(3, 0.25);  // reaches the curve's end
    // The time is now 0.25 + 3 * 0.25 = 1, equal to the length, so the flash is over and the next
    // pause has already been drawn from 5 to 6.
    EXPECT_EQ(w->currentLightning(), -1);
    EXPECT_EQ(Global(ShaderID::RainLightningColor), (Vector4{0, 0, 0, 1}));
    EXPECT_GE(w->lightningIntervalTime(), 5);
    EXPECT_LE(w->lightningIntervalTime(), 6);
}

TEST_F(EnvironmentTest, AFlashWithAnEmptyCurveEndsOnTheNextFrame) {
    auto w = Make<Weather>([](Weather& w) { w.lightnings = {Flash(1)}; });
    Frames(1);
    EXPECT_EQ(w->currentLightning(), 0);
    EXPECT_FLOAT_EQ(w->lightnings[0].length, 0);
    Frames(1);
    EXPECT_EQ(w->currentLightning(), -1);
}

TEST_F(EnvironmentTest, WindSwingsAlongTheObjectsForwardAxisAndScrollsGrassNoise) {
    auto noise = std::make_shared<Texture2D>(4, 4);
    auto w = Make<Wind>([&](Wind& w) {
        w.transform()->SetEulerAngles({0, 90, 0});  // forward = +x
        w.grassNoise = noise;
    });
    EXPECT_TRUE(Shader::IsKeywordEnabled(Wind::kKeyword));
    w->transform()->SetEulerAngles({0, 0, 0});  // the direction is taken once, at waking
    // The clock is set by hand and Update called directly, so the phase is exact: a sine peaks at
    // PI / 2, giving the full swing along the remembered +x.
    Time::time = Mathf::PI / 2;
    w->Update();
    Vector4 v = Global(ShaderID::Wind);
    EXPECT_NEAR(v.x, 1, 1e-5);
    EXPECT_NEAR(v.z, 0, 1e-5);
    EXPECT_NEAR(v.w, 0.5f, 1e-5);
    EXPECT_EQ(Shader::GetGlobalTexture(ShaderID::GrassNoiseTex), noise);
    EXPECT_EQ(Global(ShaderID::GrassNoise), (Vector4{0.2f, 1 / 50.0f, 0.5f, 2}));
    w->SetEnabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled(Wind::kKeyword));

    // Without a noise texture the grass does not sway by noise.
    Make<Wind>();
    // The first Wind was disabled above, so only the new one could have turned the keyword on.
    EXPECT_FALSE(Shader::IsKeywordEnabled(Wind::kKeyword));
}

TEST_F(EnvironmentTest, HeightFogWritesItsValuesAndRaisesNegativeRangeAndDensity) {
    auto fog = Make<HeightFog>();
    EXPECT_TRUE(Shader::IsKeywordEnabled(HeightFog::kKeyword));
    EXPECT_EQ(Global(ShaderID::FogHeight), (Vector4{100, 0.02f, 1, 8}));
    fog->heightRange = -3;
    fog->density = -1;
    // Validation raises both fields to 0 and rewrites the globals at once, with no frame in
    // between.
    fog->OnValidate();
    EXPECT_EQ(fog->heightRange, 0);
    EXPECT_EQ(fog->density, 0);
    Vector4 v = Global(ShaderID::FogHeight);
    // y must stay finite even with a height range of 0.
    EXPECT_TRUE(std::isfinite(v.y));
    EXPECT_EQ(v.z, 0);
    fog->SetEnabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled(HeightFog::kKeyword));
}

TEST_F(EnvironmentTest, MainLightWritesItsBackwardAxisAndColourOnlyInTheActiveScene) {
    auto light = Make<MainLight>([](MainLight& l) {
        l.SetLightCol({1, 0.5f, 0.25f, 1});
        l.SetIntensity(2);
        l.transform()->SetEulerAngles({90, 0, 0});  // looking down
    });
    Frames(1);
    Vector4 dir = Global(ShaderID::MainLightDir);
    // Pitched down by 90 degrees, the light's forward axis is -y, so the backward axis that is
    // written has y = 1.
    EXPECT_NEAR(dir.y, 1, 1e-5);
    EXPECT_EQ(dir.w, 0);
    // Intensity 2 multiplies all four channels, alpha included.
    EXPECT_EQ(Global(ShaderID::MainLightCol), (Vector4{2, 1, 0.5f, 2}));
    light->SetIntensity(20);
    // The setter clamps 20 to 8. It does not write the global itself, which is why the colour
    // checked at the end still comes from intensity 2.
    EXPECT_EQ(light->intensity(), 8);

    // Moved out of the active scene (kept across loads), it writes nothing more.
    GameObject::DontDestroyOnLoad(light->gameObjectRef());
    light->SetIntensity(1);
    Frames(1);
    // A write from the moved light would have given {1, 0.5, 0.25, 1}.
    EXPECT_EQ(Global(ShaderID::MainLightCol), (Vector4{2, 1, 0.5f, 2}));
}

TEST_F(EnvironmentTest, WorldEffectFadesAlphasKeepingTheRememberedColours) {
    auto root = MakeObject("effect", Mesh::CreateCube(), "Test/Transparent");
    root->material()->SetColor("_Color", {1, 0.5f, 0.25f, 0.8f});
    auto child = MakeObject("part", Mesh::CreateCube(), "Test/Transparent");
    child->transform()->SetParent(root->transform());
    auto off = MakeObject("hidden part", Mesh::CreateCube(), "Test/Transparent");
    off->transform()->SetParent(root->transform());
    // The renderer has to be disabled before the effect is added, because the effect has its
    // materials by the time AddComponent returns.
    off->SetEnabled(false);
    auto fx = root->gameObject()->AddComponent<WorldEffect>();
    ASSERT_EQ(fx->materials().size(), 2u);  // the disabled renderer is not faded

    fx->FadeOut(0.5f);  // from rest: full alpha first
    EXPECT_FLOAT_EQ(root->material()->color().a, 0.8f);
    // Half of the 0.5 seconds has passed, so each alpha is half its remembered value: 0.8 becomes
    // 0.4 and the child's 1 becomes 0.5. The other channels stay as they were.
    Frames(1, 0.25);
    Color c = root->material()->color();
    EXPECT_FLOAT_EQ(c.a, 0.4f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(child->material()->color().a, 0.5f);
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(root->material()->color().a, 0);
    EXPECT_EQ(fx->fadeState(), WorldEffect::FadeState::None);

    // A fade in started during a fade out restarts the progress without resetting the alphas.
    fx->FadeIn(1);
    EXPECT_FLOAT_EQ(root->material()->color().a, 0);
    // A quarter of the fade in gives 0.25 * 0.8 = 0.2.
    Frames(1, 0.25);
    fx->FadeOut(1);
    EXPECT_FLOAT_EQ(fx->fadeProgress(), 1);
    EXPECT_FLOAT_EQ(root->material()->color().a, 0.2f);  // unchanged until the next frame
    // Progress falls from 1 to 0.5 in two frames, giving 0.5 * 0.8 = 0.4. The alpha thus rises
    // from 0.2 although this is a fade out.
    Frames(2, 0.25);
    EXPECT_FLOAT_EQ(root->material()->color().a, 0.4f);

    // Disabling ends the fade where it stands.
    fx->SetEnabled(false);
    EXPECT_EQ(fx->fadeState(), WorldEffect::FadeState::None);
    EXPECT_FLOAT_EQ(root->material()->color().a, 0.4f);
}

TEST_F(EnvironmentTest, AClonedWorldEffectTakesTheNewParentsRenderManagerSettings) {
    auto host = ManagedCamera("host");
    auto* theirs = ardenvale::RenderManager::Of(host.get());
    // Set to differ from the effect's own manager, so that a copy shows.
    theirs->optimizeShader = false;
    auto holder = GameObject::Create("holder");
    holder->transform()->SetParent(host->transform());

    auto fxObject = GameObject::Create("effect");
    auto own = fxObject->AddComponent<ardenvale::RenderManager>();
    auto fx = fxObject->AddComponent<WorldEffect>();
    ASSERT_TRUE(own->optimizeShader);

    fxObject->transform()->SetParent(holder->transform());  // not a clone: nothing copied
    EXPECT_TRUE(own->optimizeShader);
    // Detached first, so that the next SetParent is a real change of parent. That change triggers
    // the copy; no frame is run.
    fxObject->transform()->SetParent(nullptr);
    fx->clone = true;
    fxObject->transform()->SetParent(holder->transform());  // the manager two levels up
    EXPECT_FALSE(own->optimizeShader);
}

}  // namespace

namespace {

TEST_F(EnvironmentTest, FieldsComeFromScenesAndBadOnesAreRefused) {
    ardenvale::RegisterRenderEnvironmentComponents();
    // The second lightning gives only a weight and leaves its curve empty.
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Sky", "components": [
        {"type": "Weather", "fields": {"strength": 3, "lightnings": [
            {"color": [1, 1, 1, 1], "curve": {"keys": [[0, 0, 0, 0], [0.5, 1, 0, 0]]}, "weight": 2},
            {"weight": 1}]}},
        {"type": "HeightFog", "fields": {"heightRange": -4}}]}})",
                                   "sky");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto w = root->GetComponent<Weather>();
    ASSERT_EQ(w->lightnings.size(), 2u);
    EXPECT_EQ(w->strength, 3);
    // The length is the time of the last key, 0.5, worked out on loading, as is the total weight 2
    // + 1.
    EXPECT_FLOAT_EQ(w->lightnings[0].length, 0.5f);
    EXPECT_FLOAT_EQ(w->totalWeight(), 3);
    // A negative range is raised to 0 here, not refused like the fields below.
    EXPECT_EQ(root->GetComponent<HeightFog>()->heightRange, 0);

    using testing_support::ExpectFieldsRefused;
    ExpectFieldsRefused("Weather", R"({"strength": 9})", "Weather.strength");
    // Each bound is acceptable alone; the pair is refused because 4 exceeds 2, and the error is
    // expected under the minimum.
    ExpectFieldsRefused("Weather", R"({"lightningIntervalMin": 4, "lightningIntervalMax": 2})",
                        "Weather.lightningIntervalMin");
    // Errors inside a list entry carry the entry's type, Lightning, not Weather.
    ExpectFieldsRefused("Weather", R"({"lightnings": [{"weight": -1}]})", "Lightning.weight");
    ExpectFieldsRefused("Wind", R"({"noiseScale": 0})", "Wind.noiseScale");
    ExpectFieldsRefused("MainLight", R"({"intensity": 9})", "MainLight.intensity");
    ExpectFieldsRefused("GrassCutter", R"({"textureSize": 4096})", "GrassCutter.textureSize");
    ExpectFieldsRefused("Displacement", R"({"textureSize": 100})", "Displacement.textureSize");
    ExpectFieldsRefused("CombinedGrassMesh", R"({"lightmapIndex": -2})", "CombinedGrassMesh.lightmapIndex");
}

}  // namespace
