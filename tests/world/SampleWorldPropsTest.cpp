// The sample world's props, packed and loaded as the client loads them and driven by a script as
// the game's scripts drive them: the breakable crate shatters when the script aims the attack
// volume at it, the trigger area tells the script of the barrel coming and going, and the
// character's rag-doll is thrown along the force.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "SteppedWorld.h"
#include "engine/anim/Animation.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "props/Destructable.h"
#include "props/Ragdoll.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "support/LuaTest.h"
#include "support/PackTool.h"
#include "support/SampleWorld.h"

using namespace kestrel;
namespace fs = std::filesystem;

namespace {

using world_test::kStep;

// Both bases bring in a member called Run, since gtest's own Test class has a private one, so the
// using-declaration picks the script runner and keeps calls in the tests from being ambiguous.
class SampleWorldPropsTest : public world_test::SteppedWorldTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        SteppedWorldTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this check stops
        // the scene from being loaded on a broken setup.
        if (HasFatalFailure()) return;
        SceneManager::LoadSceneImmediate("World");
        ardenvale::bindings::ExportAll(env.L());
        Frames(3, kStep);
    }
};

TEST_F(SampleWorldPropsTest, TheBreakableCrateShattersWhenTheScriptStrikesNearIt) {
    auto crate = GameObject::Find("Breakable Crate");
    ASSERT_TRUE(crate);
    auto breakable = crate->GetComponent<ardenvale::Destructable>();
    ASSERT_TRUE(breakable);
    ASSERT_EQ(breakable->debris().size(), 8u);
    // Positions are copied before further frames run, because both the check at rest and the check
    // after the strike measure from them.
    std::vector<Vector3> start;
    for (auto& piece : breakable->debris())
        start.push_back(piece->transform()->position());
    Frames(20, kStep);
    for (size_t i = 0; i < start.size(); ++i)
        EXPECT_LT((breakable->debris()[i]->transform()->position() - start[i]).magnitude(), 1e-5f)
            << "held while whole";

    // The script swings at the crate from its -x side, then puts the volume away.
    Run(R"(
        local strike = GameObject.Find("Strike")
        strike.transform.position = GameObject.Find("Breakable Crate").transform.position + Vector3(-1.2, 0.5, 0)
        strike:GetComponent("TableDestruction"):Radius(1.5, 300)
    )");
    // The strike stands 1.3 from the crate's position, the length of (-1.2, 0.5, 0), which is less
    // than the 1.5 given to Radius. These frames let the world step with the volume in place
    // before the script destroys it.
    Frames(3, kStep);
    Run("GameObject.Find('Strike'):GetComponent('TableDestruction'):Destroy()");
    Frames(20, kStep);
    EXPECT_FALSE(GameObject::Find("Strike"));
    EXPECT_FALSE(breakable->shell().front()->enabled());
    float meanDx = 0;
    // Each piece may fly in its own direction, so alone it only has to move more than 0.3.
    // Direction is judged by the mean x shift: with eight pieces, one that moved 0.8 adds 0.1. The
    // strike came from -x, so away is positive.
    for (size_t i = 0; i < start.size(); ++i) {
        const Vector3 moved = breakable->debris()[i]->transform()->position() - start[i];
        EXPECT_GT(moved.magnitude(), 0.3f) << "piece " << i;
        meanDx += moved.x / static_cast<float>(start.size());
    }
    EXPECT_GT(meanDx, 0.5f) << "away from the strike";
    // Nothing off the destruction layer moved.
    EXPECT_EQ(GameObject::Find("Barrel")->transform()->position(), (Vector3{-7.5f, 0, 4.5f}));
}

TEST_F(SampleWorldPropsTest, TheTriggerAreaTellsTheScriptOfTheBarrel) {
    // The table `seen` is a global so that the later Text calls, which run as separate chunks, can
    // still read what the handlers appended.
    Run(R"(
        seen = {}
        local area = GameObject.Find("Trigger Area"):GetComponent("TableTrigger")
        area.Radius = 1
        area.EnterEvent = function(t) seen[#seen + 1] = "enter " .. t.Tag end
        area.ExitEvent = function(t) seen[#seen + 1] = "exit " .. t.Tag end
    )");
    Frames(5, kStep);
    // Nothing may be reported while the barrel is still at home, otherwise the final list would
    // hold extra entries.
    EXPECT_EQ(Text("return #seen"), "0");
    auto barrel = GameObject::Find("Barrel");
    // Kept as a copy, since the barrel is moved away next and must return to this exact spot.
    const Vector3 home = barrel->transform()->position();
    barrel->transform()->SetPosition(GameObject::Find("Trigger Area")->transform()->position());
    Frames(5, kStep);
    barrel->transform()->SetPosition(home);
    Frames(5, kStep);
    // Comparing the whole joined list checks order and count too: a repeated enter, or an event
    // from another object, would fail.
    EXPECT_EQ(Text("return table.concat(seen, ', ')"), "enter barrel, exit barrel");
}

TEST_F(SampleWorldPropsTest, TheCharactersRagdollIsThrownAlongTheForce) {
    auto character = GameObject::Find("Character");
    auto ragdoll = character->GetComponent<ardenvale::Ragdoll>();
    ASSERT_TRUE(ragdoll);
    EXPECT_FALSE(ragdoll->physicsEnabled());
    ASSERT_EQ(ragdoll->bodies().size(), 12u);
    // Finds the centre of mass from the bodies' current positions at each call, so light limbs
    // flailing count for little. Masses 1 and 3 at z 0 and -4 give -12 / 4 = -3. The total mass
    // must not be zero.
    auto centre = [&] {
        Vector3 sum;
        float mass = 0;
        for (auto& b : ragdoll->bodies()) {
            sum = sum + b->transform()->position() * b->mass();
            mass += b->mass();
        }
        return sum * (1.0f / mass);
    };
    const Vector3 start = centre();
    Run("GameObject.Find('Character'):GetComponent('Ragdoll'):ApplyForce(Vector3(0, 0, -3))");
    // Checked before any frame runs, so ApplyForce itself must have switched the animation off and
    // the colliders on.
    EXPECT_FALSE(character->GetComponent<Animation>()->enabled());
    for (auto& c : character->GetComponentsInChildren<Collider>())
        EXPECT_TRUE(c->enabled()) << c->gameObject()->name();
    Frames(25, kStep);
    const Vector3 moved = centre() - start;
    EXPECT_LT(moved.z, -0.5f);
    // The sideways allowance grows with the throw: a move of -2 in z permits up to 0.6 in x.
    EXPECT_LT(std::abs(moved.x), -moved.z * 0.3f) << "along the force";
    EXPECT_GT(centre().y, 0.0f) << "above the ground";
}

}  // namespace
