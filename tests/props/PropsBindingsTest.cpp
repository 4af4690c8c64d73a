// The props as the scripts use them: a trigger area calls the script's handlers with the followed
// object (its tag and table), an attack volume pushes from Lua, a rag-doll is thrown from Lua, and
// misuse is a Lua error with a message.

#include <gtest/gtest.h>

#include <string>

#include "PropsFixture.h"
#include "props/Ragdoll.h"
#include "props/TableDestruction.h"
#include "props/TablePhysical.h"
#include "props/TableTrigger.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "support/LuaTest.h"

using namespace kestrel;
using ardenvale::TablePhysical;

namespace {

// Scenes are built in C++, driven by Lua chunks and then read back, either as text returned from
// Lua or straight from the C++ components. SetUp registers the props' components through the base
// fixture before it exports the bindings to the Lua state. Globals set by one chunk, such as
// `seen` or `area`, stay there for the later chunks of the same test. Triggers, pushes and
// deferred removals show up once physics has run, so a Step stands between such a call and its
// check.
class PropsBindingsTest : public props_test::PropsTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        PropsTest::SetUp();
        ardenvale::bindings::ExportAll(env.L());
    }
};

TEST_F(PropsBindingsTest, ATriggerAreaCallsTheScriptsHandlersWithTheFollowedObject) {
    GameObject::Create("area")->AddComponent<ardenvale::TableTrigger>();
    auto thing = GameObject::Create("thing");
    thing->transform()->SetPosition({5, 0, 0});
    thing->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
    thing->AddComponent<TablePhysical>();
    Run(R"(
        seen = {}
        local p = GameObject.Find("thing"):GetComponent("TablePhysical")
        p.Tag = "monster"
        p.Table = {name = "wolf"}
        local area = GameObject.Find("area"):GetComponent("TableTrigger")
        area.Radius = 1
        area.EnterEvent = function(t) seen[#seen + 1] = "enter " .. t.Tag .. " " .. t.Table.name end
        area.ExitEvent = function(t) seen[#seen + 1] = "exit " .. t.Tag .. " " .. t.Table.name end
    )");
    EXPECT_EQ(Text("return GameObject.Find('area'):GetComponent('TableTrigger').Radius"), "1.0");
    // Two steps with the object still at x = 5 come first, so the later "enter" is a real crossing
    // and not a report made at the start.
    Step(2);
    // The box is 0.4 wide, so at x = 0.5 it spans 0.3 to 0.7, well inside the radius of 1.
    thing->transform()->SetPosition({0.5f, 0, 0});
    Step(2);
    thing->transform()->SetPosition({5, 0, 0});
    Step(2);
    EXPECT_EQ(Text("return table.concat(seen, ', ')"), "enter monster wolf, exit monster wolf");

    // A failing handler is logged under the event's name; the area goes on.
    Run("GameObject.Find('area'):GetComponent('TableTrigger').EnterEvent = function(t) error('no wolves') "
        "end");
    // Going in again calls the handler that was just replaced. The event's name and the Lua
    // message must stand in the same log line, so two unrelated entries don't pass.
    thing->transform()->SetPosition({0.5f, 0, 0});
    Step(2);
    bool logged = false;
    for (auto& line : log_)
        logged = logged || (line.message.find("TableTrigger.EnterEvent") != std::string::npos &&
                            line.message.find("no wolves") != std::string::npos);
    EXPECT_TRUE(logged);

    // Removed by the script at the next physics step.
    Run("GameObject.Find('area'):GetComponent('TableTrigger'):Destroy()");
    Step();
    EXPECT_FALSE(GameObject::Find("area"));
}

TEST_F(PropsBindingsTest, AnAttackVolumeAndARagdollAreDrivenFromLua) {
    auto ball = Ball("ball", {2, 0, 0});
    GameObject::Create("volume")->AddComponent<ardenvale::TableDestruction>();
    auto body = GameObject::Create("body");
    body->AddComponent<SphereCollider>();
    body->AddComponent<Rigidbody>();
    body->AddComponent<ardenvale::Ragdoll>();
    Step();
    Run("GameObject.Find('volume'):GetComponent('TableDestruction'):Radius(3, 50)");
    Step();
    // The ball is 2 units away, inside the radius of 3. A force of 50 on mass 1 during one step of
    // 0.02 s gives 50 * 0.02 = 1 m/s.
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().x, 1.0f, 0.02f);
    Run("GameObject.Find('volume'):GetComponent('TableDestruction'):Destroy()");
    Step();
    EXPECT_FALSE(GameObject::Find("volume"));

    // With `up` at 0 the impulse is (0, 0, 1) times the default force of 10, so the 1 kg body
    // leaves at 10 m/s along z alone.
    Run("local r = GameObject.Find('body'):GetComponent('Ragdoll') r.up = 0 r:ApplyForce(Vector3(0, 0, 1))");
    Step();
    EXPECT_NEAR(body->GetComponent<Rigidbody>()->velocity().z, 10.0f, 0.01f);
    Run("GameObject.Find('body'):GetComponent('Ragdoll'):Stop()");
    // Read without a step in between: Stop takes effect within the call.
    EXPECT_TRUE(body->GetComponent<Rigidbody>()->isKinematic());
}

TEST_F(PropsBindingsTest, MisuseIsALuaErrorNamingTheMember) {
    GameObject::Create("area")->AddComponent<ardenvale::TableTrigger>();
    GameObject::Create("volume")->AddComponent<ardenvale::TableDestruction>();
    GameObject::Create("thing")->AddComponent<TablePhysical>();
    Run(R"(
        area = GameObject.Find("area"):GetComponent("TableTrigger")
        volume = GameObject.Find("volume"):GetComponent("TableDestruction")
        thing = GameObject.Find("thing"):GetComponent("TablePhysical")
    )");
    struct Case {
        const char* chunk;
        const char* error;
    };
    // In Lua 0/0 is NaN and math.huge is infinity, so both kinds of non-finite number are tried
    // beside the negatives. The expected text is searched for inside the message, which may hold
    // more.
    const Case cases[] = {
        {"area.Radius = -1", "TableTrigger.Radius: must be finite and not negative"},
        {"area:Rect(1, 0/0, 1)", "TableTrigger.Rect: must be finite and not negative"},
        {"volume:Sector(3, 90, math.huge)", "TableDestruction.Sector: the force must be finite"},
        {"volume:Radius(-2, 10)", "TableDestruction.Radius: sizes must be finite and not negative"},
        {"thing.Table = 5", "TablePhysical.Table: expected a table or nil"},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.chunk);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << ": " << error;
    }
    // The refused Radius of -1 must leave no half-made shape behind, and an area without a sphere
    // reads as nil.
    EXPECT_EQ(Text("return area.Radius"), "nil") << "no shape yet";
    EXPECT_EQ(Text("thing.Table = nil return thing.Table"), "nil");

    // The Lua global still refers to the component after its object is gone. Using it must end in
    // a Lua error and not in a call on a dead object.
    Object::DestroyImmediate(GameObject::Find("volume"));
    const std::string error = ErrorOf("volume:Radius(1, 1)");
    EXPECT_NE(error.find("TableDestruction.Radius: the object has been destroyed"), std::string::npos)
        << error;
}

}  // namespace
