// The destruction queries push exactly the bodies on the destruction layer inside their sphere,
// box or sector, and break the breakable objects there; attack volumes repeat them every frame.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PropsFixture.h"
#include "props/Destructable.h"
#include "props/Destruction.h"
#include "props/Destructor.h"
#include "props/TableDestruction.h"

using namespace kestrel;
using ardenvale::Destructable;
using ardenvale::Destruction;
using ardenvale::LayerUtil;

namespace {

class DestructionTest : public props_test::PropsTest {
protected:
    /// A 1 m breakable crate standing at `at`: a shell box on the object itself and eight 0.5 m
    /// pieces below it.
    std::shared_ptr<GameObject> Crate(const std::string& name, Vector3 at) {
        auto crate = GameObject::Create(name);
        crate->SetLayer(LayerUtil::Destruction);
        crate->transform()->SetPosition(at);
        auto shell = crate->AddComponent<BoxCollider>();
        // Raised by half its height, so the 1 m box stands on `at` instead of being centred on it.
        shell->SetCenter({0, 0.5f, 0});
        for (int k = 0; k < 8; ++k) {
            auto piece = GameObject::Create(name + " piece " + std::to_string(k));
            piece->SetLayer(LayerUtil::Destruction);
            piece->transform()->SetParent(crate->transform(), false);
            // The bits of k choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Piece 3 sits
            // at (0.25, 0.75, -0.25), and the eight together fill the shell exactly.
            piece->transform()->SetLocalPosition(
                {k & 1 ? 0.25f : -0.25f, k & 2 ? 0.75f : 0.25f, k & 4 ? 0.25f : -0.25f});
            piece->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
            piece->AddComponent<Rigidbody>()->SetMass(0.5f);
        }
        // Added last, when the shell and the pieces it has to find already exist.
        crate->AddComponent<Destructable>();
        return crate;
    }

    static bool Broken(const GameObject& crate) {
        auto d = crate.GetComponent<Destructable>();
        // An empty shell list gives false, and one piece that is still held is enough for false,
        // so a partly loosened crate does not count as broken.
        bool broken = !d->shell().empty() && !d->shell().front()->enabled();
        for (auto& piece : d->debris())
            broken = broken && piece->enabled() && !piece->attachedRigidbody()->isKinematic();
        return broken;
    }
};

TEST_F(DestructionTest, EachShapePushesTheDestructionLayerInsideItAwayFromItsCentre) {
    struct Query {
        const char* name;
        std::function<void()> apply;
        std::vector<Vector3> inside, outside;
    };
    // The turn also swaps the sides of the box: its depth of 6 now lies along x, so 2.8 is inside
    // there, while 2.4 along z is outside the width of 4.
    const Quaternion turned = Quaternion::AngleAxis(90, Vector3::up());  // forward is +x
    // Some points near the limits: (1.5, 1.5, 1.5) is 2.60 m from the centre and (2, 2, 2) is 3.46
    // m, on either side of the radius 3. In the sector (1, 0, 2) is 26.6 degrees off forward and
    // (2, 0, 1) is 63.4, on either side of 45.
    const std::vector<Query> queries = {
        {"sphere of 3",
         [] {
             Destruction::ApplyDamage({0, 0, 0}, 3, 50);
         },
         {{2, 0, 0}, {0, 0, -2.5f}, {1.5f, 1.5f, 1.5f}},
         {{3.5f, 0, 0}, {0, -3.4f, 0}, {2, 2, 2}}},
        // Half size (2, 2, 3): y is not halved.
        {"box (4, 2, 6)",
         [] {
             Destruction::ApplyDamage({0, 0, 0}, Quaternion::identity(), 4, 2, 6, 50);
         },
         {{1.8f, 0, 0}, {0, 1.8f, 0}, {0, -1.8f, 2.8f}},
         {{2.4f, 0, 0}, {0, 2.4f, 0}, {0, 0, 3.4f}}},
        {"box (4, 2, 6) turned a quarter",
         [turned] {
             Destruction::ApplyDamage({0, 0, 0}, turned, 4, 2, 6, 50);
         },
         {{2.8f, 0, 0}, {0, 0, 1.8f}},
         {{3.4f, 0, 0}, {0, 0, 2.4f}}},
        // 90 degrees: within 45 degrees of forward (+z), nothing behind or beside.
        {"sector of 3 and 90 degrees",
         [] {
             Destruction::ApplyDamage({0, 0, 0}, Quaternion::identity(), 3, 90, 50);
         },
         {{0, 0, 2}, {1, 0, 2}, {-1, 0, 2}, {0, 1, 2}},
         {{2, 0, 1}, {-2, 0, 1}, {0, 0, -2}, {2, 0, 0}, {0, 0, 3.5f}}},
        {"sector turned a quarter",
         [turned] {
             Destruction::ApplyDamage({0, 0, 0}, turned, 3, 90, 50);
         },
         {{2, 0, 0}, {2, 0, -1}},
         {{0, 0, 2}, {-2, 0, 0}}},
    };
    Physics::IgnoreLayerCollision(LayerUtil::Default, LayerUtil::Destruction);  // the copies overlap
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        std::vector<std::shared_ptr<GameObject>> hit, missed;
        for (Vector3 p : q.inside) {
            hit.push_back(Ball("in", p));
            // A copy at the same point but on another layer must stay at rest, which tests the
            // layer filter apart from the shape.
            missed.push_back(Ball("in, other layer", p, LayerUtil::Default));
        }
        for (Vector3 p : q.outside)
            missed.push_back(Ball("out", p));
        // The balls were placed after the last step, so the physics scene has to learn their
        // positions before it is queried.
        Physics::SyncTransforms();
        q.apply();
        Step();
        for (auto& o : hit) {
            auto rb = o->GetComponent<Rigidbody>();
            const Vector3 away = (o->transform()->position() - Vector3{0, 0, 0}).normalized();
            // 50 N on 1 kg for one 0.02 s step.
            EXPECT_NEAR(rb->velocity().magnitude(), 1.0f, 0.02f) << o->transform()->position().x;
            // The dot product of two unit vectors above 0.999 means that the push is within about
            // 2.6 degrees of straight outward.
            EXPECT_GT(Vector3::Dot(rb->velocity().normalized(), away), 0.999f);
        }
        // Exact zero can be demanded because no gravity acts in this test: a ball that was not
        // pushed has felt no force at all.
        for (auto& o : missed)
            EXPECT_EQ(o->GetComponent<Rigidbody>()->velocity().magnitude(), 0.0f)
                << o->name() << " at " << o->transform()->position().x << ", " << o->transform()->position().y
                << ", " << o->transform()->position().z;
        // Removed at once, so the next query meets only its own balls and leftovers do not use up
        // its limited number of results.
        for (auto& o : hit)
            Object::DestroyImmediate(o);
        for (auto& o : missed)
            Object::DestroyImmediate(o);
    }
}

TEST_F(DestructionTest, AtMostSixteenCollidersAreHandledPerQuery) {
    std::vector<std::shared_ptr<GameObject>> balls;
    // Steps of 0.314 rad spread 20 balls round a full circle of 1 m, well inside the query radius
    // of 2, so only the limit can leave some out.
    for (int i = 0; i < 20; ++i)
        balls.push_back(Ball("b", {std::cos(i * 0.314f), 0, std::sin(i * 0.314f)}));
    Physics::SyncTransforms();
    Destruction::ApplyDamage({0, 0, 0}, 2, 50);
    Step();
    int pushed = 0;
    for (auto& b : balls)
        if (b->GetComponent<Rigidbody>()->velocity().magnitude() > 0.5f) ++pushed;
    // A pushed ball moves at about 1 m/s and the others rest, so the threshold of 0.5 separates
    // them clearly. Which 16 are chosen is not checked.
    EXPECT_EQ(pushed, 16);
    // The result array is shared between queries; a pointer left in it could refer to a collider
    // that has since been destroyed.
    for (Collider* c : Destruction::destrubaleObjs)
        EXPECT_EQ(c, nullptr) << "no result outlives its query";
}

TEST_F(DestructionTest, ABodyFoundThroughTwoOfItsCollidersIsPushedOnce) {
    auto ball = Ball("ball", {1, 0, 0});
    auto second = ball->AddComponent<SphereCollider>();
    second->SetRadius(0.1f);
    // Puts the small collider at x = 1.2, also inside the sphere of 2. A push for each collider
    // would give a speed of 2 instead of 1.
    second->SetCenter({0.2f, 0, 0});
    Physics::SyncTransforms();
    Destruction::ApplyDamage({0, 0, 0}, 2, 50);
    Step();
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().x, 1.0f, 0.02f);
}

TEST_F(DestructionTest, BadShapesAreRefused) {
    EXPECT_THROW(Destruction::ApplyDamage({0, 0, 0}, -1, 10), std::invalid_argument);
    // NaN needs a test of its own, since a comparison such as `radius < 0` is false for it.
    EXPECT_THROW(Destruction::ApplyDamage({0, 0, 0}, NAN, 10), std::invalid_argument);
    EXPECT_THROW(Destruction::ApplyDamage({0, 0, 0}, Quaternion::identity(), 1, -2, 1, 10),
                 std::invalid_argument);
    EXPECT_THROW(Destruction::ApplyDamage({0, 0, 0}, Quaternion::identity(), 3, INFINITY, 10),
                 std::invalid_argument);
    EXPECT_THROW(Destruction::ApplyDamage({NAN, 0, 0}, 1, 10), std::invalid_argument);
}

TEST_F(DestructionTest, ABreakableCrateShattersWhenAQueryReachesItsShell) {
    Physics::SetGravity({0, -9.81f, 0});
    auto ground = GameObject::Create("ground");
    // The box is 1 m high, so its top is level with y = 0, where the crates stand.
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    auto near = Crate("near", {1.5f, 0, 0});
    auto far = Crate("far", {6, 0, 0});
    Step();  // first frame: the shells turn triggers, the pieces are held
    for (auto& crate : {near, far}) {
        auto d = crate->GetComponent<Destructable>();
        ASSERT_EQ(d->shell().size(), 1u);
        EXPECT_TRUE(d->shell().front()->isTrigger());
        ASSERT_EQ(d->debris().size(), 8u);
        for (auto& piece : d->debris()) {
            EXPECT_FALSE(piece->enabled());
            EXPECT_TRUE(piece->attachedRigidbody()->isKinematic());
        }
    }
    Step(10);
    // Piece 3 starts at 0.75. One step of gravity moves it about 9.81 * 0.02 * 0.02 = 0.004 m,
    // which the tolerance of 0.01 covers.
    EXPECT_NEAR(near->transform()->Find("near piece 3")->position().y, 0.75f, 0.01f)
        << "held pieces stay (after the one step they had before the first frame)";

    // The sphere ends at x = 1.2 and the near shell begins at 1.0, so they overlap by 0.2 m; the
    // far shell begins at 5.5.
    Destruction::ApplyDamage({0, 0.5f, 0}, 1.2f, 200);  // reaches the near crate's shell only
    // Checked without a step in between: the shell is switched off and the pieces are freed within
    // the query itself.
    EXPECT_TRUE(Broken(*near));
    EXPECT_FALSE(Broken(*far));
    Step(15);
    // The pieces flew away from the blast (at the crate's left), and the far crate stands.
    float meanX = 0;
    // The average of the eight pieces starts at the crate's x of 1.5, so a rise of more than 0.3
    // shows the group moving away from the blast even if single pieces bounce back.
    for (auto& piece : near->GetComponent<Destructable>()->debris())
        meanX += piece->transform()->position().x / 8;
    EXPECT_GT(meanX, 1.5f + 0.3f);
    for (auto& piece : far->GetComponent<Destructable>()->debris())
        EXPECT_FALSE(piece->enabled());

    // A second query finds the loose pieces (no longer a shell) and pushes them as bodies.
    auto piece = near->GetComponent<Destructable>()->debris().front()->attachedRigidbody();
    // Centred 0.5 m behind the piece in z, so the push is towards +z. 500 N on 0.5 kg for 0.02 s
    // add 20 m/s, which leaves room for contacts above the checked 5.
    Destruction::ApplyDamage(piece->position() + Vector3{0, 0, -0.5f}, 0.8f, 500);
    Step();
    EXPECT_GT(piece->velocity().z, 5.0f);
}

TEST_F(DestructionTest, DebrisFallingBelowTheSleepHeightIsPutToSleep) {
    Physics::SetGravity({0, -9.81f, 0});
    auto crate = Crate("crate", {0, 0, 0});
    crate->GetComponent<Destructable>()->sleepHeight = -2;
    Step();
    crate->GetComponent<Destructable>()->ApplyDamage(300, {0, 0.5f, 0}, 10);  // the pieces fly apart
    // There is no ground here, so only the sleep height can stop the pieces; in 3 s of free fall
    // they would drop about 44 m.
    Step(150);  // 3 s: every piece is far below -2 if nothing stops it
    for (auto& piece : crate->GetComponent<Destructable>()->debris()) {
        auto rb = piece->attachedRigidbody();
        EXPECT_TRUE(rb->IsSleeping());
        EXPECT_LT(rb->position().y, -2.0f);
        // The height is noticed only after a piece has passed it, so it comes to rest somewhat
        // lower; 1 m is allowed for that.
        EXPECT_GT(rb->position().y, -3.0f) << "asleep soon after passing the height";
    }
}

TEST_F(DestructionTest, ADestructorBreaksWhatItsTriggerEnters) {
    auto crate = Crate("crate", {0, 0, 0});
    auto breaker = GameObject::Create("breaker");
    breaker->SetLayer(LayerUtil::Destruction);
    // The sphere's near side is at x = 2.7 and the shell ends at 0.5, so the first steps pass
    // without contact.
    breaker->transform()->SetPosition({3, 0.5f, 0});
    breaker->AddComponent<SphereCollider>()->SetRadius(0.3f);
    auto body = breaker->AddComponent<Rigidbody>();
    breaker->AddComponent<ardenvale::Destructor>();
    Step(2);
    // The test never makes the body kinematic; the `Destructor` does, and from then on the breaker
    // is moved through its transform.
    EXPECT_TRUE(body->isKinematic());
    EXPECT_FALSE(Broken(*crate));
    // The sphere now reaches down to x = 0.3, past the shell's side at 0.5, and one step is enough
    // to report the entry.
    breaker->transform()->SetPosition({0.6f, 0.5f, 0});
    Step();
    EXPECT_TRUE(Broken(*crate));
}

TEST_F(DestructionTest, AnAttackVolumePushesAtOnceAndEveryFrameUntilDestroyed) {
    auto ball = Ball("ball", {2, 0, 0});
    auto ballBody = ball->GetComponent<Rigidbody>();
    auto volume = GameObject::Create("volume")->AddComponent<ardenvale::TableDestruction>();
    Step();
    // Between frames: pushed now (felt in the next step), then again in each frame (felt in the
    // step after it), 50 N on 1 kg for 0.02 s a push.
    volume->Radius(3, 50);
    EXPECT_EQ(volume->type(), 1);
    // This step applies only the push made inside `Radius`. The push made during its frame is felt
    // in the next step, so the speed is 1 and not 2.
    Step();
    EXPECT_NEAR(ballBody->velocity().x, 1.0f, 0.02f);
    Step(4);
    EXPECT_NEAR(ballBody->velocity().x, 5.0f, 0.05f) << "one more push a frame";
    // Moved elsewhere, the volume pushes from where it is now.
    ball->transform()->SetPosition({0, 0, 10});
    ballBody->SetVelocity({0, 0, 0});
    // Places the volume 1 m behind the ball in z, so pushes from the new place show up in z and
    // those from the old one in x.
    volume->transform()->SetPosition({0, 0, 9});
    Step(2);  // the last push from the old place (+x), then one from the new one (+z)
    EXPECT_NEAR(ballBody->velocity().x, 1.0f, 0.02f);
    EXPECT_NEAR(ballBody->velocity().z, 1.0f, 0.02f);

    volume->Destroy();
    // A repeated call must neither push again nor log an error, which the checks below confirm.
    volume->Destroy();  // once
    Step(3);
    // The pointer still holds the component, so `IsNull` asks whether the engine has destroyed it,
    // not whether the pointer is empty.
    EXPECT_TRUE(IsNull(volume));
    EXPECT_NEAR(ballBody->velocity().z, 2.0f, 0.02f) << "the push of the last frame, then none";
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

TEST_F(DestructionTest, AnAttackVolumeRefusesBadShapes) {
    auto volume = GameObject::Create("volume")->AddComponent<ardenvale::TableDestruction>();
    EXPECT_THROW(volume->Radius(-3, 50), std::invalid_argument);
    EXPECT_THROW(volume->Rect(1, NAN, 1, 50), std::invalid_argument);
    EXPECT_THROW(volume->Sector(3, 90, INFINITY), std::invalid_argument);
    // The shape is checked before the volume starts, so a refused call leaves it idle and no later
    // frame pushes with bad values.
    EXPECT_FALSE(volume->playing());
}

}  // namespace
