#pragma once
// Tweens: a value animated from its state at the tween's start to an end value over a duration,
// driven by the engine's frame loop. Made by Tweens::To (plain values, TweenValues below), the
// transform shortcuts (TransformTweens.h) and DOFade (CanvasGroupTween.h).
//
// When tweens advance: once per frame, all together, at FramePhase::BeforeRoutines, that is after
// every behaviour's Update and before routines resume, LateUpdate and rendering. LateUpdate (a
// camera following a moving object, say), the routines of the frame and the renderer therefore see
// the values of the current frame, and whatever a tween callback starts is seen by the rest of the
// frame. Tweens advance in the order they were made.
//
// Time: a tween runs on the scaled frame time (Time::time, so Time::timeScale and the maximum frame
// delta apply) unless SetIgnoreTimeScale(true) puts it on the unscaled time. A tween counts from the
// frame time at which it was made: made during frame N it does not move in frame N (its elapsed time
// there is zero); made between frames it first moves in the next one. Without delay and loops it
// completes in the first frame whose time reaches creation time + duration, which is the frame in
// which Object::Destroy(obj, duration) called at the same moment destroys its object (at the end of
// that frame, after the tween completed).
//
// Life of a tween: it waits for its delay, then starts (reads its start value, raises OnStart), then
// raises OnUpdate after every change of the value, and on reaching its end raises OnComplete and
// ends. Kill() ends it on the spot; Kill(true) first jumps to the end value and raises OnUpdate and
// OnComplete (and OnStart, when it had not started). A tween whose target object is destroyed ends
// at its next update without callbacks. An exception thrown by a callback is logged; the tween
// carries on.
//
// Ownership: the library owns running tweens. A Tween is a small shared handle: copies refer to the
// same tween, and the handle stays valid after the tween ended, reporting IsActive() false. Setters
// on an ended tween or an empty handle do nothing. Settings apply when made before the tween starts
// (relative mode, speed base, delay); ease, callbacks and loops may change at any time.
// Thread: main only.

#include <functional>
#include <memory>

#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace kestrel {

namespace detail {
struct TweenCore;
class TweenValue;
}  // namespace detail

enum class LoopType {
    Restart,      // every loop runs from the start value to the end value
    Yoyo,         // odd loops run backwards
    Incremental,  // every loop continues from where the previous one ended
};

class Tween {
public:
    /// An empty handle: not valid, never active.
    Tween() = default;

    /// Refers to a tween (running or ended).
    bool valid() const { return core_ != nullptr; }
    explicit operator bool() const { return valid(); }
    /// Not yet completed or killed.
    bool IsActive() const;
    /// Active and not paused; a tween waiting for its delay is playing.
    bool IsPlaying() const;
    /// Reached its end (or was killed with complete = true).
    bool IsComplete() const;
    /// Past its delay: the start value has been read and OnStart raised.
    bool IsStarted() const;
    /// Seconds of one loop (for a speed-based tween: known once started).
    float Duration() const;
    /// Seconds played since the delay ended, loops included.
    float Elapsed() const;
    /// Loops finished so far.
    int CompletedLoops() const;

    Tween& SetEase(Ease ease);
    /// Overshoot (Back) or amplitude (Elastic), and the Elastic period; see EvaluateEase.
    Tween& SetEase(Ease ease, float overshootOrAmplitude, float period = 0.0f);
    /// A custom curve from normalized time to eased position; an empty function means Tweens::defaultEase.
    Tween& SetEase(EaseFunction curve);
    /// Seconds to wait before starting; negative counts as 0.
    Tween& SetDelay(float seconds);
    /// The end value is added to the start value read when the tween starts.
    Tween& SetRelative(bool relative = true);
    /// Runs `loops` times in all (-1: without end; 0 counts as 1).
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    /// The duration given at creation is a speed (units, or degrees for rotations, per second).
    Tween& SetSpeedBased(bool speedBased = true);
    /// Runs on unscaled time: Time::timeScale does not slow it down.
    Tween& SetIgnoreTimeScale(bool ignore = true);
    /// The object whose destruction ends the tween silently (the shortcuts set it).
    Tween& SetTarget(const std::shared_ptr<Object>& target);
    /// One callback each; setting one again replaces the previous one.
    Tween& OnStart(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);
    Tween& OnComplete(std::function<void()> callback);

    /// Stops the clock of the tween; Play() continues where it stopped.
    void Pause();
    void Play();
    /// Ends the tween where it stands, or with `complete` at its end state (raising OnComplete).
    /// Does nothing on an ended tween or an empty handle.
    void Kill(bool complete = false);

    bool operator==(const Tween& o) const { return core_ == o.core_; }

private:
    friend struct Tweens;
    explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::TweenCore> core_;
};

/// The handle under the name the UI code uses for a value tween.
using Tweener = Tween;

/// The library: making plain value tweens and acting on all tweens. Thread: main only.
struct Tweens {
    /// The ease of tweens that set none (Ease::Unset).
    static inline Ease defaultEase = Ease::OutQuad;

    /// Tweens a value reached through a getter and a setter. T: float, double, Vector2, Vector3,
    /// Vector4 or Color. The getter is called once, when the tween starts. A negative duration
    /// counts as 0 (the tween jumps to its end on its first update).
    template <class T>
    static Tween To(std::function<T()> getter, std::function<void(T)> setter, T endValue, float duration);
    /// Tweens a variable in place. The variable must outlive the tween: give the tween a target
    /// (SetTarget) that lives no longer than the variable, or kill the tween before it goes.
    template <class T>
    static Tween To(T& value, T endValue, float duration);

    /// Ends every active tween whose target is `target`; returns how many.
    static int Kill(const Object* target, bool complete = false);
    /// Ends every active tween; returns how many.
    static int KillAll(bool complete = false);
    /// Whether an active tween has `target` as its target.
    static bool IsTweening(const Object* target);
    static int activeCount();

    /// Starts a tween of a value (used by the shortcut functions). `target` may be null.
    static Tween Start(std::unique_ptr<detail::TweenValue> value, float duration,
                       const std::shared_ptr<Object>& target);
};

}  // namespace kestrel

#include "engine/tween/detail/TweenValue.h"

namespace kestrel {

template <class T>
Tween Tweens::To(std::function<T()> getter, std::function<void(T)> setter, T endValue, float duration) {
    return Start(std::make_unique<detail::ValueTween<T>>(std::move(getter), std::move(setter), endValue),
                 duration, nullptr);
}

template <class T>
Tween Tweens::To(T& value, T endValue, float duration) {
    T* p = &value;
    return To<T>([p] { return *p; }, [p](T v) { *p = v; }, endValue, duration);
}

}  // namespace kestrel
