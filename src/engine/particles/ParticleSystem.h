#pragma once
// A particle system: emits, moves and ages particles. A ParticleSystemRenderer on the same object
// draws them; without one the system still simulates.
//
// Time: a playing system advances in its per-frame update by the frame's scaled delta times
// simulationSpeed. Its clock first waits startDelay, then runs over [0, duration]; a looping system
// wraps to 0 at the end, a non-looping one stops emitting there and stops once its last particle
// died. Large steps are exact: every particle is born at its own time inside the step and aged by
// the rest of the step (position p + v a + g a^2 / 2 under gravity g for age a).
//
// Emission within one cycle: rateOverTime particles a second (after t seconds floor(rate t) have
// been emitted); each burst fires `count` particles at `time`, repeated `cycleCount` times
// (0: for ever) every `repeatInterval` seconds, as long as the repeat falls in the cycle. A burst at
// 0 fires in the first step of a cycle; any other fires in the step that reaches its time. Emission
// stops while capacity() particles are alive; rate is taken within 0 .. 10^7 a second.
//
// States: Play starts a stopped system at time 0 (reseeding it, see below) or resumes a paused one.
// Pause freezes particles and clock. Stop ends emission; StopEmitting lets the live particles finish
// (isPlaying and isStopped both false meanwhile; a paused system stays frozen), StopEmittingAndClear
// removes them at once. Simulate
// fast-forwards and leaves the system paused. Each of these also acts on the particle systems of the
// object's descendants when `withChildren` is set.
//
// Randomness: a restarted system seeds its generator with randomSeed (useAutoRandomSeed false) or a
// fresh seed from a process-wide sequence (true), at the first step after Play or on Simulate with
// restart, so that a fixed seed gives the same particles on every run. Every particle draws its
// random values in one documented order (see Emit in the .cpp).
//
// Space: with SimulationSpace::Local particles live in the object's space (they move with it); with
// World they are emitted at the object's world pose and stay where they are put. Shapes emit along
// the object's +z. Gravity is -9.81 world y times gravityModifier.
//
// Disabling the component (or its object) stops and clears it; enabling it with playOnAwake plays.
// Thread: main.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/math/Math.h"
#include "engine/particles/ParticleRandom.h"

namespace kestrel {

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemShapeType { Sphere = 0, Hemisphere = 2, Cone = 4, Box = 5 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

enum class ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 };

/// A start value: a constant, random between two constants, or a curve (or random between two
/// curves) over the cycle's normalized time, times curveMultiplier.
struct MinMaxCurve {
    ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
    float constantMin = 0, constantMax = 0;
    float curveMultiplier = 1;
    AnimationCurve curveMin, curveMax;

    MinMaxCurve() = default;
    MinMaxCurve(float constant)  // NOLINT: a number is a constant value
        : constantMin(constant), constantMax(constant) {}
    /// TwoConstants (Constant when they are equal).
    MinMaxCurve(float min, float max)
        : mode(min == max ? ParticleSystemCurveMode::Constant : ParticleSystemCurveMode::TwoConstants),
          constantMin(min),
          constantMax(max) {}
    MinMaxCurve(float multiplier, AnimationCurve curve)
        : mode(ParticleSystemCurveMode::Curve), curveMultiplier(multiplier), curveMax(std::move(curve)) {}
    MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
        : mode(ParticleSystemCurveMode::TwoCurves),
          curveMultiplier(multiplier),
          curveMin(std::move(min)),
          curveMax(std::move(max)) {}

    float constant() const { return constantMax; }
    /// The value at normalized `time` (0 .. 1) for a random `lerp` (0 .. 1): Constant: constantMax;
    /// TwoConstants: constantMin to constantMax; Curve: curveMax(time); TwoCurves: curveMin(time) to
    /// curveMax(time); curves times curveMultiplier.
    float Evaluate(float time, float lerp = 1) const;
    /// The largest value it can give (curves sampled at their keys and 64 steps over 0 .. 1).
    float MaxValue() const;
};

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    float startLifetime = 1;
    float remainingLifetime = 1;
    float startSize = 1;
    float rotation = 0;  // degrees about the view axis
    Color startColor = Color::white();
    uint32_t randomSeed = 0;
    /// 0 at birth, 1 at death.
    float normalizedAge() const {
        return startLifetime > 0 ? Mathf::Clamp01(1.0f - remainingLifetime / startLifetime) : 1.0f;
    }
};

struct ParticleBurst {
    float time = 0;
    int count = 0;
    int cycleCount = 1;            // 0: repeats for as long as the system plays
    float repeatInterval = 0.01f;  // at least 0.0001 s between repeats
    /// Fields "time", "count", "cycleCount", "repeatInterval" (a template's "emission.bursts").
    void Serialize(Serializer& s);
};

class ParticleSystem : public Behaviour {
public:
    struct MainModule {
        float duration = 5;
        bool loop = true;
        /// A looping system that starts playing has already run one full cycle.
        bool prewarm = false;
        float startDelay = 0;
        MinMaxCurve startLifetime{5};
        MinMaxCurve startSpeed{5};
        MinMaxCurve startSize{1};
        MinMaxCurve startRotation{0};  // degrees
        Color startColor = Color::white();
        float gravityModifier = 0;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        float simulationSpeed = 1;
        int maxParticles = 1000;
        bool playOnAwake = true;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;
        std::vector<ParticleBurst> bursts;  // a template holds at most kMaxBursts
    };
    /// Where particles start and which way they go, in the object's space (emission along +z).
    /// Cone: on a disc of `radius` in the xy plane, tilted outwards by up to `angle` degrees at the
    /// rim. Sphere / Hemisphere (z >= 0): inside the ball, moving outwards. Box: inside a box of size
    /// `scale` centred on the object, moving along +z. randomDirectionAmount blends each direction
    /// towards a random one (0 .. 1).
    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float angle = 25;
        float radius = 1;
        Vector3 scale = Vector3::one();
        float randomDirectionAmount = 0;
    };
    /// Colour = startColor times color at the particle's normalized age.
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;
    };
    /// Size = startSize times size at the normalized age times sizeMultiplier.
    struct SizeOverLifetimeModule {
        bool enabled = false;
        AnimationCurve size = AnimationCurve::Linear(0, 1, 1, 1);
        float sizeMultiplier = 1;
    };
    /// A grid of numTilesX by numTilesY frames, numbered left to right from the top row. At
    /// normalized age a the frame is floor(frameOverTime(frac(a cycleCount)) * frames), clamped to the
    /// last frame, plus startFrame, modulo the frame count.
    struct TextureSheetAnimationModule {
        static constexpr int kMaxTiles = 1024;  // tiles a row or column are clamped to 1 .. this
        bool enabled = false;
        int numTilesX = 1, numTilesY = 1;
        AnimationCurve frameOverTime = AnimationCurve::Linear(0, 0, 1, 1);
        float cycleCount = 1;
        int startFrame = 0;
        int frameCount() const;
        /// The frame shown at normalized age `age`.
        int FrameAt(float age) const;
        /// The uv rectangle of a frame (uv origin at the lower left).
        Rect FrameRect(int frame) const;
    };

    ParticleSystem();
    ~ParticleSystem() override;
    std::string TypeName() const override { return "ParticleSystem"; }
    /// The template fields of docs/formats/effects.md: the modules' values, a start value's
    /// constants, mode and curves, the bursts, and the lifetime gradient and curves.
    void Serialize(Serializer& s) override;

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;
    TextureSheetAnimationModule textureSheetAnimation;
    uint32_t randomSeed = 0;
    bool useAutoRandomSeed = true;

    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    /// Removes every live particle (the clock and state are kept).
    void Clear(bool withChildren = true);
    /// Advances by `t` seconds now (restart: from time 0 with a fresh seed and no particles), then
    /// pauses. A negative or non-finite `t` throws std::invalid_argument.
    void Simulate(float t, bool withChildren = true, bool restart = true);
    /// Emits `count` particles now, ignoring the emission module (bounded by maxParticles).
    void Emit(int count);

    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    /// Playing, past the start delay, and inside the duration (or looping).
    bool isEmitting() const;
    /// Emitting or still holding particles (with `withChildren`, any of the descendants' systems too).
    bool IsAlive(bool withChildren = true);
    /// Playback position in the current cycle, seconds (0 during the start delay).
    float time() const { return static_cast<float>(time_); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    /// Hard limit on live particles, whatever maxParticles says.
    static constexpr int kMaxParticles = 100000;
    static constexpr size_t kMaxBursts = 1024;  // bursts a template may give
    /// The live particles allowed now: maxParticles within 0 .. kMaxParticles.
    int capacity() const;
    /// Copies the live particles into `out` (resized) and returns their number.
    int GetParticles(std::vector<Particle>& out) const;
    const std::vector<Particle>& particles() const { return particles_; }
    /// Replaces the live particles (positions in the simulation space); those beyond capacity() and
    /// those without lifetime left are dropped. A stopped system holding particles moves them on
    /// without emitting.
    void SetParticles(const std::vector<Particle>& particles);

    /// The particle's colour and size now (modules applied).
    Color CurrentColor(const Particle& p) const;
    float CurrentSize(const Particle& p) const;

    /// Advances a playing (or stopping) system by `dt` seconds of system time; the per-frame update
    /// calls this with the scaled delta times simulationSpeed.
    void Advance(double dt);
    /// Changes whenever the particles may have changed (renderers cache on it).
    uint64_t revision() const { return revision_; }

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class State { Stopped, Playing, Stopping, Paused };
    template <class F>
    void ForSelfAndChildren(bool withChildren, F&& f);
    double Duration() const;  // main.duration, at least 0.05 s
    void Restart();
    void Begin();
    void Step(double dt);
    void Emission(double dt);
    void EmitBurst(const ParticleBurst& b, double from, double to, double tail);
    void EmitAt(int count, double age, double cycleTime);
    Vector3 GravityInSpace() const;
    void MoveParticles(double dt);

    std::vector<Particle> particles_;
    ParticleRandom random_;
    State state_ = State::Stopped;
    State pausedFrom_ = State::Playing;
    bool starting_ = true;      // the next step seeds, sets the delay and prewarms
    bool startedOnce_ = false;  // Start ran (playOnAwake then also plays on every enable)
    uint64_t revision_ = 0;
    double time_ = 0;
    double delayLeft_ = 0;
    double rateAccumulator_ = 0;
    bool cycleStart_ = true;  // the next step is the first of a cycle (bursts at 0 fire)
};

}  // namespace kestrel
