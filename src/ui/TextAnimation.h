#pragma once
// Makes the children of its object hop up one after the other in an endless wave: each child rises
// by doLocalMoveY over `duration` seconds while the one before it sinks back, then the next one
// rises, wrapping from the last child to the first, for as long as the component is enabled.
//
// The children are collected when the component is created; their resting height is the first
// child's local y. Enabling restarts the wave from the first child; disabling (and Stop) puts every
// child back at the resting height and kills the running tweens without completing them. An object
// without children does nothing. Thread: main.

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"

namespace ardenvale {

class TextAnimation : public kestrel::Behaviour {
public:
    /// Seconds of each rise and fall (serialized).
    float duration = 1.0f;
    /// Height of the hop (serialized).
    int doLocalMoveY = 0;

    /// Raises the next child (and lowers the previous one after the first call of a run).
    void Play();
    /// Ends the wave: every child back at rest, the tweens killed.
    void Stop();

    int playIndex() const { return _playIndex; }
    int lastIndex() const { return _lastIndex; }
    bool playing() const { return _playing; }
    float startYPos() const { return _startYPos; }
    float endYPos() const { return _endYPos; }

    std::string TypeName() const override { return "TextAnimation"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Collect();

    int _playIndex = -1;
    int _lastIndex = -1;
    bool _isStart = false;
    bool _playing = false;
    bool _collected = false;
    std::vector<std::weak_ptr<kestrel::GameObject>> _childs;
    float _startYPos = 0;
    float _endYPos = 0;
    std::vector<kestrel::Tween> _tweenList;
};

}  // namespace ardenvale
