// The sample world (content/sample-world): the committed sources are what the generator writes,
// and the packed world opens as the client opens it (`--scene World`) and draws as it should.

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "common/AssetDataPath.h"
#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animation.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/physics/Colliders.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/RenderManager.h"
#include "render/quality/GraphicsSetup.h"
#include "support/Command.h"
#include "support/Golden.h"
#include "support/PackTool.h"
#include "support/SampleWorld.h"
#include "update/HotFixVersion.h"

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

const fs::path kWorldSource = testing_support::SourceDir() / "content" / "sample-world" / "src";

std::map<std::string, std::string> FilesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST(SampleWorldSource, RegeneratingGivesTheCommittedBytes) {
    testing_support::TempDir out;
    const fs::path script = testing_support::SourceDir() / "tools" / "sample-world" / "make_sample_world.py";
    auto r = testing_support::RunCommand("python3 '" + script.string() + "' '" + out.str() + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    auto made = FilesUnder(out.path());
    auto committed = FilesUnder(kWorldSource);
    committed.erase("bundles.json");  // written by hand
    ASSERT_FALSE(made.empty());
    for (const auto& [name, bytes] : made) {
        auto it = committed.find(name);
        ASSERT_NE(it, committed.end()) << name << " is generated but not committed";
        EXPECT_TRUE(it->second == bytes) << name << " differs from what the generator writes now";
    }
    for (const auto& [name, bytes] : committed)
        EXPECT_TRUE(made.count(name)) << name << " is committed but no longer generated";
}

// The client started on the packed world with --scene World, and with one of its bundles missing.
TEST(SampleWorldClient, OpensTheSceneFromItsBundlesOrSaysWhichBundleIsMissing) {
    testing_support::TempDir streaming, data;
    auto packed = testing_support::RunPackTool("bundles --src '" + kWorldSource.string() + "' --out '" +
                                               streaming.str() + "'");
    ASSERT_EQ(packed.code, 0) << packed.output;
    const std::string content = (testing_support::SourceDir() / "content").string();
    const std::string args = std::string(ARDENVALE_CLIENT_BIN) + " --streaming-assets '" + streaming.str() +
                             "' --persistent '" + data.str() + "/data' --fonts '" + content +
                             "/fonts/fonts.json' --resources '" + content +
                             "/resources' --size 64x36 --scene World --frames 3";
    auto r = testing_support::RunCommand(args + " --screenshot '" + data.str() + "/shots' --log '" +
                                         data.str() + "/client.log'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(data.Read("client.log")
                  .find("scene \"World\" from the bundle \"world/world.kestrel\" and 2 "
                        "dependencies"),
              std::string::npos)
        << data.Read("client.log");
    EXPECT_TRUE(fs::exists(data.path() / "shots" / "frame-000003.png"));

    fs::remove(streaming.path() / ardenvale::HotFixFormat::GetMd5ByString("world/common"));
    r = testing_support::RunCommand(args + " 2>&1");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("ardenvale-client: scene \"World\": the scene bundle \"world/world.kestrel\" "
                            "needs \"world/common\""),
              std::string::npos)
        << r.output;
}

// The world packed into a packaged-assets directory, opened and loaded as the client does.
class SampleWorldTest : public render_test::GlTest {
protected:
    static constexpr int kWidth = 256, kHeight = 144;
    std::pair<int, int> ScreenSize() const override { return {kWidth, kHeight}; }

    void SetUp() override {
        render_test::GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_THROW(testing_support::OpenSampleWorld(streaming_.str(), persistent_.str()));
        SceneManager::LoadSceneImmediate("World");
        character_ = GameObject::Find("Character");
        ASSERT_TRUE(character_);
        animation_ = character_->GetComponent<Animation>();
        ASSERT_TRUE(animation_);
        camera_ = GameObject::Find("NormCamera");
        ASSERT_TRUE(camera_);
        manager_ = camera_->GetComponent<ardenvale::RenderManager>().get();
        ASSERT_TRUE(manager_);
        sun_ = GameObject::Find("Sun");
        ASSERT_TRUE(sun_);
        Frames(1);  // the first frame starts the clip playing
    }
    void TearDown() override {
        NavMesh::SetActive(nullptr);
        ardenvale::ClosePackagedScenes();
        render_test::GlTest::TearDown();
    }

    // The running clip at `time` seconds, drawn: one frame that advances nothing.
    std::vector<Color32> FrameAtRunTime(float time) {
        auto run = animation_->GetState("Run");
        EXPECT_TRUE(run && animation_->IsPlaying("Run"));
        if (run) run->time = time;
        Frames(1, 0.0);
        return device().ReadPixels(0, {0, 0, kWidth, kHeight});
    }

    Transform* Bone(const std::string& path) {
        auto go = GameObject::Find("Character/Armature/" + path);
        EXPECT_TRUE(go) << path;
        return go ? go->transform() : nullptr;
    }

    /// The screen pixel of a world point (bottom row first, as ReadPixels gives them).
    size_t PixelOf(Vector3 world) {
        Vector3 s = camera_->GetComponent<Camera>()->WorldToScreenPoint(world);
        const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "off screen: " << x << ", " << y;
        return static_cast<size_t>(std::clamp(y, 0, kHeight - 1)) * kWidth +
               static_cast<size_t>(std::clamp(x, 0, kWidth - 1));
    }

    /// Where the sun's light through a world point meets the ground (y = 0).
    Vector3 OnGround(Vector3 p) const {
        const Vector3 light = sun_->transform()->forward();
        return p + light * (-p.y / light.y);
    }

    /// The ground seen through a screen pixel's centre.
    Vector3 GroundAtPixel(int x, int y) {
        auto camera = camera_->GetComponent<Camera>();
        const Vector3 eye = camera_->transform()->position();
        const Vector3 ray =
            camera->ScreenToWorldPoint({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 1.0f}) -
            eye;
        return eye + ray * (-eye.y / ray.y);
    }

    testing_support::TempDir streaming_, persistent_;
    std::shared_ptr<GameObject> character_, camera_, sun_;
    std::shared_ptr<Animation> animation_;
    ardenvale::RenderManager* manager_ = nullptr;
};

int Brightness(Color32 c) {
    return c.r + c.g + c.b;
}

size_t DifferingPixels(const std::vector<Color32>& a, const std::vector<Color32>& b, int tolerance) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!render_test::Near(a[i], b[i], tolerance)) ++n;
    return n;
}

// Software rasterisers of other CPUs may round a shade or an edge differently; shapes must not move.
constexpr testing_support::GoldenTolerance kTolerance{.channel = 6, .differingShare = 0.004};

TEST_F(SampleWorldTest, WholeFramesMatchTheGoldens) {
    Frames(9);  // the fire burns, the character runs
    auto early = FrameAtRunTime(0.2f);
    EXPECT_TRUE(testing_support::MatchesGolden("world/run-0.2s", kWidth, kHeight, early, kTolerance));
    auto late = FrameAtRunTime(0.6f);
    EXPECT_TRUE(testing_support::MatchesGolden("world/run-0.6s", kWidth, kHeight, late, kTolerance));
    // The two times differ where the character is, not in the whole frame.
    size_t differing = 0;
    for (size_t i = 0; i < early.size(); ++i)
        if (!render_test::Near(early[i], late[i], 10)) ++differing;
    EXPECT_GT(differing, early.size() / 200);
    EXPECT_LT(differing, early.size() / 5);

    // From behind the crates, low, towards the fire and the character.
    camera_->transform()->SetPosition({-3.5f, 1.2f, -2.5f});
    camera_->transform()->SetRotation(
        Quaternion::LookRotation(Vector3{1.0f, 0.8f, 1.5f} - Vector3{-3.5f, 1.2f, -2.5f}));
    EXPECT_TRUE(testing_support::MatchesGolden("world/behind-crates", kWidth, kHeight, FrameAtRunTime(0.4f),
                                               kTolerance));
}

TEST_F(SampleWorldTest, TheScenesCharacterIsTheImportedModelsSkeleton) {
    // The scene copies the character's nodes; the import of Character.glb is the reference. Both
    // posed by the Run clip at the same time: bones it keys and bones it leaves must agree.
    auto models = AssetBundle::FindOpen("world/models");
    ASSERT_TRUE(models);
    auto imported = Instantiate(models->LoadAsset<ObjectTemplate>("models/Character/Character.json"));
    ASSERT_TRUE(imported);
    auto importedAnimation = imported->GetComponent<Animation>();
    ASSERT_TRUE(importedAnimation && importedAnimation->Play("Run"));
    importedAnimation->GetState("Run")->time = 0.3f;
    importedAnimation->Sample();
    animation_->GetState("Run")->time = 0.3f;
    animation_->Sample();
    auto importedBody = imported->GetComponentInChildren<SkinnedMeshRenderer>();
    auto sceneBody = character_->GetComponentInChildren<SkinnedMeshRenderer>();
    ASSERT_TRUE(importedBody && sceneBody);
    EXPECT_EQ(sceneBody->sharedMesh, importedBody->sharedMesh);
    ASSERT_EQ(sceneBody->bones().size(), importedBody->bones().size());
    for (size_t i = 0; i < sceneBody->bones().size(); ++i) {
        Transform* a = sceneBody->bones()[i];
        Transform* b = importedBody->bones()[i];
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->gameObject()->name(), b->gameObject()->name());
        EXPECT_LT((a->localPosition() - b->localPosition()).magnitude(), 1e-5f) << b->gameObject()->name();
        EXPECT_GT(std::abs(Quaternion::Dot(a->localRotation(), b->localRotation())), 0.99999f)
            << b->gameObject()->name();
    }
    EXPECT_EQ(sceneBody->rootBone()->gameObject()->name(), importedBody->rootBone()->gameObject()->name());
}

TEST_F(SampleWorldTest, TheCharactersPixelsFollowItsBones) {
    // Only the character, seen from its side against black, so that a covered pixel is its own.
    for (const auto& root : SceneManager::GetActiveScene()->GetRootGameObjects())
        if (root != character_ && root != camera_) root->SetActive(false);
    auto camera = camera_->GetComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(0, 0, 0, 1);
    const Vector3 target = character_->transform()->TransformPoint({0, 0.8f, 0});
    const Vector3 eye = character_->transform()->TransformPoint({-4.0f, 0.8f, 0});
    camera_->transform()->SetPosition(eye);
    camera_->transform()->SetRotation(Quaternion::LookRotation(target - eye));

    // Halfway down the left shin, where the bones put it at two times of the run: swung forward at
    // 0.2 s, straight under the body at 0.4 s.
    struct Spot {
        float time;
        Vector3 screen;
    };
    std::vector<Spot> spots;
    for (float time : {0.2f, 0.4f}) {
        FrameAtRunTime(time);
        Transform* shin = Bone("Hips/LeftUpperLeg/LeftLowerLeg");
        ASSERT_TRUE(shin);
        spots.push_back({time, camera->WorldToScreenPoint(shin->TransformPoint({0, -0.25f, 0}))});
    }
    const float apart =
        std::hypot(spots[0].screen.x - spots[1].screen.x, spots[0].screen.y - spots[1].screen.y);
    ASSERT_GT(apart, 8.0f) << "the bones hardly moved between the two times";

    auto lit = [](Color32 c) { return c.r + c.g + c.b > 30; };
    for (const Spot& at : spots) {
        for (const Spot& shown : spots) {
            auto pixels = FrameAtRunTime(shown.time);
            const int x = static_cast<int>(at.screen.x), y = static_cast<int>(at.screen.y);
            ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
            EXPECT_EQ(lit(pixels[static_cast<size_t>(y) * kWidth + x]), at.time == shown.time)
                << "the shin's place at " << at.time << " s, drawn at " << shown.time << " s";
        }
    }
}

// The world's navigation mesh was baked from its static ground and obstacles when it was packed;
// loading the scene made it the one the character's agent walks.
TEST_F(SampleWorldTest, TheCharacterWalksTheBakedNavigationMeshAroundTheObstacles) {
    auto mesh = NavMesh::active();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name(), "World");
    auto agent = character_->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->navMesh(), mesh);

    // Either side of the rock at (2.6, 0, -0.8): the straight walk is stopped by it, and the path
    // goes round it, keeping clear of its middle.
    const Vector3 rock{2.6f, 0, -0.8f}, west{0.8f, 0, -0.8f}, east{4.4f, 0, -0.8f};
    EXPECT_TRUE(mesh->Raycast(west, east).hit);
    const NavMeshPath path = mesh->CalculatePath(west, east);
    ASSERT_EQ(path.status, NavMeshPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_GT(path.length(), Vector3::Distance(west, east) + 0.2f);
    for (size_t i = 0; i + 1 < path.corners.size(); ++i)
        for (int k = 0; k <= 20; ++k) {
            const Vector3 p = Vector3::Lerp(path.corners[i], path.corners[i + 1], static_cast<float>(k) / 20);
            EXPECT_GT(std::hypot(p.x - rock.x, p.z - rock.z), 0.5f) << "segment " << i << " crosses the rock";
        }
    // The ground beneath the crates is not walkable; the open ground is.
    EXPECT_FALSE(mesh->SamplePosition({-2.2f, 0, 0.8f}, 0.2f).hit);
    EXPECT_TRUE(mesh->SamplePosition({0, 0, 5}, 0.2f).hit);

    // The character walks there (the scene's camera sees none of this, so no frame is compared).
    ASSERT_TRUE(agent->SetDestination(east));
    Frames(120, 1.0 / 30);
    EXPECT_FALSE(agent->hasPath());
    EXPECT_LT(std::hypot(character_->transform()->position().x - east.x,
                         character_->transform()->position().z - east.z),
              0.15f);
}

// ---------------------------------------------------------------------------------------------
// Shadows: the camera's RenderManager casts the character's shadow from the sun onto the ground.

// The shadow colour of the world (about half of each channel) darkens a shadowed ground pixel to
// between 40 % and 65 % of its brightness without the shadow.
constexpr double kShadowedLow = 0.40, kShadowedHigh = 0.65;
// A pixel changed when a channel moved by more than kChange; a changed pixel that kept at most 95 %
// of its brightness counts towards the shadow's size.
constexpr int kChange = 6;
constexpr double kTouched = 0.95;

TEST_F(SampleWorldTest, TheCharactersShadowFallsOnTheGroundWhereTheSunPutsIt) {
    auto& pass = manager_->shadowPass();
    ASSERT_EQ(pass.shadowTransform, sun_);
    ASSERT_EQ(pass.shadowType, ardenvale::ShadowType::LiSPSM);
    auto body = character_->GetComponentInChildren<SkinnedMeshRenderer>();
    auto sword =
        GameObject::Find("Character/Armature/Hips/Spine/Chest/RightUpperArm/RightLowerArm/RightHand/Sword");
    ASSERT_TRUE(body && sword);
    EXPECT_EQ(body->gameObject()->layer(), ardenvale::LayerUtil::ShadowObject);
    EXPECT_EQ(sword->layer(), ardenvale::LayerUtil::ShadowObject);
    GameObject::Find("Campfire")->SetActive(false);  // its flames would differ between the frames

    // The same pose drawn without a light object (every receiver refused) and with the sun.
    pass.shadowTransform = nullptr;
    const auto plain = FrameAtRunTime(0.3f);
    pass.shadowTransform = sun_;
    const auto shadowed = FrameAtRunTime(0.3f);

    // Beneath the hips, the chest and the head along the light: shadowed ground.
    for (const char* bone : {"Hips", "Hips/Spine/Chest", "Hips/Spine/Chest/Neck/Head"}) {
        const size_t at = PixelOf(OnGround(Bone(bone)->position()));
        const double share = static_cast<double>(Brightness(shadowed[at])) / Brightness(plain[at]);
        EXPECT_GE(share, kShadowedLow) << bone;
        EXPECT_LE(share, kShadowedHigh) << bone;
    }
    // Against the light, as far from the hips as their shadow: lit.
    const Vector3 hips = Bone("Hips")->position();
    const Vector3 across = hips - (OnGround(hips) - Vector3{hips.x, 0, hips.z});
    const size_t lit = PixelOf({across.x, 0, across.z});
    EXPECT_TRUE(render_test::Near(shadowed[lit], plain[lit], kChange));

    // Nothing changes but the ground inside the character's shadow: the character's bounds (and its
    // sword's) thrown on the ground along the light, widened by a tenth of a metre.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const Bounds& b : {body->bounds(), sword->GetComponent<Renderer>()->bounds()})
        for (int k = 0; k < 8; ++k) {
            const Vector3 corner{k & 1 ? b.max().x : b.min().x, std::max(k & 2 ? b.max().y : b.min().y, 0.0f),
                                 k & 4 ? b.max().z : b.min().z};
            const Vector3 g = OnGround(corner);
            minX = std::min(minX, g.x), maxX = std::max(maxX, g.x);
            minZ = std::min(minZ, g.z), maxZ = std::max(maxZ, g.z);
        }
    constexpr float kWiden = 0.1f;
    size_t darkened = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            if (render_test::Near(shadowed[i], plain[i], kChange)) continue;
            if (Brightness(shadowed[i]) <= kTouched * Brightness(plain[i])) ++darkened;
            const Vector3 g = GroundAtPixel(x, y);
            if (g.x < minX - kWiden || g.x > maxX + kWiden || g.z < minZ - kWiden || g.z > maxZ + kWiden)
                ++outside;
        }
    EXPECT_GT(darkened, 60u) << "the shadow covers only " << darkened << " pixels";
    EXPECT_EQ(outside, 0u) << "pixels changed away from the character's shadow";
}

// GraphicsSetup's levels, written 1 to 3 as the scripts write them: the lowest draws no shadows
// (and takes the cheaper lighting); the middle and top levels differ in post-effects only: the top
// one adds the camera's bloom, which only ever brightens the frame.
TEST_F(SampleWorldTest, EachGraphicsLevelMatchesItsGolden) {
    std::map<int, std::vector<Color32>> frames;
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        ardenvale::GraphicsSetup::SetQualityLevel(level);
        frames[level] = FrameAtRunTime(0.3f);
        EXPECT_TRUE(testing_support::MatchesGolden("world/quality-" + std::to_string(level), kWidth, kHeight,
                                                   frames[level], kTolerance));
    }
    EXPECT_GT(DifferingPixels(frames[2], frames[3], kChange), frames[2].size() / 10);
    size_t darker = 0;
    for (size_t i = 0; i < frames[2].size(); ++i)
        if (Brightness(frames[3][i]) + kChange < Brightness(frames[2][i])) ++darker;
    EXPECT_EQ(darker, 0u) << "bloom darkened pixels";

    // With the light object cleared the top level loses its shadow; the lowest had none to lose.
    auto& pass = manager_->shadowPass();
    pass.shadowTransform = nullptr;
    EXPECT_GT(DifferingPixels(FrameAtRunTime(0.3f), frames[3], kChange), 60u);
    ardenvale::GraphicsSetup::SetQualityLevel(1);
    EXPECT_EQ(DifferingPixels(FrameAtRunTime(0.3f), frames[1], 0), 0u);
}

// The client itself, started on the packed world with --scene World, draws the shadow: it finds the
// framework's shaders among the shaders it loads (content/shaders).
TEST_F(SampleWorldTest, TheClientDrawsTheShadows) {
    // The shadowed ground beneath the hips and the chest, at the start of the run, drawn here with
    // and without the shadow.
    auto* pass = &manager_->shadowPass();
    std::vector<size_t> probes;
    for (const char* bone : {"Hips", "Hips/Spine/Chest"}) {
        animation_->GetState("Run")->time = 0.0f;
        animation_->Sample();
        probes.push_back(PixelOf(OnGround(Bone(bone)->position())));
    }
    pass->shadowTransform = nullptr;
    const auto plain = FrameAtRunTime(0.0f);

    const std::string content = (testing_support::SourceDir() / "content").string();
    auto r = testing_support::RunCommand(
        std::string(ARDENVALE_CLIENT_BIN) + " --streaming-assets '" + streaming_.str() + "' --persistent '" +
        persistent_.str() + "/client' --fonts '" + content + "/fonts/fonts.json' --resources '" + content +
        "/resources' --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
        " --scene World --frames 2 --screenshot '" + persistent_.str() + "/shots' 2>&1");
    ASSERT_EQ(r.code, 0) << r.output;
    int w = 0, h = 0, channels = 0;
    const std::string shot = persistent_.str() + "/shots/frame-000002.png";
    stbi_uc* rgba = stbi_load(shot.c_str(), &w, &h, &channels, 4);
    ASSERT_TRUE(rgba) << shot;
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    for (size_t at : probes) {
        // The file stores the top row first.
        const size_t x = at % kWidth, y = static_cast<size_t>(kHeight) - 1 - at / kWidth;
        const stbi_uc* p = rgba + (y * kWidth + x) * 4;
        const double share = static_cast<double>(p[0] + p[1] + p[2]) / Brightness(plain[at]);
        EXPECT_GE(share, kShadowedLow) << "pixel " << x << ", " << y;
        EXPECT_LE(share, kShadowedHigh) << "pixel " << x << ", " << y;
    }
    stbi_image_free(rgba);
}

}  // namespace
