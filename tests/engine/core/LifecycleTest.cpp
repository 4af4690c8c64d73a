/*
 * Checks when and in which order the engine calls the behaviours' callbacks over creation, frames,
 * destruction, pausing and scene loads. Probe behaviours append their tag and the callback's name
 * to one shared list, calls, and a test compares that list with the expected order. Most tests
 * clear the list once their objects exist, so that only the step under test is recorded. Frame
 * lengths are chosen against a fixed step of 0.05 s, which decides how many fixed updates a frame
 * runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::ElementsAre;

namespace {

// Shared by all probes and outlives each test, so SetUp empties it.
std::vector<std::string> calls;

// Records each callback as tag.Name. The tags tell probes apart when several share one object or
// one frame.
class Probe : public Behaviour {
public:
    explicit Probe(std::string tag) : tag_(std::move(tag)) {}
    void Awake() override { calls.push_back(tag_ + ".Awake"); }
    void OnEnable() override { calls.push_back(tag_ + ".OnEnable"); }
    void Start() override { calls.push_back(tag_ + ".Start"); }
    void Update() override { calls.push_back(tag_ + ".Update"); }
    void LateUpdate() override { calls.push_back(tag_ + ".LateUpdate"); }
    void FixedUpdate() override { calls.push_back(tag_ + ".FixedUpdate"); }
    void OnDisable() override { calls.push_back(tag_ + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(tag_ + ".OnDestroy"); }
    // One callback covers both directions; the argument decides which name is recorded.
    void OnApplicationPause(bool p) override { calls.push_back(tag_ + (p ? ".Pause" : ".Resume")); }
    void OnApplicationQuit() override { calls.push_back(tag_ + ".Quit"); }
    void OnTransformParentChanged() override { calls.push_back(tag_ + ".ParentChanged"); }
    std::string tag_;
};

class LifecycleTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        calls.clear();
        // A frame of 0.05 s runs exactly one fixed step and a frame of 0.01 s none, which keeps
        // the expected lists short.
        Time::fixedDeltaTime = 0.05f;
    }
};

TEST_F(LifecycleTest, OrderOverSeveralFramesWithDeferredDestruction) {
    auto a = GameObject::Create("A");
    auto pa = a->AddComponent<Probe>("a");
    auto b = GameObject::Create("B");
    b->AddComponent<Probe>("b");
    // Awake and OnEnable run inside AddComponent, before any frame.
    EXPECT_THAT(calls, ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"));

    calls.clear();
    Frames(1, 0.05);  // exactly one fixed step
    // Each phase finishes for both behaviours before the next one begins. In the first frame the
    // fixed step even comes before Start.
    EXPECT_THAT(calls, ElementsAre("a.FixedUpdate", "b.FixedUpdate", "a.Start", "b.Start", "a.Update",
                                   "b.Update", "a.LateUpdate", "b.LateUpdate"));

    // A behaviour added during a frame starts on the next frame; destroy waits for the frame's end.
    class Spawner : public Behaviour {
    public:
        void Update() override {
            // Without the flag every frame would add another probe and look for B again.
            if (done) return;
            done = true;
            gameObject()->AddComponent<Probe>("c");
            Object::Destroy(GameObject::Find("B"));
            calls.push_back("spawned");
        }
        bool done = false;
    };
    a->AddComponent<Spawner>();
    calls.clear();
    Frames(1, 0.01);  // no fixed step this frame
    // The spawner was added last, so a and b update before it. The new probe wakes inside
    // AddComponent, ahead of the "spawned" entry, but gets no Start or Update yet. B still has its
    // LateUpdate and goes only after it.
    EXPECT_THAT(calls, ElementsAre("a.Update", "b.Update", "c.Awake", "c.OnEnable", "spawned", "a.LateUpdate",
                                   "b.LateUpdate", "b.OnDisable", "b.OnDestroy"));
    // The test's pointer still holds the object; IsNull tells that the engine has destroyed it.
    EXPECT_TRUE(IsNull(b));
    EXPECT_EQ(GameObject::Find("B"), nullptr);

    calls.clear();
    Frames(1, 0.01);
    EXPECT_THAT(calls, ElementsAre("c.Start", "a.Update", "c.Update", "a.LateUpdate", "c.LateUpdate"));
}

// Destroying behaviours here and there, across frames that drop the gone ones from the engine's
// list, stops exactly those and keeps the others running in their order.
TEST_F(LifecycleTest, DestroyedBehavioursLeaveTheOthersRunningInOrder) {
    std::vector<std::shared_ptr<GameObject>> objects;
    for (const char* tag : {"p", "q", "r", "s", "t"}) {
        objects.push_back(GameObject::Create(tag));
        objects.back()->AddComponent<Probe>(tag);
    }
    auto updates = [] {
        std::vector<std::string> u;
        // The dot in the suffix matters: it leaves out LateUpdate and FixedUpdate, whose names
        // also end in Update.
        for (auto& c : calls)
            if (c.ends_with(".Update")) u.push_back(c);
        return u;
    };
    Frames(1, 0.01);
    // Takes out q and s, which are not neighbours, so the behaviours left over come from separate
    // places in the list.
    Object::DestroyImmediate(objects[1]);
    Object::DestroyImmediate(objects[3]);
    calls.clear();
    Frames(1, 0.01);  // the end of this frame renumbers the list
    EXPECT_THAT(updates(), ElementsAre("p.Update", "r.Update", "t.Update"));
    Object::DestroyImmediate(objects[4]);
    // The new probe sits on the first object yet runs last: the order follows when behaviours were
    // added, not which object holds them.
    objects[0]->AddComponent<Probe>("u");
    calls.clear();
    Frames(2, 0.01);
    EXPECT_THAT(updates(),
                ElementsAre("p.Update", "r.Update", "u.Update", "p.Update", "r.Update", "u.Update"));
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivation) {
    auto parent = GameObject::Create("P");
    // Deactivated before the child is attached, so the probe is added under an inactive parent and
    // its Awake is held back.
    parent->SetActive(false);
    auto child = GameObject::Create("C");
    child->transform()->SetParent(parent->transform());
    auto probe = child->AddComponent<Probe>("c");
    EXPECT_TRUE(calls.empty());
    Frames(2);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag stays on; only the state that takes its parents into account is off.
    EXPECT_TRUE(child->activeSelf());

    parent->SetActive(true);
    EXPECT_THAT(calls, ElementsAre("c.Awake", "c.OnEnable"));
    calls.clear();
    probe->SetEnabled(false);
    // Disabling twice gives a single OnDisable, since the second call changes nothing.
    probe->SetEnabled(false);
    Frames(1, 0.01);
    probe->SetEnabled(true);
    parent->SetActive(false);
    // The frame run while the probe was disabled adds neither Start nor Update. Deactivating the
    // parent disables the probe although its own enabled flag is on.
    EXPECT_THAT(calls, ElementsAre("c.OnDisable", "c.OnEnable", "c.OnDisable"));
}

TEST_F(LifecycleTest, ImmediateDestructionOfSubtreeDisablesThenDestroys) {
    auto root = GameObject::Create("R");
    root->AddComponent<Probe>("r");
    auto kid = GameObject::Create("K");
    kid->transform()->SetParent(root->transform());
    kid->AddComponent<Probe>("k");
    calls.clear();
    Object::DestroyImmediate(root);
    // The whole subtree is disabled, parent first, before the first OnDestroy, so no OnDestroy
    // runs while another part of the tree is still enabled.
    EXPECT_THAT(calls, ElementsAre("r.OnDisable", "k.OnDisable", "r.OnDestroy", "k.OnDestroy"));
    EXPECT_TRUE(IsNull(kid));
    EXPECT_TRUE(SceneManager::GetActiveScene()->GetRootGameObjects().empty());
}

TEST_F(LifecycleTest, DelayedDestroyUsesScaledTime) {
    auto a = GameObject::Create("A");
    Object::Destroy(a, 0.1f);
    // Two frames reach 0.08 s, short of the delay of 0.1 s; the third reaches 0.12 s and passes
    // it.
    Frames(2, 0.04);
    EXPECT_FALSE(IsNull(a));
    Frames(1, 0.04);
    EXPECT_TRUE(IsNull(a));
}

TEST_F(LifecycleTest, PauseQuitAndParentChangeReachBehaviours) {
    auto a = GameObject::Create("A");
    a->AddComponent<Probe>("a");
    auto p = GameObject::Create("P");
    calls.clear();
    // Pausing and resuming reach the probe without a frame in between.
    engine().SetApplicationPaused(true);
    engine().SetApplicationPaused(false);
    a->transform()->SetParent(p->transform());
    engine().Shutdown();
    // Shutdown announces the quit first, while the behaviour is still enabled, and only then
    // disables and destroys it.
    EXPECT_THAT(
        calls, ElementsAre("a.Pause", "a.Resume", "a.ParentChanged", "a.Quit", "a.OnDisable", "a.OnDestroy"));
}

TEST_F(LifecycleTest, ExceptionInOneBehaviourIsLoggedAndOthersStillRun) {
    class Thrower : public Behaviour {
    public:
        void Update() override { throw std::runtime_error("boom in update"); }
    };
    auto a = GameObject::Create("A");
    a->AddComponent<Thrower>();
    // Added after the thrower on the same object, so it runs only if the exception is caught for
    // each behaviour separately.
    a->AddComponent<Probe>("p");
    calls.clear();
    Frames(1, 0.01);
    EXPECT_THAT(calls, ElementsAre("p.Start", "p.Update", "p.LateUpdate"));
    EXPECT_THAT(Logged(LogType::Exception), ElementsAre("boom in update"));
}

TEST_F(LifecycleTest, FixedStepsFollowElapsedTime) {
    auto a = GameObject::Create("A");
    a->AddComponent<Probe>("a");
    calls.clear();
    Frames(1, 0.125);  // 2 steps of 0.05, 0.025 carried over
    Frames(1, 0.03);   // carried 0.055: one more
    // The second frame is shorter than a step, so without the carried time the count would stop at
    // 2.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.FixedUpdate"), 3);
}

TEST_F(LifecycleTest, SceneLoadKeepsOnlySurvivors) {
    std::vector<std::string> loaded;
    // Gives each loaded scene one object named after it, by which the test can tell whose contents
    // are present.
    SceneManager::SetLoader([&](const std::string& name) {
        loaded.push_back(name);
        GameObject::Create(name + "-object");
    });
    auto keep = GameObject::Create("Keep");
    GameObject::DontDestroyOnLoad(keep);
    auto drop = GameObject::Create("Drop");
    SceneManager::LoadScene("Second");  // outside a frame: at once
    EXPECT_THAT(loaded, ElementsAre("Second"));
    EXPECT_TRUE(IsNull(drop));
    EXPECT_FALSE(IsNull(keep));
    EXPECT_NE(GameObject::Find("Second-object"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Second");

    class Loader : public Behaviour {
    public:
        void Update() override {
            // The request comes from an object that belongs to the scene being replaced. By the
            // end of the frame Third is active and that object is gone, while Keep has survived a
            // second load.
            if (!asked) SceneManager::LoadScene("Third");
            asked = true;
        }
        bool asked = false;
    };
    GameObject::Find("Second-object")->AddComponent<Loader>();
    Frames(1);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Third");
    EXPECT_EQ(GameObject::Find("Second-object"), nullptr);
    EXPECT_NE(GameObject::Find("Keep"), nullptr);
}

}  // namespace
