// Object templates: the JSON format read and written, references, the wake-up order, copies of
// live objects, and the errors for bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestComponents.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using namespace assets_test;

namespace {

// Fixture for tests that count scene objects and wake-ups; both counts have to start from zero in
// each test for the checks of "nothing was created" to mean anything.
class TemplateTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterTestComponents();
        // The counters are static members and outlive a test, so they are reset here, or one
        // test's wake-ups would be counted in the next.
        Watcher::awakeCount = 0;
        Watcher::destroyCount = 0;
    }
    static size_t RootCount() { return SceneManager::GetActiveScene()->GetRootGameObjects().size(); }
};

// Returns null when the path finds nothing. The pointer does not own the object, so the caller has
// to keep the tree alive while using it. Same-named siblings are fetched by child index in these
// tests instead.
GameObject* Child(GameObject* go, const std::string& path) {
    Transform* t = go->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

// Every field type, nested children, references to the root, to siblings, to same-named siblings
// by index and to an object whose name needs escaping.
const char* kFullTemplate = R"({
  "format": 1,
  "root": {
    "name": "Window",
    "layer": 5,
    "tag": "UI",
    "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [
      {"type": "Everything", "fields": {
        "flag": true, "count": -42, "big": 9007199254740993, "speed": 0.1, "precise": 0.1,
        "label": "h\u00e9llo \"quoted\"", "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4],
        "q": [0, 0, 0.70710677, 0.70710677], "color": [0.25, 0.5, 0.75], "rect": [0, 0, 640, 480],
        "names": ["a", "b"], "weights": [0.5, "Infinity", "-Infinity"], "ids": [1, -2, 3],
        "mode": 7,
        "target": {"object": "Panel/Item[1]"},
        "marker": {"object": "Panel/Item[1]", "component": "Marker"},
        "anchor": {"object": "", "component": "Transform"},
        "anything": {"object": "Sibling", "component": "Everything"}
      }}
    ],
    "children": [
      {"name": "Panel", "active": false, "static": true,
       "transform": {"position": [0, -1, 0], "rotation": [0, 0, 0.38268343, 0.9238795]},
       "components": [{"type": "Plain", "fields": {"note": "panel"}}],
       "children": [
         {"name": "Item", "components": [{"type": "Marker", "fields": {"id": 1}}]},
         {"name": "Item", "components": [
           {"type": "Marker", "enabled": false, "fields": {"id": 2}},
           {"type": "Marker", "fields": {"id": 3}}]},
         {"name": "a/b[0]", "components": [{"type": "Plain"}]}
       ]},
      {"name": "Sibling", "components": [{"type": "Everything", "fields": {
        "target": {"object": "Panel"},
        "marker": {"object": "Panel/Item[1]", "component": "Marker", "index": 1},
        "anchor": {"object": "Panel/Item"},
        "anything": {"object": "Panel/a\\/b\\[0]", "component": "Plain"},
        "weights": [], "names": []
      }}]}
    ]
  }
})";

TEST_F(TemplateTest, ReadsEveryFieldTypeAndTheObjectTree) {
    auto tpl = ObjectTemplate::Parse(kFullTemplate, "full.json");
    EXPECT_EQ(tpl->name(), "Window");
    auto root = Instantiate(tpl);

    // The template keeps the plain name "Window"; the suffix is added to the instance's root, and
    // children keep their names. Tests that compare written text must undo it first.
    EXPECT_EQ(root->name(), "Window(Clone)");
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->tag(), "UI");
    EXPECT_TRUE(root->activeSelf());
    EXPECT_FALSE(root->isStatic());
    EXPECT_EQ(root->transform()->localPosition(), Vector3(1, 2, 3));
    // Rotation is kept as a quaternion, so the angle is worked out again from it and can differ in
    // the last digits; hence the tolerance.
    EXPECT_NEAR(root->transform()->localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(root->transform()->localScale(), Vector3(2, 2, 2));
    ASSERT_EQ(root->transform()->childCount(), 2);

    auto e = root->GetComponent<Everything>();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->flag);
    EXPECT_EQ(e->count, -42);
    // This is 2^53 + 1, the first whole number a double cannot hold. Read by way of a double it
    // would come out as 9007199254740992, so the check shows that integers keep all their bits.
    EXPECT_EQ(e->big, 9007199254740993LL);
    EXPECT_EQ(e->speed, 0.1f);
    // The same text 0.1 is read at each field's own precision: this double must not have passed
    // through a float, which would give about 0.100000001.
    EXPECT_EQ(e->precise, 0.1);
    EXPECT_EQ(e->label, "h\xc3\xa9llo \"quoted\"");
    EXPECT_EQ(e->v2, Vector2(1, 2));
    EXPECT_EQ(e->v3, Vector3(1, 2, 3));
    EXPECT_EQ(e->v4, Vector4(1, 2, 3, 4));
    EXPECT_EQ(e->q, Quaternion(0, 0, 0.70710677f, 0.70710677f));
    // The template gives three numbers, and the missing alpha becomes 1.
    EXPECT_EQ(e->color, Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(e->rect, Rect(0, 0, 640, 480));
    EXPECT_EQ(e->names, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(e->weights.size(), 3u);
    EXPECT_EQ(e->weights[0], 0.5f);
    EXPECT_EQ(e->weights[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(e->weights[2], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(e->ids, (std::vector<int32_t>{1, -2, 3}));
    // The enum is stored as its number, 7, not as a name, so renumbering Mode would change what
    // existing templates mean.
    EXPECT_EQ(e->mode, Mode::Fast);

    GameObject* panel = Child(root.get(), "Panel");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(panel->isStatic());
    EXPECT_EQ(panel->GetComponent<Plain>()->note, "panel");
    ASSERT_EQ(panel->transform()->childCount(), 3);
    EXPECT_FALSE(panel->transform()->GetChild(0)->gameObject()->isStatic());  // not inherited
    GameObject* item1 = panel->transform()->GetChild(1)->gameObject();
    auto markers = item1->GetComponents<Marker>();
    ASSERT_EQ(markers.size(), 2u);
    // The two components share one type on one object; the enabled mark belongs to each by
    // position, so their order must be kept.
    EXPECT_FALSE(markers[0]->enabled());
    EXPECT_TRUE(markers[1]->enabled());
    // In a name the slash and bracket are ordinary characters. They need escaping just in
    // reference paths, where they separate objects and mark an index.
    EXPECT_EQ(panel->transform()->GetChild(2)->gameObject()->name(), "a/b[0]");
}

TEST_F(TemplateTest, ResolvesObjectAndComponentReferencesWithinEachCopy) {
    auto tpl = ObjectTemplate::Parse(kFullTemplate, "full.json");
    // Two instances of one template are compared because references must be resolved anew for
    // each. If they were bound once in the template, the second copy would point into the first.
    auto first = Instantiate(tpl);
    auto second = Instantiate(tpl);

    for (auto& root : {first, second}) {
        GameObject* panel = Child(root.get(), "Panel");
        GameObject* item0 = panel->transform()->GetChild(0)->gameObject();
        GameObject* item1 = panel->transform()->GetChild(1)->gameObject();
        GameObject* odd = panel->transform()->GetChild(2)->gameObject();
        auto e = root->GetComponent<Everything>();
        EXPECT_EQ(e->target.get(), item1);                        // same-named sibling by index
        EXPECT_EQ(e->marker, item1->GetComponents<Marker>()[0]);  // component on it
        EXPECT_EQ(e->anchor.get(), root->transform());            // the root's transform
        EXPECT_EQ(e->anything, Child(root.get(), "Sibling")->GetComponent<Everything>());  // a child's

        auto s = Child(root.get(), "Sibling")->GetComponent<Everything>();
        EXPECT_EQ(s->target.get(), panel);                        // a sibling of the referrer
        EXPECT_EQ(s->marker, item1->GetComponents<Marker>()[1]);  // second of two of a type
        EXPECT_EQ(s->marker->id, 3);
        // A path without an index means the first of several siblings with that name, here child 0
        // of Panel.
        EXPECT_EQ(s->anchor.get(), item0->transform());      // type inferred from the field
        EXPECT_EQ(s->anything, odd->GetComponent<Plain>());  // escaped name
        EXPECT_TRUE(s->weights.empty());
    }
    EXPECT_NE(first->GetComponent<Everything>()->target, second->GetComponent<Everything>()->target);
}

TEST_F(TemplateTest, WritesWhatItReadsAndReadsWhatItWrites) {
    auto original = Instantiate(ObjectTemplate::Parse(kFullTemplate, "full.json"));
    // Without an argument ToJson gives the indented form, with a space after each colon, which the
    // searches below depend on.
    std::string text = ObjectTemplate::FromObject(*original)->ToJson();

    // Floats are written in their shortest exact form, non-finite ones as names.
    EXPECT_NE(text.find("\"speed\": 0.1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Infinity\""), std::string::npos);
    EXPECT_NE(text.find("\"big\": 9007199254740993"), std::string::npos);
    // The name a/b[0] is escaped twice: the reference path makes it a\/b\[0], then JSON doubles
    // each backslash.
    EXPECT_NE(text.find(R"("object": "Panel/a\\/b\\[0]")"), std::string::npos) << text;
    // The static mark is written only where it is set.
    const size_t mark = text.find("\"static\": true");
    ASSERT_NE(mark, std::string::npos) << text;
    EXPECT_EQ(text.find("\"static\"", mark + 1), std::string::npos) << text;

    auto copy = Instantiate(ObjectTemplate::Parse(text, "written.json"));
    // The copy's root gained another "(Clone)". Setting the name back leaves the two texts equal
    // if nothing else was lost.
    copy->SetName(original->name());
    EXPECT_EQ(ObjectTemplate::FromObject(*copy)->ToJson(), text);

    auto a = original->GetComponent<Everything>();
    auto b = copy->GetComponent<Everything>();
    EXPECT_EQ(b->big, a->big);
    EXPECT_EQ(b->speed, a->speed);
    EXPECT_EQ(b->label, a->label);
    EXPECT_EQ(b->weights, a->weights);
    EXPECT_EQ(b->target->name(), "Item");
    // Both candidates are called "Item", so the name check alone would accept the wrong one. Index
    // 1 shows that the written path kept its "[1]".
    EXPECT_EQ(b->target->transform()->GetSiblingIndex(), 1);
    // The first Marker on that object has id 2 and the second id 3, so this shows that the
    // reference kept the right one of the two.
    EXPECT_EQ(b->marker->id, 2);
    GameObject* panelB = Child(copy.get(), "Panel");
    EXPECT_FALSE(panelB->activeSelf());
    EXPECT_TRUE(panelB->isStatic());
    EXPECT_FALSE(copy->isStatic());
    EXPECT_FALSE(panelB->transform()->GetChild(1)->gameObject()->GetComponents<Marker>()[0]->enabled());
    EXPECT_NEAR(Quaternion::Angle(panelB->transform()->localRotation(),
                                  Child(original.get(), "Panel")->transform()->localRotation()),
                0.0f, 1e-3f);
}

TEST_F(TemplateTest, AwakeSeesResolvedReferencesAndOtherObjectsFields) {
    // The root and its grandchild refer to each other across two levels, so whichever wakes first
    // looks at an object that has not woken yet. That works only if all objects exist, all fields
    // are read and all references are set before the first Awake.
    auto tpl = ObjectTemplate::Parse(R"({"format": 1, "root": {
        "name": "Root",
        "components": [{"type": "Watcher", "fields": {
            "target": {"object": "Late/Deep"}, "peer": {"object": "Late/Deep", "component": "Marker"}}}],
        "children": [{"name": "Late", "children": [{"name": "Deep", "components": [
            {"type": "Marker", "fields": {"id": 5}},
            {"type": "Watcher", "fields": {"target": {"object": ""}, "peer": {"object": "Late/Deep"}}}]}]}]
    }})",
                                     "watch.json");
    auto root = Instantiate(tpl);
    auto top = root->GetComponent<Watcher>();
    EXPECT_TRUE(top->sawTarget);
    EXPECT_EQ(top->peerIdInAwake, 5);  // the child's field was read before the root woke
    EXPECT_TRUE(top->peerAttachedInAwake);
    auto deep = Child(root.get(), "Late/Deep")->GetComponent<Watcher>();
    EXPECT_TRUE(deep->sawTarget);
    EXPECT_EQ(deep->peerIdInAwake, 5);
    // There is one Watcher on the root and one on Deep, and each must wake exactly once.
    EXPECT_EQ(Watcher::awakeCount, 2);
}

TEST_F(TemplateTest, TransformTypeAndItsFieldsRoundTrip) {
    // The "transform" entry can name a derived type and carry fields for it. The root's reference
    // points to the transform of a child that comes later in the tree, by the derived type's name.
    auto tpl = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "R", "children": [{"name": "C",
        "transform": {"type": "Anchored", "position": [1, 2, 3], "fields": {"anchor": [0.5, 1]}}}],
        "components": [{"type": "Everything", "fields": {"anchor": {"object": "C", "component": "Anchored"}}}]}})",
                                     "t");
    auto root = Instantiate(tpl);
    // The cast gives null if a plain Transform was made and the named type ignored, so it tests
    // the type itself, not just the values.
    auto* anchored = dynamic_cast<Anchored*>(Child(root.get(), "C")->transform());
    ASSERT_TRUE(anchored);
    EXPECT_EQ(anchored->anchor, Vector2(0.5f, 1));
    EXPECT_EQ(anchored->localPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(root->GetComponent<Everything>()->anchor.get(), anchored);

    // Copying a live object must keep the derived transform type as well, and the copied reference
    // must lead to the copy's own child.
    auto copy = Instantiate(root);
    auto* copied = dynamic_cast<Anchored*>(Child(copy.get(), "C")->transform());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->anchor, Vector2(0.5f, 1));
    EXPECT_EQ(copy->GetComponent<Everything>()->anchor.get(), copied);
}

TEST_F(TemplateTest, NestingBeyondTheLimitIsRefused) {
    std::string json = R"({"format": 1, "root": )";
    // 300 is beyond the limit of 256 that the message names. The text stays well formed, so the
    // depth is the one thing wrong with it.
    const int depth = 300;
    for (int i = 0; i < depth; ++i)
        json += R"({"name": "n", "children": [)";
    json += R"({"name": "leaf"})";
    // Each level opened an object and an array, so each is closed with "]}", the array first. A
    // miscount would give a syntax error instead of the depth error.
    for (int i = 0; i < depth; ++i)
        json += "]}";
    json += "}";
    try {
        ObjectTemplate::Parse(json, "deep.json");
        FAIL() << "expected AssetError";
    } catch (const AssetError& e) {
        EXPECT_NE(e.problem().find("nested deeper than 256"), std::string::npos) << e.what();
    }
}

TEST_F(TemplateTest, InactiveTemplateRootWakesNothingUntilActivated) {
    auto root = Instantiate(ObjectTemplate::Parse(
        R"({"format": 1, "root": {"name": "R", "active": false, "components": [{"type": "Watcher"}]}})",
        "t"));
    EXPECT_FALSE(root->activeSelf());
    EXPECT_EQ(Watcher::awakeCount, 0);
    // The wake-up is put off, not skipped: the component was created with the inactive root and
    // wakes once when that root is activated.
    root->SetActive(true);
    EXPECT_EQ(Watcher::awakeCount, 1);
}

TEST_F(TemplateTest, ParentGetsTheRootWithTemplateLocalValues) {
    auto holder = GameObject::Create("Holder");
    holder->transform()->SetLocalPosition({10, 0, 0});
    auto root =
        Instantiate(ObjectTemplate::Parse(
                        R"({"format": 1, "root": {"name": "R", "transform": {"position": [1, 0, 0]}}})", "t"),
                    holder->transform());
    // The template's position is taken as local to the new parent. With the holder at 10 the
    // object's local x stays 1, so its world x is 11; no attempt is made to keep a world position.
    EXPECT_EQ(root->transform()->parent(), holder->transform());
    EXPECT_EQ(root->transform()->localPosition(), Vector3(1, 0, 0));
    // The holder is the one root. A second would mean that the instance had been left at the top
    // of the scene.
    EXPECT_EQ(RootCount(), 1u);
}

TEST_F(TemplateTest, CopyOfLiveObjectIsIndependentAndKeepsOutsideReferences) {
    auto outside = GameObject::Create("Outside");
    auto outsidePlain = outside->AddComponent<Plain>();
    auto holder = GameObject::Create("Holder");
    holder->transform()->SetLocalPosition({10, 0, 0});
    auto original = GameObject::Create("Original");
    // False leaves the local values as they are instead of keeping the world position. The next
    // line then sets local x to 5, which below the holder at 10 is world x 15.
    original->transform()->SetParent(holder->transform(), false);
    original->transform()->SetLocalPosition({5, 0, 0});
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(original->transform(), false);
    child->SetStatic(true);
    auto childMarker = child->AddComponent<Marker>();
    childMarker->id = 9;
    auto e = original->AddComponent<Everything>();
    e->label = "x";
    e->weights = {1, 2};
    e->target = child;
    e->marker = childMarker;
    // This reference and the anchor below lead outside the copied tree, while the two above stay
    // inside it. The copy has to treat them differently. The anchor is the transform of the
    // original's own parent, which is outside too.
    e->anything = outsidePlain;
    e->anchor = holder->transformRef();

    // No parent is given, so the copy goes to the scene's top level and takes the original's world
    // position, 10 + 5 = 15, not its local 5.
    auto copy = Instantiate(original);
    EXPECT_EQ(copy->name(), "Original(Clone)");
    EXPECT_EQ(copy->transform()->parent(), nullptr);
    EXPECT_EQ(copy->transform()->position(), Vector3(15, 0, 0));  // the original's world position
    auto ce = copy->GetComponent<Everything>();
    ASSERT_TRUE(ce);
    EXPECT_NE(ce, e);
    EXPECT_EQ(ce->label, "x");
    GameObject* copyChild = Child(copy.get(), "Child");
    ASSERT_TRUE(copyChild);
    EXPECT_TRUE(copyChild->isStatic());
    EXPECT_FALSE(copy->isStatic());
    EXPECT_EQ(ce->target.get(), copyChild);  // inside: points into the copy
    EXPECT_EQ(ce->marker, copyChild->GetComponent<Marker>());
    EXPECT_EQ(ce->marker->id, 9);
    EXPECT_EQ(ce->anything, outsidePlain);  // outside: the same object
    EXPECT_EQ(ce->anchor, holder->transformRef());

    // The copy is changed and the original checked, so a shared list, string or Marker would show
    // up below.
    ce->weights.push_back(3);
    ce->marker->id = 10;
    ce->label = "changed";
    EXPECT_EQ(e->weights, (std::vector<float>{1, 2}));
    EXPECT_EQ(childMarker->id, 9);
    EXPECT_EQ(e->label, "x");

    // Given a parent, the copy keeps the original's local position of 5 instead, whatever place
    // that gives it in the world.
    auto under = Instantiate(original, outside->transform());
    EXPECT_EQ(under->transform()->parent(), outside->transform());
    EXPECT_EQ(under->transform()->localPosition(), Vector3(5, 0, 0));
}

// Has no name in ComponentRegistry, so it can be added to an object in code but cannot be written
// or copied. Registering it would defeat the tests that use it.
class Unregistered : public Behaviour {};

TEST_F(TemplateTest, CopyOfObjectWithUnregisteredComponentFailsAndCreatesNothing) {
    auto original = GameObject::Create("Original");
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(original->transform(), false);
    // The unregistered component sits on the child, below a root that could be copied. The whole
    // copy must still fail, and the error has to name the child and not just the root.
    child->AddComponent<Unregistered>();
    // Counted after the setup, so the comparison shows whether the failed copy left a root behind.
    size_t before = RootCount();
    try {
        Instantiate(original);
        FAIL() << "expected AssetError";
    } catch (const AssetError& err) {
        EXPECT_NE(std::string(err.what()).find("Child"), std::string::npos) << err.what();
        EXPECT_NE(std::string(err.what()).find("Unregistered"), std::string::npos) << err.what();
    }
    EXPECT_EQ(RootCount(), before);
    EXPECT_THROW(ObjectTemplate::FromObject(*original), AssetError);
}

TEST_F(TemplateTest, WritingATemplateRejectsReferencesLeavingIt) {
    auto outside = GameObject::Create("Outside");
    auto root = GameObject::Create("Root");
    // Copying a live object keeps such an outside reference, but a written template has no way to
    // name an object beyond its own root, so writing has to fail with the field and the target in
    // the message.
    root->AddComponent<Everything>()->target = outside;
    try {
        ObjectTemplate::FromObject(*root);
        FAIL() << "expected AssetError";
    } catch (const AssetError& err) {
        EXPECT_NE(std::string(err.what()).find("field \"target\""), std::string::npos) << err.what();
        EXPECT_NE(std::string(err.what()).find("Outside"), std::string::npos) << err.what();
    }
}

struct BadCase {
    const char* label;
    const char* json;
    const char* path;     // expected JSON path (or its beginning for syntax errors)
    const char* problem;  // part of the expected message
};

// Each row has a single fault. A missing key is reported at the object that lacks it, while a bad
// value or unknown key is reported at its own path. Syntax errors have no path and give a position
// counted from 1: in the first row column 36 is the brace right after the stray comma. The id
// 4294967296 is 2^32, which would become 0 if it were cut to 32 bits instead of refused.
const BadCase kBadCases[] = {
    {"malformed JSON", R"({"format": 1, "root": {"name": "A",}})", "line 1, column 36", "malformed JSON"},
    {"trailing garbage", R"({"format": 1, "root": {"name": "A"}} x)", "line 1, column 38", "malformed JSON"},
    {"not an object", R"([1])", "$", "expected an object, found an array"},
    {"missing format", R"({"root": {"name": "A"}})", "$", "missing \"format\""},
    {"unknown format version", R"({"format": 2, "root": {"name": "A"}})", "$.format",
     "unsupported format version 2 (this build reads 1)"},
    {"format not a number", R"({"format": "1", "root": {"name": "A"}})", "$.format", "expected an integer"},
    {"missing root", R"({"format": 1})", "$", "missing \"root\""},
    {"missing name", R"({"format": 1, "root": {}})", "$.root", "missing \"name\""},
    {"unknown object key", R"({"format": 1, "root": {"name": "A", "actve": false}})", "$.root.actve",
     "unknown key"},
    {"layer out of range", R"({"format": 1, "root": {"name": "A", "layer": 40}})", "$.root.layer", "0 to 31"},
    {"static not a boolean", R"({"format": 1, "root": {"name": "A", "static": 1}})", "$.root.static",
     "expected a boolean, found a number"},
    {"unknown component type",
     R"({"format": 1, "root": {"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}})",
     "$.root.children[0].components[0].type", "unknown component type \"Nope\""},
    {"base type as component",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Behaviour"}]}})",
     "$.root.components[0].type", "base type"},
    {"transform type as component",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Transform"}]}})",
     "$.root.components[0].type", "transform type"},
    {"enabled on a non-behaviour",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Plain", "enabled": false}]}})",
     "$.root.components[0].enabled", "not a behaviour"},
    {"wrong field type",
     R"({"format": 1, "root": {"name": "A", "children": [{"name": "B", "components": [{"type": "Marker", "fields": {"id": "five"}}]}]}})",
     "$.root.children[0].components[0].fields.id", "expected an integer, found a string"},
    {"integer out of range",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Marker", "fields": {"id": 4294967296}}]}})",
     "$.root.components[0].fields.id", "out of range"},
    {"vector of wrong length",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Everything", "fields": {"v3": [1, 2]}}]}})",
     "$.root.components[0].fields.v3", "expected an array of 3 numbers"},
    {"wrong element type",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Everything", "fields": {"ids": [1, 2.5]}}]}})",
     "$.root.components[0].fields.ids[1]", "expected an integer"},
    {"unknown field",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Marker", "fields": {"idd": 1}}]}})",
     "$.root.components[0].fields.idd", "no field of this name"},
    {"duplicate field",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Marker", "fields": {"id": 1, "id": 2}}]}})",
     "$.root.components[0].fields.id", "duplicate key"},
    {"dangling object reference",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Watcher", "fields": {"target": {"object": "Missing"}}}]}})",
     "$.root.components[0].fields.target.object", "reference \"Missing\" names no object of the template"},
    {"dangling sibling index",
     R"({"format": 1, "root": {"name": "A", "children": [{"name": "B"}], "components": [{"type": "Watcher", "fields": {"target": {"object": "B[1]"}}}]}})",
     "$.root.components[0].fields.target.object", "names no object"},
    {"component reference to a missing component",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Watcher", "fields": {"peer": {"object": ""}}}]}})",
     "$.root.components[0].fields.peer", "has no Marker"},
    {"component reference of the wrong type",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Plain"}, {"type": "Watcher", "fields": {"peer": {"object": "", "component": "Plain"}}}]}})",
     "$.root.components[1].fields.peer", "names a Plain, not a Marker"},
    {"reference that is not an object",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Watcher", "fields": {"target": "A"}}]}})",
     "$.root.components[0].fields.target", "expected null or an object reference"},
    {"external reference in a file",
     R"({"format": 1, "root": {"name": "A", "components": [{"type": "Watcher", "fields": {"target": {"external": 0}}}]}})",
     "$.root.components[0].fields.target.external", "only in copies of live objects"},
    {"zero quaternion", R"({"format": 1, "root": {"name": "A", "transform": {"rotation": [0, 0, 0, 0]}}})",
     "$.root.transform.rotation", "non-zero length"},
};

TEST_F(TemplateTest, BadInputNamesFileAndPathAndCreatesNothing) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.label);
        try {
            // Parse and Instantiate run together so that a row passes whichever of them finds the
            // fault; the checks after the catch then cover both.
            Instantiate(ObjectTemplate::Parse(c.json, "bad.json"));
            ADD_FAILURE() << "no error";
        } catch (const AssetError& e) {
            std::string what = e.what();
            EXPECT_EQ(e.source(), "bad.json");
            // rfind with start 0 tests for a prefix: the message has to begin with the source
            // name.
            EXPECT_EQ(what.rfind("bad.json: ", 0), 0u) << what;
            // The path must match exactly, whereas the problem text is just searched for, so the
            // wording around it may change.
            EXPECT_EQ(e.jsonPath(), c.path) << what;
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << what;
        }
        // Checked after each row inside the loop, so an object left behind is reported with the
        // label of the row that made it.
        EXPECT_EQ(RootCount(), 0u);
        EXPECT_EQ(Watcher::awakeCount, 0);
    }
}

TEST_F(TemplateTest, FailureWhileWakingDestroysEveryObjectMade) {
    auto holder = GameObject::Create("Holder");
    // The fault comes halfway through waking, in child C, when the tree is already built and
    // attached to the holder. Cleaning up therefore has to cover the parts that woke, the part
    // that threw and any that have not woken yet.
    auto tpl = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "R",
        "components": [{"type": "Watcher"}],
        "children": [{"name": "C", "components": [{"type": "Watcher", "fields": {"throwInAwake": true}}]},
                     {"name": "D", "components": [{"type": "Watcher"}]}]}})",
                                     "t.json");
    // The exception thrown in Awake reaches the caller; Instantiate cleans up but does not swallow
    // it.
    EXPECT_THROW(Instantiate(tpl, holder->transform()), std::runtime_error);
    EXPECT_EQ(holder->transform()->childCount(), 0);
    EXPECT_EQ(RootCount(), 1u);  // the holder only
    // Counting both sides shows that woken components get their destroy call, instead of merely
    // being dropped from the tree.
    EXPECT_EQ(Watcher::destroyCount, Watcher::awakeCount);
}

TEST_F(TemplateTest, NullTemplateIsAnArgumentError) {
    // The empty pointers are given a type so that each call picks its own overload, the template
    // one here and the live object one below.
    EXPECT_THROW(Instantiate(std::shared_ptr<ObjectTemplate>()), std::invalid_argument);
    EXPECT_THROW(Instantiate(std::shared_ptr<GameObject>()), std::invalid_argument);
    auto gone = GameObject::Create("Gone");
    Object::DestroyImmediate(gone);
    auto tpl = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "R"}})", "t");
    // The parent was destroyed although `gone` still points to it. It must be refused, not treated
    // as no parent, which would put the object at the top of the scene; the next line checks that
    // nothing landed there.
    EXPECT_THROW(Instantiate(tpl, gone->transform()), std::invalid_argument);
    EXPECT_TRUE(SceneManager::GetActiveScene()->GetRootGameObjects().empty());
}

TEST_F(TemplateTest, RegistryCreatesByNameAndNamesLiveComponents) {
    auto c = ComponentRegistry::Create("Marker");
    EXPECT_TRUE(std::dynamic_pointer_cast<Marker>(c));
    EXPECT_EQ(ComponentRegistry::NameOf(*c), "Marker");
    EXPECT_EQ(ComponentRegistry::NameOf(Transform()), "Transform");
    // A live component without a registered name gives an empty string instead of an exception, so
    // a caller that needs a name has to test for it.
    EXPECT_EQ(ComponentRegistry::NameOf(Unregistered()), "");
    // IsA takes the registered name of a type and accepts base types: Marker is a Behaviour and
    // Plain is not, which matches the template rule that "enabled" is refused on a Plain.
    EXPECT_TRUE(ComponentRegistry::IsA(*c, "Behaviour"));
    EXPECT_FALSE(ComponentRegistry::IsA(Plain(), "Behaviour"));

    try {
        ComponentRegistry::Create("LaunchMonoo");
        FAIL() << "expected AssetError";
    } catch (const AssetError& e) {
        // The whole message is compared. Called directly, the registry knows no document, so there
        // is no source name or path in front.
        EXPECT_STREQ(e.what(), "unknown component type \"LaunchMonoo\"");
    }
    // "Behaviour" can be asked about in IsA but not created, since it is a base type.
    EXPECT_THROW(ComponentRegistry::Create("Behaviour"), AssetError);
    EXPECT_NO_THROW(ComponentRegistry::Register<Marker>("Marker"));                  // same pair again
    // Names and types must pair one to one, because Create goes from name to type and NameOf goes
    // back. With a second name for Marker, what NameOf returns and what gets written to templates
    // would be ambiguous.
    EXPECT_THROW(ComponentRegistry::Register<Plain>("Marker"), std::logic_error);    // name taken
    EXPECT_THROW(ComponentRegistry::Register<Marker>("Marker2"), std::logic_error);  // type taken
}

}  // namespace
