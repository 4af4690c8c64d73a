/*
 * Simulates particles from birth to death in steps of varying length. Update() scales the frame
 * time, and Advance() lets only playing or stopping systems through to Step(), which runs Begin()
 * once after a restart, moves the living particles and then has Emission() add new ones already
 * aged to the end of the step. Emission() and EmitBurst() find the birth times; EmitAt() draws the
 * values in a fixed order from one generator, so a fixed seed with the same steps and settings
 * repeats the effect. The control methods switch state_, with pausedFrom_ remembering what a pause
 * interrupted.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace kestrel {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kGravity = -9.81f;
// Duration() never returns less than this, so dividing by it is defined and each cycle in
// Emission() takes up some time.
constexpr double kMinDuration = 0.05;
// Keeps the divisions by the interval in EmitBurst() away from zero.
constexpr float kMinRepeatInterval = 0.0001f;
constexpr double kMaxRate = 1e7;  // particles a second
constexpr double kMaxCyclesPerStep = 10000;
// Bounds the loop of a single EmitBurst() call, which covers one burst over one piece of a cycle.
constexpr int kMaxBurstRepeatsPerStep = 100000;

// Seeds for systems with useAutoRandomSeed: one process-wide sequence (Weyl steps of the golden ratio).
uint32_t NextAutoSeed() {
    // The step is odd, so the counter runs through all 32-bit values before one repeats.
    static uint32_t counter = 0;
    counter += 0x9E3779B9u;
    return counter;
}

// Reads NaN and infinity as 0, so that such a field value does not spread into the clock
// arithmetic.
double Finite(float v) {
    return std::isfinite(v) ? static_cast<double>(v) : 0.0;
}

// Takes one value from the generator even in modes that ignore it, so switching a curve's mode
// does not shift the draws that follow.
float Draw(ParticleRandom& r, const MinMaxCurve& c, float cycle) {
    return c.Evaluate(cycle, r.Value());
}

// A direction uniform on the unit sphere from two draws (z = 1 - 2 u1, azimuth 2 pi u2).
Vector3 RandomUnitVector(ParticleRandom& r) {
    float z = 1.0f - 2.0f * r.Value();
    float phi = 2.0f * kPi * r.Value();
    // Rounding can bring 1 - z * z slightly below 0, where sqrt would give NaN.
    float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {s * std::cos(phi), s * std::sin(phi), z};
}

// The fallback covers vectors too short to have a direction, such as the midpoint of two opposite
// directions.
Vector3 Normalized(Vector3 v, Vector3 fallback) {
    float m = v.magnitude();
    return m > 1e-6f ? v / m : fallback;
}

}  // namespace

// ---- start values ----

float MinMaxCurve::Evaluate(float time, float lerp) const {
    // `lerp` matters only in the two-valued modes: constants 2 and 6 with lerp 0.25 give 3. Curves
    // are read at `time` and scaled by curveMultiplier; constants are not scaled.
    switch (mode) {
        case ParticleSystemCurveMode::Constant:
            return constantMax;
        case ParticleSystemCurveMode::TwoConstants:
            return Mathf::LerpUnclamped(constantMin, constantMax, lerp);
        case ParticleSystemCurveMode::Curve:
            return curveMax.Evaluate(time) * curveMultiplier;
        case ParticleSystemCurveMode::TwoCurves:
            return Mathf::LerpUnclamped(curveMin.Evaluate(time), curveMax.Evaluate(time), lerp) *
                   curveMultiplier;
    }
    return constantMax;
}

float MinMaxCurve::MaxValue() const {
    if (mode == ParticleSystemCurveMode::Constant) return constantMax;
    if (mode == ParticleSystemCurveMode::TwoConstants) return std::max(constantMin, constantMax);
    // Curves have no closed maximum here, so they are sampled at 65 even steps and at their own
    // keys within 0..1, which catches a peak key lying between two steps.
    float hi = -std::numeric_limits<float>::infinity(), lo = std::numeric_limits<float>::infinity();
    auto sample = [&](const AnimationCurve& c) {
        auto at = [&](float t) {
            float v = c.Evaluate(t);
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        };
        for (int i = 0; i <= 64; ++i)
            at(static_cast<float>(i) / 64.0f);
        for (const auto& k : c.keys())
            if (k.time >= 0 && k.time <= 1) at(k.time);
    };
    sample(curveMax);
    if (mode == ParticleSystemCurveMode::TwoCurves) sample(curveMin);
    // A negative multiplier turns the lowest sample into the highest value: hi 1, lo -2 and
    // multiplier -3 give max(-3, 6) = 6.
    return std::max(hi * curveMultiplier, lo * curveMultiplier);
}

// ---- texture sheet ----

int ParticleSystem::TextureSheetAnimationModule::frameCount() const {
    return std::clamp(numTilesX, 1, kMaxTiles) * std::clamp(numTilesY, 1, kMaxTiles);
}

int ParticleSystem::TextureSheetAnimationModule::FrameAt(float age) const {
    int n = frameCount();
    float x = Mathf::Clamp01(age) * cycleCount;
    // Only the fraction of the cycles played counts, so age 0.75 with cycleCount 2 gives x = 1.5
    // and reads the curve at 0.5.
    float phase = x - std::floor(x);
    float v = frameOverTime.Evaluate(phase);
    float f = std::floor(v * static_cast<float>(n));
    // A curve value of 1 gives f = n, one past the last frame, hence the clamp to n - 1. The
    // finite test comes first because converting NaN to int is undefined.
    int frame = std::isfinite(f) ? static_cast<int>(Mathf::Clamp(f, 0.0f, static_cast<float>(n - 1))) : 0;
    // Adding n keeps the sum from going negative with a negative startFrame: frame 4 of 8 with
    // startFrame -1 gives (4 - 1 + 8) % 8 = 3.
    int shifted = (frame + startFrame % n + n) % n;
    return shifted;
}

Rect ParticleSystem::TextureSheetAnimationModule::FrameRect(int frame) const {
    int tx = std::clamp(numTilesX, 1, kMaxTiles), ty = std::clamp(numTilesY, 1, kMaxTiles);
    int n = tx * ty;
    // Wraps in both directions, so frame -1 is the last tile.
    frame = ((frame % n) + n) % n;
    float w = 1.0f / static_cast<float>(tx), h = 1.0f / static_cast<float>(ty);
    int col = frame % tx, row = frame / tx;
    // Frames run left to right from the top row, while y grows upwards. In a 4 by 2 sheet, frame 5
    // is column 1, row 1, which gives x = 0.25, y = 0, width 0.25 and height 0.5.
    return Rect{static_cast<float>(col) * w, 1.0f - static_cast<float>(row + 1) * h, w, h};
}

// ---- lifecycle ----

ParticleSystem::ParticleSystem() {
    SetName("ParticleSystem");
}
ParticleSystem::~ParticleSystem() = default;

// Before the first Start() this does nothing; Start() makes the first play itself. Later enables
// play again, since OnDisable() has left the system stopped.
void ParticleSystem::OnEnable() {
    if (startedOnce_ && main.playOnAwake && isStopped()) Play(false);
}

void ParticleSystem::Start() {
    startedOnce_ = true;
    if (main.playOnAwake && isStopped()) Play(false);
}

void ParticleSystem::OnDisable() {
    Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::Update() {
    Advance(static_cast<double>(Time::deltaTime) * main.simulationSpeed);
}

// Runs `f` on this system first, then on those found under each direct child. Starting from the
// children keeps this system from being visited twice.
template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    f(*this);
    if (!withChildren || !gameObject()) return;
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i)
        for (auto& ps : t->GetChild(i)->gameObject()->GetComponentsInChildren<ParticleSystem>(true))
            f(*ps);
}

// ---- control ----

void ParticleSystem::Restart() {
    // Resets only the clock. Living particles stay, and seeding, delay and prewarm wait for
    // Begin(), which the next Step() or Emit() runs because starting_ is set.
    time_ = 0;
    rateAccumulator_ = 0;
    cycleStart_ = true;
    starting_ = true;
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        if (ps.state_ == State::Playing) return;
        // Only a pause that interrupted playing is resumed where it was. A system paused while
        // stopping falls through and restarts, keeping its remaining particles.
        if (ps.state_ == State::Paused && ps.pausedFrom_ == State::Playing) {
            ps.state_ = State::Playing;
            return;
        }
        ps.Restart();
        ps.state_ = State::Playing;
        ++ps.revision_;
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        // A second Pause() must not get past this test, or pausedFrom_ would become Paused and the
        // state to resume would be lost.
        if (ps.state_ != State::Playing && ps.state_ != State::Stopping) return;
        ps.pausedFrom_ = ps.state_;
        ps.state_ = State::Paused;
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem& ps) {
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps.particles_.clear();
        // With no particles left there is nothing to wait for, so even a paused system becomes
        // Stopped at once; otherwise Stopping lets the rest live out their time.
        if (ps.particles_.empty()) {
            ps.state_ = State::Stopped;
            ps.time_ = 0;
        } else if (ps.state_ == State::Paused) {
            ps.pausedFrom_ = State::Stopping;  // stays frozen until played
        } else {
            ps.state_ = State::Stopping;
        }
        ++ps.revision_;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& ps) {
        ps.particles_.clear();
        // A stopping system was only waiting for its particles to die, so clearing them ends it. A
        // playing one keeps its clock and goes on emitting.
        if (ps.state_ == State::Stopping ||
            (ps.state_ == State::Paused && ps.pausedFrom_ == State::Stopping)) {
            ps.state_ = State::Stopped;
            ps.time_ = 0;
        }
        ++ps.revision_;
    });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    if (!std::isfinite(t) || t < 0)
        throw std::invalid_argument("ParticleSystem::Simulate: time must be finite and not negative");
    ForSelfAndChildren(withChildren, [t, restart](ParticleSystem& ps) {
        // Looks through a pause to the state beneath it, so repeated calls with `restart` false
        // carry on from where the last one ended.
        State resume = ps.state_ == State::Paused ? ps.pausedFrom_ : ps.state_;
        if (restart || resume == State::Stopped) {
            ps.particles_.clear();
            ps.Restart();
            resume = State::Playing;
        }
        ps.state_ = resume;
        // Takes `t` as one step, without simulationSpeed, and calls Step() directly because
        // Advance() would turn away a time of 0. With 0, a restarted system still gets its
        // Begin(), prewarm included.
        ps.Step(static_cast<double>(t));
        // Leaves the system frozen at the simulated moment, unless the step finished it.
        if (ps.state_ != State::Stopped) {
            ps.pausedFrom_ = ps.state_;
            ps.state_ = State::Paused;
        }
    });
}

void ParticleSystem::Emit(int count) {
    // Seeds a system that has not stepped since its restart. Begin() sees the state as it is
    // before the change below, so a stopped system is not prewarmed.
    if (starting_) Begin();
    EmitAt(count, 0.0, time_);
    // Advance() skips stopped systems; as Stopping, these particles move and die without any new
    // emission.
    if (state_ == State::Stopped && !particles_.empty()) state_ = State::Stopping;
    ++revision_;
}

double ParticleSystem::Duration() const {
    return std::max(kMinDuration, Finite(main.duration));
}

int ParticleSystem::capacity() const {
    return std::clamp(main.maxParticles, 0, kMaxParticles);
}

bool ParticleSystem::isEmitting() const {
    if (state_ != State::Playing || !emission.enabled) return false;
    // Until Begin() has run, delayLeft_ does not yet hold this run's delay, so the setting itself
    // is read.
    if (starting_) return main.startDelay <= 0;
    return delayLeft_ <= 0 && (main.loop || time_ < Duration());
}

bool ParticleSystem::IsAlive(bool withChildren) {
    bool alive = false;
    ForSelfAndChildren(withChildren, [&alive](ParticleSystem& ps) {
        alive |= ps.particleCount() > 0 ||
                 (ps.state_ == State::Playing && (ps.main.loop || ps.time_ < ps.Duration()));
    });
    return alive;
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out = particles_;
    return static_cast<int>(out.size());
}

void ParticleSystem::SetParticles(const std::vector<Particle>& particles) {
    particles_.clear();
    for (const auto& p : particles) {
        // Particles past the capacity are dropped from the end of the list; dead ones are passed
        // over and take up no room.
        if (particleCount() >= capacity()) break;
        if (p.remainingLifetime > 0) particles_.push_back(p);
    }
    if (state_ == State::Stopped && !particles_.empty()) state_ = State::Stopping;
    ++revision_;
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
    Color c = p.startColor;
    if (colorOverLifetime.enabled) c = c * colorOverLifetime.color.Evaluate(p.normalizedAge());
    return c;
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    float s = p.startSize;
    if (sizeOverLifetime.enabled)
        s *= sizeOverLifetime.size.Evaluate(p.normalizedAge()) * sizeOverLifetime.sizeMultiplier;
    return s;
}

// ---- simulation ----

void ParticleSystem::Advance(double dt) {
    if (state_ != State::Playing && state_ != State::Stopping) return;
    // Written as !(dt > 0) so that NaN is refused as well as zero and negative steps, which a
    // simulationSpeed of 0 or below produces.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Step(dt);
}

// The work a (re)started system does at its first step: seed, start delay, prewarm.
void ParticleSystem::Begin() {
    starting_ = false;
    uint32_t seed = useAutoRandomSeed ? NextAutoSeed() : randomSeed;
    random_.Seed(seed);
    delayLeft_ = std::max(0.0f, main.startDelay);
    if (main.prewarm && main.loop && state_ == State::Playing) {
        // The delay is set aside because Emission() would otherwise spend the prewarmed cycle
        // waiting. It is put back afterwards, so the prewarmed particles are already there while
        // the delay runs.
        double delay = delayLeft_;
        delayLeft_ = 0;
        Emission(Duration());
        MoveParticles(0);
        delayLeft_ = delay;
    }
}

void ParticleSystem::Step(double dt) {
    if (starting_) Begin();
    // Moving comes before emission: new particles are born with their age up to the end of the
    // step, and would be aged twice in the other order.
    MoveParticles(dt);
    if (state_ == State::Playing) Emission(dt);
    ++revision_;
    double duration = Duration();
    // A one-shot system past its duration, or a stopping one, stays in its state until its last
    // particle has died.
    bool finished =
        state_ == State::Stopping || (state_ == State::Playing && !main.loop && time_ >= duration);
    if (finished && particles_.empty()) {
        state_ = State::Stopped;
        time_ = 0;
    }
}

// Emits what the clock passes during a step of `dt` seconds; every particle is aged by the part of
// the step after its birth.
void ParticleSystem::Emission(double dt) {
    double duration = Duration();
    double elapsed = 0;
    // The delay uses up the front of the step. With 0.3 left and a step of 0.5, emission gets the
    // last 0.2 seconds; with a longer delay the loop below does not run.
    if (delayLeft_ > 0) {
        double d = std::min(dt, delayLeft_);
        delayLeft_ -= d;
        elapsed += d;
    }
    double maxLifetime = std::max(0.0, Finite(main.startLifetime.MaxValue()));
    double rate = std::clamp(Finite(emission.rateOverTime), 0.0, kMaxRate);
    while (dt - elapsed > 0) {
        // The wrap waits for the next pass, so time_ can rest at exactly `duration` between steps.
        // cycleStart_ then lets bursts at time 0 fire again.
        if (time_ >= duration) {
            if (!main.loop) break;
            time_ = 0;
            cycleStart_ = true;
        }
        double remaining = dt - elapsed;
        // Whole cycles whose particles would all be dead by the end of the step are skipped, and so
        // are the earliest of more than kMaxCyclesPerStep.
        if (main.loop && cycleStart_) {
            // With duration 5, longest lifetime 2 and 23 seconds remaining, floor(21 / 5) = 4
            // cycles are skipped. The last 3 seconds are played, and they contain all births from
            // the final 2 seconds.
            double cycles = std::max(std::floor((remaining - maxLifetime) / duration),
                                     std::floor(remaining / duration) - kMaxCyclesPerStep);
            if (cycles >= 1) {
                double acc = rateAccumulator_ + rate * duration * cycles;
                // Only the fraction left by the skipped births is kept, so the spacing of later
                // particles continues as if those cycles had been played.
                rateAccumulator_ = std::isfinite(acc) ? acc - std::floor(acc) : 0.0;
                elapsed += duration * cycles;
                continue;
            }
        }
        // A piece never crosses the end of a cycle, so `from` and `to` lie in the same cycle.
        double step = std::min(remaining, duration - time_);
        double from = time_, to = time_ + step;
        if (emission.enabled) {
            // Rate: the k-th particle of the accumulator is born when it reaches k.
            if (rate > 0) {
                // At rate 10 with 0.25 accumulated, a piece of 0.2 seconds reaches 2.25. So n = 2,
                // the births come 0.075 and 0.175 seconds after `from`, and 0.25 stays for the
                // next piece.
                double before = rateAccumulator_;
                rateAccumulator_ += rate * step;
                // The small addend counts a birth that rounding left just short of a whole number;
                // the clamp below then keeps its time within the piece.
                double n = std::floor(rateAccumulator_ + 1e-6);
                // Particles beyond the room left are not born (nor drawn).
                double room = static_cast<double>(std::max(0, capacity() - particleCount()));
                for (double k = 1; k <= std::min(n, room); k += 1) {
                    double born = std::clamp(from + (k - before) / rate, from, to);
                    EmitAt(1, dt - (elapsed + (born - from)), born);
                }
                // All n births are taken off, including those without room, so they are not made
                // up for later in a sudden rush.
                rateAccumulator_ -= n;
            }
            for (const auto& b : emission.bursts)
                EmitBurst(b, from, to, dt - elapsed);
        }
        // Cleared only after the bursts, because EmitBurst() reads it to decide about a repeat
        // exactly at `from`.
        cycleStart_ = false;
        time_ = to;
        elapsed += step;
    }
}

// Fires the repeats of `b` inside (from, to] of the cycle ([from, to] at a cycle's start); `tail` is
// the part of the step left at `from`.
void ParticleSystem::EmitBurst(const ParticleBurst& b, double from, double to, double tail) {
    if (b.count <= 0) return;
    double interval = std::max(Finite(b.repeatInterval), static_cast<double>(kMinRepeatInterval));
    double first = Finite(b.time);
    double maxLifetime = std::max(0.0, Finite(main.startLifetime.MaxValue()));
    // Repeats k >= 0 at first + k * interval, k < cycleCount (0: no limit); those born before
    // from + tail - maxLifetime would be dead by the end of the step.
    double lo = std::max({0.0, std::ceil((from - first) / interval),
                          std::ceil((from + tail - maxLifetime - first) / interval)});
    int repeats = 0;
    for (double k = lo; repeats < kMaxBurstRepeatsPerStep; k += 1, ++repeats) {
        if (b.cycleCount > 0 && k >= b.cycleCount) break;
        double at = first + k * interval;
        if (at > to) break;
        // A repeat exactly at `from` already fired in the piece that ended there. With time 1 and
        // interval 0.5, a piece from 1 to 1.5 inside a cycle passes over k = 0 and fires k = 1.
        if (at < from || (at == from && !cycleStart_)) continue;
        // Nothing dies during emission, so once full, the system stays full for the later repeats
        // too.
        if (particleCount() >= capacity()) break;
        EmitAt(b.count, tail - (at - from), at);
    }
}

// Births up to `count` particles (no more than there is room for below capacity()), each `age`
// seconds old, born at `cycleTime` of the cycle (the start values' curves are read there). Each draws,
// in order: lifetime, speed, size, rotation (one value each, used by the random modes), the shape's
// values (cone: radius fraction, angle; sphere and hemisphere: z, azimuth, radius fraction; box: x, y,
// z), two more for a random direction when randomDirectionAmount > 0, and its own 32-bit seed. A
// particle older than its lifetime is drawn but not kept.
void ParticleSystem::EmitAt(int count, double age, double cycleTime) {
    float cycle = Mathf::Clamp01(static_cast<float>(cycleTime / Duration()));
    Transform* t = gameObject() ? transform() : nullptr;
    bool world = main.simulationSpace == ParticleSystemSimulationSpace::World && t;
    Vector3 g = GravityInSpace();
    // Can be negative when maxParticles was lowered below the living count; the loop then does not
    // run.
    count = std::min(count, capacity() - particleCount());
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.startLifetime = std::max(0.0f, Draw(random_, main.startLifetime, cycle));
        float speed = Draw(random_, main.startSpeed, cycle);
        p.startSize = Draw(random_, main.startSize, cycle);
        p.rotation = Draw(random_, main.startRotation, cycle);
        p.startColor = main.startColor;
        Vector3 pos, dir = Vector3::forward();
        if (shape.enabled) {
            switch (shape.shapeType) {
                case ParticleSystemShapeType::Cone: {
                    // The square root spreads points evenly over the disc's area, as a plain draw
                    // would crowd the centre.
                    float rho = std::sqrt(random_.Value());
                    float theta = 2.0f * kPi * random_.Value();
                    // The tilt grows with the distance from the axis: a draw of 0.25 gives rho
                    // 0.5, so with angle 30 the particle starts halfway out and leans 15 degrees.
                    float tilt = rho * Mathf::Clamp(shape.angle, 0.0f, 90.0f) * (kPi / 180.0f);
                    pos = {rho * shape.radius * std::cos(theta), rho * shape.radius * std::sin(theta), 0};
                    dir = {std::cos(theta) * std::sin(tilt), std::sin(theta) * std::sin(tilt),
                           std::cos(tilt)};
                    break;
                }
                case ParticleSystemShapeType::Sphere:
                case ParticleSystemShapeType::Hemisphere: {
                    dir = RandomUnitVector(random_);
                    if (shape.shapeType == ParticleSystemShapeType::Hemisphere) dir.z = std::abs(dir.z);
                    // The cube root makes the points even over the volume: a draw of 0.125 lands
                    // at half the radius.
                    pos = dir * (shape.radius * std::cbrt(random_.Value()));
                    break;
                }
                case ParticleSystemShapeType::Box: {
                    // Separate declarators are evaluated left to right, which fixes the order of
                    // the draws; as arguments of one function call their order would be
                    // unspecified.
                    float x = random_.Value() - 0.5f, y = random_.Value() - 0.5f, z = random_.Value() - 0.5f;
                    pos = {x * shape.scale.x, y * shape.scale.y, z * shape.scale.z};
                    break;
                }
            }
            float amount = Mathf::Clamp01(shape.randomDirectionAmount);
            if (amount > 0) dir = Normalized(Vector3::Lerp(dir, RandomUnitVector(random_), amount), dir);
        }
        p.randomSeed = random_.Next();
        // Comes after the last draw, so a particle that is already dead uses up as many random
        // values as one that is kept.
        if (age >= p.startLifetime) continue;
        Vector3 v = dir * speed;
        if (world) {
            pos = t->TransformPoint(pos);
            v = t->TransformDirection(v);
        }
        auto a = static_cast<float>(std::max(0.0, age));
        // Constant acceleration over the age, as in MoveParticles(). Straight up at speed 10 and
        // age 0.5, the rise is 5 - 1.22625 = 3.77375 and the velocity left is 5.095.
        p.position = pos + v * a + g * (0.5f * a * a);
        p.velocity = v + g * a;
        p.remainingLifetime = p.startLifetime - a;
        particles_.push_back(p);
    }
}

Vector3 ParticleSystem::GravityInSpace() const {
    Vector3 g{0, kGravity * main.gravityModifier, 0};
    // Local particles are stored in the object's space, so the world's downward pull has to be
    // turned into it. They then still fall down in the world when the object is rotated.
    if (main.simulationSpace == ParticleSystemSimulationSpace::Local && gameObject())
        g = transform()->InverseTransformDirection(g);
    return g;
}

// Ages every particle by `dt` and removes the dead, keeping the others in birth order.
void ParticleSystem::MoveParticles(double dt) {
    auto d = static_cast<float>(dt);
    Vector3 g = GravityInSpace();
    size_t keep = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.remainingLifetime -= d;
        if (p.remainingLifetime <= 0) continue;
        // Uses the velocity from before this step, so it must come before the velocity update; the
        // g term already covers the speed gained meanwhile.
        p.position += p.velocity * d + g * (0.5f * d * d);
        p.velocity += g * d;
        // Survivors slide down over the gaps. `keep` never passes i, so no particle is overwritten
        // before it has been read.
        particles_[keep++] = p;
    }
    particles_.resize(keep);
}

// ---- serialized fields ----

namespace {
void CheckFinite(const char* field, std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v))
            throw std::invalid_argument(std::string("ParticleSystem.") + field + " must be finite");
}
}  // namespace

void ParticleBurst::Serialize(Serializer& s) {
    s.Field("time", time);
    s.Field("count", count);
    s.Field("cycleCount", cycleCount);
    s.Field("repeatInterval", repeatInterval);
}

void ParticleSystem::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    // A start value: its constants as [min, max], and beside them the mode and the curve form
    // ("<name>.mode", "<name>.curveMultiplier", "<name>.curveMin", "<name>.curveMax").
    auto range = [&s](const char* name, MinMaxCurve& c) {
        const std::string n = name;
        // The fields go through locals, so a start value that fails a check leaves `c` as it was.
        Vector2 v{c.constantMin, c.constantMax};
        int mode = static_cast<int>(c.mode);
        float multiplier = c.curveMultiplier;
        AnimationCurve curveMin = c.curveMin, curveMax = c.curveMax;
        s.Field(name, v);
        s.Field((n + ".mode").c_str(), mode);
        s.Field((n + ".curveMultiplier").c_str(), multiplier);
        s.Field((n + ".curveMin").c_str(), curveMin);
        s.Field((n + ".curveMax").c_str(), curveMax);
        if (!s.reading()) return;
        CheckFinite(name, {v.x, v.y});
        CheckFinite((n + ".curveMultiplier").c_str(), {multiplier});
        if (mode < 0 || mode > 3)
            throw std::invalid_argument(
                "ParticleSystem." + n + ".mode " + std::to_string(mode) +
                " is not 0 (constant), 1 (curve), 2 (two curves) or 3 (two constants)");
        c = MinMaxCurve(v.x, v.y);  // the constant modes follow the constants
        c.curveMultiplier = multiplier;
        c.curveMin = std::move(curveMin);
        c.curveMax = std::move(curveMax);
        // Only the curve modes are taken from the file. For 0 and 3 the constructor's choice above
        // stands.
        if (mode == 1 || mode == 2) c.mode = static_cast<ParticleSystemCurveMode>(mode);
    };
    auto number = [&s](const char* name, float& v) {
        s.Field(name, v);
        if (s.reading()) CheckFinite(name, {v});
    };
    number("duration", main.duration);
    s.Field("looping", main.loop);
    s.Field("prewarm", main.prewarm);
    number("startDelay", main.startDelay);
    range("startLifetime", main.startLifetime);
    range("startSpeed", main.startSpeed);
    range("startSize", main.startSize);
    range("startRotation", main.startRotation);
    s.Field("startColor", main.startColor);
    number("gravityModifier", main.gravityModifier);
    s.Field("simulationSpace", main.simulationSpace);
    number("simulationSpeed", main.simulationSpeed);
    s.Field("maxParticles", main.maxParticles);
    s.Field("playOnAwake", main.playOnAwake);
    // Read in 64 bits so that a value out of range can be refused below; cut to 32 bits,
    // 4294967296 would pass as 0.
    int64_t seed = randomSeed;
    s.Field("randomSeed", seed);
    s.Field("useAutoRandomSeed", useAutoRandomSeed);
    s.Field("emission.enabled", emission.enabled);
    number("emission.rateOverTime", emission.rateOverTime);
    s.StructList("emission.bursts", emission.bursts);
    s.Field("shape.enabled", shape.enabled);
    s.Field("shape.shapeType", shape.shapeType);
    number("shape.angle", shape.angle);
    number("shape.radius", shape.radius);
    s.Field("shape.scale", shape.scale);
    number("shape.randomDirectionAmount", shape.randomDirectionAmount);
    s.Field("colorOverLifetime.enabled", colorOverLifetime.enabled);
    s.Field("colorOverLifetime.color", colorOverLifetime.color);
    s.Field("sizeOverLifetime.enabled", sizeOverLifetime.enabled);
    s.Field("sizeOverLifetime.size", sizeOverLifetime.size);
    number("sizeOverLifetime.sizeMultiplier", sizeOverLifetime.sizeMultiplier);
    s.Field("textureSheetAnimation.enabled", textureSheetAnimation.enabled);
    s.Field("textureSheetAnimation.numTilesX", textureSheetAnimation.numTilesX);
    s.Field("textureSheetAnimation.numTilesY", textureSheetAnimation.numTilesY);
    s.Field("textureSheetAnimation.frameOverTime", textureSheetAnimation.frameOverTime);
    number("textureSheetAnimation.cycleCount", textureSheetAnimation.cycleCount);
    s.Field("textureSheetAnimation.startFrame", textureSheetAnimation.startFrame);
    // The checks below concern loaded values only; writing ends here.
    if (!s.reading()) return;
    auto refuse = [](const std::string& what) { throw std::invalid_argument("ParticleSystem." + what); };
    if (seed < 0 || seed > 0xFFFFFFFFll)
        refuse("randomSeed " + std::to_string(seed) + " is not 0..4294967295");
    randomSeed = static_cast<uint32_t>(seed);
    int space = static_cast<int>(main.simulationSpace);
    if (space != 0 && space != 1)
        refuse("simulationSpace " + std::to_string(space) + " is not 0 (local) or 1 (world)");
    int type = static_cast<int>(shape.shapeType);
    // Shape numbers have gaps, so the accepted ones are listed singly instead of as a range.
    if (type != 0 && type != 2 && type != 4 && type != 5)
        refuse("shape.shapeType " + std::to_string(type) + " is not 0, 2, 4 or 5");
    if (main.maxParticles < 0) refuse("maxParticles must not be negative");
    if (emission.bursts.size() > kMaxBursts)
        refuse("emission.bursts: " + std::to_string(emission.bursts.size()) + " bursts (at most " +
               std::to_string(kMaxBursts) + ")");
    // Each message names the burst by its index, so the faulty entry can be found in the data.
    for (size_t i = 0; i < emission.bursts.size(); ++i) {
        const ParticleBurst& b = emission.bursts[i];
        const std::string at = "emission.bursts[" + std::to_string(i) + "]";
        if (!std::isfinite(b.time) || b.time < 0) refuse(at + ".time must be a finite number >= 0");
        if (!std::isfinite(b.repeatInterval)) refuse(at + ".repeatInterval must be finite");
        if (b.count < 0) refuse(at + ".count must not be negative");
        if (b.cycleCount < 0) refuse(at + ".cycleCount must not be negative (0: for ever)");
    }
    CheckFinite("shape.scale", {shape.scale.x, shape.scale.y, shape.scale.z});
    for (int tiles : {textureSheetAnimation.numTilesX, textureSheetAnimation.numTilesY})
        if (tiles < 1 || tiles > TextureSheetAnimationModule::kMaxTiles)
            refuse("textureSheetAnimation tiles " + std::to_string(tiles) + " are not 1..1024");
}

}  // namespace kestrel
