/*
 * Runs the wave as a chain of tweens: Play raises one child, and the completion of that rise calls
 * Play again for the next child. Stop breaks the chain, resets both indices to -1 and puts the
 * children back at rest, which is why OnEnable calls it before starting a new run.
 */
#include "ui/TextAnimation.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/tween/TransformTweens.h"

namespace ardenvale {

namespace {

kestrel::Transform* Live(const std::weak_ptr<kestrel::GameObject>& w) {
    auto go = w.lock();
    return go && !go->IsDestroyed() ? go->transform() : nullptr;
}

void SetLocalY(kestrel::Transform* t, float y) {
    kestrel::Vector3 p = t->localPosition();
    p.y = y;
    t->SetLocalPosition(p);
}

}  // namespace

void TextAnimation::Awake() {
    Behaviour::Awake();
    Collect();
}

void TextAnimation::Collect() {
    // Awake and OnEnable both come here; the first call takes the resting height before a tween
    // has moved a child, and later calls must not replace it.
    if (_collected) return;
    _collected = true;
    kestrel::Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i)
        _childs.push_back(t->GetChild(i)->gameObject()->ref());
    if (!_childs.empty()) _startYPos = t->GetChild(0)->localPosition().y;
}

void TextAnimation::OnEnable() {
    Behaviour::OnEnable();
    Collect();
    Stop();
    _endYPos = _startYPos + static_cast<float>(doLocalMoveY);  // the height may have been set since
    _isStart = true;
    Play();
}

void TextAnimation::OnDisable() {
    Stop();
    Behaviour::OnDisable();
}

void TextAnimation::Play() {
    if (_childs.empty()) return;
    _playing = true;
    // Each step adds up to two tweens, so finished ones are dropped here to keep the list from
    // growing for as long as the wave runs.
    std::erase_if(_tweenList, [](const kestrel::Tween& t) { return !t.IsActive(); });
    const int count = static_cast<int>(_childs.size());
    _lastIndex = _playIndex;
    // With three children the index goes from -1 to 0, 1, 2 and back to 0.
    _playIndex = (_playIndex + 1) % count;
    if (!_isStart && _lastIndex >= 0) {
        if (kestrel::Transform* previous = Live(_childs[static_cast<size_t>(_lastIndex)]))
            _tweenList.push_back(kestrel::DOLocalMoveY(previous, _startYPos, duration));
    }
    _isStart = false;
    kestrel::Transform* next = Live(_childs[static_cast<size_t>(_playIndex)]);
    if (!next) return;  // a destroyed child ends the wave
    // Held weakly so that the tween's callback does not keep the component alive.
    std::weak_ptr<TextAnimation> self = std::static_pointer_cast<TextAnimation>(shared_from_this());
    auto rise = kestrel::DOLocalMoveY(next, _endYPos, duration);
    rise.OnComplete([self] {
        auto s = self.lock();
        // A completion that arrives after Stop or while the component is disabled must not restart
        // the chain.
        if (s && !s->IsDestroyed() && s->_playing && s->isActiveAndEnabled()) s->Play();
    });
    _tweenList.push_back(rise);
}

void TextAnimation::Stop() {
    _playing = false;
    _playIndex = -1;
    _lastIndex = -1;
    // The list is emptied before the kills, so anything a kill sets off cannot change the list
    // being walked.
    auto tweens = std::move(_tweenList);
    _tweenList.clear();
    for (auto& t : tweens)
        t.Kill(false);
    // Done after the kills, so that no running tween moves a child away from its resting height
    // again.
    for (auto& w : _childs)
        if (kestrel::Transform* t = Live(w)) SetLocalY(t, _startYPos);
}

void TextAnimation::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("duration", duration);
    s.Field("doLocalMoveY", doLocalMoveY);
}

}  // namespace ardenvale
