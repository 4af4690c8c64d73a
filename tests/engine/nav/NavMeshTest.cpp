// Navigation meshes baked from an L-shaped corridor: paths, sampling and walk-rays measured against
// the corridor's geometry, and damaged payloads refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Corridor.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetError.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"
#include "support/EngineFixture.h"

namespace kestrel {
namespace {

using testing_nav::BakeCorridor;
using testing_nav::kClearance;
using testing_nav::kCorridorSettings;

TEST(NavMeshBuilder, LCorridorPathIsTheShortestWithinOnePercent) {
    auto mesh = BakeCorridor();
    ASSERT_GT(mesh->polygonCount(), 0);
    const Vector3 from{2, 0, 2}, to{18, 0, 18};
    const NavMeshPath path = mesh->CalculatePath(from, to);
    ASSERT_EQ(path.status, NavMeshPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);  // it must turn round the inner corner
    // The shortest walk for a round agent of the mesh's clearance c: tangent from the start to the
    // circle of radius c round the inner corner (16, 4), along its arc on the walkable side, tangent
    // on to the end.
    const float c = kClearance;
    const Vector3 corner{16, 0, 4};
    const Vector3 toStart = from - corner, toEnd = to - corner;
    const float dStart = toStart.magnitude(), dEnd = toEnd.magnitude();
    const float pi = 3.14159265f;
    // counter-clockwise from the start's direction to the end's, through the walkable -45 degrees
    float turn = std::atan2(toEnd.z, toEnd.x) - std::atan2(toStart.z, toStart.x);
    while (turn < 0)
        turn += 2 * pi;
    const float arc = c * (turn - std::acos(c / dStart) - std::acos(c / dEnd));
    const float shortest = std::sqrt(dStart * dStart - c * c) + std::sqrt(dEnd * dEnd - c * c) + arc;
    EXPECT_NEAR(path.length(), shortest, shortest * 0.01f);
    // and never shorter than the walk of a point through the corner itself
    EXPECT_GE(path.length(), dStart + dEnd);
    EXPECT_NEAR(path.corners.front().x, 2, 0.01f);
    EXPECT_NEAR(path.corners.back().z, 18, 0.01f);
    for (const Vector3& c : path.corners)
        EXPECT_NEAR(c.y, 0, kCorridorSettings.cellHeight * 2);
}

// A floor cluttered with crates at odd angles and a ramp up to a platform: what Recast makes of it
// passes the loader's checks (the builder runs them), and paths lead round the crates and up.
TEST(NavMeshBuilder, ClutteredFloorBakesIntoALoadableMesh) {
    NavMeshBuilder builder;
    testing_nav::AddBox(builder, 0, 0, 30, 30);
    for (int i = 0; i < 7; ++i) {
        const Quaternion turn = Quaternion::Euler(0, 13.0f * static_cast<float>(i) + 7, 0);
        const Vector3 c{4.0f + 3.3f * static_cast<float>(i), 0, 6.0f + 2.1f * static_cast<float>(i % 3)};
        std::vector<Vector3> v;
        for (int k = 0; k < 8; ++k)
            v.push_back(
                c + turn * Vector3{(k & 1) ? 0.8f : -0.8f, (k & 2) ? 1.5f : 0.0f, (k & 4) ? 0.6f : -0.6f});
        const uint32_t box[] = {2, 3, 7, 2, 7, 6, 0, 4, 5, 0, 5, 1, 0, 2, 6, 0, 6, 4,
                                1, 5, 7, 1, 7, 3, 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5};
        builder.AddTriangles(v, box);
    }
    const Vector3 ramp[] = {{10, 0, 20},    {14, 0, 20},    {14, 1.5f, 26},
                            {10, 1.5f, 26}, {10, 1.5f, 30}, {14, 1.5f, 30}};
    const uint32_t rampTris[] = {0, 3, 2, 0, 2, 1, 3, 4, 5, 3, 5, 2};
    builder.AddTriangles(ramp, rampTris);
    for (float cell : {0.17f, 0.3f, 0.45f}) {
        NavMeshBuildSettings coarse = kCorridorSettings;
        coarse.cellSize = cell;
        EXPECT_NO_THROW(builder.Build(coarse)) << "cell size " << cell;
    }
    std::shared_ptr<NavMesh> mesh;
    ASSERT_NO_THROW(mesh = builder.Build(kCorridorSettings));
    ASSERT_NO_THROW(NavMesh::Decode(mesh->Encode(), "Cluttered", "test"));
    const NavMeshPath across = mesh->CalculatePath({1, 0, 7}, {29, 0, 7});
    EXPECT_EQ(across.status, NavMeshPathStatus::Complete);
    EXPECT_GT(across.length(), 28.0f);
    const NavMeshPath up = mesh->CalculatePath({12, 0, 15}, {12, 1.5f, 28.5f});
    ASSERT_EQ(up.status, NavMeshPathStatus::Complete);
    EXPECT_NEAR(up.corners.back().y, 1.5f, 0.25f);
}

TEST(NavMeshBuilder, SettingsAndTrianglesAreChecked) {
    NavMeshBuilder builder;
    const Vector3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const uint32_t outside[] = {0, 1, 3};
    EXPECT_THROW(builder.AddTriangles(v, outside), std::invalid_argument);
    const uint32_t two[] = {0, 1};
    EXPECT_THROW(builder.AddTriangles(v, two), std::invalid_argument);
    EXPECT_EQ(builder.triangleCount(), 0u);
    EXPECT_THROW(builder.BuildDetourData({}), std::runtime_error);  // nothing to bake
    const uint32_t tri[] = {0, 2, 1};
    builder.AddTriangles(v, tri);
    NavMeshBuildSettings bad;
    bad.agentRadius = -1;
    EXPECT_THROW(builder.BuildDetourData(bad), std::invalid_argument);
    bad = {};
    bad.cellSize = std::nanf("");
    EXPECT_THROW(builder.BuildDetourData(bad), std::invalid_argument);
    // A floor smaller than the agent leaves nothing to walk on: an error, not an empty mesh.
    EXPECT_THROW(builder.BuildDetourData({}), std::runtime_error);
}

TEST(NavMesh, SampleOffTheMeshSnapsToTheNearestEdge) {
    auto mesh = BakeCorridor();
    // Below the corridor's south wall (z = 0): the walkable edge is the clearance inside it.
    NavMeshHit hit = mesh->SamplePosition({10, 0, -2}, 5);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.x, 10, 0.05f);
    EXPECT_NEAR(hit.position.z, kClearance, 0.05f);
    EXPECT_NEAR(hit.distance, std::hypot(2 + kClearance, hit.position.y), 1e-3f);
    // On the mesh the point is its own nearest, a little above it snaps down.
    hit = mesh->SamplePosition({8, 0.5f, 2}, 1);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.x, 8, 1e-3f);
    EXPECT_NEAR(hit.position.z, 2, 1e-3f);
    EXPECT_NEAR(hit.position.y, 0, kCorridorSettings.cellHeight * 2);
    // Too far: no hit.
    EXPECT_FALSE(mesh->SamplePosition({10, 0, -2}, 1).hit);
    EXPECT_FALSE(mesh->SamplePosition({8, 0, 12}, 1.5f).hit);  // inside the L's empty quarter
    // A search as wide as the world finds the same edge.
    EXPECT_NEAR(mesh->SamplePosition({10, 0, -2}, 1e5f).position.z, kClearance, 0.05f);
    // Points beyond any world are refused rather than handed to Detour.
    EXPECT_FALSE(mesh->SamplePosition({1e30f, 0, 0}, 1e30f).hit);
    EXPECT_EQ(mesh->CalculatePath({2, 0, 2}, {2, 1e30f, 2}).status, NavMeshPathStatus::Invalid);
}

TEST(NavMesh, RaycastStopsAtTheWall) {
    auto mesh = BakeCorridor();
    // North across the wall z = 4 of the east-west arm.
    NavMeshHit hit = mesh->Raycast({2, 0, 2}, {2, 0, 10});
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.x, 2, 0.01f);
    EXPECT_NEAR(hit.position.z, 4 - kClearance, 0.05f);
    EXPECT_NEAR(hit.distance, 2 - kClearance, 0.05f);
    EXPECT_NEAR(hit.normal.z, -1, 0.01f);
    EXPECT_NEAR(hit.normal.x, 0, 0.01f);
    // Along the arm nothing is in the way.
    hit = mesh->Raycast({2, 0, 2}, {12, 0, 2});
    EXPECT_FALSE(hit.hit);
    EXPECT_NEAR(hit.position.x, 12, 1e-3f);
    EXPECT_NEAR(hit.distance, 10, 1e-3f);
}

TEST(NavMesh, UnreachableAndOffMeshPaths) {
    NavMeshBuilder builder;
    testing_nav::AddBox(builder, 0, 0, 6, 6);
    testing_nav::AddBox(builder, 10, 0, 16, 6);  // an island of its own
    auto mesh = builder.Build(kCorridorSettings);
    const NavMeshPath partial = mesh->CalculatePath({1, 0, 3}, {13, 0, 3});
    ASSERT_EQ(partial.status, NavMeshPathStatus::Partial);
    EXPECT_NEAR(partial.corners.back().x, 6 - kClearance, 0.05f);
    const NavMeshPath none = mesh->CalculatePath({1, 0, 3}, {40, 0, 40});
    EXPECT_EQ(none.status, NavMeshPathStatus::Invalid);
    EXPECT_TRUE(none.corners.empty());
}

// Damaged payloads: each gives AssetError, never a crash or a mesh.
TEST(NavMesh, DamagedPayloadsAreRefused) {
    const std::vector<uint8_t> good = BakeCorridor()->Encode();
    ASSERT_NO_THROW(NavMesh::Decode(good, "Town", "test"));
    auto put32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    const size_t detour = NavMesh::kHeaderSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "cut short"},
        {"cut inside our header", [](auto& b) { b.resize(7); }, "cut short"},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "magic"},
        {"other version", [](auto& b) { b[4] = 2; }, "version 2"},
        {"unknown flags", [](auto& b) { b[6] = 1; }, "flags"},
        {"truncated", [](auto& b) { b.resize(b.size() - 10); }, "follow"},
        {"size says more", [&](auto& b) { put32(b, 8, static_cast<int32_t>(b.size())); }, "follow"},
        {"cut inside Detour's header",
         [&](auto& b) {
             b.resize(detour + 20);
             put32(b, 8, 20);
         },
         "cut short"},
        {"wrong Detour magic", [&](auto& b) { put32(b, detour, 0x12345678); }, "wrong magic"},
        {"other Detour version", [&](auto& b) { put32(b, detour + 4, 6); }, "version 6"},
        {"polygon count lies", [&](auto& b) { put32(b, detour + 24, 100000); }, "describes"},
        {"negative vertex count", [&](auto& b) { put32(b, detour + 28, -5); }, "outside 0"},
        {"link count lies", [&](auto& b) { put32(b, detour + 32, 7); }, "describes"},
        {"huge detail triangle count", [&](auto& b) { put32(b, detour + 44, 1 << 30); }, "outside 0"},
        {"vertex index outside",
         [&](auto& b) {
             int32_t verts;
             std::memcpy(&verts, b.data() + detour + 28, 4);
             // The first polygon's first vertex index: after Detour's 100-byte header, the
             // vertices and the polygon's first-link word.
             const size_t at = detour + 100 + static_cast<size_t>(verts) * 12 + 4;
             const uint16_t big = 60000;
             std::memcpy(b.data() + at, &big, 2);
         },
         "vertex outside"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        try {
            NavMesh::Decode(bytes, "Town", "bundle b, asset Town.navmesh");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            EXPECT_EQ(e.source(), "bundle b, asset Town.navmesh") << c.what;
        }
    }
}

class NavMeshBundleTest : public testing_support::EngineTest {};

TEST_F(NavMeshBundleTest, BundlesLoadNavMeshesAndLogDamagedOnes) {
    NavMesh::Register();
    EXPECT_EQ(AssetKindForFileName("maps/Town.NAVMESH"), AssetKind::NavMesh);
    EXPECT_STREQ(AssetKindName(AssetKind::NavMesh), "navigation mesh");
    std::vector<uint8_t> broken = BakeCorridor()->Encode();
    broken.resize(broken.size() / 2);
    AssetBundleBuilder builder("maps");
    builder.Add(AssetKind::NavMesh, "maps/Town.navmesh", BakeCorridor()->Encode());
    builder.Add(AssetKind::NavMesh, "maps/Broken.navmesh", std::move(broken));
    auto bundle = AssetBundle::LoadFromMemory(builder.Build());
    ASSERT_TRUE(bundle);
    auto town = bundle->LoadAsset<NavMesh>("maps/Town.navmesh");
    ASSERT_TRUE(town);
    EXPECT_EQ(town->name(), "Town");
    EXPECT_EQ(town->CalculatePath({2, 0, 2}, {18, 0, 18}).status, NavMeshPathStatus::Complete);
    EXPECT_FALSE(bundle->LoadAsset("maps/Broken.navmesh"));
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_NE(Logged(LogType::Error)[0].find("maps/Broken.navmesh"), std::string::npos);
    bundle->Unload(true);
}

}  // namespace
}  // namespace kestrel
