// Particle simulation: emission, shapes, playback control, spaces and the drawn quads.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/particles/ParticleRandom.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

// Runs particle systems in fixed time steps and compares their particle counts, positions,
// playback states and drawn quads with values worked out by hand. The fixture's helper builds a
// silent system, so a test switches on just what it examines before time moves. Time then advances
// either through Frames, which steps the engine clock, or through Simulate, which steps a chosen
// system at once and leaves it paused. Emit and SetParticles put particles in without any clock.
// Tests of the renderer read its bounds or drawn mesh after that, some with a current camera and
// some without.
class ParticleTest : public testing_support::EngineTest {
protected:
    /// A system that only emits what a test asks for: no rate, no bursts, long-lived, still
    /// particles at the object, fixed seed.
    std::shared_ptr<ParticleSystem> MakeSystem(const std::string& name = "Effect", Vector3 at = {}) {
        auto go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        auto ps = go->AddComponent<ParticleSystem>();
        ps->main.startLifetime = 100;
        ps->main.startSpeed = 0;
        ps->emission.rateOverTime = 0;
        ps->shape.enabled = false;
        // With automatic seeding off the random draws repeat from run to run, so checks over many
        // random particles give the same result each time.
        ps->useAutoRandomSeed = false;
        ps->randomSeed = 1234;
        return ps;
    }
};

// Absolute tolerance for results of a few float operations. Checks that gather more rounding, such
// as gravity over several steps or angles in degrees, use wider ones of their own.
constexpr float kEps = 1e-4f;

}  // namespace

// PCG32's published demonstration sequence (pcg32-demo: seed 42, stream 54).
TEST(ParticleRandomTest, MatchesThePcg32ReferenceSequence) {
    ParticleRandom r(42, 54);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t e : expected)
        EXPECT_EQ(r.Next(), e);
    // The range is half open: 0 may come up, 1 may not. A draw between two constants relies on
    // this to stay below its upper end, as the start speed test expects.
    ParticleRandom v(7);
    for (int i = 0; i < 1000; ++i) {
        float x = v.Value();
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
    }
}

// A burst from a cone with no spread: every particle starts on the disc and flies along +z.
TEST_F(ParticleTest, SeededBurstIsReproducibleFollowsTheConeAndDiesAtItsLifetime) {
    auto configure = [](ParticleSystem& ps, uint32_t seed) {
        ps.main.loop = false;
        ps.main.duration = 1;
        ps.main.startLifetime = 2;
        ps.main.startSpeed = 3;
        ps.main.startSize = 0.5f;
        // In World space the stored positions are world coordinates, which is why the radial check
        // below takes the object's x of 10 away first.
        ps.main.simulationSpace = ParticleSystemSimulationSpace::World;
        ps.shape.enabled = true;
        ps.shape.shapeType = ParticleSystemShapeType::Cone;
        ps.shape.angle = 0;
        ps.shape.radius = 1;
        // A burst lists its time, count, cycles and the interval between cycles: 30 particles once
        // at time 0.
        ps.emission.bursts = {{0, 30, 1, 0.01f}};
        ps.randomSeed = seed;
    };
    auto a = MakeSystem("A", {10, 0, 0});
    auto b = MakeSystem("B", {10, 0, 0});
    auto c = MakeSystem("C", {10, 0, 0});
    configure(*a, 1234);
    configure(*b, 1234);
    configure(*c, 99);
    auto renderer = a->gameObject()->AddComponent<ParticleSystemRenderer>();

    // The burst at time 0 is born at the start of this frame and ages through all of it: z is 3 *
    // 0.25 = 0.75 and 2 - 0.25 = 1.75 s remain.
    Frames(1, 0.25);
    ASSERT_EQ(a->particleCount(), 30);
    std::vector<Particle> pa, pb, pc;
    a->GetParticles(pa);
    b->GetParticles(pb);
    c->GetParticles(pc);
    Vector3 mn = pa[0].position, mx = pa[0].position;
    bool anyDiffer = false;
    for (size_t i = 0; i < pa.size(); ++i) {
        const Particle& p = pa[i];
        float radial = std::hypot(p.position.x - 10, p.position.y);
        EXPECT_LE(radial, 1 + kEps);
        EXPECT_NEAR(p.position.z, 3 * 0.25f, kEps);  // speed times age
        EXPECT_NEAR(p.velocity.z, 3, kEps);
        EXPECT_NEAR(p.remainingLifetime, 1.75f, kEps);
        EXPECT_EQ(p.position, pb[i].position) << i;  // same seed, same particles
        // One differing position is enough, since two seeds may still agree on single values.
        anyDiffer |= !(p.position == pc[i].position);
        mn = Vector3::Min(mn, p.position);
        mx = Vector3::Max(mx, p.position);
    }
    EXPECT_TRUE(anyDiffer) << "another seed gave the same particles";
    // Bounds: the particle centres grown by half a quad's diagonal.
    float grow = 0.5f * std::sqrt(0.5f);
    // A size of 0.5 has a diagonal of 0.707, and half of that is 0.354. No corner reaches farther
    // from its centre however the quad is turned, so the bounds hold for any facing.
    Bounds bounds = renderer->bounds();
    EXPECT_NEAR(bounds.min().x, mn.x - grow, kEps);
    EXPECT_NEAR(bounds.max().y, mx.y + grow, kEps);
    EXPECT_NEAR(bounds.min().z, 0.75f - grow, kEps);
    EXPECT_NEAR(bounds.max().z, 0.75f + grow, kEps);

    Frames(6, 0.25);  // 1.75 s: alive for another quarter second
    EXPECT_EQ(a->particleCount(), 30);
    // The 1 s duration is over by now, but a one-shot system counts as playing until its last
    // particle dies.
    EXPECT_TRUE(a->isPlaying());
    EXPECT_NEAR(renderer->bounds().center.z, 3 * 1.75f, kEps);  // the bounds follow them
    // The age reaches exactly 2 s here, and a particle whose remaining time is down to 0 is
    // already gone.
    Frames(1, 0.25);
    EXPECT_EQ(a->particleCount(), 0);
    EXPECT_TRUE(a->isStopped());  // past its duration with nothing left
    // With no particles there is no mesh at all rather than an empty one, so callers must check
    // for null.
    EXPECT_EQ(renderer->drawnMesh(), nullptr);
}

TEST_F(ParticleTest, RateEmitsTheWholeParticlesItsClockHasPassed) {
    auto ps = MakeSystem();
    ps->emission.rateOverTime = 10;
    for (int frame = 1; frame <= 30; ++frame) {
        Frames(1, 1.0 / 30.0);
        ASSERT_EQ(ps->particleCount(), frame / 3) << "after frame " << frame;
    }
    // maxParticles caps emission.
    auto capped = MakeSystem("Capped");
    capped->emission.rateOverTime = 100;
    // One frame would give 25 particles. Their 100 s lifetime means none dies during the test, so
    // the count stays at the cap.
    capped->main.maxParticles = 5;
    Frames(3, 0.25);
    EXPECT_EQ(capped->particleCount(), 5);
}

TEST_F(ParticleTest, LoopingRepeatsTheCycleAndAOneShotStopsEmittingAtItsEnd) {
    struct Case {
        bool loop;
        int expected;
    };
    // Ten frames cover 2.5 s. Looping emits through all of it, 2.5 * 4 = 10, while the one-shot
    // stops after its 1 s cycle with 4.
    for (Case c : {Case{true, 10}, Case{false, 4}}) {
        auto ps = MakeSystem();
        ps->main.duration = 1;
        ps->main.loop = c.loop;
        ps->emission.rateOverTime = 4;
        Frames(10, 0.25);
        EXPECT_EQ(ps->particleCount(), c.expected) << "loop " << c.loop;
        EXPECT_EQ(ps->isEmitting(), c.loop);
        ps->gameObject()->SetActive(false);  // disabling clears
        EXPECT_EQ(ps->particleCount(), 0);
    }
}

TEST_F(ParticleTest, BurstsFireTheirCyclesAtTheirTimesInFramesAndInOneBigStep) {
    auto ps = MakeSystem();
    ps->main.duration = 2;
    ps->emission.bursts = {{0.5f, 3, 3, 0.25f}};  // at 0.5, 0.75 and 1.0
    // A burst due exactly at the end of a frame belongs to that frame, so the second frame, ending
    // at 0.5, already shows 3. Seven frames end at 1.75 s, short of the 2 s duration, so no second
    // cycle adds to the 9.
    const int expected[] = {0, 3, 6, 9, 9, 9, 9};
    for (int want : expected) {
        Frames(1, 0.25);
        EXPECT_EQ(ps->particleCount(), want) << "at " << ps->time();
    }
    // Each cycle of a looping system fires again; one long step gives what the frames would.
    auto looping = MakeSystem("Looping");
    looping->main.duration = 1;
    looping->emission.bursts = {{0, 2, 1, 0.01f}};
    // The single step crosses two cycle ends. Particles still have to be born at their own times
    // inside it and age only from there.
    looping->Simulate(2.5f);
    EXPECT_EQ(looping->particleCount(), 6);  // cycles starting at 0, 1 and 2
    std::vector<Particle> parts;
    looping->GetParticles(parts);
    // Particles are listed in order of birth: the first was born at 0 and has aged 2.5 s, the last
    // at 2 and has aged 0.5 s.
    EXPECT_NEAR(parts[0].remainingLifetime, 100 - 2.5f, kEps);
    EXPECT_NEAR(parts[5].remainingLifetime, 100 - 0.5f, kEps);
}

TEST_F(ParticleTest, PauseFreezesStopEndsEmissionAndClearEmpties) {
    auto ps = MakeSystem();
    ps->main.startLifetime = 1;
    ps->main.startSpeed = 1;
    // Four a second in quarter-second frames gives one particle at the end of each frame, so the
    // counts below can be read as frames of emission.
    ps->emission.rateOverTime = 4;
    Frames(2, 0.25);
    ASSERT_EQ(ps->particleCount(), 2);
    // Taken as a copy to compare with after the pause. The particles move at speed 1, so any
    // leaked time would show.
    Vector3 before = ps->particles()[0].position;

    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    EXPECT_FALSE(ps->isPlaying());
    Frames(4, 0.25);
    EXPECT_EQ(ps->particleCount(), 2);
    EXPECT_EQ(ps->particles()[0].position, before);
    ps->Play();  // resumes where it was
    Frames(1, 0.25);
    EXPECT_EQ(ps->particleCount(), 3);
    EXPECT_NEAR(ps->time(), 0.75f, kEps);

    // Stop ends emission but keeps simulating what is alive. In between, the system is neither
    // playing nor stopped, and it becomes stopped only when the last particle has died.
    ps->Stop();  // let the live particles finish: 0.5, 0.75 and 1 s left
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped());
    EXPECT_FALSE(ps->isEmitting());
    Frames(2, 0.25);
    EXPECT_EQ(ps->particleCount(), 2);  // the oldest died, none born
    EXPECT_FALSE(ps->isStopped());
    // Another half second uses up the particles that had 0.75 and 1 s left when emission stopped.
    Frames(2, 0.25);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());

    ps->Play();  // from the start again
    Frames(2, 0.25);
    EXPECT_EQ(ps->particleCount(), 2);
    ps->Pause();
    // Stopping while paused does not let the particles run out. It does rewind the cycle, as the
    // time of 0.25 after the next Play and one frame shows.
    ps->Stop();  // a paused system stays frozen
    Frames(4, 0.25);
    EXPECT_EQ(ps->particleCount(), 2);
    EXPECT_TRUE(ps->isPaused());
    ps->Play();
    Frames(1, 0.25);
    EXPECT_EQ(ps->particleCount(), 3);  // a new cycle began beside the two
    EXPECT_NEAR(ps->time(), 0.25f, kEps);
    ps->Clear();  // empties, keeps playing
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isPlaying());
    Frames(1, 0.25);
    EXPECT_EQ(ps->particleCount(), 1);
    // This variant skips the dying-out phase: the system is empty and stopped at once, with no
    // frame needed in between.
    ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());

    // Scaled time: a stopped clock moves nothing.
    ps->Play();
    Time::timeScale = 0;
    Frames(3, 0.25);
    EXPECT_EQ(ps->particleCount(), 0);
    // The time scale is shared by the whole engine, so it is set back before the test ends.
    Time::timeScale = 1;
}

TEST_F(ParticleTest, SimulateFastForwardsWithOrWithoutRestartAndPausesChildrenToo) {
    auto ps = MakeSystem();
    ps->main.startSpeed = 2;
    ps->emission.bursts = {{0, 1, 1, 0.01f}};
    auto child = MakeSystem("Child");
    child->emission.rateOverTime = 2;
    // Simulate and Play find child systems through the transform hierarchy, so the parent must be
    // set before the first call.
    child->transform()->SetParent(ps->transform());

    // By default children are included and both systems restart. The child's rate of 2 gives 2
    // particles in this second, and the parent's burst particle flies 2 units.
    ps->Simulate(1.0f);
    ASSERT_EQ(ps->particleCount(), 1);
    EXPECT_NEAR(ps->particles()[0].position.z, 2.0f, kEps);
    EXPECT_TRUE(ps->isPaused());
    EXPECT_TRUE(child->isPaused());
    EXPECT_EQ(child->particleCount(), 2);

    // The second argument includes children, the third restarts. Without a restart the particle
    // goes from 2 to 3 units and the child reaches 1.5 * 2 = 3 particles.
    ps->Simulate(0.5f, true, false);  // goes on from where it was
    EXPECT_NEAR(ps->particles()[0].position.z, 3.0f, kEps);
    EXPECT_EQ(child->particleCount(), 3);
    // The restart drops the old particle and fires the burst again, so the new one has flown 2 *
    // 0.25 = 0.5. The child, left out, keeps its 3.
    ps->Simulate(0.25f, false, true);  // restarts itself only
    EXPECT_NEAR(ps->particles()[0].position.z, 0.5f, kEps);
    EXPECT_EQ(child->particleCount(), 3);

    Frames(2, 0.25);  // paused systems stay put
    EXPECT_NEAR(ps->particles()[0].position.z, 0.5f, kEps);
    ps->Play(true);
    Frames(1, 0.25);
    EXPECT_NEAR(ps->particles()[0].position.z, 1.0f, kEps);
    EXPECT_TRUE(child->isPlaying());

    EXPECT_THROW(ps->Simulate(-1.0f), std::invalid_argument);
    // NaN needs a test of its own kind, because it compares false with everything and a plain
    // check for less than 0 would let it through.
    EXPECT_THROW(ps->Simulate(std::nanf("")), std::invalid_argument);
}

// One step of 1 s and four of 0.25 s must both fall 0.5 * 9.81 = 4.905. Moving by the already
// updated velocity in each short step would give 9.81 * 0.0625 * (1 + 2 + 3 + 4) = 6.13 instead,
// so position needs the half-acceleration term.
TEST_F(ParticleTest, GravityActsExactlyOverLongAndShortSteps) {
    auto a = MakeSystem("A");
    auto b = MakeSystem("B");
    for (auto* ps : {a.get(), b.get()}) {
        ps->main.gravityModifier = 1;
        ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
        ps->emission.bursts = {{0, 1, 1, 0.01f}};
    }
    a->Simulate(1.0f);
    // The first call restarts by default; the three after it pass false so that the quarter
    // seconds add up to the same second.
    b->Simulate(0.25f);
    for (int i = 0; i < 3; ++i)
        b->Simulate(0.25f, true, false);
    EXPECT_NEAR(a->particles()[0].position.y, -0.5f * 9.81f, 1e-3f);
    EXPECT_NEAR(b->particles()[0].position.y, -0.5f * 9.81f, 1e-3f);
    EXPECT_NEAR(b->particles()[0].velocity.y, -9.81f, 1e-3f);
}

TEST_F(ParticleTest, LocalParticlesMoveWithTheObjectWorldParticlesStayBehind) {
    for (auto space : {ParticleSystemSimulationSpace::Local, ParticleSystemSimulationSpace::World}) {
        auto ps = MakeSystem("Effect", {1, 0, 0});
        ps->main.simulationSpace = space;
        ps->main.startSpeed = 2;
        // Set before Emit, because a World particle takes its position and direction from the
        // object at birth and ignores later turns.
        ps->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // +z turns to +x
        auto renderer = ps->gameObject()->AddComponent<ParticleSystemRenderer>();
        ps->Emit(1);
        // Refers into the system's own list, so it is read only before the particles are simulated
        // further.
        const Particle& p = ps->particles()[0];
        bool local = space == ParticleSystemSimulationSpace::Local;
        Vector3 expectVelocity = local ? Vector3{0, 0, 2} : Vector3{2, 0, 0};
        EXPECT_NEAR(Vector3::Distance(p.velocity, expectVelocity), 0, kEps);
        EXPECT_NEAR(Vector3::Distance(p.position, local ? Vector3() : Vector3{1, 0, 0}), 0, kEps);

        ps->transform()->SetPosition({5, 0, 0});
        ps->transform()->SetRotation(Quaternion::identity());
        // No restart, since that would discard the particle just emitted. It flies 2 * 0.5 = 1
        // unit: Local along the moved object's +z from x = 5, World along +x from its birthplace
        // at x = 1.
        ps->Simulate(0.5f, false, false);
        // Local: half a second along the object's +z, wherever the object now is.
        Vector3 world = local ? Vector3{5, 0, 1} : Vector3{2, 0, 0};
        EXPECT_NEAR(Vector3::Distance(renderer->bounds().center, world), 0, kEps) << int(space);
        Object::DestroyImmediate(ps->gameObjectRef());
    }
}

TEST_F(ParticleTest, ShapesPlaceAndAimParticlesAsDescribed) {
    struct Case {
        ParticleSystemShapeType type;
        const char* name;
    };
    for (Case c :
         {Case{ParticleSystemShapeType::Sphere, "sphere"}, Case{ParticleSystemShapeType::Hemisphere, "hemi"},
          Case{ParticleSystemShapeType::Box, "box"}, Case{ParticleSystemShapeType::Cone, "cone"}}) {
        auto ps = MakeSystem(c.name);
        // At speed 1 the velocity is the direction itself, and its length can be checked against
        // 1.
        ps->main.startSpeed = 1;
        ps->shape.enabled = true;
        ps->shape.shapeType = c.type;
        ps->shape.radius = 2;
        ps->shape.angle = 30;
        // Only the box uses these as its full side lengths, giving half extents of 0.5, 1 and 2.
        // The sphere and hemisphere are still held to the radius of 2.
        ps->shape.scale = {1, 2, 4};
        ps->Emit(200);
        // Starts at 1, the largest z a unit direction can have, so any particle can lower it.
        float minZ = 1;
        for (const auto& p : ps->particles()) {
            Vector3 dir = p.velocity;
            EXPECT_NEAR(dir.magnitude(), 1, kEps) << c.name;
            switch (c.type) {
                case ParticleSystemShapeType::Sphere:
                case ParticleSystemShapeType::Hemisphere:
                    EXPECT_LE(p.position.magnitude(), 2 + kEps) << c.name;
                    EXPECT_NEAR(Vector3::Angle(p.position, dir), 0, 0.1f) << c.name;  // outwards
                    break;
                case ParticleSystemShapeType::Box:
                    EXPECT_LE(std::abs(p.position.x), 0.5f + kEps);
                    EXPECT_LE(std::abs(p.position.y), 1 + kEps);
                    EXPECT_LE(std::abs(p.position.z), 2 + kEps);
                    EXPECT_EQ(dir, Vector3(0, 0, 1));
                    break;
                case ParticleSystemShapeType::Cone: {
                    // The share of the radius at which the particle starts, from 0 on the axis to
                    // 1 at the rim. The tilt follows it: 1 unit out of 2 gives 0.5 and 15 of the
                    // 30 degrees.
                    float rho = std::hypot(p.position.x, p.position.y) / 2;
                    EXPECT_LE(rho, 1 + kEps);
                    EXPECT_EQ(p.position.z, 0);
                    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), dir), rho * 30,
                                0.05f);  // tilt grows to the rim
                    break;
                }
            }
            minZ = std::min(minZ, dir.z);
        }
        if (c.type == ParticleSystemShapeType::Hemisphere) {
            EXPECT_GE(minZ, 0);
        }
        // The sphere must also shoot well backwards, which is what tells it from a hemisphere.
        if (c.type == ParticleSystemShapeType::Sphere) {
            EXPECT_LT(minZ, -0.5f);
        }
    }
}

TEST_F(ParticleTest, TextureSheetFramesRunLeftToRightFromTheTopRow) {
    ParticleSystem::TextureSheetAnimationModule sheet;
    sheet.enabled = true;
    sheet.numTilesX = 2;
    sheet.numTilesY = 2;
    struct Case {
        float age, cycles;
        int startFrame, frame;
    };
    // The frame is the whole part of age * cycles * 4, wrapped round the sheet after startFrame is
    // added. Age 0.3 with 2 cycles gives 2.4, so frame 2; 0.99 with start 1 gives 3 + 1, which
    // wraps to 0; a start of -1 wraps backwards to 3.
    const Case cases[] = {
        {0, 1, 0, 0},    {0.24f, 1, 0, 0}, {0.26f, 1, 0, 1}, {0.51f, 1, 0, 2}, {0.99f, 1, 0, 3},
        {0.3f, 2, 0, 2}, {0.5f, 2, 0, 0},  {0.99f, 1, 1, 0}, {0.1f, 1, -1, 3},
    };
    for (const Case& c : cases) {
        sheet.cycleCount = c.cycles;
        sheet.startFrame = c.startFrame;
        EXPECT_EQ(sheet.FrameAt(c.age), c.frame) << "age " << c.age << " cycles " << c.cycles;
    }
    // Texture v runs upwards, so the top row of tiles is the one starting at 0.5.
    EXPECT_EQ(sheet.FrameRect(0), (Rect{0, 0.5f, 0.5f, 0.5f}));  // top left
    EXPECT_EQ(sheet.FrameRect(1), (Rect{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(sheet.FrameRect(3), (Rect{0.5f, 0, 0.5f, 0.5f}));  // bottom right
    // A constant curve picks one frame; out-of-range values clamp to the sheet.
    sheet.startFrame = 0;
    // The curve gives a fraction of the sheet, so 7 lies far past its end and lands on the last
    // frame, 3, instead of wrapping.
    sheet.frameOverTime = AnimationCurve::Constant(0, 1, 7);
    EXPECT_EQ(sheet.FrameAt(0.2f), 3);
    sheet.numTilesX = 0;  // a degenerate sheet is one frame
    // Zero columns count as one, which with the two rows leaves 1 * 2 = 2 frames. The count never
    // drops to 0, so it can be divided by.
    EXPECT_EQ(sheet.frameCount(), 2);
}

// Without a camera drawing, quads face -z with x right and y up.
TEST_F(ParticleTest, QuadsCarryTheParticlesSizeColourRotationAndFrame) {
    auto ps = MakeSystem("Effect", {0, 0, 0});
    ps->main.startLifetime = 2;
    ps->main.startSize = 2;
    ps->main.startColor = Color(1, 1, 1, 0.5f);
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color.SetKeys({{Color::red(), 0}, {Color::blue(), 1}}, {});
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = AnimationCurve::Linear(0, 1, 1, 0);
    ps->textureSheetAnimation.enabled = true;
    ps->textureSheetAnimation.numTilesX = 2;
    ps->textureSheetAnimation.numTilesY = 2;
    ps->main.startRotation = 90;
    auto renderer = ps->gameObject()->AddComponent<ParticleSystemRenderer>();
    ps->Emit(1);
    // Size is 2 * (1 - 0.6) = 0.8, red to blue gives (0.4, 0, 0.6), and the frame is the whole
    // part of 0.6 * 4 = 2.4. The gradient has no alpha keys, so the alpha of 0.5 comes from the
    // start colour alone.
    ps->Simulate(1.2f, false, false);  // at 0.6 of its life: size 0.8, colour 0.6 of the way, frame 2

    auto mesh = renderer->drawnMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertexCount(), 4);
    // Both triangles share the diagonal from corner 0 to corner 2, the two corners checked below.
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    for (const Color& c : mesh->colors()) {
        EXPECT_NEAR(c.r, 0.4f, kEps);
        EXPECT_NEAR(c.g, 0, kEps);
        EXPECT_NEAR(c.b, 0.6f, kEps);
        EXPECT_NEAR(c.a, 0.5f, kEps);
    }
    // Turned a quarter clockwise: the corner with the lower-left uv sits at the upper left.
    const auto& v = mesh->vertices();
    // Half the size is 0.4. Unturned, this corner would be at (-0.4, -0.4); a clockwise quarter
    // turn takes (x, y) to (y, -x), giving (-0.4, 0.4).
    EXPECT_NEAR(Vector3::Distance(v[0], {-0.4f, 0.4f, 0}), 0, kEps);
    EXPECT_NEAR(Vector3::Distance(v[2], {0.4f, -0.4f, 0}), 0, kEps);
    EXPECT_EQ(mesh->uv()[0], (Vector2{0, 0}));  // frame 2: bottom left tile
    EXPECT_EQ(mesh->uv()[2], (Vector2{0.5f, 0.5f}));
}

TEST_F(ParticleTest, StartDelayWaitsAndPrewarmStartsAFullCycleIn) {
    struct Case {
        float delay;
        bool prewarm;
        int counts[3];  // after each quarter second
    };
    // At a rate of 4 each quarter second adds one particle. With a delay of 0.5 the first two
    // frames only wait and the third emits one. Prewarm puts a cycle's 4 particles in first, and
    // the delay then holds back new ones: 4 after the first frame, then 5 and 6.
    const Case cases[] = {
        {0, false, {1, 2, 3}},
        {0.5f, false, {0, 0, 1}},
        {0, true, {5, 6, 7}},      // a whole cycle (4) already emitted
        {0.25f, true, {4, 5, 6}},  // prewarmed, then the delay
    };
    for (const Case& c : cases) {
        auto ps = MakeSystem();
        ps->main.duration = 1;
        ps->main.startDelay = c.delay;
        ps->main.prewarm = c.prewarm;
        ps->emission.rateOverTime = 4;
        for (int want : c.counts) {
            Frames(1, 0.25);
            EXPECT_EQ(ps->particleCount(), want) << "delay " << c.delay << " prewarm " << c.prewarm;
        }
        Object::DestroyImmediate(ps->gameObjectRef());
    }
}

// Settings no effect would use still finish at once and stay within the hard limit.
TEST_F(ParticleTest, ExtremeSettingsStayBounded) {
    // The rate asks for 1e30 particles, far outside any integer type. The count must be limited
    // while still a float, since converting such a value to an integer is undefined in C++.
    auto flood = MakeSystem("Flood");
    flood->emission.rateOverTime = 1e30f;
    flood->main.maxParticles = std::numeric_limits<int>::max();
    flood->Simulate(1.0f);
    EXPECT_EQ(flood->particleCount(), ParticleSystem::kMaxParticles);

    auto stillborn = MakeSystem("Stillborn");
    stillborn->main.startLifetime = 0;
    stillborn->main.duration = 0;
    // A billion particles that die at birth: nothing may remain, and the work must not grow with
    // the number asked for.
    stillborn->emission.bursts = {{0, 1000000000, 0, 0}};
    stillborn->Simulate(1e6f);
    EXPECT_EQ(stillborn->particleCount(), 0);

    auto fast = MakeSystem("Fast");
    fast->main.startLifetime = 1e30f;
    // NaN fails every comparison, so a lower limit on the duration must be written so that NaN
    // also ends up at the limit.
    fast->main.duration = std::nanf("");
    fast->emission.rateOverTime = 1;
    fast->emission.bursts = {{0, 1, 0, 0}};
    fast->main.maxParticles = std::numeric_limits<int>::max();
    fast->Simulate(1e9f);  // 2e10 cycles of 0.05 s: the last 10 000 are simulated
    // Each simulated cycle fires its burst of 1 and nothing dies, so 10 000 is the least possible.
    // The rate adds a few more, hence a range and not an exact count.
    EXPECT_GE(fast->particleCount(), 10000);
    EXPECT_LE(fast->particleCount(), ParticleSystem::kMaxParticles);
}

TEST_F(ParticleTest, StartValuesFollowTheirCurveOverTheCycleOrAreDrawnBetweenTwoConstants) {
    auto ps = MakeSystem();
    ps->main.duration = 1;
    // A multiplier with a curve is read at the cycle time of birth, here growing from 0 to 2 over
    // the second. The two plain numbers for the speed mean a random draw for each particle
    // instead.
    ps->main.startSize = MinMaxCurve(2, AnimationCurve::Linear(0, 0, 1, 1));
    ps->main.startSpeed = MinMaxCurve(1, 3);
    ps->emission.bursts = {{0, 20, 1, 0.01f}, {0.5f, 1, 1, 0.01f}};
    ps->Simulate(0.75f);
    ASSERT_EQ(ps->particleCount(), 21);
    float lo = 10, hi = 0;
    for (int i = 0; i < 20; ++i) {
        const Particle& p = ps->particles()[i];
        EXPECT_NEAR(p.startSize, 0, kEps);  // born at 0
        // With the shape off, particles leave along +z, so this component is the start speed that
        // was drawn.
        lo = std::min(lo, p.velocity.z);
        hi = std::max(hi, p.velocity.z);
    }
    EXPECT_NEAR(ps->particles()[20].startSize, 1, kEps);  // born half way: 2 * 0.5
    EXPECT_GE(lo, 1);
    EXPECT_LT(hi, 3);
    EXPECT_GT(hi - lo, 0.5f) << "twenty draws between 1 and 3 hardly differ";
    EXPECT_EQ(ps->main.startSize.MaxValue(), 2);
    // With a negative multiplier the largest product comes from the curve's lowest value: the
    // curve falls from 2 to 1, so the products run from -2 to -1. Multiplying by the curve's
    // highest value would report -2.
    EXPECT_EQ(MinMaxCurve(-1, AnimationCurve::Linear(0, 2, 1, 1)).MaxValue(), -1);
}

TEST_F(ParticleTest, IsAliveWhileEmittingOrHoldingParticlesHereOrBelow) {
    auto ps = MakeSystem();
    ps->main.loop = false;
    ps->main.duration = 0.5f;
    auto child = MakeSystem("Child");
    child->transform()->SetParent(ps->transform());
    child->main.startLifetime = 1;
    child->main.loop = false;
    child->main.duration = 0.5f;
    child->emission.bursts = {{0, 1, 1, 0.01f}};
    EXPECT_FALSE(ps->IsAlive());  // not started yet
    Frames(1, 0.25);
    EXPECT_TRUE(ps->IsAlive(false));  // still inside its duration
    // At 0.75 s the parent is past its 0.5 s and has no particles, while the child's particle has
    // 0.25 s left. The next frame ends that one too.
    Frames(2, 0.25);
    EXPECT_FALSE(ps->IsAlive(false));
    EXPECT_TRUE(ps->IsAlive());  // the child's particle lives on
    Frames(1, 0.25);
    EXPECT_FALSE(ps->IsAlive());
}

// Quads of a particle at (5, 0, 0) seen from a camera at (0, 0, -5): each alignment turns them
// differently.
TEST_F(ParticleTest, AlignmentTurnsTheQuads) {
    auto camGo = GameObject::Create("Camera");
    camGo->transform()->SetPosition({0, 0, -5});
    auto cam = camGo->AddComponent<Camera>();
    // MakeSystem leaves the default size, whose half diagonal of 0.707 the distance check below
    // relies on.
    auto ps = MakeSystem("Effect", {5, 0, 0});
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    auto renderer = ps->gameObject()->AddComponent<ParticleSystemRenderer>();
    ps->Emit(1);
    Vector3 centre{5, 0, 0};
    Vector3 toCamera = (Vector3{0, 0, -5} - centre) / Vector3::Distance({0, 0, -5}, centre);
    camGo->transform()->SetRotation(Quaternion::Euler(0, 20, 0));  // so View differs from World
    Vector3 forward = camGo->transform()->forward();
    // The camera's forward with its height removed, scaled back to length 1. This camera turns
    // only about y, so it equals forward, about (0.342, 0, 0.940).
    Vector3 flat = Vector3{forward.x, 0, forward.z} / Vector3{forward.x, 0, forward.z}.magnitude();
    struct Case {
        ParticleSystemRenderMode mode;
        ParticleSystemRenderSpace alignment;
        Vector3 normal;  // every corner lies in the plane through the centre square to this
    };
    const Case cases[] = {
        {ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::View, forward},
        {ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::World, {0, 0, 1}},
        {ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::Local, {1, 0, 0}},  // turned about y
        {ParticleSystemRenderMode::Billboard, ParticleSystemRenderSpace::Facing, toCamera},
        {ParticleSystemRenderMode::HorizontalBillboard, ParticleSystemRenderSpace::View, {0, 1, 0}},
        {ParticleSystemRenderMode::VerticalBillboard, ParticleSystemRenderSpace::View, flat},
    };
    for (const Case& c : cases) {
        renderer->renderMode = c.mode;
        renderer->alignment = c.alignment;
        // The renderer builds its quads for whichever camera is current, so it is set just around
        // the call. Cleared afterwards, it neither outlives the camera nor affects tests that
        // expect no camera.
        Camera::current = cam.get();
        auto mesh = renderer->drawnMesh();
        Camera::current = nullptr;
        for (const auto& v : mesh->vertices()) {
            // The sign of the normal does not matter here. A quad shrunk to its centre would pass
            // this check too, which is why the corner distance is tested as well.
            EXPECT_NEAR(Vector3::Dot(v - centre, c.normal), 0, kEps)
                << int(c.mode) << " " << int(c.alignment);
            EXPECT_NEAR(Vector3::Distance(v, centre), 0.5f * std::sqrt(2.0f), kEps);
        }
    }
}

// Without a camera the view looks along +z: farther means larger z.
TEST_F(ParticleTest, SortModesOrderTheQuads) {
    auto ps = MakeSystem();
    auto renderer = ps->gameObject()->AddComponent<ParticleSystemRenderer>();
    std::vector<Particle> set(3);
    const float z[] = {1, 5, 3}, left[] = {9, 5, 1};  // of 10 s
    for (int i = 0; i < 3; ++i) {
        set[i].position = {0, 0, z[i]};
        set[i].startLifetime = 10;
        set[i].remainingLifetime = left[i];
    }
    set.push_back(set[0]);
    set.back().remainingLifetime = 0;  // dead: dropped
    // The survivors keep the order they were given in, which the None case depends on.
    ps->SetParticles(set);
    ASSERT_EQ(ps->particleCount(), 3);
    struct Case {
        ParticleSystemSortMode mode;
        float order[3];  // z of the quads in mesh order
    };
    // Later quads are drawn over earlier ones, so "in front" means last in the mesh, and Distance
    // puts the farthest first.
    const Case cases[] = {
        {ParticleSystemSortMode::None, {1, 5, 3}},
        {ParticleSystemSortMode::Distance, {5, 3, 1}},
        {ParticleSystemSortMode::OldestInFront, {1, 5, 3}},  // ages 0.1, 0.5, 0.9: oldest last
        {ParticleSystemSortMode::YoungestInFront, {3, 5, 1}},
    };
    for (const Case& c : cases) {
        renderer->sortMode = c.mode;
        // No frame passes between the cases, so a change of sort mode alone must lead to a newly
        // ordered mesh.
        auto mesh = renderer->drawnMesh();
        // Each quad owns four vertices in a row, so 4 * q is its first corner. The quads face -z,
        // so every corner has its particle's own z.
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(mesh->vertices()[4 * q].z, c.order[q]) << int(c.mode) << " quad " << q;
    }
}
