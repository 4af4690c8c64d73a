// Two agents walk head-on along the same line of a wide floor: with obstacle avoidance they steer
// round each other and still arrive; without it they walk straight through each other.

#include <gtest/gtest.h>

#include <algorithm>

#include "Corridor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "support/EngineFixture.h"

namespace kestrel {
namespace {

class NavMeshAvoidanceTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        NavMeshBuilder builder;
        // The agents walk along z = 5, the middle of the floor, which leaves them equal room to
        // swerve to both sides.
        testing_nav::AddBox(builder, 0, 0, 20, 10);
        NavMesh::SetActive(builder.Build(testing_nav::kCorridorSettings, "Floor"));
    }
    void TearDown() override {
        NavMesh::SetActive(nullptr);
        EngineTest::TearDown();
    }
    std::shared_ptr<NavMeshAgent> MakeAgent(Vector3 at, ObstacleAvoidanceType type) {
        auto go = GameObject::Create("Walker");
        go->transform()->SetPosition(at);
        auto agent = go->AddComponent<NavMeshAgent>();
        agent->speed = 3;
        agent->angularSpeed = 3600;
        agent->radius = 0.5f;
        agent->obstacleAvoidanceType = type;
        return agent;
    }
    // Distance on the ground plane only; height is dropped so that differences in the baked
    // surface do not count as a gap.
    static float Apart(const NavMeshAgent& a, const NavMeshAgent& b) {
        Vector3 d = a.transform()->position() - b.transform()->position();
        d.y = 0;
        return d.magnitude();
    }
    struct Run {
        float closest = 1e9f;
        bool bothArrived = false;
        Vector3 westEnd, eastEnd;
    };
    // Sends two agents to each other's starting point and records the smallest distance seen after
    // any frame. The checks inside are EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    Run HeadOn(ObstacleAvoidanceType type) {
        const Vector3 west{3, 0, 5}, east{17, 0, 5};
        auto a = MakeAgent(west, type);
        auto b = MakeAgent(east, type);
        EXPECT_TRUE(a->SetDestination(east));
        EXPECT_TRUE(b->SetDestination(west));
        Run run;
        // The cap is 400 * 0.05 * 3 = 60 units of walking for a straight distance of 14, so a
        // detour fits and a stuck pair still ends the loop.
        for (int frame = 0; frame < 400 && !run.bothArrived; ++frame) {
            Frames(1, 0.05);
            run.closest = std::min(run.closest, Apart(*a, *b));
            run.bothArrived = !a->hasPath() && !b->hasPath();
        }
        // The agents have swapped sides: b started in the east and ends in the west.
        run.westEnd = b->transform()->position();
        run.eastEnd = a->transform()->position();
        a->gameObject()->SetActive(false);  // out of the way of the next pair
        b->gameObject()->SetActive(false);
        return run;
    }
};

TEST_F(NavMeshAvoidanceTest, AgentsThatAvoidPassWithoutOverlapping) {
    for (auto type : {ObstacleAvoidanceType::LowQualityObstacleAvoidance,
                      ObstacleAvoidanceType::HighQualityObstacleAvoidance}) {
        SCOPED_TRACE(static_cast<int>(type));
        const Run run = HeadOn(type);
        // Two radii of 0.5 touch at a distance of 1. A tenth of that is allowed as overlap.
        EXPECT_GE(run.closest, 0.9f * (0.5f + 0.5f));
        EXPECT_TRUE(run.bothArrived);
        EXPECT_NEAR(run.eastEnd.x, 17, 0.05f);
        EXPECT_NEAR(run.eastEnd.z, 5, 0.05f);
        EXPECT_NEAR(run.westEnd.x, 3, 0.05f);
        EXPECT_TRUE(NavMesh::active()->SamplePosition(run.eastEnd, 0.01f).hit);
    }
}

TEST_F(NavMeshAvoidanceTest, WithoutAvoidanceTheyWalkThroughEachOther) {
    const Run run = HeadOn(ObstacleAvoidanceType::None);
    // The pair closes by 0.3 a frame and is only measured between frames, so the smallest gap seen
    // need not be 0. From 14 apart it is 0.2 after 46 frames and 0.1 after 47.
    EXPECT_LT(run.closest, 0.2f);
    EXPECT_TRUE(run.bothArrived);
}

TEST_F(NavMeshAvoidanceTest, AStandingAgentIsWalkedAround) {
    // It has no destination and no avoidance of its own, so the walker has to do all the steering.
    auto standing = MakeAgent({10, 0, 5}, ObstacleAvoidanceType::None);
    auto walker = MakeAgent({3, 0, 5}, ObstacleAvoidanceType::GoodQualityObstacleAvoidance);
    ASSERT_TRUE(walker->SetDestination({17, 0, 5}));
    float closest = 1e9f;
    for (int frame = 0; frame < 400 && walker->hasPath(); ++frame) {
        Frames(1, 0.05);
        closest = std::min(closest, Apart(*walker, *standing));
    }
    // Tells an arrival from a loop that merely ran out of frames.
    EXPECT_FALSE(walker->hasPath());
    EXPECT_GE(closest, 0.9f);
    // The walker must go round and not push the other one aside.
    EXPECT_NEAR(standing->transform()->position().x, 10, 1e-4f);
}

}  // namespace
}  // namespace kestrel
