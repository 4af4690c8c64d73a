// Character joints: anchors held together, swing limits kept, and bodies leaving the world.

#include <gtest/gtest.h>

#include <algorithm>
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

// The angle about x by which `child` is turned from `parent`, in degrees, signed as AngleAxis turns.
float TurnAboutX(const Transform& parent, const Transform& child) {
    Quaternion rel = Quaternion::Inverse(parent.rotation()) * child.rotation();
    return 2.0f * std::atan2(rel.x, rel.w) * 57.29578f;
}

TEST_F(JointTest, TwistIsThisObjectsSignedTurnFromItsConnectedBody) {
    // A knee: the shin may bend one way about x (0 to 90 degrees), not the other. Without gravity
    // and with the thigh held, only the limit moves it.
    Physics::SetGravity({0, 0, 0});
    struct Case {
        float bend, low, high;
    };
    for (Case c : {Case{45, 0, 90}, Case{-45, 0, 90}, Case{-45, -90, 0}, Case{45, -90, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << "bent " << c.bend << " within [" << c.low << ", " << c.high << "]");
        auto thigh = GameObject::Create("thigh");
        thigh->transform()->SetPosition({0, 2, 0});
        thigh->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
        auto thighBody = thigh->AddComponent<Rigidbody>();
        thighBody->SetIsKinematic(true);
        auto knee = Limb({0, 1, 0}, {0, 0.5f, 0}, thighBody);
        knee->lowTwistLimit = c.low;
        knee->highTwistLimit = c.high;
        knee->swing1Limit = knee->swing2Limit = 5;
        Frames(1, kStep);  // the rest pose: straight
        auto shin = knee->GetComponent<Rigidbody>();
        Vector3 pivot{0, 1.5f, 0};
        Quaternion bent = Quaternion::AngleAxis(c.bend, {1, 0, 0});
        shin->transform()->SetPositionAndRotation(pivot + bent * Vector3{0, -0.5f, 0}, bent);
        Frames(60, kStep);
        // Within the limits it stays bent; beyond them the limit throws it back inside.
        const float turn = TurnAboutX(*thigh->transform(), *shin->transform());
        if (c.bend >= c.low && c.bend <= c.high) {
            EXPECT_NEAR(turn, c.bend, 2.0f);
        }
        EXPECT_GT(turn, c.low - 4.0f);
        EXPECT_LT(turn, c.high + 4.0f);
        EXPECT_NEAR((shin->transform()->TransformPoint({0, 0.5f, 0}) - pivot).magnitude(), 0, 0.02f);
        Object::DestroyImmediate(knee->gameObjectRef());
        Object::DestroyImmediate(thigh);
        Frames(1, kStep);
    }
}

TEST_F(JointTest, RestPoseIsTheEnabledPoseThroughKinematicAndColliderChanges) {
    // As a ragdoll is built: the joint enabled at the rest pose, its body kinematic without a
    // collider in the world while something else poses it, then switched to physics.
    Physics::SetGravity({0, 0, 0});
    auto limb = Limb({0, 4, 0}, {0, 1, 0});  // hangs straight down from (0, 5, 0)
    limb->swing1Limit = limb->swing2Limit = 10;
    limb->lowTwistLimit = limb->highTwistLimit = 0;
    auto body = limb->GetComponent<Rigidbody>();
    auto box = limb->GetComponent<BoxCollider>();
    body->SetIsKinematic(true);
    box->SetEnabled(false);
    Frames(2, kStep);
    // Posed 60 degrees out to the side, then let go.
    Quaternion out = Quaternion::AngleAxis(60, {0, 0, 1});
    body->transform()->SetPositionAndRotation(Vector3{0, 5, 0} + out * Vector3{0, -1, 0}, out);
    Frames(2, kStep);
    box->SetEnabled(true);
    body->SetIsKinematic(false);
    Frames(100, kStep);
    EXPECT_LT(SwingDegrees({0, 5, 0}, body->transform()->position()), 14.0f)
        << "the limit holds the limb near the rest pose it was enabled in, not the pose it was let go in";
    EXPECT_NEAR((body->transform()->position() - Vector3{0, 5, 0}).magnitude(), 1.0f, 0.03f);
}

TEST_F(JointTest, BodiesParentedToEachOtherStayJoined) {
    // A bone chain under a skeleton's root, at its own size and scaled: the lower limb's object is a
    // child of the upper's, its collider made first.
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        auto root = GameObject::Create("root");
        root->transform()->SetLocalScale({scale, scale, scale});
        auto bone = [](const char* name) {
            auto o = GameObject::Create(name);
            o->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
            return o->AddComponent<Rigidbody>();
        };
        auto lowerBody = bone("lower");
        auto upperBody = bone("upper");
        upperBody->transform()->SetParent(root->transform(), false);
        upperBody->transform()->SetLocalPosition({0, 4, 0});
        lowerBody->transform()->SetParent(upperBody->transform(), false);
        lowerBody->transform()->SetLocalPosition({0, -1, 0});
        upperBody->gameObject()->AddComponent<CharacterJoint>()->anchor = {0, 1, 0};  // to the world
        auto lower = lowerBody->gameObject()->AddComponent<CharacterJoint>();
        lower->anchor = {0, 1, 0};
        lower->connectedBody = upperBody;
        Frames(2, kStep);
        upperBody->AddForce({3, 0, 0}, ForceMode::VelocityChange);
        const Vector3 top{0, 5 * scale, 0};
        float swung = 0;
        for (int i = 0; i < 150; ++i) {
            Frames(1, kStep);
            Vector3 u = upperBody->transform()->position(), l = lowerBody->transform()->position();
            EXPECT_NEAR((u - top).magnitude(), scale, 0.05f * scale) << "step " << i;
            EXPECT_NEAR((l - u).magnitude(), scale, 0.05f * scale) << "step " << i;
            swung = std::max(swung, std::abs(u.x));
        }
        EXPECT_GT(swung, 0.2f);
        Object::DestroyImmediate(root);
        Frames(1, kStep);
    }
}

}  // namespace
