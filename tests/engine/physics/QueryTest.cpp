// Ray, sweep and overlap queries against a brute-force check over random scenes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

// Scene fills radius and half for both kinds and the sphere flag decides which one counts. The
// collider pointer serves as the identity that engine results are compared with, and later leads
// back to the object to destroy.
struct Shape {
    bool sphere;
    Vector3 center;
    float radius;  // spheres
    Vector3 half;  // axis-aligned boxes
    Collider* collider;
};

/// Distance along the unit ray to the shape, if it is hit.
std::optional<float> RayDistance(const Shape& s, Vector3 o, Vector3 d) {
    if (s.sphere) {
        Vector3 m = o - s.center;
        // Putting o + t*d into the sphere equation gives t*t + 2*b*t + c = 0. With the origin at
        // 0, d along z, the centre at z = 5 and radius 1, b = -5, c = 24 and disc = 1, so t = 5 -
        // 1 = 4.
        float b = Vector3::Dot(m, d), c = Vector3::Dot(m, m) - s.radius * s.radius;
        float disc = b * b - c;
        if (disc < 0) return std::nullopt;
        float t = -b - std::sqrt(disc);
        if (t < 0) return std::nullopt;  // starting inside is not generated
        return t;
    }
    // Slab test: tmin and tmax bound the part of the ray that lies between the box faces of the
    // axes handled so far. Starting tmin at 0 cuts off everything behind the origin.
    float tmin = 0, tmax = 1e9f;
    float oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    float lo[3] = {s.center.x - s.half.x, s.center.y - s.half.y, s.center.z - s.half.z};
    float hi[3] = {s.center.x + s.half.x, s.center.y + s.half.y, s.center.z + s.half.z};
    for (int i = 0; i < 3; ++i) {
        // A ray almost parallel to this pair of faces cannot cross them, and dividing by a
        // component near zero would give huge or undefined values. Whether the origin lies between
        // the faces settles the axis.
        if (std::fabs(dd[i]) < 1e-9f) {
            if (oo[i] < lo[i] || oo[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t1 = (lo[i] - oo[i]) / dd[i], t2 = (hi[i] - oo[i]) / dd[i];
        // The smaller value is the entry whatever the sign of the direction. For faces at 4 and 6,
        // an origin at 10 and direction -1, t1 = 6 and t2 = 4, so the ray enters at 4 and leaves
        // at 6.
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    // An empty interval is a miss. A box wholly behind the origin ends up here too, because its
    // tmax is negative while tmin stays at 0 or above.
    if (tmin > tmax) return std::nullopt;
    return tmin;
}

/// Signed gap between a query sphere and the shape (negative: overlapping).
float SphereGap(const Shape& s, Vector3 c, float r) {
    if (s.sphere) return (c - s.center).magnitude() - s.radius - r;
    // Clamping the centre gives the nearest point of the box. For a centre inside the box that
    // point is the centre itself, so the result is -r however deep it lies; with r = 0 it is 0.
    Vector3 q{std::clamp(c.x, s.center.x - s.half.x, s.center.x + s.half.x),
              std::clamp(c.y, s.center.y - s.half.y, s.center.y + s.half.y),
              std::clamp(c.z, s.center.z - s.half.z, s.center.z + s.half.z)};
    return (c - q).magnitude() - r;
}

/// Signed gap between an axis-aligned query box and the shape (negative: overlapping; for two boxes
/// the largest separation along an axis, which has the sign of the true gap).
float BoxGap(const Shape& s, Vector3 c, Vector3 h) {
    if (s.sphere) {
        // The same clamp with the roles swapped: the nearest point of the query box to the
        // sphere's centre. A centre inside the query box gives -radius.
        Vector3 q{std::clamp(s.center.x, c.x - h.x, c.x + h.x), std::clamp(s.center.y, c.y - h.y, c.y + h.y),
                  std::clamp(s.center.z, c.z - h.z, c.z + h.z)};
        return (s.center - q).magnitude() - s.radius;
    }
    // One axis with a positive gap is enough to keep two boxes apart. Centres 3 apart in x with
    // half extents 1 and 1.5 give 0.5, which wins over negative values in y and z.
    return std::max({std::fabs(c.x - s.center.x) - h.x - s.half.x,
                     std::fabs(c.y - s.center.y) - h.y - s.half.y,
                     std::fabs(c.z - s.center.z) - h.z - s.half.z});
}

class QueryTest : public testing_support::EngineTest {
protected:
    // The seed fixes the random sequence, so a failing scene can be built again. The objects stay
    // in the world after the call, and the caller has to destroy them before building another
    // scene.
    std::vector<Shape> Scene(unsigned seed, int count) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-10, 10), size(0.3f, 2.0f);
        std::vector<Shape> shapes;
        for (int i = 0; i < count; ++i) {
            // Braced initialisers are evaluated from left to right, so the seven random draws per
            // shape come in a fixed order. Even indices become spheres, odd ones boxes.
            Shape s{i % 2 == 0,
                    {pos(rng), pos(rng), pos(rng)},
                    size(rng),
                    {size(rng), size(rng), size(rng)},
                    nullptr};
            auto o = GameObject::Create("s" + std::to_string(i));
            o->transform()->SetPosition(s.center);
            if (s.sphere) {
                auto c = o->AddComponent<SphereCollider>();
                c->SetRadius(s.radius);
                s.collider = c.get();
            } else {
                // Scaled objects: the collider follows the scale.
                o->transform()->SetLocalScale({2, 2, 2});
                auto c = o->AddComponent<BoxCollider>();
                // For a half extent of 0.5 the local size is 0.5, which the scale of 2 turns into
                // a world size of 1, the full width that RayDistance and the gap functions assume.
                c->SetSize(s.half);  // half * 2 / scale 2
                s.collider = c.get();
            }
            shapes.push_back(s);
        }
        return shapes;
    }
};

TEST_F(QueryTest, RaysAndOverlapsMatchBruteForceOverRandomScenes) {
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        auto shapes = Scene(seed, 40);
        // The queries have a generator of their own, so their sequence does not depend on how many
        // numbers Scene drew.
        std::mt19937 rng(seed * 31 + 5);
        // Positions reach 14 while shape centres stay within 10, so queries start both among the
        // shapes and outside them.
        std::uniform_real_distribution<float> pos(-14, 14), unit(-1, 1), rad(0.1f, 4.0f);
        int rayHits = 0, overlaps = 0;
        for (int q = 0; q < 60; ++q) {
            Vector3 o{pos(rng), pos(rng), pos(rng)};
            Vector3 d = Vector3{unit(rng), unit(rng), unit(rng)}.normalized();
            // A radius of 0 turns SphereGap into the distance from the origin to the shape, with 0
            // or less for a point inside. Such origins, and those closer than 0.05, are skipped
            // because RayDistance does not model a start inside a shape.
            bool inside = std::any_of(shapes.begin(), shapes.end(),
                                      [&](auto& s) { return SphereGap(s, o, 0) < 0.05f; });
            if (inside) continue;
            // Ray: nearest hit and every hit.
            std::vector<std::pair<float, Collider*>> expect;
            for (auto& s : shapes)
                if (auto t = RayDistance(s, o, d); t && *t <= 30) expect.push_back({*t, s.collider});
            // Pairs sort by distance first, so expect[0] is the nearest hit. Equal distances fall
            // back to the pointer value, which says nothing about what the engine would pick.
            std::sort(expect.begin(), expect.end());
            RaycastHit hit;
            bool got = Physics::Raycast(o, d, hit, 30);
            ASSERT_EQ(got, !expect.empty()) << "query " << q;
            auto all = Physics::RaycastAll(o, d, 30);
            if (!got) continue;
            ++rayHits;
            // Grazing hits may differ by the tolerance: the collider is compared only without a near tie.
            EXPECT_NEAR(hit.distance, expect[0].first, 0.01f);
            // The reported point has to lie on the ray at the reported distance, so the two fields
            // cannot disagree.
            EXPECT_NEAR((hit.point - (o + d * hit.distance)).magnitude(), 0.0f, 1e-3f);
            EXPECT_NEAR(hit.normal.magnitude(), 1.0f, 1e-3f);
            // Each distance may be off by 0.01, so two hits up to 0.02 apart could swap places.
            if (expect.size() < 2 || expect[1].first - expect[0].first > 0.02f) {
                EXPECT_EQ(hit.collider, expect[0].second);
            }
            // This has to stop the test on a mismatch, because all[0] is read below and exists
            // only if the sizes agree; expect is not empty here.
            ASSERT_EQ(all.size(), expect.size());
            for (size_t i = 1; i < all.size(); ++i)
                EXPECT_LE(all[i - 1].distance, all[i].distance);
            // The buffer is smaller than many results, so the count must be capped: five hits give
            // 2, one hit gives 1. The first slot must still hold the nearest hit.
            RaycastHit few[2];
            EXPECT_EQ(Physics::RaycastNonAlloc(o, d, few, 30),
                      static_cast<int>(std::min<size_t>(2, expect.size())));
            EXPECT_EQ(few[0].collider, all[0].collider);
        }
        for (int q = 0; q < 60; ++q) {
            Vector3 c{pos(rng), pos(rng), pos(rng)};
            float r = rad(rng);
            // The two lists bracket the answer. Everything overlapping by more than 0.01 must be
            // returned, nothing further away than 0.01 may be, and colliders between those limits
            // may go either way.
            std::vector<Collider*> sure;
            std::vector<Collider*> maybe;  // within the tolerance of the surface
            for (auto& s : shapes) {
                float gap = SphereGap(s, c, r);
                if (gap < -0.01f) sure.push_back(s.collider);
                if (gap <= 0.01f) maybe.push_back(s.collider);
            }
            auto got = Physics::OverlapSphere(c, r);
            for (Collider* s : sure)
                EXPECT_NE(std::find(got.begin(), got.end(), s), got.end()) << "missing from overlap " << q;
            for (Collider* g : got)
                EXPECT_NE(std::find(maybe.begin(), maybe.end(), g), maybe.end()) << "extra in overlap " << q;
            overlaps += static_cast<int>(got.size());
            // The same region as a box of half extents r along each axis.
            Vector3 half{r, r * 0.5f, r * 1.5f};
            std::vector<Collider*> boxSure, boxMaybe;
            for (auto& s : shapes) {
                float gap = BoxGap(s, c, half);
                if (gap < -0.01f) boxSure.push_back(s.collider);
                if (gap <= 0.01f) boxMaybe.push_back(s.collider);
            }
            auto inBox = Physics::OverlapBox(c, half);
            for (Collider* s : boxSure)
                EXPECT_NE(std::find(inBox.begin(), inBox.end(), s), inBox.end()) << "missing from box " << q;
            for (Collider* g : inBox)
                EXPECT_NE(std::find(boxMaybe.begin(), boxMaybe.end(), g), boxMaybe.end())
                    << "extra in box " << q;
            overlaps += static_cast<int>(inBox.size());
            // With a single slot the count can be 0 or 1, however many colliders the sphere
            // touches.
            Collider* buffer[1];
            EXPECT_EQ(Physics::OverlapSphereNonAlloc(c, r, buffer), got.empty() ? 0 : 1);
        }
        // Without these minimums, a seed whose queries hit nothing would pass with hardly anything
        // compared.
        EXPECT_GT(rayHits, 5);
        EXPECT_GT(overlaps, 5);
        // The objects go at once, since colliders left from this seed would turn up as extra hits
        // in the next scene.
        for (auto& s : shapes)
            Object::DestroyImmediate(s.collider->gameObjectRef());
    }
}

TEST_F(QueryTest, MasksTriggersAndOrientedBoxes) {
    auto wall = GameObject::Create("wall");
    wall->transform()->SetPosition({0, 0, 5});
    // A thickness of 0.5 puts the near face at z = 5 - 0.25 = 4.75, the distance expected of rays
    // that pass the zone.
    wall->AddComponent<BoxCollider>()->SetSize({4, 4, 0.5f});
    auto zone = GameObject::Create("zone");
    zone->SetLayer(2);
    zone->transform()->SetPosition({0, 0, 2});
    // The radius keeps its default. The expected distance of 1.5 from a centre at z = 2 means that
    // default is 0.5.
    auto trig = zone->AddComponent<SphereCollider>();
    trig->SetIsTrigger(true);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, trig.get());
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    ASSERT_TRUE(
        Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, kAllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->name(), "wall");
    EXPECT_NEAR(hit.distance, 4.75f, 1e-3f);
    // This switch is global and covers calls that don't choose a trigger mode themselves, unlike
    // the Ignore argument above.
    Physics::queriesHitTriggers = false;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->name(), "wall");
    // Triggers count again from here, so in the masked cast below it must be the layer mask that
    // leaves out the zone.
    Physics::queriesHitTriggers = true;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 0)) << "an empty mask";
    ;
    // Bit 2 is the zone's layer. With it cleared the ray must go on to the wall behind.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, ~(1 << 2)));
    EXPECT_EQ(hit.collider->name(), "wall");
    // The nearest surface is 1.5 away, so a limit of 1 must end the ray before it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 1.0f)) << "beyond maxDistance";
    // A zero vector cannot be normalised; the query must report a miss rather than a hit with
    // meaningless numbers.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit)) << "no direction";

    // A sphere cast stops when its surface touches.
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 100, kAllLayers,
                                    QueryTriggerInteraction::Ignore));
    // The distance is how far the sphere's centre travels: the wall face at 4.75 less the radius
    // of 0.5.
    EXPECT_NEAR(hit.distance, 4.25f, 0.01f);
    EXPECT_EQ(hit.collider->name(), "wall");

    // An oriented box: a long thin box turned 90° about y reaches along x.
    auto post = GameObject::Create("post");
    post->transform()->SetPosition({3, 0, -3});
    // The post covers x from 2.8 to 3.2. The unturned box reaches 0.1 in x and misses it, while
    // the turned one reaches 3 and overlaps it by 0.2.
    post->AddComponent<SphereCollider>()->SetRadius(0.2f);
    Quaternion turn = Quaternion::Euler(0, 90, 0);
    EXPECT_TRUE(Physics::OverlapBox({0, 0, -3}, {0.1f, 0.1f, 3}, Quaternion::identity()).empty());
    auto got = Physics::OverlapBox({0, 0, -3}, {0.1f, 0.1f, 3}, turn);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->name(), "post");
    // A moved object is seen where it is now, without a step.
    post->transform()->SetPosition({30, 0, 0});
    EXPECT_TRUE(Physics::OverlapBox({0, 0, -3}, {0.1f, 0.1f, 3}, turn).empty());
}

// The queries made before a change matter as much as those after it: anything the engine kept from
// them would show up as a stale answer.
TEST_F(QueryTest, ChangesBetweenTwoQueriesAreSeenByTheSecond) {
    // A unit box on a parent at x = 0 of its lane; each change puts it (or leaves nothing) at x = 5.
    struct Case {
        const char* what;
        std::function<void(GameObject& parent, GameObject& box)> change;
        bool foundAtOldPlace, foundAtNewPlace;  // after the change
    };
    const Case cases[] = {
        {"moved by hand",
         [](GameObject&, GameObject& b) {
             b.transform()->SetPosition(b.transform()->position() + Vector3{5, 0, 0});
         },
         false, true},
        {"parent moved",
         [](GameObject& p, GameObject&) {
             // The parent goes from x = 2.5 to 7.5 and takes the box, at local x = -2.5, to 5.
             p.transform()->Translate({5, 0, 0});
         },
         false, true},
        {"parent turned",
         [](GameObject& p, GameObject&) {
             // Half a turn about z carries the local offset of -2.5 to the other side of the
             // parent, so the box lands at 2.5 + 2.5 = 5.
             p.transform()->Rotate({0, 0, 180});
         },
         false, true},
        {"centre moved",
         [](GameObject&, GameObject& b) {
             // The transform stays at x = 0 and the collider alone shifts, so a check that watches
             // just transforms would miss this.
             b.GetComponent<BoxCollider>()->SetCenter({5, 0, 0});
         },
         false, true},
        {"grown",
         [](GameObject&, GameObject& b) {
             // A width of 11 around x = 0 spans -5.5 to 5.5, which covers both places. Scaling the
             // unit box by 11 below gives the same span.
             b.GetComponent<BoxCollider>()->SetSize({11, 1, 1});
         },
         true, true},
        {"scaled",
         [](GameObject&, GameObject& b) {
             b.transform()->SetLocalScale({11, 1, 1});
         },
         true, true},
        {"disabled", [](GameObject&, GameObject& b) { b.GetComponent<BoxCollider>()->SetEnabled(false); },
         false, false},
        {"parent deactivated", [](GameObject& p, GameObject&) { p.SetActive(false); }, false, false},
        {"layer masked out", [](GameObject&, GameObject& b) { b.SetLayer(3); }, false, false},
    };
    float lane = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier objects are left standing, so each case gets its own z, 10 apart, out of reach
        // of the other cases' rays.
        lane += 10;
        auto parent = GameObject::Create("parent");
        parent->transform()->SetPosition({2.5f, 0, lane});
        auto box = GameObject::Create("box");
        box->transform()->SetParent(parent->transform(), false);
        box->transform()->SetLocalPosition({-2.5f, 0, 0});
        box->AddComponent<BoxCollider>();
        // Kinematic: placed only when its transform moves.
        auto rb = box->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
        // Layer 3 is left out of every ray, which matters for the case that moves the box to that
        // layer.
        const int32_t mask = ~(1 << 3);
        RaycastHit hit;
        // A hit counts only if it belongs to this case's box. Each call also overwrites hit as a
        // side effect.
        auto foundAt = [&](float x) {
            return Physics::Raycast({x, 10, lane}, {0, -1, 0}, hit, 100, mask) &&
                   hit.collider->gameObject() == box.get();
        };
        EXPECT_TRUE(foundAt(0));
        EXPECT_FALSE(foundAt(5));
        c.change(*parent, *box);
        EXPECT_EQ(foundAt(0), c.foundAtOldPlace);
        EXPECT_EQ(foundAt(5), c.foundAtNewPlace);
        // Asking again refills hit from the ray at x = 5. The box top is at y = 0.5 in the cases
        // that are found there, so a ray from y = 10 travels 9.5.
        if (foundAt(5)) {
            EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
        }
    }
}

TEST_F(QueryTest, BodiesMovedByTheStepOrByHandAfterItAreFoundWhereTheyAre) {
    auto ball = GameObject::Create("ball");
    ball->transform()->SetPosition({0, 10, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    auto rb = ball->AddComponent<Rigidbody>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    Frames(10, 0.02);  // falls
    // The height is read back instead of computed, so the ray check holds whatever the gravity and
    // the integration method.
    const float y = ball->transform()->position().y;
    EXPECT_LT(y, 9.9f);
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 20 - y - 0.5f, 1e-3f);
    ball->transform()->SetPosition({4, 3, 0});  // by hand, between steps
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    ASSERT_TRUE(Physics::Raycast({4, 20, 0}, {0, -1, 0}, hit));
    // The ball's top is at 3 + 0.5, and 20 - 3.5 = 16.5.
    EXPECT_NEAR(hit.distance, 16.5f, 1e-3f);
    // Written by the steps, then moved by hand with no query in between: the next step takes the move.
    Frames(5, 0.02);
    ball->transform()->SetPosition({-4, 3, 0});
    // The step must start from the position set by hand. If it wrote back its own earlier result,
    // x would return to 4.
    Frames(1, 0.02);
    EXPECT_NEAR(ball->transform()->position().x, -4.0f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({-4, 20, 0}, {0, -1, 0}, hit));
    // The ball has fallen a little during that step, so its present height is used rather than 3.
    EXPECT_NEAR(hit.distance, 20 - ball->transform()->position().y - 0.5f, 1e-3f);
}

TEST_F(QueryTest, MeshEditedInPlaceIsSeenByTheNextQuery) {
    auto mesh = std::make_shared<Mesh>();
    // Both calls rewrite the same Mesh object, and the collider is not given the mesh a second
    // time. The edit has to be noticed through the mesh itself.
    auto quad = [&](float y) {
        mesh->SetVertices({{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}});
        // Both triangles are wound so that the cross product of their first and second edges from
        // vertex 0 points to +y, the side the rays come from.
        mesh->SetTriangles({0, 2, 1, 0, 3, 2}, 0);
    };
    quad(0);
    auto floor = GameObject::Create("floor");
    floor->AddComponent<MeshCollider>()->SetSharedMesh(mesh);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 10, 1e-3f);
    quad(4);
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 6, 1e-3f);
}

}  // namespace
