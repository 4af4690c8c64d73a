// The sample world (content/sample-world): the committed sources are what the generator writes,
// and the packed world opens as the client opens it (`--scene World`) and draws as it should.

#include <gtest/gtest.h>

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
#include "support/Command.h"
#include "support/Golden.h"
#include "support/PackTool.h"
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
        auto r = testing_support::RunPackTool("bundles --src '" + kWorldSource.string() + "' --out '" +
                                              streaming_.str() + "'");
        ASSERT_EQ(r.code, 0) << r.output;
        Application::streamingAssetsPath = streaming_.str();
        Application::persistentDataPath = persistent_.str();
        RenderAssets::Register();
        ardenvale::RegisterFrameworkComponents();
        AssetBundle::InstallSceneLoader();
        ASSERT_TRUE(ardenvale::OpenPackagedScene("World"));
        SceneManager::LoadSceneImmediate("World");
        character_ = GameObject::Find("Character");
        ASSERT_TRUE(character_);
        animation_ = character_->GetComponent<Animation>();
        ASSERT_TRUE(animation_);
        camera_ = GameObject::Find("Main Camera");
        ASSERT_TRUE(camera_);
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

    testing_support::TempDir streaming_, persistent_;
    std::shared_ptr<GameObject> character_, camera_;
    std::shared_ptr<Animation> animation_;
};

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

}  // namespace
