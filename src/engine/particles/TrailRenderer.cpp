/*
 * Samples the object's position in each late update into a list kept oldest first, and turns that
 * list into a camera-facing strip on demand. LateUpdate ages out and appends points; StripPoints
 * reads them newest first, and both bounds and drawnMesh build on it, so the box and the mesh
 * follow the same points. Ages are taken against Time::time at the moment of the call, so a strip
 * asked for between updates already leaves out points that expired since.
 */
#include "engine/particles/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace kestrel {

TrailRenderer::TrailRenderer() {
    SetName("TrailRenderer");
}

void TrailRenderer::Clear() {
    points_.clear();
}

Vector3 TrailRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount())
        throw std::out_of_range("TrailRenderer: position index " + std::to_string(index) + " outside 0.." +
                                std::to_string(positionCount()));
    return points_[static_cast<size_t>(index)].position;
}

void TrailRenderer::DropOld(double now) {
    // Relies on the list being in time order: the first point young enough ends the search and
    // everything before it goes. With time = 5 and now = 12, a point stamped 6.9 is dropped and
    // one stamped 7 stays.
    auto alive = std::find_if(points_.begin(), points_.end(),
                              [&](const Point& p) { return now - p.time <= static_cast<double>(time); });
    points_.erase(points_.begin(), alive);
}

void TrailRenderer::LateUpdate() {
    double now = Time::time;
    DropOld(now);
    if (!emitting) return;
    Vector3 head = transform()->position();
    if (points_.empty() || Vector3::Distance(points_.back().position, head) >= minVertexDistance) {
        points_.push_back({head, now});
        if (points_.size() > static_cast<size_t>(kMaxPoints))
            points_.erase(points_.begin(), points_.end() - kMaxPoints);
    }
}

std::vector<detail::StripPoint> TrailRenderer::StripPoints() const {
    double now = Time::time;
    std::vector<detail::StripPoint> out;
    out.reserve(points_.size() + 1);
    auto add = [&](Vector3 p, double age) {
        // A lifetime of zero or less cannot be divided by, so t is then pinned to 1, the end of
        // the curves.
        float t = time > 0 ? std::clamp(static_cast<float>(age / time), 0.0f, 1.0f) : 1.0f;
        out.push_back({p, widthCurve.Evaluate(t) * widthMultiplier, colorGradient.Evaluate(t), t});
    };
    if (emitting && transform()) {
        Vector3 head = transform()->position();
        // A newest point exactly at the head already stands for it; adding the head too would make
        // a segment of no length.
        if (points_.empty() || points_.back().position != head) add(head, 0);
    }
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
        double age = now - it->time;
        // Points come newest first here, so the rest are older still.
        if (age > static_cast<double>(time)) break;
        add(it->position, age);
    }
    return out;
}

Bounds TrailRenderer::bounds() const {
    return detail::StripBounds(StripPoints(), transform() ? transform()->position() : Vector3());
}

std::shared_ptr<Mesh> TrailRenderer::drawnMesh() const {
    auto points = StripPoints();
    if (points.size() < 2) return nullptr;
    // One mesh is made on first use and refilled on each call, because the strip depends on the
    // camera drawing at that time. A caller that keeps the pointer sees the later refills.
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>("Trail");
        mesh_->MarkDynamic();
    }
    detail::BuildStrip(*mesh_, points, detail::CurrentView(), false);
    return mesh_;
}

void TrailRenderer::Serialize(Serializer& s) {
    Renderer::Serialize(s);
    s.Field("time", time);
    s.Field("minVertexDistance", minVertexDistance);
    s.Field("widthCurve", widthCurve);
    s.Field("widthMultiplier", widthMultiplier);
    s.Field("colorGradient", colorGradient);
    s.Field("emitting", emitting);
    if (s.reading())
        for (float v : {time, minVertexDistance, widthMultiplier})
            if (!std::isfinite(v))
                throw std::invalid_argument(
                    "TrailRenderer: time, minVertexDistance and widthMultiplier must be finite");
}

}  // namespace kestrel
