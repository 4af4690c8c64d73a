#pragma once
// Draws a polyline as a strip turned towards the camera drawing it (see detail/Strips.h), through
// one dynamic mesh in world space rebuilt when the points, the object or the camera changed.
//
// Along the line, t runs from 0 at the first point to 1 at the last (or, with loop, back at the first
// again) in proportion to the distance travelled (by point index when all points coincide). Each
// point's width is widthCurve(t) * widthMultiplier, its vertex colour colorGradient(t), and its u
// coordinate t. Positions are world positions with useWorldSpace, else in the object's space.
// Fewer than two points draw nothing. Thread: main.

#include <memory>
#include <vector>

#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/particles/detail/Strips.h"
#include "engine/render/Renderer.h"

namespace kestrel {

class LineRenderer : public Renderer {
public:
    LineRenderer();
    std::string TypeName() const override { return "LineRenderer"; }
    void Serialize(Serializer& s) override;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    /// Grows (with points at the origin) or shrinks the list. A negative count throws
    /// std::invalid_argument.
    void SetPositionCount(int count);
    /// Throws std::out_of_range outside [0, positionCount).
    void SetPosition(int index, Vector3 position);
    Vector3 GetPosition(int index) const;
    void SetPositions(std::vector<Vector3> positions);
    const std::vector<Vector3>& positions() const { return positions_; }

    bool useWorldSpace = true;
    bool loop = false;
    AnimationCurve widthCurve = AnimationCurve::Constant(0, 1, 1);
    float widthMultiplier = 1;
    Gradient colorGradient;
    /// widthCurve from `start` at t = 0 to `end` at t = 1 (linear), widthMultiplier 1.
    void SetWidth(float start, float end);
    /// colorGradient from `start` to `end` (rgb and alpha, linear).
    void SetColors(Color start, Color end);

    /// The strip's points in world space with their t-derived width, colour and u.
    std::vector<detail::StripPoint> StripPoints() const;

    std::shared_ptr<Mesh> drawnMesh() const override;
    Matrix4x4 drawMatrix() const override { return Matrix4x4::identity(); }
    Bounds bounds() const override;

private:
    std::vector<Vector3> positions_;
    uint64_t revision_ = 0;
    mutable std::shared_ptr<Mesh> mesh_;
    mutable uint64_t builtRevision_ = ~0ull, builtTransform_ = ~0ull;
    mutable Matrix4x4 builtView_ = Matrix4x4::zero();
    mutable AnimationCurve builtWidth_;
    mutable Gradient builtColors_;
    mutable float builtMultiplier_ = 0;
    mutable bool builtWorld_ = false, builtLoop_ = false;
};

}  // namespace kestrel
