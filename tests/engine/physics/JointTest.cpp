// Character joints: anchors held together, swing limits kept, and bodies leaving the world.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

constexpr double kStep = 0.02;

class JointTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Time::fixedDeltaTime = static_cast<float>(kStep);
        Physics::SetGravity({0, -9.81f, 0});
    }
    /// A small box body hanging at `at` from a joint `anchor` above it (in its own space).
    std::shared_ptr<CharacterJoint> Limb(Vector3 at, Vector3 anchor,
                                         std::shared_ptr<Rigidbody> to = nullptr) {
        auto o = GameObject::Create("limb");
        o->transform()->SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
        o->AddComponent<Rigidbody>();
        auto j = o->AddComponent<CharacterJoint>();
        j->anchor = anchor;
        j->connectedBody = std::move(to);
        return j;
    }
    static float SwingDegrees(Vector3 from, Vector3 to) {
        Vector3 d = (to - from).normalized();
        return std::acos(std::clamp(-d.y, -1.0f, 1.0f)) * 57.29578f;
    }
};

TEST_F(JointTest, ChainHangsFromTheWorldWithinItsSwingLimits) {
    auto upper = Limb({0, 4, 0}, {0, 1, 0});  // anchored to the world at (0, 5, 0)
    upper->swing1Limit = upper->swing2Limit = 30;
    upper->lowTwistLimit = -10;
    upper->highTwistLimit = 10;
    auto upperBody = upper->GetComponent<Rigidbody>();
    auto lower = Limb({0, 3, 0}, {0, 1, 0}, upperBody);
    auto lowerBody = lower->GetComponent<Rigidbody>();
    Frames(2, kStep);
    upperBody->AddForce({4, 0, 0}, ForceMode::VelocityChange);
    float worst = 0;
    for (int i = 0; i < 200; ++i) {
        Frames(1, kStep);
        Vector3 u = upperBody->transform()->position(), l = lowerBody->transform()->position();
        EXPECT_NEAR((u - Vector3{0, 5, 0}).magnitude(), 1.0f, 0.05f) << "step " << i;
        EXPECT_NEAR((l - u).magnitude(), 1.0f, 0.05f) << "step " << i;
        worst = std::max(worst, SwingDegrees({0, 5, 0}, u));
    }
    EXPECT_GT(worst, 20.0f) << "the push swings the limb";
    EXPECT_LT(worst, 34.0f) << "the limit holds it near 30 degrees";
}

TEST_F(JointTest, JointFollowsItsBodiesInAndOutOfTheWorld) {
    auto limb = Limb({0, 4, 0}, {0, 1, 0});
    auto body = limb->GetComponent<Rigidbody>();
    Frames(50, kStep);
    EXPECT_NEAR(body->transform()->position().y, 4.0f, 0.02f);
    // Without its collider the body leaves the world; the joint goes with it and comes back after.
    auto box = limb->GetComponent<BoxCollider>();
    box->SetEnabled(false);
    Frames(5, kStep);
    EXPECT_NEAR(body->transform()->position().y, 4.0f, 0.02f) << "a body outside the world stays put";
    box->SetEnabled(true);
    Frames(50, kStep);
    EXPECT_NEAR(body->transform()->position().y, 4.0f, 0.02f);
    limb->SetEnabled(false);
    Frames(30, kStep);
    EXPECT_LT(body->transform()->position().y, 3.0f) << "a disabled joint lets go";
    Object::DestroyImmediate(limb);
    Object::DestroyImmediate(body->gameObjectRef());
    Frames(2, kStep);
}

}  // namespace
