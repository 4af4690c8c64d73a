#pragma once
// The press feel shared by BriskButton and UIButtonScale: while the pointer is down the tween
// target shrinks to the pressed scale, and once that shrink has finished and the pointer is up it
// springs back to the scale it had at start-up. Thread: main.

#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"

namespace ardenvale::detail {

class PressSpring {
public:
    /// `owner` is the component that has the feel; `tweenTarget` and `duration` are its serialized
    /// fields, read each time they are needed. Make the spring a member of the owner declared after
    /// those fields, so that it never outlives them.
    PressSpring(kestrel::Component& owner, std::shared_ptr<kestrel::RectTransform>& tweenTarget,
                const float& duration)
        : _owner(owner), _tweenTarget(tweenTarget), _duration(duration) {}
    PressSpring(const PressSpring&) = delete;
    PressSpring& operator=(const PressSpring&) = delete;

    /// The first call chooses the owner's own rectangle when no target is set and remembers the
    /// target's scale as the one to spring back to; later calls do nothing.
    void StartUp();
    /// The set target (null once it is destroyed), or the owner's transform when none is set.
    kestrel::Transform* Target() const;
    /// Pointer down (`pressed`): stops a running tween where it stands and shrinks the target to
    /// `pressedScale`. Pointer up: springs back now when the shrink has finished, otherwise as soon
    /// as it does. Starts up first when the owner has not started yet.
    void Press(bool pressed, kestrel::Vector3 pressedScale);

private:
    void SpringBack();

    kestrel::Component& _owner;
    std::shared_ptr<kestrel::RectTransform>& _tweenTarget;
    const float& _duration;
    kestrel::Vector3 _mScale = kestrel::Vector3::one();
    bool _mStarted = false;
    bool _isUp = false;
    bool _inMin = false;
    kestrel::Tweener _tweener;
};

}  // namespace ardenvale::detail
