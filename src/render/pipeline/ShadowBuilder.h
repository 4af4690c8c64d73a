#pragma once
// Places and projects the shadow camera so that its view covers the slice of the main camera's
// view frustum between two distances.
//
// SSM: an orthographic box in the light's orientation around the slice, reaching 10 units further
// towards the light so that casters just above the slice still reach the map.
// LiSPSM: the same box as the culling volume, with a perspective warp in light space as the
// projection, so that texels near the viewer are smaller than texels far away. Views almost
// parallel to the light (|cos| of the angle >= 0.999) and degenerate slices (start equal to the
// distance seen side-on) keep the orthographic box.
// TSM: accepted, builds nothing.
//
// The shadow camera's object is moved (its rotation, the light direction, is kept); its
// projection and culling matrix are set by hand. The box's near and far planes lie on both sides
// of the camera (it sits at the box's centre), so they are kept here (nearPlane, farPlane) and not
// in the camera's own clip-plane fields, which the engine requires to be positive (a copy of the
// light object would be refused). A build allocates nothing: it works in the scratch arrays
// below. Thread: main.

#include <array>

#include "engine/math/Math.h"

namespace kestrel {
class Camera;
}

namespace ardenvale {

class ShadowBuilder {
public:
    /// Orthographic fit around the slice [start, distance] of `camera`'s frustum.
    void BuildSSM(kestrel::Camera& camera, kestrel::Camera& shadowCamera, float start, float distance);
    /// Light-space perspective fit of the same slice.
    void BuildLiSPSM(kestrel::Camera& camera, kestrel::Camera& shadowCamera, float start, float distance);
    /// Leaves the shadow camera as it is.
    void BuildTSM(kestrel::Camera& camera, kestrel::Camera& shadowCamera, float start, float distance);

    /// Distance of the optimal projection centre in front of the slice for a view at angle gamma to
    /// the light (sinGamma > 0).
    static float OptimalNear(float start, float distance, float sinGamma);

    /// The rectangle of the main camera's view that is covered (all of it).
    kestrel::Rect viewport{0, 0, 1, 1};
    std::array<kestrel::Vector3, 4> nearClipPlaneCorners{};
    std::array<kestrel::Vector3, 4> farClipPlaneCorners{};
    /// How far the orthographic fit reaches beyond the slice towards the light.
    float nearClipPlaneOffset = 10.0f;
    /// World-space corners of the slice of the last build: the four at `start`, then the four at
    /// `distance`.
    std::array<kestrel::Vector3, 8> frustumCorners{};
    /// The corners in the light-space basis of the last perspective fit.
    std::array<kestrel::Vector3, 8> bodyB{};
    /// Near and far planes of the last build's box, along the shadow camera's view (-z): the near
    /// one is negative, behind the camera.
    float nearPlane = 0, farPlane = 0;

private:
    /// Fills frustumCorners, fits the light-space box around them, moves the shadow camera to its
    /// centre. Returns the half extents.
    kestrel::Vector3 FitBox(kestrel::Camera& camera, kestrel::Camera& shadowCamera, float start,
                            float distance);
};

}  // namespace ardenvale
