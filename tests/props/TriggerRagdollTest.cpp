// Trigger areas report the followed objects that enter and leave them; a rag-doll goes limp and is
// thrown along the force; the jump marker's square; the props' fields in templates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PropsFixture.h"
#include "engine/anim/Animation.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/physics/Joints.h"
#include "props/Destructable.h"
#include "props/Destructor.h"
#include "props/JumpGizmos.h"
#include "props/Ragdoll.h"
#include "props/TableDestruction.h"
#include "props/TablePhysical.h"
#include "props/TableTrigger.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::LayerUtil;
using ardenvale::TablePhysical;
using ardenvale::TableTrigger;

namespace {

// Checks the props from C++: areas by the events their handlers record, the rag-doll by how far
// its parts travel, the marker by plain geometry and the templates by a round trip through JSON.
// Objects are moved by setting their transform, and the physics notices at the following steps.
// The event list is compared whole, so a repeated or unexpected report fails a test just as a
// missing one does. The rag-doll tests turn gravity on, which tells a held body from a falling
// one.
class TriggerTest : public props_test::PropsTest {
protected:
    // The area comes back without a shape; the test picks one with SetRadius or Rect. Both
    // handlers write to the fixture's list, and a test may replace them afterwards.
    std::shared_ptr<TableTrigger> Area(Vector3 at) {
        auto area = GameObject::Create("area");
        area->transform()->SetPosition(at);
        auto t = area->AddComponent<TableTrigger>();
        t->EnterEvent = [this](const std::shared_ptr<TablePhysical>& p) {
            events_.push_back("enter " + p->Tag);
        };
        t->ExitEvent = [this](const std::shared_ptr<TablePhysical>& p) {
            events_.push_back("exit " + p->Tag);
        };
        return t;
    }
    /// A static box, tagged for the scripts when `tag` is given.
    std::shared_ptr<GameObject> Thing(const std::string& name, Vector3 at, const char* tag) {
        auto o = GameObject::Create(name);
        o->transform()->SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
        // Without a tag the box has a collider but no TablePhysical, which is what the handlers
        // are given, so an area has nothing to report for it.
        if (tag) o->AddComponent<TablePhysical>()->Tag = tag;
        return o;
    }
    // Reports of all the test's areas in the order they came, as "enter tag" or "exit tag".
    std::vector<std::string> events_;
};

TEST_F(TriggerTest, ReportsTaggedObjectsEnteringAndLeavingOnceEach) {
    auto area = Area({0, 0, 0});
    // The layer is already set before any shape has been chosen.
    EXPECT_EQ(area->gameObject()->layer(), LayerUtil::Trigger);
    area->SetRadius(1);
    auto body = area->GetComponent<Rigidbody>();
    ASSERT_TRUE(body && area->sphere());
    EXPECT_FALSE(body->useGravity());
    EXPECT_FALSE(body->isKinematic());
    EXPECT_TRUE(area->sphere()->isTrigger());

    auto tagged = Thing("tagged", {5, 0, 0}, "crate");
    auto plain = Thing("plain", {-5, 0, 0}, nullptr);
    // 150 steps of 0.02 s. The area must still notice an object that arrives after this rest.
    Step(150);  // three seconds at rest: the area's body would have fallen asleep
    EXPECT_TRUE(events_.empty());
    // The two boxes go in from opposite sides, 0.3 to 0.7 and -0.7 to -0.3, so they don't touch
    // each other.
    tagged->transform()->SetPosition({0.5f, 0, 0});
    plain->transform()->SetPosition({-0.5f, 0, 0});
    // Five steps inside must give one "enter", not one a step.
    Step(5);
    EXPECT_EQ(events_, std::vector<std::string>{"enter crate"});
    tagged->transform()->SetPosition({5, 0, 0});
    plain->transform()->SetPosition({-5, 0, 0});
    Step(5);
    EXPECT_EQ(events_, (std::vector<std::string>{"enter crate", "exit crate"}));
    // The body is not kinematic, so a push from the boxes that overlapped it would have moved it.
    EXPECT_EQ(area->transform()->position(), (Vector3{0, 0, 0})) << "the area does not drift";
}

TEST_F(TriggerTest, TheFirstShapeStaysAndGrowsWithLaterSizes) {
    auto sphere = Area({0, 0, 0});
    sphere->SetRadius(1);
    sphere->Rect(4, 4, 4);  // a sphere area takes no box
    // A later call of the matching kind resizes the existing sphere; the counts below show that no
    // second collider or body is added.
    sphere->SetRadius(2.5f);
    EXPECT_FALSE(sphere->box());
    EXPECT_EQ(sphere->sphere()->radius(), 2.5f);
    EXPECT_EQ(sphere->gameObject()->GetComponents<Collider>().size(), 1u);
    EXPECT_EQ(sphere->gameObject()->GetComponents<Rigidbody>().size(), 1u);

    auto box = Area({10, 0, 0});
    box->Rect(2, 1, 3);
    // The reverse case: a box area ignores a radius and keeps its size of (2, 1, 3).
    box->SetRadius(5);
    EXPECT_FALSE(box->sphere());
    EXPECT_EQ(box->box()->size(), (Vector3{2, 1, 3}));
    EXPECT_THROW(box->Rect(1, -1, 1), std::invalid_argument);
    EXPECT_THROW(sphere->SetRadius(NAN), std::invalid_argument);

    // The box reports what its size takes in: x within 1, z within 1.5.
    auto inside = Thing("inside", {10, 0, 1.4f}, "in");
    // The area spans x from 9 to 11 and this box 11.3 to 11.7, so it stays out. Had the ignored
    // radius of 5 counted, it would be reported, being 1.5 from the centre.
    auto outside = Thing("outside", {11.5f, 0, 0}, "out");
    Step(3);
    EXPECT_EQ(events_, std::vector<std::string>{"enter in"});
}

TEST_F(TriggerTest, DestroyRemovesTheAreaAtTheNextPhysicsStepAndReportsNoMore) {
    auto area = Area({0, 0, 0});
    area->SetRadius(1);
    auto thing = Thing("thing", {0.5f, 0, 0}, "t");
    Step(2);
    ASSERT_EQ(events_, std::vector<std::string>{"enter t"});
    area->Destroy();
    // Destroy only asks for the removal; until the next physics step the component is still there.
    EXPECT_FALSE(IsNull(area));
    // The object leaves before the step that removes the area, so an "exit" would be due in that
    // very step. It must not come.
    thing->transform()->SetPosition({5, 0, 0});
    Step();
    EXPECT_TRUE(IsNull(area));
    EXPECT_EQ(events_, std::vector<std::string>{"enter t"});
}

TEST_F(TriggerTest, AHandlerThatFailsIsLoggedAndTheOthersGoOn) {
    auto area = Area({0, 0, 0});
    area->SetRadius(1);
    area->EnterEvent = [](const std::shared_ptr<TablePhysical>&) {
        throw std::runtime_error("handler broke");
    };
    Thing("a", {0.5f, 0, 0}, "a");
    Step(2);
    // The failure may be logged as an exception or as an error; both are gathered, exceptions
    // first, and the first entry must carry the handler's text.
    auto errors = Logged(LogType::Exception);
    auto all = Logged(LogType::Error);
    errors.insert(errors.end(), all.begin(), all.end());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("handler broke"), std::string::npos) << errors.front();
    // The second box enters while the failing handler is still set, so the area has to survive
    // another throw.
    Thing("b", {-0.5f, 0, 0}, "b");
    Step(2);  // the area still works
    EXPECT_FALSE(IsNull(area));
}

/// A two-part body: a torso and a leg hanging from it by a joint, both held by an Animation.
class RagdollTest : public props_test::PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        // Must follow the base SetUp, which sets gravity to zero.
        Physics::SetGravity({0, -9.81f, 0});
        character_ = GameObject::Create("character");
        character_->transform()->SetPosition({0, 2, 0});
        animation_ = character_->AddComponent<Animation>();
        auto torso = Part("torso", character_, {0, 0, 0});
        // The leg is a child of the torso, 0.7 below it, at a height of 1.3.
        auto leg = Part("leg", torso, {0, -0.7f, 0});
        auto joint = leg->AddComponent<CharacterJoint>();
        joint->connectedBody = torso->GetComponent<Rigidbody>();
        // Half of the 0.7 between the parts, so the joint sits midway, at a height of 1.65.
        joint->anchor = {0, 0.35f, 0};
        // Added last, when the parts and their joint are already below the character.
        ragdoll_ = character_->AddComponent<ardenvale::Ragdoll>();
    }
    std::shared_ptr<GameObject> Part(const std::string& name, const std::shared_ptr<GameObject>& parent,
                                     Vector3 local) {
        auto o = GameObject::Create(name);
        o->transform()->SetParent(parent->transform(), false);
        o->transform()->SetLocalPosition(local);
        o->AddComponent<CapsuleCollider>()->SetHeight(0.6f);
        o->AddComponent<Rigidbody>();  // dynamic and in the world until the rag-doll takes it
        return o;
    }
    // The mean position of the parts. The weight of 0.5 fits exactly two bodies of equal mass.
    // Forces in the joint cancel out in this mean, so it follows the throw and gravity even while
    // the parts swing.
    Vector3 Centre() {
        Vector3 sum;
        for (auto& b : ragdoll_->bodies())
            sum = sum + b->position() * 0.5f;
        return sum;
    }
    std::shared_ptr<GameObject> character_;
    std::shared_ptr<Animation> animation_;
    std::shared_ptr<ardenvale::Ragdoll> ragdoll_;
};

TEST_F(RagdollTest, StartsOffThenGoesLimpAndIsThrownAlongTheForce) {
    Step();
    ASSERT_EQ(ragdoll_->bodies().size(), 2u);
    for (auto& c : character_->GetComponentsInChildren<Collider>())
        EXPECT_FALSE(c->enabled());
    for (auto& b : ragdoll_->bodies())
        EXPECT_TRUE(b->isKinematic());
    const Vector3 start = Centre();
    // Ten steps are 0.2 s, in which a free body would drop about 0.2 m; the kinematic parts must
    // not move at all.
    Step(10);
    EXPECT_LT((Centre() - start).magnitude(), 1e-5f) << "held by the animation";

    ragdoll_->ApplyForce({3, 0, 0});  // an impulse of (3, 0.5, 0) * 10 on each 1 kg part
    EXPECT_TRUE(ragdoll_->physicsEnabled());
    EXPECT_FALSE(animation_->enabled()) << "the animation no longer poses the bones";
    for (auto& c : character_->GetComponentsInChildren<Collider>())
        EXPECT_TRUE(c->enabled());
    Step(10);  // 0.2 s: 30 m/s along x, 5 m/s up less gravity
    const Vector3 moved = Centre() - start;
    // 30 m/s for 0.2 s is 6 m. Upwards 5 * 0.2 gives 1 m and gravity takes 0.196 m back, leaving
    // about 0.80 m. The tolerances leave room for the stepwise integration and the joint.
    EXPECT_NEAR(moved.x, 6.0f, 0.3f);
    EXPECT_NEAR(moved.y, 5 * 0.2f - 0.5f * 9.81f * 0.04f, 0.15f);
    EXPECT_NEAR(moved.z, 0.0f, 0.05f);

    ragdoll_->Stop();
    EXPECT_TRUE(animation_->enabled());
    const Vector3 stopped = Centre();
    // Any speed left over from the throw would show here as movement.
    Step(10);
    EXPECT_LT((Centre() - stopped).magnitude(), 1e-5f);
    for (auto& b : ragdoll_->bodies())
        EXPECT_TRUE(b->isKinematic());
}

TEST_F(RagdollTest, AThrowBeforeTheFirstFrameIsNotUndoneByIt) {
    // No frame has run yet, so the rag-doll's switch to its held state on starting could still
    // come after this call and cancel the throw.
    ragdoll_->ApplyForce({0, 0, -2});
    const Vector3 start = Centre();
    Step(10);
    EXPECT_TRUE(ragdoll_->physicsEnabled());
    // 2 * 10 is 20 m/s, or about 4 m in 0.2 s; the bound of 3 m shows the throw lasted.
    EXPECT_LT(Centre().z - start.z, -3.0f);
    EXPECT_THROW(ragdoll_->ApplyForce({NAN, 0, 0}), std::invalid_argument);
}

TEST(JumpGizmosTest, OutlinesAUnitSquareInTheObjectsGroundPlane) {
    auto o = GameObject::Create("marker");
    o->transform()->SetPosition({1, 2, 3});
    o->transform()->SetRotation(Quaternion::AngleAxis(90, Vector3::up()));
    // The height scale of 5 differs from the others on purpose: the corners lie at local height 0,
    // so it must not lift them off y = 2.
    o->transform()->SetLocalScale({2, 5, 2});
    auto corners = o->AddComponent<ardenvale::JumpGizmos>()->Outline();
    for (size_t i = 0; i < 4; ++i) {
        // The index wraps, so the fourth side runs from corner 3 back to corner 0.
        const Vector3 a = corners[i], b = corners[(i + 1) % 4];
        EXPECT_NEAR(a.y, 2.0f, 1e-5f);
        EXPECT_NEAR((b - a).magnitude(), 2.0f, 1e-4f) << "one unit on a side, scaled by 2";
    }
    // Opposite corners of a centred square add up to twice its centre, here twice (1, 2, 3).
    EXPECT_LT((corners[0] + corners[2] - Vector3{2, 4, 6}).magnitude(), 1e-4f) << "centred on the object";
    Object::DestroyImmediate(o);
}

}  // namespace

namespace {

// The base SetUp is all that is needed: it registers the components which the template names by
// type.
class PropsTemplateTest : public props_test::PropsTest {};

TEST_F(PropsTemplateTest, TheTuningFieldsTravelInTemplates) {
    const std::string doc = R"({"format": 1, "root": {"name": "prop", "components": [
        {"type": "Destructable", "fields": {"sleepHeight": -7}},
        {"type": "Destructor", "fields": {"explosionForce": 40, "explosionRadius": 2.5}},
        {"type": "Ragdoll", "fields": {"force": 3, "up": 0.25}},
        {"type": "TablePhysical", "fields": {"Tag": "barrel"}},
        {"type": "TableTrigger"}, {"type": "TableDestruction"}, {"type": "JumpGizmos"}]}})";
    auto parsed = ObjectTemplate::Parse(doc, "prop");
    // The second template is the first one written to JSON and parsed again, so a field lost in
    // writing fails the second round.
    for (auto t : {parsed, ObjectTemplate::Parse(parsed->ToJson(false), "again")}) {
        auto o = Instantiate(t);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->GetComponent<ardenvale::Destructable>()->sleepHeight, -7.0f);
        EXPECT_EQ(o->GetComponent<ardenvale::Destructor>()->ExplosionForce(), 40.0f);
        EXPECT_EQ(o->GetComponent<ardenvale::Destructor>()->ExplosionRadius(), 2.5f);
        EXPECT_EQ(o->GetComponent<ardenvale::Ragdoll>()->force, 3.0f);
        EXPECT_EQ(o->GetComponent<ardenvale::Ragdoll>()->up, 0.25f);
        EXPECT_EQ(o->GetComponent<TablePhysical>()->Tag, "barrel");
        EXPECT_TRUE(o->GetComponent<TableTrigger>() && o->GetComponent<ardenvale::JumpGizmos>());
        Object::DestroyImmediate(o);
    }
    // Refusals must name the field. A wrong type and a bad range are both tried; the negative
    // sleepHeight above is accepted, while a negative explosionRadius is not.
    testing_support::ExpectFieldsRefused("Ragdoll", R"({"force": "hard"})", "force");
    testing_support::ExpectFieldsRefused("Destructor", R"({"explosionRadius": -1})",
                                         "Destructor.explosionRadius: must be finite and not negative");
}

}  // namespace
