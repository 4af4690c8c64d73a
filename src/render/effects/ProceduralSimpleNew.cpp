/*
 * Records a two-point trail and, once ended, lets it spread and fade before it stops. _fadeoutTime
 * selects the phase: at 0 LateUpdate records new sections, otherwise it holds the clock time at
 * which the fade ends. The fade changes the renderer's material, so StartTrail writes back the
 * brightness and colour that Awake read.
 */
#include "render/effects/ProceduralSimpleNew.h"

#include <algorithm>
#include <limits>

#include "common/L.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/effects/FieldChecks.h"

namespace ardenvale {

using kestrel::Vector3;

void ProceduralSimpleNew::Awake() {
    _tr = transform();
    _renderer = gameObject()->GetComponent<kestrel::Renderer>();
    if (!_innerPoint || kestrel::IsNull(_innerPoint) || !_outerPoint || kestrel::IsNull(_outerPoint)) {
        L::LogError("must specify all shape points!");
        // Without both points the component switches itself off before any mesh is made.
        SetEnabled(false);
        return;
    }
    _vertexCountPerSection = 2;
    _maxSections = MaxSectionsFor(_time);
    if (!CheckTime()) return;
    InitMesh(nullptr);
    if (_renderer) {
        _materal = _renderer->material();
        if (_materal) {
            _originalBrightness = _materal->GetFloat("_Brightness");
            _originalColor = _materal->GetColor("_Color");
        }
    }
}

void ProceduralSimpleNew::StartTrail() {
    WeaponTrailBase::StartTrail();
    if (_renderer && !_renderer->enabled()) _renderer->SetEnabled(true);
    _lastAnimState.reset();
    _fadeoutTime = 0;
    // Sections left from an earlier fade are dropped here, because the end of a fade resets the
    // mesh vertices but keeps the list.
    _sections.clear();
    if (_materal) {
        _materal->SetFloat("_Brightness", _originalBrightness);
        _materal->SetColor("_Color", _originalColor);
    }
    _fadeAlpha = _originalColor.a;
    _fadeBrightness = _originalBrightness;
}

void ProceduralSimpleNew::EndTrail() {
    // 0 means "not fading": a fade that would end exactly at clock time 0 ends just after it.
    _fadeoutTime = kestrel::Time::time + _fadeoutDuration;
    if (_fadeoutTime == 0) _fadeoutTime = std::numeric_limits<double>::min();
}

void ProceduralSimpleNew::ClearTrail() {
    if (!_mesh) return;
    ResetMeshVertices();
    if (_renderer) _renderer->SetEnabled(false);
    _sections.clear();
}

void ProceduralSimpleNew::LateUpdate() {
    if (!isUpdating_ || !_mesh) return;
    if (_fadeoutTime == 0)
        Record();
    else
        Fade();
}

void ProceduralSimpleNew::Fade() {
    // The deadline has passed: updating stops, and the mesh is reset so that the last faded shape
    // does not stay behind.
    if (_fadeoutTime < kestrel::Time::time) {
        isUpdating_ = false;
        ResetMeshVertices();
        return;
    }
    const float dt = kestrel::Time::deltaTime;
    // Each section drifts along its own direction, from the inner towards the outer point; a
    // negative speed moves it the other way.
    for (auto& s : _sections)
        for (auto& p : s.points)
            p = p + s.moveDir * (_spreadSpeed * dt);
    // Replaces a duration of 0 with the smallest normal float to avoid dividing by zero; the
    // resulting step is so large that the values drop to 0 at once.
    const float duration = _fadeoutDuration > 0 ? _fadeoutDuration : std::numeric_limits<float>::min();
    // The loss per second is the original value over the duration: from 0.8 over 0.5 seconds, a
    // frame of 0.1 takes off 0.16 and leaves 0.64.
    _fadeAlpha = std::max(0.0f, _fadeAlpha - _originalColor.a / duration * dt);
    _fadeBrightness = std::max(0.0f, _fadeBrightness - _originalBrightness / duration * dt);
    if (_materal) {
        _materal->SetColor("_Color", {_originalColor.r, _originalColor.g, _originalColor.b, _fadeAlpha});
        _materal->SetFloat("_Brightness", _fadeBrightness);
    }
    UpdateTrail(false);
}

void ProceduralSimpleNew::Itterate() {
    // If either point has been destroyed, no section is added.
    if (kestrel::IsNull(_outerPoint) || kestrel::IsNull(_innerPoint)) return;
    Section s;
    const Vector3 outer = _outerPoint->transform()->position();
    const Vector3 inner = _innerPoint->transform()->position();
    s.points = {outer, inner};
    // Stored with the section, since Fade needs the blade's direction at the moment of recording,
    // not its current one.
    s.moveDir = (outer - inner).normalized();
    _sections.push_front(std::move(s));
}

void ProceduralSimpleNew::OnDestroy() {
    WeaponTrailBase::OnDestroy();
    _materal.reset();
    _innerPoint.reset();
    _outerPoint.reset();
}

void ProceduralSimpleNew::Serialize(kestrel::Serializer& s) {
    WeaponTrailBase::Serialize(s);
    s.Field("_innerPoint", _innerPoint);
    s.Field("_outerPoint", _outerPoint);
    s.Field("_fadeoutDuration", _fadeoutDuration);
    s.Field("_spreadSpeed", _spreadSpeed);
    if (!s.reading()) return;
    // A negative duration would put the end of the fade before the call to EndTrail; the spread
    // speed may have either sign.
    detail::RequireNotNegative("ProceduralSimpleNew._fadeoutDuration", _fadeoutDuration);
    detail::RequireFinite("ProceduralSimpleNew._spreadSpeed", _spreadSpeed);
}

}  // namespace ardenvale
