/*
 * Checks how instances are placed under a parent and how objects and components are destroyed,
 * both while playing and outside play. AddChild is tried with a live object and with a parsed
 * template, which should end up placed alike. Destroy depends on Application::isPlaying: while
 * playing the removal is completed at the end of the frame, so the tests look once before
 * Frames(1) and once after it, and outside play the result is there on return.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"
#include "ui/BriskTools.h"

using namespace kestrel;
using ardenvale::Brisk::UI::BriskTools;

namespace {

// Application::isPlaying is global state. It is set before each test and put back after it,
// because one test switches it off.
class BriskToolsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Application::isPlaying = true;
    }
    void TearDown() override {
        // Restored before the base class cleans up, so that the cleanup and later tests run in
        // play mode even if a test stopped early.
        Application::isPlaying = true;
        EngineTest::TearDown();
    }
};

// Counts OnDestroy calls in an integer owned by the test, which can still be read once the
// component is gone. With no pointer set it counts nothing.
struct Probe : Behaviour {
    int* destroyed = nullptr;
    void OnDestroy() override {
        if (destroyed) ++*destroyed;
    }
};

TEST_F(BriskToolsTest, AddChildPlacesTheInstanceUnderTheParent) {
    auto parent = GameObject::Create("Parent");
    parent->SetLayer(5);
    // Parent and template both get values other than the defaults, so the zero position, identity
    // rotation and unit scale checked below can come only from a reset.
    parent->transform()->SetPosition({10, 20, 30});
    auto prefab = GameObject::Create("Item");
    prefab->transform()->SetPosition({1, 2, 3});
    prefab->transform()->SetLocalEulerAngles({0, 45, 0});
    prefab->transform()->SetLocalScale({3, 3, 3});
    // A child shows that the whole hierarchy is copied, not just the top object.
    GameObject::Create("Label")->transform()->SetParent(prefab->transform());

    auto item = BriskTools::AddChild(parent, prefab);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item, prefab);
    EXPECT_EQ(item->transform()->parent(), parent->transform());
    EXPECT_EQ(item->transform()->localPosition(), Vector3::zero());
    EXPECT_EQ(item->transform()->localRotation(), Quaternion::identity());
    EXPECT_EQ(item->transform()->localScale(), Vector3::one());
    EXPECT_EQ(item->layer(), 5);
    EXPECT_EQ(item->transform()->childCount(), 1);
    EXPECT_EQ(prefab->transform()->parent(), nullptr);  // the template stays where it was

    // Without a parent (or with a destroyed one) the instance stays as instanced.
    auto loose = BriskTools::AddChild(nullptr, prefab);
    EXPECT_EQ(loose->transform()->parent(), nullptr);
    EXPECT_EQ(loose->transform()->localScale(), Vector3(3, 3, 3));

    // The typed empty pointers choose the overload. A bare nullptr would fit both the object and
    // the template version.
    EXPECT_THROW(BriskTools::AddChild(parent, std::shared_ptr<GameObject>()), std::invalid_argument);
    EXPECT_THROW(BriskTools::AddChild(parent, std::shared_ptr<ObjectTemplate>()), std::invalid_argument);
}

TEST_F(BriskToolsTest, AddChildFromAnObjectTemplate) {
    auto parent = GameObject::Create("Parent");
    parent->SetLayer(3);
    // The root starts at 5, 5, 5, so the zero position below shows that a template instance is
    // reset like a copied object.
    auto tpl = ObjectTemplate::Parse(
        R"({"format": 1, "root": {"name": "Row", "transform": {"position": [5, 5, 5]}, "children": [{"name": "Cell"}]}})",
        "row.json");
    auto row = BriskTools::AddChild(parent, tpl);
    EXPECT_EQ(row->transform()->parent(), parent->transform());
    EXPECT_EQ(row->transform()->localPosition(), Vector3::zero());
    EXPECT_EQ(row->layer(), 3);
    EXPECT_EQ(row->transform()->childCount(), 1);
}

TEST_F(BriskToolsTest, DestroyOfEmptyOrDestroyedObjectsDoesNothing) {
    auto go = GameObject::Create("Gone");
    Object::DestroyImmediate(go);
    ASSERT_TRUE(go->IsDestroyed());
    BriskTools::Destroy(go);
    BriskTools::Destroy(nullptr);
    // The transform of an object that is already destroyed, passed as a plain component, has to be
    // ignored too.
    BriskTools::Destroy(std::shared_ptr<Component>(go->transformRef()));
    // While playing, destruction is finished at the end of the frame, so an error might be logged
    // only then.
    Frames(1);
    EXPECT_TRUE(Logged(LogType::Error).empty());
    EXPECT_TRUE(Logged(LogType::Exception).empty());
}

TEST_F(BriskToolsTest, WhilePlayingObjectsLeaveTheHierarchyAtOnceAndGoAtTheEndOfTheFrame) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    BriskTools::Destroy(child);
    // The child leaves its parent at once although it still exists, so code that clears a list and
    // refills it in the same frame does not count old entries.
    EXPECT_EQ(parent->transform()->childCount(), 0);
    EXPECT_FALSE(child->IsDestroyed());
    Frames(1);
    EXPECT_TRUE(child->IsDestroyed());

    // A transform stands for its object.
    auto other = GameObject::Create("Other");
    other->transform()->SetParent(parent->transform());
    // Passing the transform removes the whole object, unlike other components, such as the probe
    // below, which go alone.
    BriskTools::Destroy(other->transformRef());
    EXPECT_EQ(parent->transform()->childCount(), 0);
    Frames(1);
    EXPECT_TRUE(other->IsDestroyed());

    // A component goes at the end of the frame, its object stays.
    int destroyed = 0;
    auto probe = parent->AddComponent<Probe>();
    probe->destroyed = &destroyed;
    BriskTools::Destroy(probe);
    EXPECT_EQ(destroyed, 0);
    Frames(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parent->GetComponent<Probe>(), nullptr);
    EXPECT_FALSE(parent->IsDestroyed());
}

TEST_F(BriskToolsTest, OutsidePlayEverythingIsDestroyedImmediately) {
    Application::isPlaying = false;
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform());
    int destroyed = 0;
    auto probe = parent->AddComponent<Probe>();
    probe->destroyed = &destroyed;
    BriskTools::Destroy(probe);
    // No frame is run in this test: OnDestroy has been called by the time Destroy returns.
    EXPECT_EQ(destroyed, 1);
    BriskTools::Destroy(child);
    EXPECT_TRUE(child->IsDestroyed());
    EXPECT_EQ(parent->transform()->childCount(), 0);
}

}  // namespace
