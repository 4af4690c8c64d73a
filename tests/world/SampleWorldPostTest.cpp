// The sample world's camera look and post-processing, packed and opened as the client opens it and
// drawn through OpenGL: each effect of the main camera's PostEffect alone against a golden, with
// probes that show what the effect did to the plain frame; the screen transition the scripts run
// when the view changes; the character viewer in its interface panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "engine/anim/Animation.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRendering.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/PostEffect.h"
#include "render/post/SceneDistort.h"
#include "render/post/UIRenderTexture.h"
#include "scripthost/bindings/Bindings.h"
#include "support/Golden.h"
#include "support/LuaTest.h"
#include "support/PackTool.h"
#include "support/SampleWorld.h"

using namespace kestrel;
namespace fs = std::filesystem;
using ardenvale::PostEffect;

namespace {

constexpr int kWidth = 256, kHeight = 144;
// As the world's other goldens: a software rasteriser may round a shade or an edge differently.
constexpr testing_support::GoldenTolerance kTolerance{.channel = 6, .differingShare = 0.004};
constexpr int kChange = 6;  // a pixel changed when a channel moved by more than this

int Brightness(Color32 c) {
    return c.r + c.g + c.b;
}

/// A lookup strip of n slices of n x n that swaps red and blue.
std::shared_ptr<Texture2D> SwapRedBlueStrip(int n) {
    auto t = std::make_shared<Texture2D>(n * n, n);
    std::vector<Color32> px(static_cast<size_t>(n * n * n));
    auto level = [n](int i) { return static_cast<uint8_t>(i * 255 / (n - 1)); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n * n; ++x)
            px[static_cast<size_t>(y * n * n + x)] = Color32{level(x / n), level(y), level(x % n), 255};
    t->SetPixels32(px);
    t->wrapMode = TextureWrapMode::Clamp;
    return t;
}

class SampleWorldPostTest : public render_test::GlTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    std::pair<int, int> ScreenSize() const override { return {kWidth, kHeight}; }

    void SetUp() override {
        render_test::GlTest::SetUp();
        if (HasFatalFailure()) return;
        // The transition's template is a packaged resource, as in the client.
        Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
        UiRendering::Install();
        ASSERT_NO_THROW(testing_support::OpenSampleWorld(streaming_.str(), persistent_.str()));
        SceneManager::LoadSceneImmediate("World");
        ardenvale::bindings::ExportAll(env.L());
        camera_ = GameObject::Find("NormCamera");
        ASSERT_TRUE(camera_);
        post_ = camera_->GetComponent<PostEffect>();
        ASSERT_TRUE(post_);
        Frames(10);  // the fire burns, the character runs
    }
    void TearDown() override {
        Sprite::SetResolver(nullptr);
        NavMesh::SetActive(nullptr);
        ardenvale::ClosePackagedScenes();
        ardenvale::ShaderCache::Clear();
        render_test::GlTest::TearDown();
    }

    /// The character's run at `time` seconds, drawn in one frame that advances nothing.
    std::vector<Color32> Frame(float time = 0.3f) {
        if (auto character = GameObject::Find("Character"))
            if (auto run = character->GetComponent<Animation>()->GetState("Run")) run->time = time;
        Frames(1, 0.0);
        return device().ReadPixels(0, {0, 0, kWidth, kHeight});
    }

    /// Every effect of the camera off but those `on` switches on.
    void Only(std::initializer_list<void (PostEffect::*)(bool)> on) {
        for (auto set :
             {&PostEffect::SetTonemapEnabled, &PostEffect::SetSunShaftsEnabled, &PostEffect::SetBloomEnabled,
              &PostEffect::SetRadialBlurEnabled, &PostEffect::SetLutEnabled,
              &PostEffect::SetVignettingEnabled, &PostEffect::SetSaturationEnable})
            (post_.get()->*set)(false);
        for (auto set : on)
            (post_.get()->*set)(true);
    }

    static Color32 At(const std::vector<Color32>& frame, int x, int y) {
        return frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    }

    testing_support::TempDir streaming_, persistent_;
    std::shared_ptr<GameObject> camera_;
    std::shared_ptr<PostEffect> post_;
};

// The world as it ships: bloom and vignetting (and the identity grade) on the main camera.
TEST_F(SampleWorldPostTest, TheCamerasLookBloomsAndDarkensTheCorners) {
    EXPECT_TRUE(post_->BloomEnabled());
    EXPECT_TRUE(post_->VignettingEnabled());
    EXPECT_FALSE(post_->TonemapEnabled());
    const auto look = Frame();
    post_->SetVignettingEnabled(false);
    const auto unvignetted = Frame();
    Only({});
    const auto plain = Frame();
    // The corners fall to about 70 % of their brightness; the middle keeps it.
    for (auto [x, y] : {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}}) {
        const double share =
            static_cast<double>(Brightness(At(look, x, y))) / Brightness(At(unvignetted, x, y));
        EXPECT_GT(share, 0.6) << x << ", " << y;
        EXPECT_LT(share, 0.8) << x << ", " << y;
    }
    EXPECT_TRUE(
        render_test::Near(At(look, kWidth / 2, kHeight / 2), At(unvignetted, kWidth / 2, kHeight / 2), 3));
    // The glow: the bright sky and the sun-lit faces spill light, brightening much of the frame and
    // darkening none of it.
    size_t brighter = 0, darker = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (Brightness(unvignetted[i]) > Brightness(plain[i]) + kChange) ++brighter;
        if (Brightness(unvignetted[i]) + kChange < Brightness(plain[i])) ++darker;
    }
    EXPECT_GT(brighter, plain.size() / 10);
    EXPECT_EQ(darker, 0u);
}

// Each effect alone, against its golden and against the plain frame.
TEST_F(SampleWorldPostTest, EachEffectAloneMatchesItsGoldenAndChangesTheFrameAsItShould) {
    Only({});
    const auto plain = Frame();
    const size_t n = plain.size();

    {  // Bloom adds light: many pixels brighter, none darker.
        SCOPED_TRACE("bloom");
        Only({&PostEffect::SetBloomEnabled});
        const auto f = Frame();
        EXPECT_TRUE(testing_support::MatchesGolden("world/post-bloom", kWidth, kHeight, f, kTolerance));
        size_t brighter = 0, darker = 0;
        for (size_t i = 0; i < n; ++i) {
            if (Brightness(f[i]) > Brightness(plain[i]) + kChange) ++brighter;
            if (Brightness(f[i]) + kChange < Brightness(plain[i])) ++darker;
        }
        EXPECT_GT(brighter, n / 10);
        EXPECT_EQ(darker, 0u);
    }
    {  // The filmic curve lifts the middle tones (0.5 to about 0.62) and keeps black black.
        SCOPED_TRACE("tone mapping");
        Only({&PostEffect::SetTonemapEnabled});
        const auto f = Frame();
        EXPECT_TRUE(testing_support::MatchesGolden("world/post-tonemap", kWidth, kHeight, f, kTolerance));
        size_t mid = 0, lifted = 0;
        for (size_t i = 0; i < n; ++i)
            if (plain[i].g >= 110 && plain[i].g <= 150) {
                ++mid;
                if (f[i].g > plain[i].g + 10) ++lifted;
            }
        ASSERT_GT(mid, 200u);
        EXPECT_GT(lifted, mid * 9 / 10);
    }
    {  // A strip that swaps red and blue: every pixel is the plain one with the two swapped.
        SCOPED_TRACE("colour lookup");
        post_->SetLutTexture(SwapRedBlueStrip(16));
        Only({&PostEffect::SetLutEnabled});
        const auto f = Frame();
        EXPECT_TRUE(testing_support::MatchesGolden("world/post-lut-swap", kWidth, kHeight, f, kTolerance));
        size_t off = 0;
        int worst = 0;
        for (size_t i = 0; i < n; ++i) {
            const Color32 swapped{plain[i].b, plain[i].g, plain[i].r, f[i].a};
            worst = std::max({worst, std::abs(f[i].r - swapped.r), std::abs(f[i].g - swapped.g),
                              std::abs(f[i].b - swapped.b)});
            if (!render_test::Near(f[i], swapped, 8)) ++off;
        }
        EXPECT_LT(off, n / 200) << "largest difference " << worst;
    }
    {  // Vignetting: the corners darker by the distance from the centre, the centre untouched.
        SCOPED_TRACE("vignetting");
        Only({&PostEffect::SetVignettingEnabled});
        const auto f = Frame();
        EXPECT_TRUE(testing_support::MatchesGolden("world/post-vignetting", kWidth, kHeight, f, kTolerance));
        EXPECT_TRUE(render_test::Near(At(f, kWidth / 2, kHeight / 2), At(plain, kWidth / 2, kHeight / 2), 3));
        double corner = 0, edge = 0;
        for (auto [x, y] : {std::pair{1, 1}, {kWidth - 2, 1}, {1, kHeight - 2}, {kWidth - 2, kHeight - 2}})
            corner += static_cast<double>(Brightness(At(f, x, y))) / Brightness(At(plain, x, y)) / 4;
        edge = static_cast<double>(Brightness(At(f, kWidth / 2, 1))) / Brightness(At(plain, kWidth / 2, 1));
        EXPECT_NEAR(corner, 0.7, 0.08);
        EXPECT_LT(corner, edge);
        EXPECT_LT(edge, 0.98);
    }
    {  // Radial blur smears the edges towards the centre and leaves the centre sharp.
        SCOPED_TRACE("radial blur");
        Only({&PostEffect::SetRadialBlurEnabled});
        const auto f = Frame();
        EXPECT_TRUE(testing_support::MatchesGolden("world/post-radial-blur", kWidth, kHeight, f, kTolerance));
        size_t centre = 0, outer = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool changed = !render_test::Near(At(f, x, y), At(plain, x, y), kChange);
                if (std::abs(x - kWidth / 2) < 6 && std::abs(y - kHeight / 2) < 6) centre += changed;
                if (x < kWidth / 6 || x >= kWidth * 5 / 6) outer += changed;
            }
        EXPECT_LE(centre, 4u);
        EXPECT_GT(outer, static_cast<size_t>(kHeight * kWidth / 3) / 4);
    }
}

// When the game changes the view, its script photographs the old one and fades the photograph out
// over the new one: SceneDistort.FadeIn before the change, FadeOut after it.
TEST_F(SampleWorldPostTest, TheScriptsTransitionShowsTheOldViewThenFadesItOverTheNewOne) {
    // The script's view change: the main camera to the corner behind the crates, facing the fire.
    Run(R"(
        function behindTheCrates()
            local t = Camera.main.transform
            t.position = Vector3(-3.5, 1.2, -2.5)
            t.rotation = Quaternion.LookRotation(Vector3(1.0, 0.8, 1.5) - t.position)
        end
    )");
    auto* transform = camera_->transform();
    const Vector3 oldEye = transform->position();
    const Quaternion oldRotation = transform->rotation();
    const auto before = Frame();
    Run("behindTheCrates()");
    const auto after = Frame();
    transform->SetPosition(oldEye);
    transform->SetRotation(oldRotation);
    size_t apart = 0;
    for (size_t i = 0; i < before.size(); ++i)
        apart += !render_test::Near(before[i], after[i], 24);
    ASSERT_GT(apart, before.size() / 2) << "the two views should differ";

    // The photograph first, then the change behind it.
    Frame();
    Run("SceneDistort.FadeIn(Camera.main, Camera.main) behindTheCrates()");
    auto distort = ardenvale::SceneDistort::instance();
    ASSERT_TRUE(distort) << "no transition object";
    ASSERT_EQ(distort->state(), ardenvale::SceneDistort::FadeState::FadeIn);
    Frames(static_cast<int>(distort->fadeInTime * 30) + 2, 1.0 / 30);
    ASSERT_EQ(distort->state(), ardenvale::SceneDistort::FadeState::None);
    // The ripple has passed the corners: the old view stands on the screen, the new one hidden.
    size_t shown = 0;
    const auto covered = Frame();
    for (size_t i = 0; i < before.size(); ++i)
        shown += render_test::Near(covered[i], before[i], 24);
    EXPECT_GT(shown, before.size() * 9 / 10);

    Run("SceneDistort.FadeOut()");
    Frames(static_cast<int>(distort->fadeOutTime * 15), 1.0 / 30);  // half-way
    EXPECT_NEAR(distort->currentProgress(), 0.5f, 0.05f);
    const auto half = Frame();
    EXPECT_TRUE(testing_support::MatchesGolden("world/transition-half", kWidth, kHeight, half, kTolerance));
    // Half of each: where the views differ the mix lies between them.
    size_t between = 0, checked = 0;
    for (size_t i = 0; i < half.size(); ++i) {
        if (std::abs(Brightness(before[i]) - Brightness(after[i])) < 120) continue;
        ++checked;
        const int mid = (Brightness(before[i]) + Brightness(after[i])) / 2;
        between += std::abs(Brightness(half[i]) - mid) < 40;
    }
    ASSERT_GT(checked, 500u);
    EXPECT_GT(between, checked * 8 / 10);

    Frames(static_cast<int>(distort->fadeOutTime * 30), 1.0 / 30);
    EXPECT_EQ(distort->state(), ardenvale::SceneDistort::FadeState::None);
    const auto done = Frame();
    size_t same = 0;
    for (size_t i = 0; i < done.size(); ++i)
        same += render_test::Near(done[i], after[i], kChange);
    EXPECT_GT(same, done.size() * 99 / 100) << "the new view alone once the transition is over";
}

// The sample's change of scene, from the world to the camp: the world's photograph stands over the
// camp, then fades out over it. The game's script keeps its interface (with the interface camera
// the photograph is drawn over) across the change; without it the scene changes all the same.
TEST_F(SampleWorldPostTest, ChangingToTheCampShowsTheWorldsPhotographThenFadesItOut) {
    using State = ardenvale::SceneDistort::FadeState;
    for (bool keptInterface : {true, false}) {
        SCOPED_TRACE(keptInterface ? "interface kept" : "interface not kept");
        if (!keptInterface) {
            ASSERT_TRUE(ardenvale::SwitchPackagedScene("World"));
            Frames(90, 1.0 / 30);  // the transition back to the world is over
            for (auto& root : SceneManager::GetActiveScene()->GetRootGameObjects())
                if (root->name() == "Interface") Object::DestroyImmediate(root);
            for (Camera* c : Camera::allCameras())
                if (c->gameObject()->name() == "UICamera") Object::DestroyImmediate(c->gameObjectRef());
            Frames(1);
        } else {
            Run("GameObject.DontDestroyOnLoad(GameObject.Find('Interface'))");
        }
        const auto world = Frame();
        ASSERT_TRUE(ardenvale::SwitchPackagedScene("Camp"));
        EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Camp");
        EXPECT_FALSE(GameObject::Find("Character"));
        auto distort = ardenvale::SceneDistort::instance();
        ASSERT_TRUE(distort);
        if (!keptInterface) {
            // Nothing to draw the photograph over: the camp shows at once, and the transition ends.
            const auto camp = Frame();
            size_t same = 0;
            for (size_t i = 0; i < camp.size(); ++i)
                same += render_test::Near(camp[i], world[i], 24);
            EXPECT_LT(same, camp.size() / 2);
            Frames(90, 1.0 / 30);
            EXPECT_EQ(distort->state(), State::None);
            continue;
        }
        EXPECT_EQ(distort->state(), State::FadeIn);
        EXPECT_TRUE(distort->delayFadeOut());

        // Nearly through the fade-in the ripple is at the corners: the world stands on the screen.
        Frames(static_cast<int>(distort->fadeInTime * 30) - 2, 1.0 / 30);
        ASSERT_EQ(distort->state(), State::FadeIn);
        const auto covered = Frame();
        size_t shown = 0;
        for (size_t i = 0; i < world.size(); ++i)
            shown += render_test::Near(covered[i], world[i], 24);
        EXPECT_GT(shown, world.size() * 8 / 10);

        // Then the fade-out that was asked for follows by itself; half-way the two scenes mix.
        Frames(3 + static_cast<int>(distort->fadeOutTime * 15), 1.0 / 30);
        ASSERT_EQ(distort->state(), State::FadeOut);
        EXPECT_NEAR(distort->currentProgress(), 0.5f, 0.05f);
        const auto half = Frame();
        EXPECT_TRUE(
            testing_support::MatchesGolden("world/scene-switch-half", kWidth, kHeight, half, kTolerance));
        Frames(static_cast<int>(distort->fadeOutTime * 30), 1.0 / 30);
        EXPECT_EQ(distort->state(), State::None);
        const auto camp = Frame();
        size_t between = 0, checked = 0;
        for (size_t i = 0; i < half.size(); ++i) {
            if (std::abs(Brightness(world[i]) - Brightness(camp[i])) < 120) continue;
            ++checked;
            between += std::abs(Brightness(half[i]) - (Brightness(world[i]) + Brightness(camp[i])) / 2) < 40;
        }
        ASSERT_GT(checked, 300u);
        EXPECT_GT(between, checked * 8 / 10);
    }
}

// The character viewer: the script opens the panel; its portrait shows the panel's art with the
// character in front of it, rendered by the viewer camera into the raw image's place.
TEST_F(SampleWorldPostTest, TheCharacterViewerShowsTheCharacterOverTheArtInThePortrait) {
    // The panel's art comes from the world's bundle; a name no bundle or resource holds is no sprite.
    auto art = Sprite::Resolve("world/PanelArt.png");
    ASSERT_TRUE(art);
    EXPECT_EQ(art->texture()->width(), 32);
    EXPECT_FALSE(Sprite::Resolve("world/NoSuchArt.png"));

    const auto world = Frame();
    Run(R"(
        local interface = GameObject.Find("Interface").transform
        local panel = interface:Find("CharacterPanel").gameObject
        local viewer = interface:Find("CharacterViewer").gameObject
        panel:SetActive(true)
        viewer:SetActive(true)
    )");
    Frame();  // the panel is laid out
    Run(R"(
        local rt = GameObject.Find("Interface/CharacterViewer"):GetComponent("UIRenderTexture")
        rt:SetTarget(GameObject.Find("Interface/CharacterPanel/Art/Portrait"):GetComponent("RawImage"))
        rt:AddImage(GameObject.Find("Interface/CharacterPanel/Art"):GetComponent("Image"))
    )");
    auto viewerObject = GameObject::Find("Interface/CharacterViewer");
    ASSERT_TRUE(viewerObject);
    auto viewer = viewerObject->GetComponent<ardenvale::UIRenderTexture>();
    ASSERT_TRUE(viewer && viewer->renderTexture());
    const auto shown = Frame();
    EXPECT_TRUE(testing_support::MatchesGolden("world/character-viewer", kWidth, kHeight, shown, kTolerance));

    // The portrait's rectangle on screen: the art spans 66 % to 96 % across and 12 % to 88 % up;
    // the portrait 12 % to 88 % and 8 % to 92 % of that.
    const float ax0 = 0.66f * kWidth, ax1 = 0.96f * kWidth, ay0 = 0.12f * kHeight, ay1 = 0.88f * kHeight;
    const int px0 = static_cast<int>(ax0 + 0.12f * (ax1 - ax0)),
              px1 = static_cast<int>(ax0 + 0.88f * (ax1 - ax0));
    const int py0 = static_cast<int>(ay0 + 0.08f * (ay1 - ay0)),
              py1 = static_cast<int>(ay0 + 0.92f * (ay1 - ay0));
    EXPECT_EQ(viewer->renderTexture()->width(), px1 - px0);

    const Color32 field{34, 46, 92, 255}, frame{214, 172, 60, 255};
    // The art's frame round the portrait, and its field in the portrait's corners (drawn into the
    // texture where it lies on screen).
    EXPECT_TRUE(render_test::Near(At(shown, static_cast<int>(ax0) + 1, kHeight / 2), frame, 12));
    EXPECT_TRUE(render_test::Near(At(shown, px0 + 2, py0 + 2), field, 12));
    EXPECT_TRUE(render_test::Near(At(shown, px1 - 3, py1 - 3), field, 12));
    // The character standing in the middle of the portrait, the field round it.
    size_t model = 0;
    double sumX = 0;
    int top = py0, bottom = py1;
    for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x)
            if (!render_test::Near(At(shown, x, y), field, 24)) {
                ++model;
                sumX += x;
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
    const size_t area = static_cast<size_t>((px1 - px0) * (py1 - py0));
    ASSERT_GT(model, area / 12) << "the character fills too little of the portrait";
    EXPECT_LT(model, area * 2 / 3);
    EXPECT_NEAR(sumX / static_cast<double>(model), (px0 + px1) / 2.0, (px1 - px0) * 0.15);
    EXPECT_GT(top - bottom, (py1 - py0) / 2) << "the character's height";
    // The rest of the screen is the world as before.
    EXPECT_TRUE(render_test::Near(At(shown, 20, kHeight / 2), At(world, 20, kHeight / 2), kChange));

    // Without the character's layer the portrait is the art alone.
    viewer->camera()->cullingMask = 0;
    const auto empty = Frame();
    size_t fieldOnly = 0;
    for (int y = py0 + 2; y < py1 - 2; ++y)
        for (int x = px0 + 2; x < px1 - 2; ++x)
            fieldOnly += render_test::Near(At(empty, x, y), field, 12);
    EXPECT_EQ(fieldOnly, static_cast<size_t>((px1 - px0 - 4) * (py1 - py0 - 4)));
}

}  // namespace
