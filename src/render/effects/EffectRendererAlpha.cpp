/*
 * Fades all collected materials together, working from the colours stored in Awake, so that
 * rounding does not build up from frame to frame. The three lists share one index, and renderers
 * without a material are left out of all of them.
 */
#include "render/effects/EffectRendererAlpha.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

void EffectRendererAlpha::Awake() {
    for (const auto& r : gameObject()->GetComponentsInChildren<kestrel::Renderer>(true)) {
        auto m = r->material();
        if (!m) continue;
        _renderers.push_back(m);
        const kestrel::Color c = m->GetColor("_Color");
        _colorValue.push_back(c);
        _alphaValue.push_back(c.a);
    }
}

void EffectRendererAlpha::SetAlpha(float time) {
    _time = time > 0 ? time : 0.0f;
    _lsTime = 0;
    _alpha = 0;
}

void EffectRendererAlpha::Update() {
    if (!(_time > 0)) return;
    _lsTime += kestrel::Time::deltaTime;
    _alpha = _lsTime / _time;
    for (size_t i = 0; i < _renderers.size(); ++i) {
        kestrel::Color c = _colorValue[i];
        // With a starting alpha of 0.8 and a duration of 2, 0.5 seconds give progress 0.25 and
        // alpha 0.6.
        c.a = kestrel::Mathf::Lerp(_alphaValue[i], 0, _alpha);
        _renderers[i]->SetColor("_Color", c);
    }
    // Progress keeps its final value, which tells OnDisable that there are colours to restore.
    if (_alpha >= 1) _time = 0;
}

void EffectRendererAlpha::OnDisable() {
    _time = 0;
    if (_alpha == 0) return;
    _alpha = 0;
    for (size_t i = 0; i < _renderers.size(); ++i)
        _renderers[i]->SetColor("_Color", _colorValue[i]);
}

}  // namespace ardenvale
