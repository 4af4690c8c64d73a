#pragma once
// The planar-mirror arithmetic and the objects shared by the water surfaces: the reflection matrix of
// a plane, a plane moved into a camera's view space, the reflection texture and the mirror camera.
// Thread: main.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/math/Math.h"

namespace kestrel {
class Camera;
class RenderTexture;
}  // namespace kestrel

namespace ardenvale::detail {

/// The matrix that mirrors points through the plane (a, b, c, d) (a x + b y + c z + d = 0, with a
/// unit normal).
kestrel::Matrix4x4 CalculateReflectionMatrix(kestrel::Vector4 plane);

/// The plane through `point` with `normal` (world space), in the view space of `worldToCamera`,
/// keeping the side `sideSign` (+1: the side the normal points to).
kestrel::Vector4 CameraSpacePlane(const kestrel::Matrix4x4& worldToCamera, kestrel::Vector3 point,
                                  kestrel::Vector3 normal, float sideSign);

/// A square 8-bit RGBA reflection texture with a 16-bit depth buffer, named "__WaterReflection"
/// followed by `ownerId`. Edges outside 1 .. 4096 are clamped into it.
std::shared_ptr<kestrel::RenderTexture> MakeReflectionTexture(int edge, int ownerId);

/// A new disabled camera on a new object named "Water Refl Camera id<ownerId> for <viewerId>", with
/// HDR and multisampling off and the tag "Untagged".
std::shared_ptr<kestrel::Camera> MakeMirrorCamera(int ownerId, int viewerId);

/// Gives the mirror the viewer's projection (clip planes, orthographic or perspective, field of view,
/// aspect, orthographic size) and draws `layers` with it.
void FollowViewerProjection(kestrel::Camera& mirror, const kestrel::Camera& viewer, int layers);

/// Places the mirror as the viewer seen through the plane through `point` with unit `normal`, raised
/// by `clipOffset` along it: the reflected view, an oblique projection clipping at that plane, the
/// reflected position and angles, and `target` to draw into.
void PlaceMirror(kestrel::Camera& mirror, const kestrel::Camera& viewer, kestrel::Vector3 point,
                 kestrel::Vector3 normal, float clipOffset,
                 const std::shared_ptr<kestrel::RenderTexture>& target);

/// One mirror camera per viewing camera, by the viewer's instance id. A mirror whose object was
/// destroyed by someone else is made again; mirrors of viewing cameras that are gone are destroyed
/// when a new mirror is made. Owns the mirrors' objects until DestroyAll.
class MirrorCameras {
public:
    /// The viewer's mirror, made by `make` (with the viewer's id) when it has none or lost it.
    kestrel::Camera& For(kestrel::Camera& viewer,
                         const std::function<std::shared_ptr<kestrel::Camera>()>& make);
    /// Destroys every mirror's object now and forgets them.
    void DestroyAll();
    const std::map<int, std::shared_ptr<kestrel::Camera>>& cameras() const { return cameras_; }

private:
    std::map<int, std::shared_ptr<kestrel::Camera>> cameras_;
    std::map<int, std::weak_ptr<kestrel::Camera>> viewers_;
};

}  // namespace ardenvale::detail
