#include "render/pipeline/ShadowBuilder.h"

#include <cmath>
#include <limits>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace ardenvale {

using kestrel::Camera;
using kestrel::Matrix4x4;
using kestrel::Vector3;

namespace {

// Cosine of the angle between view and light above which the perspective warp brings nothing
// (and its basis would be undefined).
constexpr float kParallelCos = 0.999f;
// Below this fraction of the body's size (or this tangent) the warp's frustum is degenerate: a
// slice of no depth seen side-on.
constexpr float kDegenerate = 1e-4f;
// A flat slice (start equal to the distance) seen edge-on gives a box without width; an
// orthographic projection of it would divide by zero.
constexpr float kMinHalfExtent = 1e-3f;

void Grow(Vector3 p, Vector3& mn, Vector3& mx) {
    mn = Vector3::Min(mn, p);
    mx = Vector3::Max(mx, p);
}

}  // namespace

float ShadowBuilder::OptimalNear(float start, float distance, float sinGamma) {
    return (start + std::sqrt(start * distance)) / sinGamma;
}

Vector3 ShadowBuilder::FitBox(Camera& camera, Camera& shadowCamera, float start, float distance) {
    Matrix4x4 view = shadowCamera.worldToCameraMatrix();
    Matrix4x4 toWorld = view.inverse();
    // The main camera's local space looks along +z; its camera space along -z.
    Matrix4x4 mainToWorld = camera.cameraToWorldMatrix() * Matrix4x4::Scale({1, 1, -1});

    nearClipPlaneCorners = camera.CalculateFrustumCorners(viewport, start);
    farClipPlaneCorners = camera.CalculateFrustumCorners(viewport, distance);
    const float inf = std::numeric_limits<float>::infinity();
    Vector3 mn(inf, inf, inf), mx(-inf, -inf, -inf);
    for (size_t i = 0; i < 4; ++i) {
        frustumCorners[i] = mainToWorld.MultiplyPoint3x4(nearClipPlaneCorners[i]);
        frustumCorners[i + 4] = mainToWorld.MultiplyPoint3x4(farClipPlaneCorners[i]);
    }
    for (const Vector3& corner : frustumCorners)
        Grow(view.MultiplyVector(corner), mn, mx);

    Vector3 centre = (mn + mx) * 0.5f;
    shadowCamera.transform()->SetPosition(toWorld.MultiplyVector(centre));
    return Vector3::Max((mx - mn) * 0.5f, {kMinHalfExtent, kMinHalfExtent, kMinHalfExtent});
}

void ShadowBuilder::BuildSSM(Camera& camera, Camera& shadowCamera, float start, float distance) {
    Vector3 h = FitBox(camera, shadowCamera, start, distance);
    Matrix4x4 p = Matrix4x4::Ortho(-h.x, h.x, -h.y, h.y, -h.z - nearClipPlaneOffset, h.z);
    shadowCamera.SetProjectionMatrix(p);
    nearPlane = -h.z - nearClipPlaneOffset;
    farPlane = h.z;
    shadowCamera.SetCullingMatrix(p * shadowCamera.worldToCameraMatrix());
}

void ShadowBuilder::BuildLiSPSM(Camera& camera, Camera& shadowCamera, float start, float distance) {
    Vector3 h = FitBox(camera, shadowCamera, start, distance);
    Matrix4x4 ortho = Matrix4x4::Ortho(-h.x, h.x, -h.y, h.y, -h.z, h.z);
    nearPlane = -h.z;
    farPlane = h.z;
    shadowCamera.SetCullingMatrix(ortho * shadowCamera.worldToCameraMatrix());

    Matrix4x4 lightToWorld = shadowCamera.cameraToWorldMatrix();
    Vector3 lightDir = lightToWorld.MultiplyVector({0, 0, -1}).normalized();
    Vector3 viewDir = camera.cameraToWorldMatrix().MultiplyVector({0, 0, -1}).normalized();
    float cosGamma = Vector3::Dot(lightDir, viewDir);
    if (std::abs(cosGamma) >= kParallelCos) {
        shadowCamera.SetProjectionMatrix(ortho);
        return;
    }

    // Light space: y towards the light, x across the view, z against the view's direction in the
    // plane perpendicular to the light.
    Vector3 y = -lightDir;
    Vector3 x = Vector3::Cross(y, viewDir).normalized();
    Vector3 z = -Vector3::Cross(x, y);

    const float inf = std::numeric_limits<float>::infinity();
    Vector3 mn(inf, inf, inf), mx(-inf, -inf, -inf);
    for (size_t k = 0; k < frustumCorners.size(); ++k) {
        const Vector3& c = frustumCorners[k];
        bodyB[k] = {Vector3::Dot(x, c), Vector3::Dot(y, c), Vector3::Dot(z, c)};
        Grow(bodyB[k], mn, mx);
    }
    Vector3 mid = (mn + mx) * 0.5f;
    float sinGamma = std::sqrt(1.0f - cosGamma * cosGamma);
    float nOpt = OptimalNear(start, distance, sinGamma);
    float depth = mx.z - mn.z;
    Vector3 centre(mid.x, mid.y, mx.z + nOpt);

    float tX = 0, tY = 0;
    for (const Vector3& b : bodyB) {
        float dz = b.z - centre.z;  // at most -nOpt: every point lies in front of the centre
        tX = std::max(tX, std::abs((b.x - centre.x) / dz));
        tY = std::max(tY, std::abs((b.y - centre.y) / dz));
    }
    if (tX < kDegenerate || tY < kDegenerate || depth < kDegenerate * (mx - mn).magnitude() ||
        !std::isfinite(nOpt)) {
        shadowCamera.SetProjectionMatrix(ortho);
        return;
    }

    Matrix4x4 warp =
        Matrix4x4::Perspective(2.0f * std::atan(2.0f * tY) * 57.29578f, tX / (2.0f * tY), nOpt, depth + nOpt);
    Matrix4x4 toLight = Matrix4x4::identity();
    toLight.SetRow(0, {x.x, x.y, x.z, -centre.x});
    toLight.SetRow(1, {y.x, y.y, y.z, -centre.y});
    toLight.SetRow(2, {z.x, z.y, z.z, -centre.z});
    Matrix4x4 swap = Matrix4x4::zero();
    swap.SetRow(0, {0, 0, -1, 0});
    swap.SetRow(1, {1, 0, 0, 0});
    swap.SetRow(2, {0, -1, 0, 0});
    swap.SetRow(3, {0, 0, 0, 1});
    shadowCamera.SetProjectionMatrix(swap * warp * toLight * lightToWorld);
}

void ShadowBuilder::BuildTSM(Camera&, Camera&, float, float) {}

}  // namespace ardenvale
