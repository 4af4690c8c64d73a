/*
 * Holds the point list of a line and turns it into a camera-facing strip mesh on demand.
 * StripPoints() puts the points in world space and gives each its width, colour and u; drawnMesh()
 * passes them to detail::BuildStrip, and bounds() measures the same points without needing the
 * mesh. A change to the points is noticed through revision_, while the public fields have no
 * counter and are compared by value with copies kept from the last build.
 */
#include "engine/particles/LineRenderer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace kestrel {

LineRenderer::LineRenderer() {
    SetName("LineRenderer");
}

void LineRenderer::SetPositionCount(int count) {
    if (count < 0)
        throw std::invalid_argument("LineRenderer: negative position count " + std::to_string(count));
    positions_.resize(static_cast<size_t>(count));
    ++revision_;
}

void LineRenderer::SetPosition(int index, Vector3 position) {
    if (index < 0 || index >= positionCount())
        throw std::out_of_range("LineRenderer: position index " + std::to_string(index) + " outside 0.." +
                                std::to_string(positionCount()));
    positions_[static_cast<size_t>(index)] = position;
    ++revision_;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount())
        throw std::out_of_range("LineRenderer: position index " + std::to_string(index) + " outside 0.." +
                                std::to_string(positionCount()));
    return positions_[static_cast<size_t>(index)];
}

void LineRenderer::SetPositions(std::vector<Vector3> positions) {
    positions_ = std::move(positions);
    ++revision_;
}

// Leaves revision_ alone: drawnMesh() compares the curve and the multiplier themselves.
void LineRenderer::SetWidth(float start, float end) {
    widthCurve = AnimationCurve::Linear(0, start, 1, end);
    widthMultiplier = 1;
}

void LineRenderer::SetColors(Color start, Color end) {
    colorGradient.SetKeys({{start, 0}, {end, 1}}, {{start.a, 0}, {end.a, 1}});
}

std::vector<detail::StripPoint> LineRenderer::StripPoints() const {
    std::vector<detail::StripPoint> out;
    if (positions_.size() < 2) return out;
    Matrix4x4 toWorld =
        useWorldSpace || !transform() ? Matrix4x4::identity() : transform()->localToWorldMatrix();
    out.reserve(positions_.size() + 1);
    for (const auto& p : positions_)
        out.push_back({toWorld.MultiplyPoint3x4(p), 0, {}, 0});
    // The closing point copies the first one after its transform, but gets its own t of 1, so its
    // width and colour come from the end of the curves.
    if (loop) out.push_back(out.front());
    std::vector<float> along(out.size(), 0.0f);
    for (size_t i = 1; i < out.size(); ++i)
        along[i] = along[i - 1] + Vector3::Distance(out[i].position, out[i - 1].position);
    float total = along.back();
    for (size_t i = 0; i < out.size(); ++i) {
        // Points at 0, 1 and 4 along an axis have along = 0, 1, 4 and so t = 0, 0.25, 1. When
        // total is 0, three points get 0, 0.5, 1; the divisor is at least 1 because there are at
        // least two points here.
        float t = total > 0 ? along[i] / total : static_cast<float>(i) / static_cast<float>(out.size() - 1);
        out[i].u = t;
        out[i].width = widthCurve.Evaluate(t) * widthMultiplier;
        out[i].color = colorGradient.Evaluate(t);
    }
    return out;
}

Bounds LineRenderer::bounds() const {
    return detail::StripBounds(StripPoints(), transform() ? transform()->position() : Vector3());
}

std::shared_ptr<Mesh> LineRenderer::drawnMesh() const {
    if (positions_.size() < 2) return nullptr;
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>("Line");
        mesh_->MarkDynamic();
    }
    // The strip is turned towards the camera, so two cameras drawing in turn each cause a rebuild.
    Matrix4x4 viewKey = Camera::current ? Camera::current->worldToCameraMatrix() : Matrix4x4::identity();
    uint64_t tv = transform()->version();
    // builtRevision_ starts at ~0, which differs from the first revision_ of 0, so the first call
    // builds. The transform's version counts only for points in the object's space.
    bool same = builtRevision_ == revision_ && builtView_ == viewKey && builtWorld_ == useWorldSpace &&
                builtLoop_ == loop && builtMultiplier_ == widthMultiplier && builtWidth_ == widthCurve &&
                builtColors_ == colorGradient && (useWorldSpace || builtTransform_ == tv);
    if (same) return mesh_;
    builtRevision_ = revision_;
    builtView_ = viewKey;
    builtWorld_ = useWorldSpace;
    builtLoop_ = loop;
    builtMultiplier_ = widthMultiplier;
    builtWidth_ = widthCurve;
    builtColors_ = colorGradient;
    builtTransform_ = tv;
    // The same Mesh object is refilled, so pointers returned earlier show the new strip too.
    detail::BuildStrip(*mesh_, StripPoints(), detail::CurrentView(), loop);
    return mesh_;
}

void LineRenderer::Serialize(Serializer& s) {
    Renderer::Serialize(s);
    // Reading goes into a copy, so points that fail the check below never replace positions_, and
    // an unchanged list does not force a rebuild.
    std::vector<Vector3> positions = positions_;
    s.Field("positions", positions);
    s.Field("useWorldSpace", useWorldSpace);
    s.Field("loop", loop);
    s.Field("widthCurve", widthCurve);
    s.Field("widthMultiplier", widthMultiplier);
    s.Field("colorGradient", colorGradient);
    if (!s.reading()) return;
    if (!std::isfinite(widthMultiplier))
        throw std::invalid_argument("LineRenderer.widthMultiplier must be finite");
    for (size_t i = 0; i < positions.size(); ++i)
        if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) ||
            !std::isfinite(positions[i].z))
            throw std::invalid_argument("LineRenderer.positions[" + std::to_string(i) + "] must be finite");
    if (positions != positions_) SetPositions(std::move(positions));
}

}  // namespace kestrel
