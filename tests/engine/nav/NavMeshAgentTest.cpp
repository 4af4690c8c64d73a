// An agent walks the L-shaped corridor frame by frame: it keeps its speed along the path, stays on
// the mesh, turns the way it walks and stops at its stopping distance.

#include <gtest/gtest.h>

#include <cmath>

#include "Corridor.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "support/EngineFixture.h"

namespace kestrel {
namespace {

class NavMeshAgentTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        mesh = testing_nav::BakeCorridor();
        NavMesh::SetActive(mesh);
    }
    void TearDown() override {
        // The active mesh is static state, so it must be cleared or it would reach the next test.
        NavMesh::SetActive(nullptr);
        EngineTest::TearDown();
    }
    // At the 0.05 second frames used here, 3600 degrees a second allows 180 degrees a frame, so
    // turning does not lag behind the path and the heading can be checked directly.
    std::shared_ptr<NavMeshAgent> MakeAgent(Vector3 at) {
        auto go = GameObject::Create("Walker");
        go->transform()->SetPosition(at);
        auto agent = go->AddComponent<NavMeshAgent>();
        agent->speed = 6;
        agent->angularSpeed = 3600;
        return agent;
    }
    std::shared_ptr<NavMesh> mesh;
};

TEST_F(NavMeshAgentTest, WalksThePathAtItsSpeedAndStopsAtTheDestination) {
    auto agent = MakeAgent({2, 0, 2});
    ASSERT_TRUE(agent->SetDestination({18, 0, 18}));
    ASSERT_TRUE(agent->hasPath());
    const float length = mesh->CalculatePath({2, 0, 2}, {18, 0, 18}).length();
    EXPECT_NEAR(agent->remainingDistance(), length, 1e-3f);
    const double dt = 0.05;
    const float perFrame = agent->speed * static_cast<float>(dt);
    // The path is about 28.8 long and a frame covers 6 * 0.05 = 0.3, so this comes to just under a
    // hundred frames.
    const int frames = static_cast<int>(std::ceil(length / perFrame));

    Frames(1, dt);  // Start runs before the first Update: the agent walks from this frame on
    // A quarter of the way is still well inside the first arm, which the heading check below
    // relies on.
    const int quarter = frames / 4;
    Frames(quarter, dt);
    ASSERT_TRUE(agent->hasPath());
    // It has covered its speed's worth for every frame, within one frame.
    const float walked = length - agent->remainingDistance();
    // The extra one is the single frame run before the quarter.
    EXPECT_NEAR(walked, perFrame * static_cast<float>(quarter + 1), perFrame + 0.01f);
    const Vector3 along = agent->transform()->position();
    EXPECT_TRUE(mesh->SamplePosition(along, 0.01f).hit) << "left the mesh";
    // It walks east along the first arm towards the inner corner, turned that way.
    EXPECT_NEAR(agent->transform()->eulerAngles().y, 90 + std::atan2(-1.6f, 14.1f) * Mathf::Rad2Deg, 2);

    // A full path's worth of frames on top of those already walked, so the agent has time to spare
    // for arriving.
    Frames(frames, dt);
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0);
    const Vector3 end = agent->transform()->position();
    EXPECT_NEAR(end.x, 18, 0.01f);
    EXPECT_NEAR(end.z, 18, 0.01f);
    EXPECT_NEAR(end.y, 0, testing_nav::kCorridorSettings.cellHeight * 2);
    // Yaw is 0 along +z and grows towards +x. The last leg goes 1.6 east and 14.1 north, which is
    // about 6.5 degrees.
    EXPECT_NEAR(agent->transform()->eulerAngles().y, std::atan2(1.6f, 14.1f) * Mathf::Rad2Deg, 2);
}

TEST_F(NavMeshAgentTest, StopsShortByTheStoppingDistance) {
    auto agent = MakeAgent({2, 0, 2});
    agent->stoppingDistance = 1.5f;
    ASSERT_TRUE(agent->SetDestination({12, 0, 2}));
    // The walk is 10 - 1.5 = 8.5 long, about 29 frames at 0.3 each, so the agent has long stopped
    // when the position is read.
    Frames(100, 0.05);
    EXPECT_FALSE(agent->hasPath());
    EXPECT_NEAR(agent->transform()->position().x, 10.5f, 0.01f);
}

TEST_F(NavMeshAgentTest, DestinationsOffTheMeshOrWithoutAMesh) {
    auto agent = MakeAgent({2, 0, 2});
    EXPECT_FALSE(agent->SetDestination({8, 0, 40}));  // far from any polygon
    EXPECT_FALSE(agent->hasPath());
    NavMesh::SetActive(nullptr);
    EXPECT_FALSE(agent->SetDestination({18, 0, 18}));
    // A mesh set on the agent itself serves even though no mesh is active.
    agent->SetNavMesh(mesh);
    EXPECT_TRUE(agent->SetDestination({18, 0, 18}));
    Frames(3, 0.05);
    // Three frames cover at most 0.9, and the path starts almost due east. The bound of 2.5 leaves
    // room for a frame without movement.
    EXPECT_GT(agent->transform()->position().x, 2.5f);
}

TEST_F(NavMeshAgentTest, TemplatesSetItsFieldsAndUnsoundOnesAreRefused) {
    RegisterNavComponents();
    // The fields text is pasted in as a complete JSON object, braces included.
    auto agentTemplate = [](const std::string& fields) {
        return R"({"format": 1, "root": {"name": "Guard", "components": [{"type": "NavMeshAgent", "fields": )" +
               fields + "}]}}";
    };
    auto guard = Instantiate(ObjectTemplate::Parse(
        agentTemplate(
            R"({"speed": 2, "angularSpeed": 90, "stoppingDistance": 0.5, "radius": 0.4, "obstacleAvoidanceType": 2})"),
        "guard"));
    auto agent = guard->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->speed, 2);
    EXPECT_EQ(agent->angularSpeed, 90);
    EXPECT_EQ(agent->stoppingDistance, 0.5f);
    EXPECT_EQ(agent->radius, 0.4f);
    EXPECT_EQ(agent->obstacleAvoidanceType, ObstacleAvoidanceType::MedQualityObstacleAvoidance);
    // One bad field at a time, so each check is exercised alone. The values 5 and -1 lie outside
    // the accepted avoidance types on either side.
    for (const char* bad :
         {R"({"speed": -1})", R"({"stoppingDistance": -0.5})", R"({"angularSpeed": -3})",
          R"({"radius": -0.1})", R"({"obstacleAvoidanceType": 5})", R"({"obstacleAvoidanceType": -1})"}) {
        // Parsing and instantiating share the try block, so either step may refuse the field, as
        // long as the message names the component.
        try {
            Instantiate(ObjectTemplate::Parse(agentTemplate(bad), "guard"));
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("NavMeshAgent."), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace kestrel
