// The sample world's physics, packed and loaded as the client loads it: the models' colliders as the
// scene carries them, and the character's ragdoll, which falls limp when it is switched on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "SteppedWorld.h"
#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animation.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Renderer.h"
#include "support/PackTool.h"
#include "support/SampleWorld.h"

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

using world_test::kStep;

class SampleWorldPhysicsTest : public world_test::SteppedWorldTest {
protected:
    void SetUp() override {
        SteppedWorldTest::SetUp();
        if (HasFatalFailure()) return;
        LoadWorld();
    }

    void LoadWorld() {
        SceneManager::LoadSceneImmediate("World");
        character_ = GameObject::Find("Character");
        ASSERT_TRUE(character_);
        Frames(3, kStep);  // the run starts; the first steps take the joints' rest poses
    }

    std::shared_ptr<Rigidbody> Body(const std::string& bone) {
        auto go = GameObject::Find("Character/Armature/" + bone);
        EXPECT_TRUE(go) << bone;
        return go ? go->GetComponent<Rigidbody>() : nullptr;
    }

    /// The ragdoll switched on: the bones' colliders in the world, their bodies moved by the
    /// simulation, the animation no longer posing them.
    void SwitchToRagdoll() {
        character_->GetComponent<Animation>()->SetEnabled(false);
        for (auto& c : character_->GetComponentsInChildren<Collider>())
            c->SetEnabled(true);
        for (auto& b : character_->GetComponentsInChildren<Rigidbody>())
            b->SetIsKinematic(false);
    }

    /// The height of the lowest point of a bone's box or capsule (unscaled, as the bones are).
    static float Lowest(const Collider& c) {
        const Transform& t = *c.transform();
        float lowest = 1e9f;
        if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
            for (int k = 0; k < 8; ++k) {
                Vector3 corner{k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f};
                Vector3 s = box->size();
                lowest = std::min(
                    lowest,
                    t.TransformPoint(c.center() + Vector3{corner.x * s.x, corner.y * s.y, corner.z * s.z}).y);
            }
        } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
            EXPECT_EQ(capsule->direction(), 1);
            const float half = capsule->height() * 0.5f - capsule->radius();
            for (float end : {-half, half})
                lowest =
                    std::min(lowest, t.TransformPoint(c.center() + Vector3{0, end, 0}).y - capsule->radius());
        } else {
            ADD_FAILURE() << "a bone's collider is a box or a capsule";
        }
        return lowest;
    }

    /// The centre of mass of the character's bodies.
    Vector3 CentreOfMass() {
        Vector3 sum;
        float mass = 0;
        for (auto& b : character_->GetComponentsInChildren<Rigidbody>()) {
            sum = sum + b->transform()->position() * b->mass();
            mass += b->mass();
        }
        return sum * (1.0f / mass);
    }

    std::shared_ptr<GameObject> character_;
};

TEST_F(SampleWorldPhysicsTest, TheModelsCollideAsTheirImportedTemplatesDo) {
    // The scene's copies of the models' nodes carry the colliders the pack tool gave the templates.
    auto models = AssetBundle::FindOpen("world/models");
    ASSERT_TRUE(models);
    std::map<std::string, std::shared_ptr<GameObject>> imported;
    for (const std::string model : {"Ground", "Crate", "Rock", "Tree"}) {
        auto t = models->LoadAsset<ObjectTemplate>("models/" + model + "/" + model + ".json");
        ASSERT_TRUE(t) << model;
        imported[model] = Instantiate(t);
    }
    int compared = 0;
    for (const auto& root : SceneManager::GetActiveScene()->GetRootGameObjects()) {
        auto filter = root->GetComponent<MeshFilter>();
        if (!filter || !filter->sharedMesh) continue;
        for (auto& [model, copy] : imported) {
            auto node = copy->transform()->Find(model);
            ASSERT_TRUE(node) << model;
            if (node->GetComponent<MeshFilter>()->sharedMesh != filter->sharedMesh) continue;
            SCOPED_TRACE(root->name());
            auto mine = root->GetComponent<Collider>(), theirs = node->GetComponent<Collider>();
            ASSERT_TRUE(mine && theirs);
            ASSERT_EQ(mine->kind(), theirs->kind());
            EXPECT_LT((mine->center() - theirs->center()).magnitude(), 1e-5f);
            if (auto box = std::dynamic_pointer_cast<BoxCollider>(mine)) {
                EXPECT_LT((box->size() - std::static_pointer_cast<BoxCollider>(theirs)->size()).magnitude(),
                          1e-5f);
            } else {
                auto a = std::static_pointer_cast<MeshCollider>(mine),
                     b = std::static_pointer_cast<MeshCollider>(theirs);
                EXPECT_EQ(a->sharedMesh(), b->sharedMesh());
                EXPECT_EQ(a->convex(), b->convex());
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, 11) << "the ground, five crates and logs, two rocks and three trees";
    for (auto& [model, copy] : imported)
        Object::DestroyImmediate(copy);

    // And they are in the world where the objects stand.
    struct Ray {
        Vector3 from, direction;
        const char* hits;
        float distance;
    };
    const Ray rays[] = {
        {{0.5f, 5, 2.5f}, {0, -1, 0}, "Ground", 5},
        {{-2.6f, 5, -0.6f}, {0, -1, 0}, "Crate (2)", 4},       // its top, 1 m up
        {{-4.0f, 0.5f, -6}, {0, 0, 1}, "Tree", 2.5f - 0.16f},  // the trunk's side
    };
    for (const Ray& r : rays) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(r.from, r.direction, hit, 20)) << r.hits;
        EXPECT_EQ(hit.collider->gameObject()->name(), r.hits);
        EXPECT_NEAR(hit.distance, r.distance, 0.03f) << r.hits;
    }
    RaycastHit rock;
    ASSERT_TRUE(Physics::Raycast({2.6f, 5, -0.8f}, {0, -1, 0}, rock, 20));
    EXPECT_EQ(rock.collider->gameObject()->name(), "Rock");
    EXPECT_GT(rock.point.y, 0.3f);
}

TEST_F(SampleWorldPhysicsTest, TheRagdollFallsLimpAndComesToRestOnTheGround) {
    auto bodies = character_->GetComponentsInChildren<Rigidbody>();
    auto joints = character_->GetComponentsInChildren<CharacterJoint>();
    ASSERT_EQ(bodies.size(), 12u);
    ASSERT_EQ(joints.size(), 11u);
    // Off while the character runs: kinematic bodies, colliders out of the world.
    for (auto& b : bodies) {
        EXPECT_TRUE(b->isKinematic()) << b->gameObject()->name();
        EXPECT_FALSE(b->GetComponent<Collider>()->enabled()) << b->gameObject()->name();
    }
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 1.0f, 2}, {0, 0, -1}, hit, 4))
        << "the running body is not in the world";

    // Each joint's anchor in its connected body's space, as the bones stand.
    struct Joined {
        std::shared_ptr<CharacterJoint> joint;
        Vector3 anchorOnConnected;
    };
    std::vector<Joined> joined;
    for (auto& j : joints) {
        ASSERT_TRUE(j->connectedBody) << j->gameObject()->name();
        joined.push_back({j, j->connectedBody->transform()->InverseTransformPoint(
                                 j->transform()->TransformPoint(j->anchor))});
    }
    auto hips = Body("Hips");
    ASSERT_TRUE(hips);
    const float standing = hips->transform()->position().y;
    EXPECT_GT(standing, 0.95f);

    SwitchToRagdoll();
    constexpr float kStretch = 0.05f;  // metres an anchor may part from its place on the other body
    float stretched = 0;
    std::string worst;
    for (int i = 0; i < 250; ++i) {  // five seconds
        Frames(1, kStep);
        for (const Joined& j : joined) {
            const Vector3 here = j.joint->transform()->TransformPoint(j.joint->anchor);
            const Vector3 there = j.joint->connectedBody->transform()->TransformPoint(j.anchorOnConnected);
            if (float d = (here - there).magnitude(); d > stretched) {
                stretched = d;
                worst = j.joint->gameObject()->name() + " at step " + std::to_string(i);
            }
        }
    }
    EXPECT_LT(stretched, kStretch) << worst;

    // At rest (still, or asleep), lying on the ground.
    constexpr float kStill = 0.05f, kTurning = 0.1f;  // m/s, rad/s
    constexpr float kSunk = 0.02f;                    // metres a collider may sink into the ground
    for (auto& b : bodies) {
        SCOPED_TRACE(b->gameObject()->name());
        EXPECT_FALSE(b->isKinematic());
        if (!b->IsSleeping()) {
            EXPECT_LT(b->velocity().magnitude(), kStill);
            EXPECT_LT(b->angularVelocity().magnitude(), kTurning);
        }
        EXPECT_GT(Lowest(*b->GetComponent<Collider>()), -kSunk);
    }
    EXPECT_LT(hips->transform()->position().y, standing - 0.5f) << "the body lies down";
    EXPECT_GT(hips->transform()->position().y, 0.0f);
    // The skinned body is drawn where the bones lie: its bones are these transforms.
    auto body = character_->GetComponentInChildren<SkinnedMeshRenderer>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->rootBone(), hips->transform());
}

TEST_F(SampleWorldPhysicsTest, TheRagdollFliesTheWayItIsPushed) {
    // As a blow throws the body: every bone given the same push, a little upwards, as it goes limp.
    for (Vector3 way : {Vector3{1, 0, 0}, Vector3{-0.6f, 0, -0.8f}}) {
        SCOPED_TRACE(testing::Message() << "pushed towards " << way.x << ", " << way.z);
        LoadWorld();
        const Vector3 start = CentreOfMass();
        SwitchToRagdoll();
        for (auto& b : character_->GetComponentsInChildren<Rigidbody>())
            b->AddForce((way * 4.0f + Vector3{0, 1.5f, 0}) * b->mass(), ForceMode::Impulse);
        Frames(25, kStep);  // half a second
        Vector3 moved = CentreOfMass() - start;
        moved.y = 0;
        const float along = Vector3::Dot(moved, way);
        EXPECT_GT(along, 1.2f);
        EXPECT_LT((moved - way * along).magnitude(), along * 0.25f) << "it keeps to the push's direction";
    }
}

}  // namespace
