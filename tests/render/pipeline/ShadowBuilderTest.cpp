// The shadow camera's fit: every construction must see the whole slice of the main frustum, keep
// depth ordered along the light, and fall back to the orthographic box where a warp is undefined.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "render/pipeline/ShadowBuilder.h"
#include "support/EngineFixture.h"

namespace {

using ardenvale::ShadowBuilder;
using kestrel::Camera;
using kestrel::Matrix4x4;
using kestrel::Quaternion;
using kestrel::Vector3;
using kestrel::Vector4;

// Clip coordinates may exceed the unit cube by this fraction of w (float rounding on a tight fit).
constexpr float kTolerance = 1e-3f;

class ShadowBuilderTest : public testing_support::EngineTest {
protected:
    std::shared_ptr<Camera> MakeCamera(const std::string& name) {
        auto go = kestrel::GameObject::Create(name);
        return go->AddComponent<Camera>();
    }
    void SetUp() override {
        EngineTest::SetUp();
        main_ = MakeCamera("Main");
        light_ = MakeCamera("Light");
        light_->orthographic = true;
    }

    /// The slice's corners worked out from the camera's pose and lens alone.
    std::vector<Vector3> SliceCorners(float start, float distance) const {
        auto* t = main_->transform();
        float tanY = std::tan(main_->fieldOfView * kestrel::Mathf::Deg2Rad * 0.5f);
        float tanX = tanY * main_->aspect();
        std::vector<Vector3> out;
        for (float d : {start, distance})
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f})
                    out.push_back(t->position() + t->forward() * d + t->right() * (sx * d * tanX) +
                                  t->up() * (sy * d * tanY));
        return out;
    }

    void Aim(Vector3 mainForward, Vector3 lightForward) {
        main_->transform()->SetRotation(Quaternion::LookRotation(mainForward, Perpendicular(mainForward)));
        light_->transform()->SetRotation(Quaternion::LookRotation(lightForward, Perpendicular(lightForward)));
    }
    static Vector3 Perpendicular(Vector3 d) {
        return std::abs(d.normalized().y) > 0.9f ? Vector3::forward() : Vector3::up();
    }

    std::shared_ptr<Camera> main_, light_;
    ShadowBuilder builder_;
};

// Whether every point lies inside the clip volume of `m`; `where` names the failure.
::testing::AssertionResult Contains(const Matrix4x4& m, const std::vector<Vector3>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        Vector4 c = m * Vector4(points[i], 1);
        float lim = c.w * (1 + kTolerance) + 1e-4f;
        if (!(c.w > 0) || std::abs(c.x) > lim || std::abs(c.y) > lim || std::abs(c.z) > lim)
            return ::testing::AssertionFailure()
                   << "corner " << i << " " << points[i] << " lands at clip " << c;
    }
    return ::testing::AssertionSuccess();
}

// The largest |x / w| and |y / w| over the points: 1 for a fit that touches the slice.
float Reach(const Matrix4x4& m, const std::vector<Vector3>& points) {
    float r = 0;
    for (auto& p : points) {
        Vector4 c = m * Vector4(p, 1);
        r = std::max({r, std::abs(c.x / c.w), std::abs(c.y / c.w)});
    }
    return r;
}

float NdcDepth(const Matrix4x4& m, Vector3 p) {
    Vector4 c = m * Vector4(p, 1);
    return c.z / c.w;
}

Vector3 RandomDirection(std::mt19937& rng) {
    std::normal_distribution<float> n;
    Vector3 d;
    do
        d = {n(rng), n(rng), n(rng)};
    while (d.magnitude() < 1e-3f);
    return d.normalized();
}

TEST_F(ShadowBuilderTest, BothFitsContainTheSliceForRandomViewsAndLights) {
    struct Slice {
        float start, distance;
    };
    const Slice slices[] = {{10, 30}, {0.1f, 1}, {2, 80}, {10, 10}};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-50, 50), fov(20, 90), aspect(0.5f, 2.5f);
        for (const Slice& s : slices) {
            for (bool lispsm : {false, true}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " slice " << s.start << ".."
                                                << s.distance << (lispsm ? " LiSPSM" : " SSM"));
                main_->transform()->SetPosition({pos(rng), pos(rng), pos(rng)});
                main_->fieldOfView = fov(rng);
                main_->SetAspect(aspect(rng));
                Aim(RandomDirection(rng), RandomDirection(rng));
                light_->transform()->SetPosition({pos(rng), pos(rng), pos(rng)});
                if (lispsm)
                    builder_.BuildLiSPSM(*main_, *light_, s.start, s.distance);
                else
                    builder_.BuildSSM(*main_, *light_, s.start, s.distance);

                auto corners = SliceCorners(s.start, s.distance);
                Matrix4x4 viewProj = light_->projectionMatrix() * light_->worldToCameraMatrix();
                ASSERT_TRUE(Contains(viewProj, corners));
                ASSERT_TRUE(Contains(light_->cullingMatrix(), corners));
                // Tight: some corner reaches the edge of the map.
                EXPECT_GT(Reach(viewProj, corners), 0.99f);
                // Depth grows along the light: a point moved towards the light is nearer.
                Vector3 toLight = -light_->transform()->forward();
                for (auto& c : corners)
                    ASSERT_LT(NdcDepth(viewProj, c + toLight * 0.05f), NdcDepth(viewProj, c));
            }
        }
    }
}

TEST_F(ShadowBuilderTest, OrthographicFitReachesTenUnitsTowardsTheLight) {
    main_->transform()->SetPosition({0, 2, 0});
    Aim({0, -0.3f, 1}, {0.2f, -1, 0.3f});
    builder_.BuildSSM(*main_, *light_, 10, 30);
    Matrix4x4 viewProj = light_->projectionMatrix() * light_->worldToCameraMatrix();
    auto corners = SliceCorners(10, 30);
    Vector3 toLight = -light_->transform()->forward();
    // The corner nearest the light, moved 9.9 units further towards it, is still seen; 10.1 not.
    size_t nearest = 0;
    for (size_t i = 0; i < corners.size(); ++i)
        if (Vector3::Dot(corners[i], toLight) > Vector3::Dot(corners[nearest], toLight)) nearest = i;
    EXPECT_TRUE(Contains(viewProj, {corners[nearest] + toLight * 9.9f}));
    EXPECT_FALSE(Contains(viewProj, {corners[nearest] + toLight * 10.1f}));
    EXPECT_FLOAT_EQ(builder_.farPlane, -builder_.nearPlane - 10);
}

TEST_F(ShadowBuilderTest, ViewAlongTheLightGetsExactlyTheOrthographicBox) {
    // Angle of the view to the light, as its cosine: at 0.999 and above the warp is skipped.
    struct Case {
        float cosGamma;
        bool orthographic;
    };
    const Case cases[] = {{1.0f, true},    {-1.0f, true},    {0.9995f, true}, {-0.9992f, true},
                          {0.998f, false}, {-0.998f, false}, {0.99f, false},  {0.0f, false}};
    Vector3 light = Vector3(0.3f, -1, 0.2f).normalized();
    Vector3 side = Vector3::Cross(light, Vector3::forward()).normalized();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cosGamma);
        float sinGamma = std::sqrt(std::max(0.0f, 1 - c.cosGamma * c.cosGamma));
        Aim(light * c.cosGamma + side * sinGamma, light);
        builder_.BuildLiSPSM(*main_, *light_, 10, 30);
        Matrix4x4 proj = light_->projectionMatrix();
        Matrix4x4 culling = light_->cullingMatrix();
        Matrix4x4 expected = culling * light_->worldToCameraMatrix().inverse();
        if (c.orthographic) {
            // The culling box is the orthographic fit with no near-side extension.
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col)
                    EXPECT_NEAR(proj(r, col), expected(r, col), 1e-4f) << r << "," << col;
            EXPECT_EQ(proj.GetRow(3), Vector4(0, 0, 0, 1));
            EXPECT_FLOAT_EQ(proj(2, 2), -1.0f / builder_.farPlane);
            EXPECT_FLOAT_EQ(builder_.nearPlane, -builder_.farPlane);
        } else {
            EXPECT_NE(proj.GetRow(3), Vector4(0, 0, 0, 1)) << "a perspective warp";
        }
        // Just below the threshold the warp is extreme (its centre far away); it still holds the slice.
        EXPECT_TRUE(Contains(proj * light_->worldToCameraMatrix(), SliceCorners(10, 30)));
    }
}

TEST_F(ShadowBuilderTest, FlatSliceSeenEdgeOnStillGivesAFiniteFit) {
    // start == distance: the slice is a flat rectangle. With the light across the view it has no
    // extent along the light's vertical axis nor along the warp's axis, where a plain fit would
    // divide by zero.
    main_->transform()->SetPosition({3, 4, 5});
    Aim({0, 0, 1}, {0, -1, 0});
    for (bool lispsm : {false, true}) {
        SCOPED_TRACE(lispsm ? "LiSPSM" : "SSM");
        if (lispsm)
            builder_.BuildLiSPSM(*main_, *light_, 10, 10);
        else
            builder_.BuildSSM(*main_, *light_, 10, 10);
        Matrix4x4 proj = light_->projectionMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_TRUE(std::isfinite(proj(r, c))) << r << "," << c;
        EXPECT_EQ(proj.GetRow(3), Vector4(0, 0, 0, 1)) << "the orthographic box";
        EXPECT_TRUE(Contains(proj * light_->worldToCameraMatrix(), SliceCorners(10, 10)));
        EXPECT_TRUE(Contains(light_->cullingMatrix(), SliceCorners(10, 10)));
    }
}

TEST_F(ShadowBuilderTest, ProjectionCentreSitsAtTheOptimalDistanceBeforeTheSlice) {
    EXPECT_NEAR(ShadowBuilder::OptimalNear(10, 30, 1.0f), 27.3205f, 1e-3f);
    EXPECT_NEAR(ShadowBuilder::OptimalNear(10, 30, std::sin(60 * kestrel::Mathf::Deg2Rad)), 31.547f, 1e-3f);

    // Through a build: light straight down, views at 90 and 60 degrees to it. The centre of the
    // warp is the point the projection sends to infinity on its depth axis; its distance to the
    // nearest corner along the view's ground direction is n_opt.
    struct Case {
        float gammaDegrees, nOpt;
    };
    for (Case c : {Case{90, 27.3205f}, Case{60, 31.547f}}) {
        SCOPED_TRACE(c.gammaDegrees);
        float g = c.gammaDegrees * kestrel::Mathf::Deg2Rad;
        Vector3 view(0, -std::cos(g), std::sin(g));
        Aim(view, Vector3::down());
        builder_.BuildLiSPSM(*main_, *light_, 10, 30);
        Matrix4x4 q = light_->projectionMatrix() * light_->worldToCameraMatrix();
        Vector4 e = q.inverse() * Vector4(1, 0, 0, 0);
        Vector3 eye = e.xyz() / e.w;
        float nearest = 1e30f;
        for (auto& p : SliceCorners(10, 30))
            nearest = std::min(nearest, Vector3::Dot(p - eye, Vector3::forward()));
        EXPECT_NEAR(nearest, c.nOpt, 1e-2f);
    }
}

}  // namespace
