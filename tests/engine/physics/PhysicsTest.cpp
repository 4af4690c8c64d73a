// The simulation driven by engine frames: resting, stacking, explosions, layers and callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

// Advances engine frames and checks where bodies end up, what velocities they gain and which
// callbacks arrive in what order. The fixture sets the fixed step and gravity anew before each
// test, as both are global and several tests switch gravity off. Small builders make the ground,
// balls and crates, and a test then reads the transforms after running frames. Recorder components
// append events to a vector owned by the test, so objects sharing one log also show the order
// between them.
constexpr double kStep = 0.02;  // one fixed step per frame

class PhysicsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // With frame time and fixed step equal, Frames(50, kStep) simulates one second.
        Time::fixedDeltaTime = static_cast<float>(kStep);
        Physics::SetGravity({0, -9.81f, 0});
    }
    /// A static ground box whose top face is at y = 0.
    std::shared_ptr<GameObject> Ground(int layer = 0) {
        auto g = GameObject::Create("ground");
        g->SetLayer(layer);
        // The box is 1 high, so its top is at -0.5 + 0.5 = 0 and a ball at rest has its centre at
        // its own radius.
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
        return g;
    }
    // Hands back the body rather than the object; tests reach the object through gameObject() to
    // set a layer or add a Recorder.
    std::shared_ptr<Rigidbody> Ball(Vector3 at, float radius = 0.5f) {
        auto o = GameObject::Create("ball");
        o->transform()->SetPosition(at);
        o->AddComponent<SphereCollider>()->SetRadius(radius);
        return o->AddComponent<Rigidbody>();
    }
    // The collider keeps its default size, which the stacking test takes to be 1 unit high.
    std::shared_ptr<Rigidbody> Crate(Vector3 at) {
        auto o = GameObject::Create("crate");
        o->transform()->SetPosition(at);
        o->AddComponent<BoxCollider>();
        return o->AddComponent<Rigidbody>();
    }
};

TEST_F(PhysicsTest, SphereDroppedOnGroundRestsAtItsRadiusAndSleeps) {
    Ground();
    auto ball = Ball({0, 3, 0}, 0.5f);
    Frames(50, kStep);
    EXPECT_LT(ball->transform()->position().y, 3.0f) << "gravity pulls the ball";
    // The fall of 2.5 units to contact takes about 0.7 s, and these five further seconds give the
    // ball time to settle and fall asleep.
    Frames(250, kStep);
    Vector3 p = ball->transform()->position();
    EXPECT_NEAR(p.y, 0.5f, 0.02f);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_TRUE(ball->IsSleeping());
    ball->WakeUp();
    EXPECT_FALSE(ball->IsSleeping());
}

TEST_F(PhysicsTest, StackOfBoxesSettlesWithoutDrifting) {
    Ground();
    std::vector<std::shared_ptr<Rigidbody>> stack;
    // Centres at 0.5, 1.5, 2.5 and 3.5 make the crates just touch from the start, so any later
    // offset comes from the solver and not from a drop.
    for (int i = 0; i < 4; ++i)
        stack.push_back(Crate({0, 0.5f + i * 1.0f, 0}));
    Frames(400, kStep);
    for (int i = 0; i < 4; ++i) {
        Vector3 p = stack[i]->transform()->position();
        EXPECT_NEAR(p.y, 0.5f + i, 0.05f) << "box " << i;
        EXPECT_NEAR(p.x, 0.0f, 0.02f) << "box " << i;
        EXPECT_NEAR(p.z, 0.0f, 0.02f) << "box " << i;
        EXPECT_LT(Quaternion::Angle(stack[i]->transform()->rotation(), Quaternion::identity()), 1.0f);
    }
}

TEST_F(PhysicsTest, ExplosionPushesBodiesInsideItsRadiusOutward) {
    Physics::SetGravity({0, 0, 0});
    auto nearRight = Ball({2, 0, 0});
    auto nearLeft = Ball({-1, 0, 0});
    auto farAway = Ball({10, 0, 0});
    for (auto& b : {nearRight, nearLeft, farAway})
        b->AddExplosionForce(10, {0, 0, 0}, 5, 0, ForceMode::Impulse);
    Frames(1, kStep);
    EXPECT_GT(nearRight->velocity().x, 0.0f);
    EXPECT_LT(nearLeft->velocity().x, 0.0f);
    // Falloff: the nearer body takes the stronger push (1 - d / r).
    EXPECT_NEAR(nearRight->velocity().x, 10 * (1 - 2.0f / 5) / nearRight->mass(), 1e-3f);
    // At distance 1 the factor is 1 - 1/5 = 0.8, an impulse of 8, against 1 - 2/5 = 0.6 and 6 for
    // the ball at distance 2. Distance counts to the centre of the ball, not to its surface.
    EXPECT_NEAR(nearLeft->velocity().x, -10 * (1 - 1.0f / 5) / nearLeft->mass(), 1e-3f);
    // Exact equality is meant: at distance 10 the ball is outside the radius of 5 and must receive
    // nothing at all, not merely a small push.
    EXPECT_EQ(farAway->velocity().x, 0.0f);
    EXPECT_EQ(farAway->transform()->position().x, 10.0f);
}

TEST_F(PhysicsTest, ForceModesScaleByMassAsTheirKindSays) {
    Physics::SetGravity({0, 0, 0});
    struct Case {
        ForceMode mode;
        float expected;  // velocity after one step for a push of 4 on a body of mass 2
    };
    // A push of 4 on mass 2 for one step of 0.02 s gives 4 / 2 * 0.02 = 0.04 as a force, 4 * 0.02
    // = 0.08 as an acceleration, 4 / 2 = 2 as an impulse and 4 as a velocity change. Only the
    // first two depend on the step, and only force and impulse on the mass.
    for (Case c : {Case{ForceMode::Force, 4 / 2.0f * kStep}, Case{ForceMode::Acceleration, 4 * kStep},
                   Case{ForceMode::Impulse, 2.0f}, Case{ForceMode::VelocityChange, 4.0f}}) {
        auto b = Ball({0, 0, 0});
        b->SetMass(2);
        b->AddForce({4, 0, 0}, c.mode);
        Frames(1, kStep);
        EXPECT_NEAR(b->velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
        // The next ball is created at the same point, so this one has to go or the two would
        // overlap and push each other.
        Object::DestroyImmediate(b->gameObjectRef());
    }
}

TEST_F(PhysicsTest, ConstraintsAndKinematicBodiesHoldStill) {
    Physics::SetGravity({0, -9.81f, 0});
    auto frozen = Ball({0, 5, 0});
    frozen->SetConstraints(kFreezePositionY);
    frozen->AddForce({1, 0, 0}, ForceMode::VelocityChange);
    auto kinematic = Ball({5, 5, 0});
    kinematic->SetIsKinematic(true);
    auto floating = Ball({10, 5, 0});
    floating->SetUseGravity(false);
    Frames(10, kStep);
    EXPECT_NEAR(frozen->transform()->position().y, 5.0f, 1e-5f);
    // Only y is frozen: a speed of 1 over 10 steps of 0.02 s carries the ball about 0.2 along x.
    EXPECT_GT(frozen->transform()->position().x, 0.1f);
    EXPECT_EQ(kinematic->transform()->position().y, 5.0f);
    EXPECT_EQ(floating->transform()->position().y, 5.0f);
    // Moving the transform by hand teleports the body.
    floating->transform()->SetPosition({10, 8, 0});
    Frames(1, kStep);
    // Reads the body's own position, not the transform just written, to show that the new place
    // reached the simulation.
    EXPECT_NEAR(floating->position().y, 8.0f, 1e-5f);
}

TEST_F(PhysicsTest, IgnoredLayersPassThroughEachOther) {
    Ground(3);
    Physics::IgnoreLayerCollision(3, 5);
    // The pair was set as (3, 5) and is asked for as (5, 3), because ignoring works both ways.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 40));
    auto ghost = Ball({0, 2, 0});
    // The layer changes after the collider and body were added, so the new value has to reach them
    // as well.
    ghost->gameObject()->SetLayer(5);
    auto solid = Ball({3, 2, 0});
    Frames(100, kStep);
    // Two seconds of free fall cover nearly 20 units, so a ghost that meets no ground is far below
    // this bound.
    EXPECT_LT(ghost->transform()->position().y, -1.0f);
    EXPECT_NEAR(solid->transform()->position().y, 0.5f, 0.02f);
    Physics::IgnoreLayerCollision(3, 5, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 5));
}

// Writes what its object hears into a log it does not own; the test must set the pointer before
// running a frame that can deliver an event.
struct Recorder : Behaviour, ITriggerListener, ICollisionListener {
    std::vector<std::string>* log = nullptr;
    bool destroyOtherOnEnter = false;
    bool destroyOtherOnHit = false;
    void OnTriggerEnter(Collider& other) override {
        log->push_back(name() + " enter " + other.name());
        // The entry above is written first because it needs the other object's name. Destroying
        // happens inside the callback on purpose, while the physics step is still delivering
        // events.
        if (destroyOtherOnEnter) Object::DestroyImmediate(other.gameObjectRef());
    }
    // Stays are counted, not logged, so that tests can compare the log exactly without knowing how
    // many steps an overlap lasts.
    void OnTriggerStay(Collider& other) override { ++stays; }
    void OnTriggerExit(Collider& other) override { log->push_back(name() + " exit " + other.name()); }
    void OnCollisionEnter(Collision& c) override {
        log->push_back(name() + " hit " + c.collider->name());
        if (destroyOtherOnHit) Object::DestroyImmediate(c.collider->gameObjectRef());
        // With no contacts reported, the previous normal is kept.
        if (!c.contacts.empty()) lastNormal = c.contacts[0].normal;
    }
    void OnCollisionExit(Collision& c) override { log->push_back(name() + " left " + c.collider->name()); }
    int stays = 0;
    Vector3 lastNormal;
};

TEST_F(PhysicsTest, BodyPassingThroughTriggerEntersAndExitsOnce) {
    Physics::SetGravity({0, 0, 0});
    std::vector<std::string> log;
    auto zone = GameObject::Create("zone");
    auto box = zone->AddComponent<BoxCollider>();
    box->SetSize({2, 2, 2});
    box->SetIsTrigger(true);
    auto zoneRec = zone->AddComponent<Recorder>();
    zoneRec->log = &log;
    auto ball = Ball({-5, 0, 0}, 0.25f);
    auto ballRec = ball->gameObject()->AddComponent<Recorder>();
    ballRec->log = &log;
    ball->SetVelocity({5, 0, 0});
    Frames(150, kStep);  // 15 units: through the zone and out
    EXPECT_GT(ball->transform()->position().x, 5.0f);
    // Comparing the full list checks the count and the order together: the zone hears each event
    // before the ball does.
    EXPECT_EQ(log, (std::vector<std::string>{"zone enter ball", "ball enter zone", "zone exit ball",
                                             "ball exit zone"}));
    // About 2.5 units inside at 0.1 per step.
    EXPECT_GT(zoneRec->stays, 15);
    // The overlap lasts for the zone's width of 2 plus the ball's diameter of 0.5, which at 0.1
    // per step is about 25 stays.
    EXPECT_LT(zoneRec->stays, 30);
}

TEST_F(PhysicsTest, CollisionEnterAndExitReachBothObjects) {
    std::vector<std::string> log;
    auto ground = Ground();
    ground->AddComponent<Recorder>()->log = &log;
    auto ball = Ball({0, 1, 0});
    auto rec = ball->gameObject()->AddComponent<Recorder>();
    rec->log = &log;
    Frames(60, kStep);
    // The ball lands after roughly 16 of the 60 steps, so the list also shows that resting contact
    // gives no repeated hits or exits.
    EXPECT_EQ(log, (std::vector<std::string>{"ground hit ball", "ball hit ground"}));
    EXPECT_NEAR(rec->lastNormal.y, 1.0f, 1e-3f) << "the normal points towards the receiving collider";
    ball->SetVelocity({0, 10, 0});
    Frames(5, kStep);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "ground left ball");
}

TEST_F(PhysicsTest, CallbackThatDestroysTheOtherObjectIsSafe) {
    Physics::SetGravity({0, 0, 0});
    std::vector<std::string> log;
    auto zone = GameObject::Create("zone");
    auto box = zone->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    auto rec = zone->AddComponent<Recorder>();
    rec->log = &log;
    rec->destroyOtherOnEnter = true;
    auto ball = Ball({0, 0, 0});
    ball->gameObject()->AddComponent<Recorder>()->log = &log;
    std::weak_ptr<GameObject> weak = ball->gameObjectRef();
    // Drops the test's own handle, so that it is not what keeps the body alive.
    ball.reset();
    Frames(5, kStep);
    // Either outcome is accepted, as something may still hold a destroyed object for a while.
    EXPECT_TRUE(weak.expired() || weak.lock()->IsDestroyed());
    // The ball has a Recorder too, and its own enter event would normally follow the zone's.
    EXPECT_EQ(log, std::vector<std::string>{"zone enter ball"}) << "the destroyed side hears nothing more";
}

TEST_F(PhysicsTest, MeshCollidersCarryBodiesAndAnswerRays) {
    // A concave ground of one large quad turned to face up, and a convex cube falling on it.
    auto ground = GameObject::Create("ground");
    ground->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
    // Scale acts in the quad's own space before the rotation, so x and y are the two that become
    // the ground's extent.
    ground->transform()->SetLocalScale({40, 40, 1});
    auto groundMesh = ground->AddComponent<MeshCollider>();
    groundMesh->SetSharedMesh(Mesh::CreateQuad());
    auto box = GameObject::Create("box");
    box->transform()->SetPosition({0, 2, 0});
    auto hull = box->AddComponent<MeshCollider>();
    hull->SetSharedMesh(Mesh::CreateCube());
    // This collider moves with a Rigidbody and is made convex, while the ground has no body and
    // stays concave.
    hull->SetConvex(true);
    auto rb = box->AddComponent<Rigidbody>();
    auto ball = Ball({3, 2, 0});
    Frames(150, kStep);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.02f);
    RaycastHit hit;
    // The ray starts at x = -5, clear of the box and the ball, and drops from y = 3 to the ground
    // at 0, hence the distance of 3.
    ASSERT_TRUE(Physics::Raycast({-5, 3, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, groundMesh.get());
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
    // Without a mesh a mesh collider is not in the world.
    groundMesh->SetSharedMesh(nullptr);
    // No frame runs in between, so removing the mesh must affect queries at once.
    EXPECT_FALSE(Physics::Raycast({-5, 3, 0}, {0, -1, 0}, hit));
}

TEST_F(PhysicsTest, CollisionCallbacksMayDestroyBodiesOfLaterPairs) {
    std::vector<std::string> log;
    auto ground = Ground();
    auto rec = ground->AddComponent<Recorder>();
    rec->log = &log;
    rec->destroyOtherOnHit = true;
    for (int i = 0; i < 3; ++i) {
        // Equal heights make the three balls land in the same step, so destroying the first
        // happens while the other pairs still wait for their callbacks.
        auto b = Ball({i * 2.0f, 1, 0});
        b->gameObject()->SetName("ball" + std::to_string(i));
        b->gameObject()->AddComponent<Recorder>()->log = &log;
    }
    Frames(60, kStep);
    // No ball logs a hit of its own, since the ground's callback comes first and destroys it, and
    // no exit follows for the destroyed balls.
    EXPECT_EQ(log, (std::vector<std::string>{"ground hit ball0", "ground hit ball1", "ground hit ball2"}));
}

TEST_F(PhysicsTest, FurtherCollidersRideWithTheirBodyWithoutPushingIt) {
    Ground();
    auto o = GameObject::Create("dumbbell");
    o->transform()->SetPosition({0, 2, 0});
    o->AddComponent<SphereCollider>()->SetRadius(0.5f);
    auto side = o->AddComponent<SphereCollider>();
    side->SetCenter({0.3f, 0, 0});  // overlaps the driven sphere
    auto rb = o->AddComponent<Rigidbody>();
    // Without rotation the second sphere keeps its offset along world x, which the bounds check
    // below relies on.
    rb->SetConstraints(kFreezeRotation);
    Frames(100, kStep);
    // If the overlapping sphere collided with its own body, the push would show up as a shift
    // along x.
    EXPECT_NEAR(o->transform()->position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(o->transform()->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(side->bounds().center.x, 0.3f, 0.01f);
}

TEST_F(PhysicsTest, DisabledColliderLeavesTheWorld) {
    auto ground = Ground();
    auto ball = Ball({0, 0.5f, 0});
    Frames(5, kStep);
    ground->GetComponent<BoxCollider>()->SetEnabled(false);
    Frames(30, kStep);
    // The ball had been resting on the ground, so it must start falling once its support is gone;
    // 0.6 s of free fall takes it about 1.8 down from 0.5.
    EXPECT_LT(ball->transform()->position().y, 0.0f);
}

}  // namespace
