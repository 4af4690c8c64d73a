// Screen transitions on NullDevice: which cameras the process-wide transition photographs and draws
// over, its fade states and their times, the transition object's life across scenes, and the
// one-camera fade.

#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/RenderPostComponents.h"
#include "render/post/SceneDistort.h"
#include "render/post/SceneDistortRenderer.h"
#include "render/post/SceneFade.h"
#include "support/TempDir.h"

using namespace kestrel;
using ardenvale::SceneDistort;
using ardenvale::SceneDistortRenderer;
using ardenvale::SceneFade;
using State = SceneDistort::FadeState;

// Runs the transitions without real drawing, stepping time by hand through Frames(count, seconds)
// and reading the fade's progress from the material's properties. The transition object is
// process-wide and made from a template under resourcesPath, so the path is set before each test.
class TransitionTest : public render_test::NullTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {64, 48}; }
    void SetUp() override {
        render_test::NullTest::SetUp();
        ardenvale::RegisterRenderPostComponents();
        Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
    }
    void TearDown() override {
        ardenvale::ShaderCache::Clear();
        render_test::NullTest::TearDown();
    }

    // The name and tag matter when FadeIn gets null cameras: it then looks for the tag
    // "MainCamera" as source and the name "UICamera" as target.
    std::shared_ptr<Camera> NamedCamera(const std::string& name, const std::string& tag = "Untagged") {
        auto cam = MakeCamera();
        cam->gameObject()->SetName(name);
        cam->gameObject()->SetTag(tag);
        return cam;
    }
    // Needs a living transition: call it only after a FadeIn that found the template, since
    // instance() is dereferenced unchecked.
    static float Value(const std::string& property) {
        return SceneDistort::instance()->material()->GetFloat(property);
    }
};

TEST_F(TransitionTest, FadeInWithoutCamerasPhotographsTheMainCameraOverTheInterfaceCamera) {
    auto main = NamedCamera("World", "MainCamera");
    main->rect = {0, 0, 0.5f, 0.5f};  // 32 x 24: tells its photograph from the others'
    auto ui = NamedCamera("UICamera");
    SceneDistort::FadeIn(nullptr, nullptr);

    auto d = SceneDistort::instance();
    ASSERT_TRUE(d) << "made from the packaged template";
    auto go = SceneDistort::transitionObject();
    EXPECT_EQ(go->name(), "SceneDistort");
    EXPECT_TRUE(go->activeSelf());
    // Living in the persistent scene is what lets the object survive a scene load.
    EXPECT_EQ(go->scene(), SceneManager::GetPersistentScene());
    ASSERT_TRUE(d->photograph());
    EXPECT_EQ(d->photograph()->width(), 32);
    EXPECT_EQ(d->photograph()->height(), 24);
    EXPECT_EQ(d->photograph()->depth(), 24);
    EXPECT_EQ(d->material()->GetTexture("_DistortTex"), d->photograph());
    EXPECT_EQ(main->targetTexture, nullptr) << "the camera gets its own target back";

    auto r = ui->gameObject()->GetComponent<SceneDistortRenderer>();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->enabled());
    // The target camera's component draws with the transition's own material, so changes to _Alpha
    // and the ripple reach it without copying.
    EXPECT_EQ(r->material, d->material());
    EXPECT_FALSE(main->gameObject()->GetComponent<SceneDistortRenderer>());
    EXPECT_EQ(d->state(), State::FadeIn);
    EXPECT_EQ(Value("_Alpha"), 1.0f);

    // Without a main camera the interface camera photographs itself.
    main->gameObject()->SetActive(false);
    // A quarter of the 64-pixel screen gives the width of 16 expected below. This second FadeIn
    // comes while the first is still running and takes a new photograph.
    ui->rect = {0, 0, 0.25f, 0.25f};
    SceneDistort::FadeIn(nullptr, nullptr);
    EXPECT_EQ(d->photograph()->width(), 16);
    EXPECT_EQ(SceneDistort::transitionObject(), go) << "made once";
}

TEST_F(TransitionTest, FadeInDoesNothingWithoutItsPieces) {
    auto source = NamedCamera("Source");
    // No interface camera: the target is missing.
    SceneDistort::FadeIn(source, nullptr);
    // The object is made from the template before the cameras are checked, so it exists although
    // no fade began.
    ASSERT_TRUE(SceneDistort::instance());
    EXPECT_EQ(SceneDistort::instance()->state(), State::None);
    EXPECT_FALSE(SceneDistort::instance()->photograph());

    // A source on an inactive object.
    auto target = NamedCamera("Target");
    // The target is valid this time, so the inactive source alone stops the fade, and the target
    // is left without a renderer component.
    source->gameObject()->SetActive(false);
    SceneDistort::FadeIn(source, target);
    EXPECT_EQ(SceneDistort::instance()->state(), State::None);
    EXPECT_FALSE(target->gameObject()->GetComponent<SceneDistortRenderer>());
}

TEST_F(TransitionTest, AMissingTemplateMakesTheStaticsDoNothing) {
    // An empty directory stands in for the resources, so loading the template fails while the
    // camera itself would do for both roles.
    testing_support::TempDir empty;
    Application::resourcesPath = empty.path().string();
    auto cam = NamedCamera("UICamera");
    SceneDistort::FadeIn(cam, cam);
    SceneDistort::FadeOut();
    EXPECT_FALSE(SceneDistort::transitionObject());
    EXPECT_FALSE(SceneDistort::instance());
    EXPECT_FALSE(cam->gameObject()->GetComponent<SceneDistortRenderer>());
}

TEST_F(TransitionTest, AFadeOutAskedForDuringTheFadeInWaitsForIt) {
    auto a = NamedCamera("A"), b = NamedCamera("B");
    SceneDistort::FadeIn(a, b);
    auto d = SceneDistort::instance();
    // Times and steps are multiples of a quarter second, which floats hold exactly. The checks at
    // exactly 1 and 0 below depend on that.
    d->fadeInTime = 1;
    d->fadeOutTime = 0.5f;
    // Two steps of 0.25 over a fadeInTime of 1 give progress 0.5, which is also the ripple's
    // radius.
    Frames(2, 0.25);
    EXPECT_FLOAT_EQ(d->currentProgress(), 0.5f);
    EXPECT_FLOAT_EQ(Value("_Strength"), 0.05f);
    EXPECT_FLOAT_EQ(Value("_Radius"), 0.5f);
    EXPECT_FLOAT_EQ(Value("_Width"), 0.1f);

    // The request is only remembered in delayFadeOut; the state changes when the fade-in ends.
    SceneDistort::FadeOut();
    EXPECT_EQ(d->state(), State::FadeIn);
    EXPECT_TRUE(d->delayFadeOut());
    Frames(2, 0.25);
    EXPECT_EQ(d->state(), State::FadeIn) << "progress 1 is not above 1";
    // The fifth step takes progress to 1.25, past the limit. The fade-out then starts from exactly
    // 1, so the overshoot is not carried over.
    Frames(1, 0.25);
    EXPECT_EQ(d->state(), State::FadeOut) << "the fade-in completed, the fade-out follows";
    EXPECT_FLOAT_EQ(d->currentProgress(), 1.0f);
    EXPECT_FALSE(d->delayFadeOut());
    EXPECT_FLOAT_EQ(Value("_Radius"), 1.0f);

    // A step of 0.25 over a fadeOutTime of 0.5 takes off 0.5, so _Alpha runs 1, 0.5, 0 and the
    // third step goes below 0 and ends the fade.
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(Value("_Alpha"), 0.5f) << "over fadeOutTime";
    EXPECT_FLOAT_EQ(Value("_Radius"), 1.0f) << "the ripple keeps its last values";
    // Fetched from the camera now because the transition lets go of its renderer at the end, while
    // the component stays on the camera, disabled.
    auto r = b->gameObject()->GetComponent<SceneDistortRenderer>();
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(Value("_Alpha"), 0.0f);
    EXPECT_EQ(d->state(), State::FadeOut) << "progress 0 is not below 0";
    Frames(1, 0.25);
    EXPECT_EQ(d->state(), State::None);
    EXPECT_FALSE(r->enabled());
    EXPECT_FALSE(d->renderer());
    EXPECT_FALSE(SceneDistort::transitionObject()->activeSelf());
    EXPECT_FALSE(d->photograph()) << "destroyed with the deactivation";
    EXPECT_EQ(d->material()->GetTexture("_DistortTex"), nullptr);
}

TEST_F(TransitionTest, AFadeOutAfterACompletedFadeInStartsFromFullOpacity) {
    auto a = NamedCamera("A"), b = NamedCamera("B");
    SceneDistort::FadeIn(a, b);
    auto d = SceneDistort::instance();
    // Forty frames make about 1.33 seconds, enough to pass progress 1. With no fade-out waiting,
    // the state returns to None but the picture is kept.
    Frames(40, 1.0 / 30);  // fadeInTime 1 from the template
    ASSERT_EQ(d->state(), State::None);
    EXPECT_TRUE(d->photograph()) << "the photograph stays on screen";
    EXPECT_EQ(Value("_Alpha"), 1.0f);

    SceneDistort::FadeOut();
    EXPECT_EQ(d->state(), State::FadeOut);
    // One step of 0.1 over a fadeOutTime of 1 leaves 0.9; 0.1 has no exact float form, hence the
    // tolerance.
    Frames(1, 0.1);
    EXPECT_NEAR(Value("_Alpha"), 0.9f, 1e-5);
}

TEST_F(TransitionTest, TheTransitionObjectOutlivesSceneLoads) {
    // The loader replaces reading a scene from disk: loading "Next" just creates one object.
    SceneManager::SetLoader([](const std::string&) { GameObject::Create("Other"); });
    auto a = NamedCamera("A"), b = NamedCamera("B");
    SceneDistort::FadeIn(a, b);
    auto go = SceneDistort::transitionObject();
    SceneManager::LoadSceneImmediate("Next");
    // The shared_ptr still holds the camera's memory; IsNull reports that the engine object was
    // destroyed.
    EXPECT_TRUE(IsNull(a)) << "the old scene is gone";
    ASSERT_FALSE(IsNull(go));
    EXPECT_EQ(SceneDistort::transitionObject(), go);

    // The target died with its scene: the fade runs on and ends without it.
    SceneDistort::FadeOut();
    // No frame has run since FadeIn, so this request waits for the fade-in. Seventy frames are
    // about 2.33 seconds, enough for one second in and one second out, each with a frame to pass
    // its limit.
    Frames(70, 1.0 / 30);
    EXPECT_EQ(SceneDistort::instance()->state(), State::None);
    EXPECT_FALSE(go->activeSelf());
    SceneManager::SetLoader(nullptr);
}

// Unlike the process-wide transition, SceneFade works on its own camera, and ripple and opacity
// move together in a single run.
TEST_F(TransitionTest, SceneFadePhotographsItsCameraAndFadesTheRippleAway) {
    auto cam = MakeCamera();
    auto fade = cam->gameObject()->AddComponent<SceneFade>();
    fade->fadeTime = 0.5f;
    fade->Fade();
    ASSERT_TRUE(fade->isFading());
    ASSERT_TRUE(fade->photograph());
    EXPECT_EQ(fade->photograph()->width(), 64);
    EXPECT_EQ(fade->photograph()->depth(), 16);
    EXPECT_EQ(cam->targetTexture, nullptr);
    auto m = fade->material();
    EXPECT_EQ(m->GetTexture("_DistortTex"), fade->photograph());

    // Half of the fadeTime of 0.5 gives progress 0.5: the radius follows it while _Alpha is 1
    // minus it.
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(m->GetFloat("_Strength"), 0.05f);
    EXPECT_FLOAT_EQ(m->GetFloat("_Radius"), 0.5f);
    EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 0.5f);
    Frames(1, 0.25);
    EXPECT_TRUE(fade->isFading()) << "progress 1 is still drawn";
    EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 0.0f);
    // Progress reaches 1.5 here; passing 1 ends the fade and releases the photograph and the
    // material's reference to it.
    Frames(1, 0.25);
    EXPECT_FALSE(fade->isFading());
    EXPECT_FALSE(fade->photograph());
    EXPECT_EQ(m->GetTexture("_DistortTex"), nullptr);

    // Disabling in the middle of a fade drops the photograph and ends the fade.
    fade->Fade();
    fade->SetEnabled(false);
    EXPECT_FALSE(fade->photograph());
    EXPECT_FALSE(fade->isFading());

    // Without a camera there is nothing to photograph.
    auto lone = GameObject::Create("NoCamera")->AddComponent<SceneFade>();
    lone->Fade();
    EXPECT_FALSE(lone->isFading());
}
