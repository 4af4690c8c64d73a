/*
 * Poses are built from GameObjects through their Transforms, and the world-space results are
 * checked within a small tolerance. Local position, rotation and scale are set on small parent
 * chains, and the world position, direction or point is then read back from a descendant. The
 * expected values rest on a yaw of +90 degrees turning +z into +x. One test depends on the order
 * of its reads and writes, since a read can refresh a world matrix that later changes must make
 * stale again. Paths, lookup by name, sibling order and the refusal of cycles are checked on the
 * same kind of hierarchy.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

// Compares component by component, so a failure names the axis; the absolute tolerance absorbs
// rounding from the rotation and matrix arithmetic.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class TransformTest : public testing_support::EngineTest {};

TEST_F(TransformTest, WorldValuesComposeThroughParents) {
    auto p = GameObject::Create("P");
    p->transform()->SetLocalPosition({10, 0, 0});
    p->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    p->transform()->SetLocalScale({2, 2, 2});
    auto c = GameObject::Create("C");
    c->transform()->SetParent(p->transform(), false);
    c->transform()->SetLocalPosition({0, 0, 1});
    // Parent yaw of 90 degrees turns local +z into world +x; scale doubles the offset.
    ExpectNear(c->transform()->position(), {12, 0, 0});
    ExpectNear(c->transform()->forward(), {1, 0, 0});
    ExpectNear(c->transform()->lossyScale(), {2, 2, 2});
    // Going out to world space and back must undo scale, rotation and offset together, so a wrong
    // order in either direction shows here.
    ExpectNear(c->transform()->InverseTransformPoint(c->transform()->TransformPoint({1, 2, 3})), {1, 2, 3});

    // A world position is turned into a local one through the parent: {0, 5, 0} less {10, 0, 0} is
    // {-10, 5, 0}, which the inverse yaw and the halving make {0, 2.5, -5}.
    c->transform()->SetPosition({0, 5, 0});
    ExpectNear(c->transform()->position(), {0, 5, 0});
    ExpectNear(c->transform()->localPosition(), p->transform()->InverseTransformPoint({0, 5, 0}));
}

// World matrices are kept between reads; every way a pose can change reaches the descendants,
// also those whose kept matrix was already out of date when an ancestor moved again.
TEST_F(TransformTest, KeptWorldMatricesFollowEveryChange) {
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B");
    auto c = GameObject::Create("C");
    b->transform()->SetParent(a->transform(), false);
    c->transform()->SetParent(b->transform(), false);
    c->transform()->SetLocalPosition({0, 0, 1});
    // This read matters: it gives C a world matrix that the moves below must make out of date.
    ExpectNear(c->transform()->position(), {0, 0, 1});

    a->transform()->SetLocalPosition({1, 0, 0});
    ExpectNear(b->transform()->position(), {1, 0, 0});  // C is not read in between
    a->transform()->SetLocalPosition({2, 0, 0});
    ExpectNear(c->transform()->position(), {2, 0, 1});

    // B's yaw swings C's offset from +z to +x, so x becomes 2 + 1; the scale on A then doubles
    // only that offset, giving 2 + 2.
    b->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    ExpectNear(c->transform()->position(), {3, 0, 0});
    a->transform()->SetLocalScale({2, 2, 2});
    ExpectNear(c->transform()->position(), {4, 0, 0});

    auto d = GameObject::Create("D");
    d->transform()->SetLocalPosition({0, 10, 0});
    // With false the local position {0, 0, 1} is kept, so C jumps to D and loses B's yaw and A's
    // scale.
    c->transform()->SetParent(d->transform(), false);
    ExpectNear(c->transform()->position(), {0, 10, 1});
    d->transform()->SetLocalPosition({0, 20, 0});
    ExpectNear(c->transform()->TransformPoint({0, 0, 1}), {0, 20, 2});
}

TEST_F(TransformTest, ReparentingKeepsWorldPoseWhenAsked) {
    auto p = GameObject::Create("P");
    p->transform()->SetPosition({1, 2, 3});
    p->transform()->SetRotation(Quaternion::Euler(30, 40, 50));
    auto c = GameObject::Create("C");
    c->transform()->SetPosition({5, 5, 5});
    c->transform()->SetParent(p->transform(), true);
    ExpectNear(c->transform()->position(), {5, 5, 5});
    c->transform()->SetParent(nullptr, true);
    ExpectNear(c->transform()->position(), {5, 5, 5});
    // Detached, C is a root again beside P; the count also needs a scene that started empty.
    EXPECT_EQ(SceneManager::GetActiveScene()->GetRootGameObjects().size(), 2u);
}

TEST_F(TransformTest, EulerRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {80, 0, 0}, {0, 270, 0}, {350, 10, 200}};
    // Rotations are compared, not angles, because different Euler triples can describe one
    // rotation: 350 may come back as -10.
    for (Vector3 e : cases) {
        Quaternion q = Quaternion::Euler(e);
        Quaternion back = Quaternion::Euler(q.eulerAngles());
        EXPECT_LT(Quaternion::Angle(q, back), 0.01f) << e;
    }
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), {1, 0, 0});
    ExpectNear(Quaternion::Euler(-90, 0, 0) * Vector3::forward(), {0, 1, 0});
}

TEST_F(TransformTest, PathsFindAndCycles) {
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B");
    auto c = GameObject::Create("C");
    b->transform()->SetParent(a->transform());
    c->transform()->SetParent(b->transform());
    // Transform::Find starts below the object it is called on, so A is not named; Path and
    // GameObject::Find start at the root and include it.
    EXPECT_EQ(a->transform()->Find("B/C"), c->transform());
    EXPECT_EQ(a->transform()->Find("B/X"), nullptr);
    EXPECT_EQ(c->transform()->Path(), "A/B/C");
    EXPECT_EQ(GameObject::Find("A/B/C"), c);
    EXPECT_EQ(GameObject::Find("C"), c);
    // Only B is switched off, yet C can't be found either: activity is taken through the parents.
    b->SetActive(false);
    EXPECT_EQ(GameObject::Find("C"), nullptr);  // only active objects are found
    b->SetActive(true);

    a->transform()->SetParent(c->transform());  // would make a cycle
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_EQ(Logged(LogType::Error).size(), 1u);

    auto d = GameObject::Create("D");
    d->transform()->SetParent(a->transform());
    // D was added after B; moving it to the front pushes B from index 0 to 1.
    d->transform()->SetSiblingIndex(0);
    EXPECT_EQ(a->transform()->GetChild(0), d->transform());
    EXPECT_EQ(b->transform()->GetSiblingIndex(), 1);
}

}  // namespace
