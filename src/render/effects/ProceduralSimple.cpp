/*
 * Records the positions of the marker points as trail sections, newest first, for as long as
 * isUpdating_ is set and a mesh exists. Awake must accept the markers and the time before it
 * builds the mesh; without one, LateUpdate and ClearTrail do nothing.
 */
#include "render/effects/ProceduralSimple.h"

#include "common/L.h"
#include "engine/core/Serializer.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

void ProceduralSimple::Awake() {
    _tr = transform();
    _renderer = gameObject()->GetComponent<kestrel::Renderer>();
    int points = 0;
    for (const auto& p : _shapePoints)
        if (p && !kestrel::IsNull(p)) ++points;
    // A single missing marker refuses the whole list: three entries with one null give 2 points
    // against a size of 3.
    if (points < 2 || points != static_cast<int>(_shapePoints.size())) {
        L::LogError("two shap points at least!");
        return;
    }
    _vertexCountPerSection = points;
    _maxSections = MaxSectionsFor(_time);
    if (!CheckTime()) return;
    InitMesh(&_colors);
}

void ProceduralSimple::OnEnable() {
    if (_autoStart) StartTrail();
}

void ProceduralSimple::StartTrail() {
    WeaponTrailBase::StartTrail();
    if (_renderer && !_renderer->enabled()) _renderer->SetEnabled(true);
    _lastAnimState.reset();
}

void ProceduralSimple::EndTrail() {
    // Stops recording even when there is no mesh and ClearTrail returns early.
    isUpdating_ = false;
    ClearTrail();
}

void ProceduralSimple::ClearTrail() {
    if (!_mesh) return;
    ResetMeshVertices();
    if (_renderer) _renderer->SetEnabled(false);
    _sections.clear();
}

void ProceduralSimple::LateUpdate() {
    if (!isUpdating_ || !_mesh) return;
    Record();
}

void ProceduralSimple::Itterate() {
    Section s;
    s.points.reserve(_shapePoints.size());
    // A marker lost since Awake still adds a point, the origin, so each section keeps the vertex
    // count set there.
    for (const auto& p : _shapePoints)
        s.points.push_back(p && !kestrel::IsNull(p) ? p->transform()->position() : kestrel::Vector3{});
    _sections.push_front(std::move(s));
}

void ProceduralSimple::OnDestroy() {
    WeaponTrailBase::OnDestroy();
    _shapePoints.clear();
}

void ProceduralSimple::Serialize(kestrel::Serializer& s) {
    WeaponTrailBase::Serialize(s);
    s.Field("_shapePoints", _shapePoints);
    s.Field("_colors", _colors);
    s.Field("_autoStart", _autoStart);
}

}  // namespace ardenvale
