// A skinned character from a bundle: the template names its mesh, material, bones, clips and
// animator controller; what is instantiated draws with its bone palette, plays and poses the bones,
// and writes back to the same text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

// Three vertices: the first on the hips, the second half on each bone, the third on the arm. The
// bind poses undo the bones' rest places (hips at y -1, arm at y 1).
const char* kArm = R"({"vertices": [-0.5,-1,0, 0.5,0,0, 0,2,0], "submeshes": [[0,1,2, 2,1,0]],
    "boneIndices": [0,0,0,0, 0,1,0,0, 1,0,0,0], "boneWeights": [1,0,0,0, 0.5,0.5,0,0, 1,0,0,0],
    "bindposes": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1,  1,0,0,0, 0,1,0,0, 0,0,1,0, 0,-1,0,1]})";

// The hips move from x 0 to 2 over a second, looping; idle holds them at rest.
const char* kWave = R"({"format": 1, "name": "Wave", "length": 1, "wrapMode": "loop", "tracks": [
    {"path": "Hips", "property": "position", "interpolation": "linear", "times": [0, 1],
     "values": [0,-1,0, 2,-1,0]}]})";
// A single key holds the hips at their rest place for the whole clip, so any x other than 0 must
// come from Wave.
const char* kIdle = R"({"format": 1, "name": "Idle", "length": 1, "wrapMode": "loop", "tracks": [
    {"path": "Hips", "property": "position", "times": [0], "values": [0,-1,0]}]})";

// No "defaultState" is given, so the first state, Idle, is where it starts. Clips are named as the
// bundle names them. Nothing leads out of the Wave state, so once triggered it keeps looping.
const char* kController = R"({"format": 1, "parameters": [{"name": "Wave", "type": "trigger"}], "states": [
    {"name": "Idle", "clip": "anims/Idle.anim",
     "transitions": [{"to": "Wave", "conditions": [{"mode": "if", "parameter": "Wave"}]}]},
    {"name": "Wave", "clip": "anims/Wave.anim"}]})";

/// The hero with one more component beside its skinned renderer.
std::string Hero(const std::string& player) {
    // The player text must be one complete JSON component. It goes in second, which is why the
    // error paths checked below start with components[1]. Bones are named by their path below the
    // root. The arm's local y of 2 under hips at -1 puts it at y 1, matching the mesh's bind
    // poses.
    return R"({"format": 1, "root": {"name": "Hero", "components": [
        {"type": "SkinnedMeshRenderer", "fields": {"mesh": {"asset": "meshes/Arm.mesh"},
          "materials": [{"asset": "materials/Skin.mat"}], "bones": [{"object": "Hips"}, {"object": "Hips/Arm"}],
          "rootBone": {"object": "Hips"}}}, )" +
           player + R"(],
      "children": [{"name": "Hips", "transform": {"position": [0, -1, 0]},
                    "children": [{"name": "Arm", "transform": {"position": [0, 2, 0]}}]}]}})";
}

// Wave is both the default clip and a member of the list, and has to count once: the test below
// expects two clips, not three.
const std::string kAnimation =
    R"({"type": "Animation", "fields": {"clip": {"asset": "anims/Wave.anim"},
        "clips": [{"asset": "anims/Idle.anim"}, {"asset": "anims/Wave.anim"}], "wrapMode": 2}})";
const std::string kAnimator =
    R"({"type": "Animator", "fields": {"controller": {"asset": "anims/Hero.controller"}, "speed": 1}})";

/// Names looked up in a bundle, for reading written text again.
class BundleResolver final : public AssetResolver {
public:
    explicit BundleResolver(std::shared_ptr<AssetBundle> b) : bundle_(std::move(b)) {}
    // Goes through the bundle's own lookup, so a template parsed with this resolver refers to the
    // bundle's asset objects.
    std::shared_ptr<Object> Resolve(const std::string& name) override { return bundle_->LoadAsset(name); }
    std::string Describe() const override { return "the hero bundle"; }

private:
    // Shared ownership keeps the bundle alive for as long as names may still be looked up.
    std::shared_ptr<AssetBundle> bundle_;
};

class CharacterTest : public render_test::NullTest {
protected:
    // The base set-up runs first because this override replaces it. The component and asset types
    // are registered before a test loads a bundle whose templates name them.
    void SetUp() override {
        render_test::NullTest::SetUp();
        RenderAssets::Register();
        RegisterAnimComponents();
    }

    /// "hero": the arm mesh, its material, two clips, the controller and `extra` assets.
    std::shared_ptr<AssetBundle> Bundle(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        // The counter gives each bundle built within one test a name of its own.
        AssetBundleBuilder b("hero" + std::to_string(bundles_++));
        b.Add(AssetKind::Mesh, "meshes/Arm.mesh", kArm);
        b.Add(AssetKind::Material, "materials/Skin.mat", R"({"shader": "Prismwork/Unlit"})");
        b.Add(AssetKind::AnimationClip, "anims/Wave.anim", kWave);
        b.Add(AssetKind::AnimationClip, "anims/Idle.anim", kIdle);
        // The kind comes from the file name here, so the mapping from the ".controller" extension
        // is tested along the way.
        b.Add(AssetKindForFileName("anims/Hero.controller"), "anims/Hero.controller", kController);
        b.Add(AssetKind::ObjectTemplate, "prefabs/Hero.json", Hero(kAnimation));
        b.Add(AssetKind::ObjectTemplate, "prefabs/HeroAnimator.json", Hero(kAnimator));
        for (const auto& [name, text] : extra)
            b.Add(AssetKindForFileName(name), name, text);
        auto bundle = AssetBundle::LoadFromMemory(b.Build());
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the empty pointer goes back to the caller.
        EXPECT_TRUE(bundle);
        return bundle;
    }

    // Returns null after recording a failure if the template cannot be loaded, along with the
    // logged errors that explain why. Callers assert on the result before using it.
    std::shared_ptr<GameObject> Load(const std::shared_ptr<AssetBundle>& bundle, const std::string& name) {
        auto tpl = bundle->LoadAsset<ObjectTemplate>(name);
        EXPECT_TRUE(tpl) << testing::PrintToString(Logged(LogType::Error));
        return tpl ? Instantiate(tpl) : nullptr;
    }

    /// The single skinned draw of one more frame carries each bone's matrix times its bind pose.
    void ExpectPaletteOfTheBones(const SkinnedMeshRenderer& skin) {
        // Drops the calls of earlier frames, so that the count of one draw below refers to the
        // single frame run next.
        device().ClearCalls();
        Frames(1);
        auto draws = device().Draws();
        // The mesh has one submesh and therefore gives one draw. A fatal failure here leaves only
        // this helper, not the test that called it.
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].bones.size(), 2u);
        // Bone i and bind pose i belong together by position. The product takes a vertex from mesh
        // space into the bone's rest space and from there to where the bone is now.
        const auto& bind = skin.sharedMesh->bindposes();
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(draws[0].bones[i], skin.bones()[i]->localToWorldMatrix() * bind[i]) << "bone " << i;
    }

    int bundles_ = 0;
};

Transform* Hips(const GameObject& hero) {
    return hero.transform()->Find("Hips");
}

}  // namespace

TEST_F(CharacterTest, TemplateSkinDrawsWithItsBonesAndItsClipPlaysAutomatically) {
    auto bundle = Bundle();
    auto hero = Load(bundle, "prefabs/Hero.json");
    ASSERT_TRUE(hero);
    auto skin = hero->GetComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(skin);
    // Compares pointers: the template must refer to the same object the bundle hands out, not to a
    // second copy.
    EXPECT_EQ(skin->sharedMesh, bundle->LoadAsset("meshes/Arm.mesh"));
    EXPECT_EQ(skin->sharedMaterial(), bundle->LoadAsset("materials/Skin.mat"));
    ASSERT_EQ(skin->bones().size(), 2u);
    EXPECT_EQ(skin->bones()[0], Hips(*hero));
    EXPECT_EQ(skin->bones()[1], hero->transform()->Find("Hips/Arm"));
    EXPECT_EQ(skin->rootBone(), Hips(*hero));
    EXPECT_TRUE(skin->isSkinned());

    auto animation = hero->GetComponent<Animation>();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->clip(), bundle->LoadAsset("anims/Wave.anim"));
    EXPECT_EQ(animation->GetClipCount(), 2);
    EXPECT_TRUE(animation->GetState("Idle"));
    EXPECT_EQ(animation->wrapMode, WrapMode::Loop);

    MakeCamera({0, 0, -5});
    Frames(10);
    ASSERT_TRUE(animation->IsPlaying("Wave")) << "playAutomatically starts the default clip";
    // Runs one more frame, so the state's time has to be read after this call to match the pose
    // that was last drawn.
    ExpectPaletteOfTheBones(*skin);
    const float t = animation->GetState("Wave")->time;
    // Makes sure the clip has really advanced; at time 0 the position checks below would hold even
    // if nothing played.
    ASSERT_GT(t, 0.1f);
    // Wave covers 2 units in one second, so x is twice the time. This holds only within the first
    // pass of the loop, before the time reaches 1.
    EXPECT_NEAR(Hips(*hero)->localPosition().x, 2 * t, 1e-4f);
    // At rest the hips' skin matrix is the identity; the clip has moved it along x.
    Vector3 moved = device().Draws()[0].bones[0].MultiplyPoint3x4({0, 0, 0});
    // The bind pose lifts the origin to y 1 and the hips, at y -1, bring it back to 0 while adding
    // their x. At t = 0.2 the result would be (0.4, 0, 0).
    EXPECT_NEAR(moved.x, 2 * t, 1e-4f);
    EXPECT_NEAR(moved.y, 0, 1e-5f);
}

TEST_F(CharacterTest, AnimatorControllerFromTheBundleReachesItsStates) {
    auto bundle = Bundle();
    auto controller = bundle->LoadAsset<AnimatorController>("anims/Hero.controller");
    ASSERT_TRUE(controller) << testing::PrintToString(Logged(LogType::Error));
    // The controller's text has no "name", so the name has to come from "anims/Hero.controller",
    // without folder and extension.
    EXPECT_EQ(controller->name(), "Hero");  // the asset's short name
    auto hero = Load(bundle, "prefabs/HeroAnimator.json");
    ASSERT_TRUE(hero);
    auto animator = hero->GetComponent<Animator>();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animator->controller(), controller);

    MakeCamera({0, 0, -5});
    // Lets the default state pose the bones before the trigger is set, so that the later movement
    // can be put down to the transition.
    Frames(2);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_NEAR(Hips(*hero)->localPosition().x, 0, 1e-5f);
    animator->SetTrigger("Wave");
    Frames(6);
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    ASSERT_TRUE(info.IsName("Wave"));
    // The threshold is well above the 0 that Idle holds, so it is passed only if the state's clip
    // was resolved and is being sampled.
    EXPECT_GT(Hips(*hero)->localPosition().x, 0.1f) << "the Wave clip from the bundle poses the hips";
    ExpectPaletteOfTheBones(*hero->GetComponent<SkinnedMeshRenderer>());
}

TEST_F(CharacterTest, WrittenCharacterReadsBackToTheSameText) {
    auto bundle = Bundle();
    // The written text refers to assets by name only, so reading it again needs something that can
    // turn those names back into objects.
    BundleResolver names(bundle);
    for (const char* name : {"prefabs/Hero.json", "prefabs/HeroAnimator.json"}) {
        SCOPED_TRACE(name);
        auto hero = Load(bundle, name);
        ASSERT_TRUE(hero);
        // Both the original and the copy get this name, so that the comparison does not depend on
        // what instantiating calls them.
        hero->SetName("Hero");
        const std::string text = ObjectTemplate::FromObject(*hero)->ToJson(false);
        EXPECT_THAT(text, HasSubstr(R"("mesh":{"asset":"meshes/Arm.mesh"})"));
        EXPECT_THAT(text, HasSubstr(R"("bones":[{"object":"Hips"},{"object":"Hips/Arm"}])"));
        auto again = Instantiate(ObjectTemplate::Parse(text, "written", &names));
        again->SetName("Hero");
        // Compares the second writing with the first and not with the source text, whose spacing
        // differs from the compact output. A field lost or changed while reading back would show
        // up as a difference.
        EXPECT_EQ(ObjectTemplate::FromObject(*again)->ToJson(false), text);
    }
    // A destroyed bone is written as null (the renderer does not touch it).
    auto hero = Load(bundle, "prefabs/Hero.json");
    Object::DestroyImmediate(hero->transform()->Find("Hips/Arm")->gameObject()->ref());
    // The destroyed bone keeps its slot. Vertices refer to bones by index, so dropping the entry
    // would make later indices point at the wrong bone.
    EXPECT_THAT(ObjectTemplate::FromObject(*hero)->ToJson(false),
                HasSubstr(R"("bones":[{"object":"Hips"},null])"));
}

TEST_F(CharacterTest, WrongAssetsAndBadListElementsNameTheirPath) {
    // The player is the component put in beside the renderer, the path is relative to that
    // component, and the message is a fragment the error text must contain.
    struct Case {
        std::string player;
        const char* path;
        const char* message;
    } cases[] = {
        {R"({"type": "Animation", "fields": {"clip": {"asset": "meshes/Arm.mesh"}}})", ".fields.clip",
         "is a Mesh, not a AnimationClip"},
        {R"({"type": "Animation", "fields": {"clips": [{"asset": "anims/Idle.anim"}, 3]}})",
         ".fields.clips[1]", "expected null or an asset reference"},
        {R"({"type": "Animator", "fields": {"controller": {"asset": "anims/Wave.anim"}}})",
         ".fields.controller", "not a AnimatorController"},
        {R"({"type": "Animator", "fields": {"controller": {"asset": "anims/Broken.controller"}}})",
         ".fields.controller", "anims/Broken.controller"},
        {R"({"type": "SkinnedMeshRenderer", "fields": {"bones": [{"object": "Hips"}, "Arm"]}})",
         ".fields.bones[1]", "expected"},
        {R"({"type": "SkinnedMeshRenderer", "fields": {"bones": [{"object": "Hips/Leg"}]}})",
         ".fields.bones[0].object", "names no object"},
        {R"({"type": "SkinnedMeshRenderer", "fields": {"mesh": {"asset": "materials/Skin.mat"}}})",
         ".fields.mesh", "not a Mesh"},
    };
    // The broken controller names a mesh as a state's clip.
    auto bundle = Bundle({{"anims/Broken.controller",
                           R"({"format": 1, "states": [{"name": "A", "clip": "meshes/Arm.mesh"}]})"}});
    // A controller that cannot be decoded gives null from the bundle and a logged error, not an
    // exception. The template that names it does throw when parsed, as the fourth row checks.
    EXPECT_FALSE(bundle->LoadAsset("anims/Broken.controller"));
    EXPECT_THAT(
        Logged(LogType::Error),
        testing::Contains(HasSubstr("$.states[0].clip: asset \"meshes/Arm.mesh\" is not an animation clip")));
    BundleResolver names(bundle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        try {
            ObjectTemplate::Parse(Hero(c.player), "bad.json", &names);
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            // The colon closes the path, so an error that stops at a shorter or longer path does
            // not match: ".fields.clips:" would not satisfy the row that expects
            // ".fields.clips[1]:".
            EXPECT_THAT(e.what(), HasSubstr(std::string("$.root.components[1]") + c.path + ":"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST_F(CharacterTest, ResourcesControllerNamesItsClipsByResourcePath) {
    testing_support::TempDir dir;
    // Set before anything is loaded, because asset names are looked up below this directory,
    // including the clip names inside a controller.
    Application::resourcesPath = dir.path().string();
    dir.Write("Anims/Idle.anim", kIdle);
    dir.Write("Anims/Hero.controller",
              R"({"format": 1, "states": [{"name": "Idle", "clip": "Anims/Idle.anim"}]})");
    // Names a clip that is never written, to show that a missing clip makes the whole controller
    // fail to load.
    dir.Write("Anims/Lost.controller",
              R"({"format": 1, "states": [{"name": "Idle", "clip": "Anims/Gone.anim"}]})");
    // LoadAsset returns a general object here, so the cast also checks that the file was read as a
    // controller; another type would give null.
    auto controller =
        std::dynamic_pointer_cast<AnimatorController>(Resources::LoadAsset("Anims/Hero.controller"));
    ASSERT_TRUE(controller) << testing::PrintToString(Logged(LogType::Error));
    ASSERT_EQ(controller->states().size(), 1u);
    // Checked before the name is read, since a state may exist without a clip.
    ASSERT_TRUE(controller->states()[0].motion);
    EXPECT_EQ(controller->states()[0].motion->name(), "Idle");
    EXPECT_FALSE(Resources::LoadAsset("Anims/Lost.controller"));
    // The caller gets only null, so the log is where the JSON path of the missing clip can be
    // found.
    EXPECT_THAT(Logged(LogType::Error), testing::Contains(HasSubstr("$.states[0].clip")));
}
