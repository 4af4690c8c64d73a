#pragma once
// A trail behind a moving object: the object's world position is sampled in every late update (after
// all per-frame updates) on scaled time (Time::time). A sample is kept when no point is kept yet or it
// lies at least minVertexDistance from the newest kept point; a point older than `time` seconds is
// dropped (and at most kMaxPoints are kept, the oldest going first). While emitting, the strip runs
// from the object's current position (the head) through the kept points, newest first.
//
// A point of age a has t = a / time (0 at the head, 1 when it is about to drop): width
// widthCurve(t) * widthMultiplier, vertex colour colorGradient(t), u = t. Drawn as a camera-facing
// strip (detail/Strips.h) through one dynamic mesh in world space. Thread: main.

#include <memory>
#include <vector>

#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/particles/detail/Strips.h"
#include "engine/render/Renderer.h"

namespace kestrel {

class TrailRenderer : public Renderer {
public:
    static constexpr int kMaxPoints = 10000;

    TrailRenderer();
    std::string TypeName() const override { return "TrailRenderer"; }
    void Serialize(Serializer& s) override;

    float time = 5;
    float minVertexDistance = 0.1f;
    AnimationCurve widthCurve = AnimationCurve::Constant(0, 1, 1);
    float widthMultiplier = 1;
    Gradient colorGradient;
    /// Off: no new points and no head; the kept points age out.
    bool emitting = true;

    /// Forgets every kept point.
    void Clear();
    /// Kept points, oldest first.
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vector3 GetPosition(int index) const;
    /// The strip's points (head first) with their width, colour and u, at Time::time.
    std::vector<detail::StripPoint> StripPoints() const;

    std::shared_ptr<Mesh> drawnMesh() const override;
    Matrix4x4 drawMatrix() const override { return Matrix4x4::identity(); }
    Bounds bounds() const override;

protected:
    void LateUpdate() override;

private:
    struct Point {
        Vector3 position;
        double time;
    };
    void DropOld(double now);

    std::vector<Point> points_;
    mutable std::shared_ptr<Mesh> mesh_;
};

}  // namespace kestrel
