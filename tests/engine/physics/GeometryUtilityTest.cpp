// Frustum planes of a camera and boxes tested against them.

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/GeometryUtility.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

class GeometryUtilityTest : public testing_support::EngineTest {};

TEST_F(GeometryUtilityTest, CameraPlanesKeepWhatTheCameraSees) {
    auto go = GameObject::Create("eye");
    go->transform()->SetPosition({1, 2, 3});
    auto cam = go->AddComponent<Camera>();
    cam->fieldOfView = 90;
    cam->SetAspect(1);
    cam->nearClipPlane = 0.5f;
    cam->farClipPlane = 50;
    auto planes = GeometryUtility::CalculateFrustumPlanes(*cam);
    for (const Plane& p : planes)
        EXPECT_NEAR(p.normal.magnitude(), 1.0f, 1e-4f);
    // The near plane faces forward and lies 0.5 in front of the camera; the far one 50.
    EXPECT_NEAR(planes[4].normal.z, 1.0f, 1e-4f);
    EXPECT_NEAR(planes[4].GetDistanceToPoint({1, 2, 3.5f}), 0.0f, 1e-3f);
    EXPECT_NEAR(planes[5].GetDistanceToPoint({1, 2, 53}), 0.0f, 1e-2f);
    struct Case {
        Vector3 center;
        float size;
        bool inside;
    };
    const Case cases[] = {
        {{1, 2, 13}, 1, true},      // straight ahead
        {{1, 2, -7}, 1, false},     // behind
        {{1, 2, 80}, 1, false},     // beyond the far plane
        {{1, 2, 52}, 6, true},      // straddling the far plane
        {{15, 2, 13}, 1, false},    // right of a 90° view at 10 ahead
        {{11.4f, 2, 13}, 1, true},  // just reaching into it
        {{1, -12, 13}, 1, false},   // below
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeometryUtility::TestPlanesAABB(planes, Bounds(c.center, Vector3::one() * c.size)),
                  c.inside)
            << c.center.x << " " << c.center.y << " " << c.center.z;
}

}  // namespace
