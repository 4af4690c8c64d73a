// The physics components in templates: fields read, written back, and bad values refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"
#include "support/TemplateCases.h"

using namespace kestrel;

namespace {

// Parses a JSON object tree with four kinds of collider and a rigidbody into live objects and
// checks each listed field through its getter. The same checker then runs on an object written
// back to JSON and parsed again, and on one instantiated straight from the live object, so a field
// lost on either route fails the same expectation. A table of bad values covers refusal, pairing
// each with the text that should locate the error. The fixture registers the physics components in
// its set-up, ahead of any parsing.
class PhysicsTemplateTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterPhysicsComponents();
    }
};

// The constraints value 20 is a bit mask that ExpectCrate compares with kFreezePositionY |
// kFreezeRotationX, so renumbering those flags would change what stored templates mean. The null
// sharedMesh must be accepted and read back as no mesh.
const char* kCrate = R"({
  "format": 1,
  "root": {
    "name": "Crate",
    "components": [
      {"type": "BoxCollider", "fields": {"isTrigger": true, "center": [0, 1, 0], "size": [2, 3, 4]}},
      {"type": "Rigidbody", "fields": {"mass": 5, "drag": 0.5, "angularDrag": 0.25, "isKinematic": true,
                                       "useGravity": false, "constraints": 20}}
    ],
    "children": [
      {"name": "Ball", "components": [{"type": "SphereCollider", "fields": {"radius": 0.75}}]},
      {"name": "Pill", "components": [
        {"type": "CapsuleCollider", "fields": {"radius": 0.3, "height": 1.5, "direction": 2}}]},
      {"name": "Hull", "components": [{"type": "MeshCollider", "fields": {"convex": true, "sharedMesh": null}}]}
    ]
  }
})";

// An ASSERT here returns from this helper only, and the calling test carries on.
void ExpectCrate(const GameObject& root) {
    auto box = root.GetComponent<BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_EQ(box->center(), Vector3(0, 1, 0));
    EXPECT_EQ(box->size(), Vector3(2, 3, 4));
    auto rb = root.GetComponent<Rigidbody>();
    ASSERT_TRUE(rb);
    EXPECT_EQ(rb->mass(), 5);
    EXPECT_EQ(rb->drag(), 0.5f);
    EXPECT_EQ(rb->angularDrag(), 0.25f);
    EXPECT_TRUE(rb->isKinematic());
    EXPECT_FALSE(rb->useGravity());
    EXPECT_EQ(rb->constraints(), kFreezePositionY | kFreezeRotationX);
    auto ball = root.transform()->Find("Ball")->gameObject()->GetComponent<SphereCollider>();
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->radius(), 0.75f);
    auto pill = root.transform()->Find("Pill")->gameObject()->GetComponent<CapsuleCollider>();
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->radius(), 0.3f);
    EXPECT_EQ(pill->height(), 1.5f);
    EXPECT_EQ(pill->direction(), 2);
    auto hull = root.transform()->Find("Hull")->gameObject()->GetComponent<MeshCollider>();
    ASSERT_TRUE(hull);
    EXPECT_TRUE(hull->convex());
    EXPECT_FALSE(hull->sharedMesh());
}

TEST_F(PhysicsTemplateTest, FieldsReadWriteAndCopy) {
    auto made = Instantiate(ObjectTemplate::Parse(kCrate, "crate"));
    ExpectCrate(*made);
    const std::string text = ObjectTemplate::FromObject(*made)->ToJson(false);
    auto again = Instantiate(ObjectTemplate::Parse(text, "written"));
    ExpectCrate(*again);
    // The name is part of the written text, so it is made equal first and the comparison below is
    // about everything else.
    again->SetName(made->name());
    // Comparing whole strings also requires that field order and number formatting come out the
    // same on every write.
    EXPECT_EQ(ObjectTemplate::FromObject(*again)->ToJson(false), text);
    ExpectCrate(*Instantiate(made));
}

TEST_F(PhysicsTemplateTest, OutOfRangeValuesAreRefusedWithTheirPath) {
    struct Case {
        const char* type;
        const char* fields;
        const char* where;
    };
    // Low twist 50 with high twist 10 is refused as a pair, since low lies above high, and the
    // error is reported on the low limit. A constraints mask of 1 is refused although 20 is
    // accepted in kCrate.
    const Case cases[] = {
        {"BoxCollider", R"({"size": [1, -1, 1]})", "BoxCollider.size"},
        {"BoxCollider", R"({"center": [0, "NaN", 0]})", "center"},
        {"SphereCollider", R"({"radius": -0.5})", "SphereCollider.radius"},
        {"CapsuleCollider", R"({"direction": 3})", "CapsuleCollider.direction: 3"},
        {"CapsuleCollider", R"({"height": -2})", "CapsuleCollider.height"},
        {"Rigidbody", R"({"mass": 0})", "Rigidbody.mass"},
        {"Rigidbody", R"({"drag": -1})", "Rigidbody.drag"},
        {"Rigidbody", R"({"constraints": 1})", "Rigidbody.constraints: 1"},
        {"Rigidbody", R"({"mass": "heavy"})", "mass"},
        {"CharacterJoint", R"({"swing1Limit": -1})", "CharacterJoint.swing1Limit"},
        {"CharacterJoint", R"({"lowTwistLimit": 50, "highTwistLimit": 10})", "CharacterJoint.lowTwistLimit"},
        {"CharacterJoint", R"({"axis": [0, 0, 0]})", "CharacterJoint.axis"},
    };
    for (const Case& c : cases) {
        // The checks run inside a shared helper, so the trace is what tells which row failed.
        SCOPED_TRACE(c.fields);
        testing_support::ExpectFieldsRefused(c.type, c.fields, c.where);
    }
}

}  // namespace
