// Line and trail renderers: where their points go and how wide and what colour the strip is there.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/particles/LineRenderer.h"
#include "engine/particles/TrailRenderer.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing_support::EngineTest;

namespace {
constexpr float kEps = 1e-4f;

void ExpectNear(Vector3 a, Vector3 b, const std::string& what) {
    EXPECT_NEAR(Vector3::Distance(a, b), 0, kEps) << what << ": " << a << " vs " << b;
}
}  // namespace

// Without a camera drawing, strips face -z: a line along +x spreads along y (+side up).
TEST_F(EngineTest, LineWidthAndColourFollowTheDistanceAlongIt) {
    auto go = GameObject::Create("Line");
    auto line = go->AddComponent<LineRenderer>();
    line->SetPositions({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    line->SetWidth(1, 3);
    line->widthMultiplier = 0.5f;
    line->SetColors(Color::white(), Color(0, 0, 0, 0));

    auto mesh = line->drawnMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertexCount(), 6);
    const float t[] = {0, 1.0f / 3.0f, 1};
    const float x[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        float half = 0.5f * (1 + 2 * t[i]) * 0.5f;
        ExpectNear(mesh->vertices()[2 * i], {x[i], half, 0}, "upper " + std::to_string(i));
        ExpectNear(mesh->vertices()[2 * i + 1], {x[i], -half, 0}, "lower " + std::to_string(i));
        Color c = mesh->colors()[2 * i];
        EXPECT_NEAR(c.r, 1 - t[i], kEps);
        EXPECT_NEAR(c.a, 1 - t[i], kEps);
        EXPECT_NEAR(mesh->uv()[2 * i].x, t[i], kEps);
    }
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
    Bounds b = line->bounds();
    EXPECT_NEAR(b.max().x, 3 + 0.75f, kEps);
    EXPECT_NEAR(b.min().y, -0.75f, kEps);

    // Local space follows the object; a loop returns to its first point at t = 1.
    line->useWorldSpace = false;
    line->loop = true;
    line->SetWidth(1, 1);
    go->transform()->SetPosition({0, 2, 0});
    mesh = line->drawnMesh();
    ASSERT_EQ(mesh->vertexCount(), 8);
    ExpectNear(mesh->vertices()[6], mesh->vertices()[0], "closing point");
    EXPECT_NEAR(mesh->uv()[6].x, 1, kEps);
    EXPECT_NEAR(mesh->vertices()[2].y, 2.5f, kEps);

    // A camera looking down the -y axis sees the strip spread along z instead.
    auto camGo = GameObject::Create("Camera");
    camGo->transform()->SetPosition({1, 10, 0});
    camGo->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
    auto cam = camGo->AddComponent<Camera>();
    line->useWorldSpace = true;
    line->loop = false;
    line->SetPositions({{0, 0, 0}, {2, 0, 0}});
    Camera::current = cam.get();
    mesh = line->drawnMesh();
    Camera::current = nullptr;
    for (const auto& v : mesh->vertices()) {
        EXPECT_NEAR(v.y, 0, kEps);
        EXPECT_NEAR(std::abs(v.z), 0.5f, kEps);
    }
}

TEST_F(EngineTest, LinePositionsAreCheckedAndTooFewDrawNothing) {
    auto line = GameObject::Create("Line")->AddComponent<LineRenderer>();
    line->SetPositionCount(1);
    EXPECT_EQ(line->drawnMesh(), nullptr);
    EXPECT_THROW(line->SetPosition(1, {}), std::out_of_range);
    EXPECT_THROW(line->GetPosition(-1), std::out_of_range);
    EXPECT_THROW(line->SetPositionCount(-1), std::invalid_argument);
    EXPECT_EQ(line->positionCount(), 1);
    line->SetPositionCount(3);
    line->SetPosition(2, {1, 2, 3});
    EXPECT_EQ(line->GetPosition(2), Vector3(1, 2, 3));
    EXPECT_EQ(line->GetPosition(1), Vector3());
}

// The object moves 1/16 a frame of 1/8 s: with points at least 1/8 apart and kept half a second, a
// point is kept every other frame and dropped once older than 0.5 s.
TEST_F(EngineTest, TrailKeepsPointsByDistanceAndDropsThemByAge) {
    auto go = GameObject::Create("Blade");
    auto trail = go->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->minVertexDistance = 0.125f;
    trail->widthCurve = AnimationCurve::Linear(0, 1, 1, 0);
    trail->widthMultiplier = 2;
    trail->colorGradient.SetKeys({{Color::red(), 0}, {Color::blue(), 1}}, {});
    const int kept[] = {1, 1, 2, 2, 3, 2, 3, 2};
    for (int k = 1; k <= 8; ++k) {
        go->transform()->SetPosition({0.0625f * k, 0, 0});
        Frames(1, 0.125);
        EXPECT_EQ(trail->positionCount(), kept[k - 1]) << "frame " << k;
    }
    EXPECT_EQ(trail->GetPosition(0), Vector3(0.3125f, 0, 0));  // frame 5's point
    // Head (age 0) at the object, then frame 7's point (1/8 s old) and frame 5's (3/8 s).
    auto points = trail->StripPoints();
    ASSERT_EQ(points.size(), 3u);
    const float x[] = {0.5f, 0.4375f, 0.3125f}, t[] = {0, 0.25f, 0.75f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i].position, Vector3(x[i], 0, 0));
        EXPECT_NEAR(points[i].width, 2 * (1 - t[i]), kEps);
        EXPECT_NEAR(points[i].color.b, t[i], kEps);
    }
    ASSERT_TRUE(trail->drawnMesh());
    EXPECT_EQ(trail->drawnMesh()->vertexCount(), 6);

    // Not emitting: nothing new, the rest ages out.
    trail->emitting = false;
    go->transform()->SetPosition({5, 0, 0});
    Frames(2, 0.125);
    EXPECT_EQ(trail->positionCount(), 1);
    Frames(2, 0.125);
    EXPECT_EQ(trail->positionCount(), 0);
    EXPECT_EQ(trail->drawnMesh(), nullptr);

    trail->emitting = true;
    Frames(1, 0.125);
    EXPECT_EQ(trail->positionCount(), 1);
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

// A child's trail follows its world position as the parent moves.
TEST_F(EngineTest, TrailFollowsTheWorldPositionOfItsObject) {
    auto parent = GameObject::Create("Arm");
    auto child = GameObject::Create("Tip");
    child->transform()->SetParent(parent->transform());
    child->transform()->SetLocalPosition({0, 1, 0});
    auto trail = child->AddComponent<TrailRenderer>();
    Frames(1, 0.125);
    parent->transform()->SetPosition({3, 0, 0});
    Frames(1, 0.125);
    ASSERT_EQ(trail->positionCount(), 2);
    EXPECT_EQ(trail->GetPosition(0), Vector3(0, 1, 0));
    EXPECT_EQ(trail->GetPosition(1), Vector3(3, 1, 0));
}
