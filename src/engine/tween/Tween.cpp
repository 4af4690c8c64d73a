/*
 * Keeps tweens as shared TweenCore records, held by both the Tween handles and a single manager,
 * and moves them forward from one frame hook. Setters write straight into the record, while Update
 * advances a snapshot of the list: a tween past its delay goes through Startup, which reads its
 * start value, then through ApplyAt for each frame and finally through Finish. Position is derived
 * from the timeline and the tween's origin rather than summed per frame, so pausing and changing
 * clocks work by moving the origin. Ending a tween just clears its active flag; the list is swept
 * later, which lets callbacks make and kill tweens freely.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace kestrel {

namespace detail {

struct TweenCore {
    std::unique_ptr<TweenValue> value;
    std::weak_ptr<Object> target;
    bool hasTarget = false;

    float duration = 0.0f;  // one loop; a speed until start-up for speed-based tweens
    float delay = 0.0f;
    int loops = 1;  // -1: without end
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Unset;
    EaseFunction curve;
    float easeParam = kDefaultEaseParam;
    float easePeriod = 0.0f;
    bool relative = false;
    bool speedBased = false;
    bool ignoreTimeScale = false;

    double origin = 0.0;  // timeline value from which the tween counts (delay included)
    bool paused = false;
    double pausedAt = 0.0;  // elapsed time when paused

    bool active = true;
    bool started = false;
    bool complete = false;
    int completedLoops = 0;
    double played = 0.0;  // seconds since the delay ended, at the last update

    std::function<void()> onStart;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
};

}  // namespace detail

namespace {

using detail::TweenCore;

double Timeline(bool unscaled) {
    return unscaled ? Time::unscaledTime : Time::time;
}

void Raise(const std::function<void()>& callback) {
    if (!callback) return;
    // A copy: the callback may replace itself on the tween it belongs to.
    std::function<void()> f = callback;
    Debug::Guarded(f, "a tween callback");
}

class TweenManager {
public:
    static TweenManager& Get() {
        static TweenManager* manager = new TweenManager();  // never destroyed, like the engine
        return *manager;
    }

    void Add(const std::shared_ptr<TweenCore>& core) {
        // Engine::Reset restarts the frame count; tweens of the previous run go with it.
        if (Time::frameCount < lastFrame_) {
            DropAll();
            // Brought into line with the new run at once; otherwise the next Add would again see a
            // smaller frame count and drop the tween added here.
            lastFrame_ = Time::frameCount;
        }
        // Registered with the first tween; a hookId_ of 0 means that no hook exists yet.
        if (hookId_ == 0) hookId_ = Engine::Get().AddHook(FramePhase::BeforeRoutines, [this] { Update(); });
        tweens_.push_back(core);
    }

    void Update() {
        // The hook runs once a frame, so seeing a frame count again means the engine was reset.
        if (Time::frameCount <= lastFrame_ && updatedOnce_) DropAll();
        lastFrame_ = Time::frameCount;
        updatedOnce_ = true;
        // Callbacks may add tweens or erase from tweens_ during the loop, which would invalidate
        // its iterators. The copied pointers also keep each record alive while it advances, and a
        // tween made by a callback waits for the next update.
        std::vector<std::shared_ptr<TweenCore>> snapshot = tweens_;
        for (auto& t : snapshot)
            Advance(*t);
        std::erase_if(tweens_, [](const std::shared_ptr<TweenCore>& t) { return !t->active; });
    }

    std::vector<std::shared_ptr<TweenCore>> Active() const {
        std::vector<std::shared_ptr<TweenCore>> out;
        for (auto& t : tweens_)
            if (t->active) out.push_back(t);
        return out;
    }

    // An expired weak pointer looks the same as one never set, so hasTarget tells a destroyed
    // target from no target at all.
    static bool TargetGone(const TweenCore& t) { return t.hasTarget && IsNull(t.target); }

    // The started flag is set before anything else, so an OnStart callback that calls Kill(true)
    // does not start the tween a second time.
    static void Startup(TweenCore& t) {
        if (t.started) return;
        t.started = true;
        if (t.value) t.value->Begin(t.relative);
        if (t.speedBased) {
            float speed = t.duration;
            float distance = t.value ? t.value->Distance() : 0.0f;
            // Turns the speed into seconds: a distance of 10 at speed 5 lasts 2 seconds. A zero
            // speed or a distance that is not finite gives 0, which counts as done at once.
            t.duration = speed > 0.0f && std::isfinite(distance) ? distance / speed : 0.0f;
        }
        Raise(t.onStart);
    }

    // A custom curve wins over the ease. Its start is pinned to 0, but its value at 1 is used as
    // returned. With Ease::Unset the default is looked up at each call, so changing
    // Tweens::defaultEase also affects running tweens.
    static float Eased(const TweenCore& t, float x) {
        if (t.curve) {
            if (x <= 0.0f) return 0.0f;
            return t.curve(std::min(x, 1.0f));
        }
        Ease e = t.ease == Ease::Unset ? Tweens::defaultEase : t.ease;
        return EvaluateEase(e, x, t.easeParam, t.easePeriod);
    }

    // Writes the value of loop `loop` at fraction `x` of it.
    static void ApplyAt(TweenCore& t, int loop, float x) {
        if (!t.value) return;
        // A backwards loop mirrors the input, so 0.25 into loop 1 is eased at 0.75. For
        // incremental loops the index becomes the shift: from 0 to 10, loop 2 at eased 0.5 writes
        // 5 + 2 * 10 = 25.
        bool backwards = t.loopType == LoopType::Yoyo && (loop % 2) == 1;
        float eased = Eased(t, backwards ? 1.0f - x : x);
        int increments = t.loopType == LoopType::Incremental ? loop : 0;
        t.value->Apply(eased, increments);
    }

    // Final state, callbacks, end.
    static void Finish(TweenCore& t) {
        // An endless tween ends with the loop it is in, others with their final one. With two Yoyo
        // loops that is loop 1, which runs backwards, so the tween finishes at its start value.
        int last = t.loops < 0 ? t.completedLoops : t.loops - 1;
        ApplyAt(t, last, 1.0f);
        t.completedLoops = last + 1;
        if (t.duration > 0.0f) t.played = static_cast<double>(t.duration) * t.completedLoops;
        Raise(t.onUpdate);
        // Cleared before OnComplete is raised: inside that callback the handle already reports an
        // ended tween, and a further Kill returns at once.
        t.active = false;
        t.complete = true;
        Raise(t.onComplete);
    }

    // Includes the delay, because origin is the moment of creation rather than of starting.
    static double ElapsedNow(const TweenCore& t) {
        return t.paused ? t.pausedAt : Timeline(t.ignoreTimeScale) - t.origin;
    }

    void Advance(TweenCore& t) {
        if (!t.active) return;
        if (TargetGone(t)) {
            t.active = false;
            return;
        }
        if (t.paused) return;
        double now = Timeline(t.ignoreTimeScale);
        if (now - t.origin < t.delay) return;
        if (!t.started) {
            Startup(t);
            // OnStart has just run and may have killed or paused this tween, or destroyed its
            // target, so these conditions are tested again before a value is written.
            if (!t.active || t.paused) return;
            if (TargetGone(t)) {
                t.active = false;
                return;
            }
        }
        // Read after Startup, which replaces the speed of a speed-based tween with seconds. A
        // duration of 0 is done even with endless loops, which also keeps the divisions below from
        // dividing by zero.
        double d = t.duration;
        // The end test has the form of the engine's timed destruction (start + span <= now), so a
        // tween and an object destroyed after the same span end in the same frame.
        bool done = d <= 0.0 || (t.loops >= 0 && t.origin + t.delay + d * t.loops <= now);
        if (done) {
            Finish(t);
            return;
        }
        double p = now - t.origin - t.delay;
        // With origin 10, delay 1, a loop of 2 seconds and now at 15.5, p is 4.5, loop is 2 and x
        // is 0.25.
        int loop = static_cast<int>(std::floor(p / d));
        // Rounding can give an index one past the last loop although the end test failed; this
        // limit and the clamp on x keep such a frame at the end of the last loop.
        if (t.loops >= 0) loop = std::min(loop, t.loops - 1);
        double x = (p - loop * d) / d;
        t.completedLoops = loop;
        t.played = p;
        ApplyAt(t, loop, static_cast<float>(std::clamp(x, 0.0, 1.0)));
        Raise(t.onUpdate);
    }

    // Ends tweens without callbacks and without marking them complete. Clearing the flag matters
    // for records that a snapshot or a handle still holds.
    void DropAll() {
        for (auto& t : tweens_)
            t->active = false;
        tweens_.clear();
    }

    int KillWhere(const std::function<bool(const TweenCore&)>& pick, bool complete);

private:
    TweenManager() = default;
    std::vector<std::shared_ptr<TweenCore>> tweens_;
    int hookId_ = 0;
    int64_t lastFrame_ = 0;  // frame count of the last update
    // lastFrame_ starts at 0, so without this flag a first update at frame 0 would be taken for a
    // reset.
    bool updatedOnce_ = false;
};

// Completing a tween that has not started runs Startup first, so the end state rests on a start
// value that was really read and any remaining delay is skipped. If the target is gone, even a
// completing kill ends silently.
void KillCore(TweenCore& t, bool complete) {
    if (!t.active) return;
    if (complete && !TweenManager::TargetGone(t)) {
        TweenManager::Startup(t);
        if (!t.active) return;  // OnStart killed it
        TweenManager::Finish(t);
        return;
    }
    t.active = false;
}

int TweenManager::KillWhere(const std::function<bool(const TweenCore&)>& pick, bool complete) {
    int n = 0;
    // Works on a copy, as completion callbacks may change the list. The flag is tested again
    // because an earlier callback may have ended a later tween, which is then not counted.
    for (auto& t : Active())
        if (t->active && pick(*t)) {
            KillCore(*t, complete);
            ++n;
        }
    std::erase_if(tweens_, [](const std::shared_ptr<TweenCore>& t) { return !t->active; });
    return n;
}

}  // namespace

bool Tween::IsActive() const {
    return core_ && core_->active;
}
bool Tween::IsPlaying() const {
    return core_ && core_->active && !core_->paused;
}
bool Tween::IsComplete() const {
    return core_ && core_->complete;
}
bool Tween::IsStarted() const {
    return core_ && core_->started;
}
// Gives 0 for a speed-based tween until it starts, since the field still holds a speed.
float Tween::Duration() const {
    return core_ && (!core_->speedBased || core_->started) ? core_->duration : 0.0f;
}
float Tween::Elapsed() const {
    return core_ ? static_cast<float>(core_->played) : 0.0f;
}
int Tween::CompletedLoops() const {
    return core_ ? core_->completedLoops : 0;
}

Tween& Tween::SetEase(Ease ease) {
    return SetEase(ease, kDefaultEaseParam, 0.0f);
}

Tween& Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    if (IsActive()) {
        core_->ease = IsValidEase(static_cast<int>(ease)) ? ease : Ease::Unset;
        // Eased prefers a curve, so a leftover one would hide the new ease.
        core_->curve = nullptr;
        core_->easeParam = overshootOrAmplitude;
        core_->easePeriod = period;
    }
    return *this;
}

Tween& Tween::SetEase(EaseFunction curve) {
    if (IsActive()) {
        core_->curve = std::move(curve);
        core_->ease = Ease::Unset;
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (IsActive() && !core_->started) core_->delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    if (IsActive() && !core_->started) core_->relative = relative;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (IsActive()) {
        core_->loops = loops < 0 ? -1 : std::max(loops, 1);
        core_->loopType = type;
    }
    return *this;
}

Tween& Tween::SetSpeedBased(bool speedBased) {
    if (IsActive() && !core_->started) core_->speedBased = speedBased;
    return *this;
}

// Moves the origin so the elapsed time survives the change of clock: with 3 seconds elapsed and
// the new clock at 25, the origin becomes 22.
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
    if (IsActive() && core_->ignoreTimeScale != ignore) {
        double elapsed = TweenManager::ElapsedNow(*core_);
        core_->ignoreTimeScale = ignore;
        core_->origin = Timeline(ignore) - elapsed;
    }
    return *this;
}

Tween& Tween::SetTarget(const std::shared_ptr<Object>& target) {
    if (IsActive()) {
        core_->target = target;
        core_->hasTarget = target != nullptr;
    }
    return *this;
}

Tween& Tween::OnStart(std::function<void()> callback) {
    if (IsActive()) core_->onStart = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    if (IsActive()) core_->onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (IsActive()) core_->onComplete = std::move(callback);
    return *this;
}

void Tween::Pause() {
    if (IsActive() && !core_->paused) {
        core_->pausedAt = TweenManager::ElapsedNow(*core_);
        core_->paused = true;
    }
}

void Tween::Play() {
    if (IsActive() && core_->paused) {
        core_->paused = false;
        // The pause drops out of the elapsed time: paused at 3 seconds and resumed at 20, the
        // tween counts from 17.
        core_->origin = Timeline(core_->ignoreTimeScale) - core_->pausedAt;
    }
}

void Tween::Kill(bool complete) {
    if (!core_) return;
    auto keep = core_;  // a completion callback may drop the last other handle
    KillCore(*keep, complete);
}

Tween Tweens::Start(std::unique_ptr<detail::TweenValue> value, float duration,
                    const std::shared_ptr<Object>& target) {
    auto core = std::make_shared<TweenCore>();
    core->value = std::move(value);
    // Negative and non-finite durations become 0, so the division in Advance gets a finite value.
    core->duration = std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f;
    core->origin = Timeline(false);
    if (target) {
        core->target = target;
        core->hasTarget = true;
    }
    TweenManager::Get().Add(core);
    return Tween(core);
}

int Tweens::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    return TweenManager::Get().KillWhere(
        [target](const TweenCore& t) { return t.hasTarget && t.target.lock().get() == target; }, complete);
}

int Tweens::KillAll(bool complete) {
    return TweenManager::Get().KillWhere([](const TweenCore&) { return true; }, complete);
}

bool Tweens::IsTweening(const Object* target) {
    if (!target) return false;
    for (auto& t : TweenManager::Get().Active())
        if (t->hasTarget && t->target.lock().get() == target) return true;
    return false;
}

int Tweens::activeCount() {
    // Counts through Active() because a tween killed by its handle stays in the list until the
    // next sweep.
    return static_cast<int>(TweenManager::Get().Active().size());
}

}  // namespace kestrel
