/*
 * Builds the mirror matrices, keeps one mirror camera per viewer and sets that camera up for a
 * reflection pass. MirrorCameras::For finds or makes the camera, FollowViewerProjection copies the
 * lens values, and PlaceMirror combines the two plane functions into its view and projection. The
 * cameras are held in two maps with the same keys, one owning the mirrors and one watching the
 * viewers.
 */
#include "render/environment/detail/Mirror.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

namespace ardenvale::detail {

using kestrel::Matrix4x4;
using kestrel::Vector3;
using kestrel::Vector4;

// Each point moves by twice its signed distance along the normal, which holds for a unit normal
// only. For the plane y = 2, p is (0, 1, 0, -2) and the second row becomes (0, -1, 0, 4), so y = 5
// lands on -1.
Matrix4x4 CalculateReflectionMatrix(Vector4 p) {
    Matrix4x4 r = Matrix4x4::identity();
    r.SetRow(0, {1 - 2 * p.x * p.x, -2 * p.x * p.y, -2 * p.x * p.z, -2 * p.x * p.w});
    r.SetRow(1, {-2 * p.x * p.y, 1 - 2 * p.y * p.y, -2 * p.y * p.z, -2 * p.y * p.w});
    r.SetRow(2, {-2 * p.x * p.z, -2 * p.y * p.z, 1 - 2 * p.z * p.z, -2 * p.z * p.w});
    r.SetRow(3, {0, 0, 0, 1});
    return r;
}

Vector4 CameraSpacePlane(const Matrix4x4& worldToCamera, Vector3 point, Vector3 normal, float sideSign) {
    Vector3 p = worldToCamera.MultiplyPoint3x4(point);
    // Normalizing removes any scale in the view matrix, so the plane's last term is a true
    // distance. The sign is applied before the dot product and thus flips all four terms together.
    Vector3 n = worldToCamera.MultiplyVector(normal).normalized() * sideSign;
    return {n.x, n.y, n.z, -Vector3::Dot(p, n)};
}

std::shared_ptr<kestrel::RenderTexture> MakeReflectionTexture(int edge, int ownerId) {
    edge = std::clamp(edge, 1, 4096);
    auto t = std::make_shared<kestrel::RenderTexture>(edge, edge, 16, kestrel::RenderTextureFormat::ARGB32);
    t->SetName("__WaterReflection" + std::to_string(ownerId));
    return t;
}

std::shared_ptr<kestrel::Camera> MakeMirrorCamera(int ownerId, int viewerId) {
    auto go = kestrel::GameObject::Create("Water Refl Camera id" + std::to_string(ownerId) + " for " +
                                          std::to_string(viewerId));
    auto cam = go->AddComponent<kestrel::Camera>();
    cam->SetEnabled(false);
    cam->allowHDR = false;
    cam->allowMSAA = false;
    go->SetTag("Untagged");
    return cam;
}

namespace {
void DestroyObjectOf(const std::shared_ptr<kestrel::Camera>& camera) {
    // A mirror already destroyed elsewhere is passed over, so callers need not check first.
    if (kestrel::IsNull(camera)) return;
    if (auto* go = camera->gameObject(); go && !go->IsDestroyed())
        kestrel::Object::DestroyImmediate(go->shared_from_this());
}
}  // namespace

kestrel::Camera& MirrorCameras::For(kestrel::Camera& viewer,
                                    const std::function<std::shared_ptr<kestrel::Camera>()>& make) {
    const int id = viewer.GetInstanceID();
    // Both the camera and its object must still exist for the mirror to be reused.
    if (auto it = cameras_.find(id);
        it != cameras_.end() && !kestrel::IsNull(it->second) && !kestrel::IsNull(it->second->gameObject()))
        return *it->second;
    // Sweeps out the mirrors of vanished viewers. This happens only when a new mirror is needed,
    // so the usual lookup stays short. The requested id is skipped because its entry is
    // overwritten below.
    for (auto it = viewers_.begin(); it != viewers_.end();) {
        if (it->first != id && kestrel::IsNull(it->second)) {
            DestroyObjectOf(cameras_[it->first]);
            // The viewer entry goes last, since its key is still needed to erase the mirror.
            cameras_.erase(it->first);
            it = viewers_.erase(it);
        } else {
            ++it;
        }
    }
    // The result is dereferenced without a check, so make must return a camera.
    auto mirror = make();
    cameras_[id] = mirror;
    // Held weakly, so this map does not keep a viewer alive and can tell when it has gone.
    viewers_[id] = std::static_pointer_cast<kestrel::Camera>(viewer.shared_from_this());
    return *mirror;
}

void MirrorCameras::DestroyAll() {
    for (auto& [id, mirror] : cameras_)
        DestroyObjectOf(mirror);
    cameras_.clear();
    viewers_.clear();
}

// Called again for a kept mirror, this picks up changes to the viewer's lens.
void FollowViewerProjection(kestrel::Camera& mirror, const kestrel::Camera& viewer, int layers) {
    mirror.farClipPlane = viewer.farClipPlane;
    mirror.nearClipPlane = viewer.nearClipPlane;
    mirror.orthographic = viewer.orthographic;
    mirror.fieldOfView = viewer.fieldOfView;
    mirror.SetAspect(viewer.aspect());
    mirror.orthographicSize = viewer.orthographicSize;
    mirror.cullingMask = layers;
}

void PlaceMirror(kestrel::Camera& mirror, const kestrel::Camera& viewer, Vector3 point, Vector3 normal,
                 float clipOffset, const std::shared_ptr<kestrel::RenderTexture>& target) {
    const Vector4 plane{normal.x, normal.y, normal.z, clipOffset - Vector3::Dot(normal, point)};
    const Matrix4x4 reflection = CalculateReflectionMatrix(plane);
    // The reflection stands on the right, so world points are mirrored first and then seen by the
    // viewer. Mirroring also reverses the winding of triangles in this view.
    mirror.SetWorldToCameraMatrix(viewer.worldToCameraMatrix() * reflection);
    // Needs the view matrix set just above, because the clip plane must be in the mirror's own
    // view space. The sign +1 keeps what lies on the normal's side.
    const Vector4 clip =
        CameraSpacePlane(mirror.worldToCameraMatrix(), point + normal * clipOffset, normal, 1.0f);
    // Built from the viewer's projection, with the near plane replaced by the clip plane.
    mirror.SetProjectionMatrix(viewer.CalculateObliqueMatrix(clip));
    mirror.transform()->SetPosition(reflection.MultiplyPoint3x4(viewer.transform()->position()));
    const Vector3 euler = viewer.transform()->eulerAngles();
    // Negating the pitch suits a level surface: a viewer looking 30 degrees down gets a mirror
    // looking 30 degrees up.
    mirror.transform()->SetEulerAngles({-euler.x, euler.y, euler.z});
    mirror.targetTexture = target;
}

}  // namespace ardenvale::detail
