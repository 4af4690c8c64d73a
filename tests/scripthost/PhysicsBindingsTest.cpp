// Physics and navigation as a game's script uses them: a small scene built here, then Lua casts
// rays, overlaps, fills its own result tables, pushes bodies, asks the navigation mesh for paths and
// walks an agent. Misuse is a Lua error with a message, never a crash.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/nav/Corridor.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"

namespace {

using namespace kestrel;

// The same value is used as the frame length and, in SetUp, as the fixed step, so Frames(10,
// kStep) advances the simulation by ten steps or 0.2 seconds.
constexpr double kStep = 0.02;  // one fixed step per frame

// The using-declaration settles the clash between the test framework's Run and the script
// runner's. The navigation fixture further down derives from this class and reuses its setup,
// teardown and helpers.
class PhysicsBindingsTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    // Registering the navigation components too means that asking for an agent by name on an
    // object without one answers nil; an unregistered name would raise an error.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterPhysicsComponents();
        RegisterNavComponents();
        // The step and gravity are static settings that outlast a test. One test here changes
        // gravity from Lua, so both are set again before each test to keep the expected numbers
        // independent of the order in which tests run.
        Time::fixedDeltaTime = static_cast<float>(kStep);
        Physics::SetGravity({0, -9.81f, 0});
        ardenvale::bindings::ExportAll(env.L());
        Run("function r(x) return string.format('%.2f', x) end");  // numbers to compare as text
    }
    // The mesh is cleared here for the navigation fixture as well, which sets one in its SetUp and
    // has no teardown of its own.
    void TearDown() override {
        NavMesh::SetActive(nullptr);
        EngineTest::TearDown();
    }

    /// Ground (top face at y = 0), a dynamic "crate" at the origin, a static "pillar" on layer 31 at
    /// x = 3 and a trigger "zone" at x = -3, all one unit across and resting on the ground.
    void BuildScene() {
        // Creation order matters: overlap queries list ground, crate, pillar, zone in this order,
        // and a results table that is too short keeps the earliest ones.
        auto ground = GameObject::Create("ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        // A height of 1 centred at y = -0.5 puts the top face at 0. The boxes standing on it are
        // centred at 0.5 and so reach y = 1.
        ground->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
        auto crate = GameObject::Create("crate");
        crate->transform()->SetPosition({0, 0.5f, 0});
        crate->AddComponent<BoxCollider>();
        // The crate is the one object given a body, so a hit on it has a rigidbody while a hit on
        // the ground reports nil.
        crate->AddComponent<Rigidbody>();
        auto pillar = GameObject::Create("pillar");
        // Layer 31 uses the highest bit of a 32-bit mask, where sign mistakes would show. The
        // other objects stay on layer 0, so mask 1 selects everything but the pillar.
        pillar->SetLayer(31);
        pillar->transform()->SetPosition({3, 0.5f, 0});
        pillar->AddComponent<BoxCollider>();
        auto zone = GameObject::Create("zone");
        zone->transform()->SetPosition({-3, 0.5f, 0});
        zone->AddComponent<SphereCollider>()->SetIsTrigger(true);
    }

    struct Case {
        const char* chunk;
        // ExpectAll compares this with the whole result, while ExpectErrors looks for it anywhere
        // in the error message.
        const char* result;
    };
    // Rows share one Lua environment and one scene, so a row that changes a global setting affects
    // the rows below it until another sets it back, as the queriesHitTriggers pair does.
    void ExpectAll(std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_EQ(Text(c.chunk), c.result) << c.chunk;
    }
    // The chunk is run again to print its message when a check fails, so rows should raise the
    // same error on a second run.
    void ExpectErrors(std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_NE(ErrorOf(c.chunk).find(c.result), std::string::npos)
                << c.chunk << "\n-> " << ErrorOf(c.chunk);
    }
};

TEST_F(PhysicsBindingsTest, CastsAndOverlapsAnswerWhatTheSceneHolds) {
    // No frame runs after this, so the crate has not moved and the distances are exact: from y = 5
    // down to its top at 1 is 4, which a cast limited to 3 cannot reach. Along y = 0.5 from x =
    // -10 the ray meets the zone at -3, the crate at 0 and the pillar at 3.
    BuildScene();
    // Distances are in world units whatever the length of the ray's direction, so (0, -7, 0) still
    // gives 4. The sphere cast at x = 1.6 with radius 0.25 spans 1.35 to 1.85 and passes between
    // the crate, ending at 0.5, and the pillar, starting at 2.5. The box turned by 45 degrees
    // reaches about 0.57 either side of 1.5 and also touches neither. Matching the leading letters
    // of tostring shows that a collider arrives as its concrete class.
    ExpectAll({
        // A cast answers its hit (with the hit collider's object, transform and body) or nil.
        {"local h = Physics.Raycast(Vector3(0, 5, 0), Vector3.down) "
         "return h.collider.gameObject.name .. ' ' .. r(h.point.y) .. ' ' .. r(h.distance) .. ' ' .. "
         "r(h.normal.y)",
         "crate 1.00 4.00 1.00"},
        {"local h = Physics.Raycast(Vector3(0, 5, 0), Vector3.down) "
         "return h.transform == GameObject.Find('crate').transform and h.rigidbody.mass == 1",
         "true"},
        {"return Physics.Raycast(Vector3(0, 5, 0), Vector3.down, 3)", "nil"},
        {"return Physics.Raycast(Vector3(10, 5, 10), Vector3.down).collider.gameObject.name", "ground"},
        {"return Physics.Raycast(Vector3(10, 5, 10), Vector3.down).rigidbody", "nil"},
        {"return r(Physics.Raycast(Ray(Vector3(0, 5, 0), Vector3(0, -7, 0)), 10).distance)", "4.00"},
        {"return Physics.Raycast(Ray(Vector3(0, 5, 0), Vector3.down)).collider.gameObject.name", "crate"},
        // Layer masks: layer 31's bit is 1 << 31, and -1 is every layer.
        {"return Physics.Raycast(Vector3(3, 5, 0), Vector3.down, 10, 1 << 31).collider.gameObject.name",
         "pillar"},
        {"return Physics.Raycast(Vector3(3, 5, 0), Vector3.down, 10, 1).collider.gameObject.name", "ground"},
        {"return Physics.Raycast(Vector3(3, 5, 0), Vector3.down, 10, 0)", "nil"},
        {"return Physics.Raycast(Vector3(3, 5, 0), Vector3.down, 10, "
         "Physics.AllLayers).collider.gameObject.name",
         "pillar"},
        // Triggers: the global switch, or the query's own choice.
        {"return Physics.Raycast(Vector3(-3, 5, 0), Vector3.down, 10, -1, QueryTriggerInteraction.Collide)"
         ".collider.gameObject.name",
         "zone"},
        {"return Physics.Raycast(Vector3(-3, 5, 0), Vector3.down, 10, -1, QueryTriggerInteraction.Ignore)"
         ".collider.gameObject.name",
         "ground"},
        // Every hit, nearest first.
        {"local names = {} for i, h in ipairs(Physics.RaycastAll(Vector3(-10, 0.5, 0), Vector3.right, 20, "
         "-1, "
         "QueryTriggerInteraction.Collide)) do names[i] = h.collider.gameObject.name end "
         "return table.concat(names, ',')",
         "zone,crate,pillar"},
        {"return #Physics.RaycastAll(Ray(Vector3(-10, 0.5, 0), Vector3.right), 20, 1)", "2"},  // zone, crate
        {"Physics.queriesHitTriggers = false return #Physics.RaycastAll(Vector3(-10, 0.5, 0), Vector3.right)",
         "2"},
        {"Physics.queriesHitTriggers = true return #Physics.RaycastAll(Vector3(-10, 0.5, 0), Vector3.right)",
         "3"},
        {"return Physics.SphereCast(Vector3(0, 5, 0), 0.25, Vector3.down).collider.gameObject.name", "crate"},
        {"return Physics.SphereCast(Ray(Vector3(1.6, 5, 0), Vector3.down), 0.25, 10, "
         "1).collider.gameObject.name",
         "ground"},
        // Overlaps list colliders in creation order.
        {"local names = {} for i, c in ipairs(Physics.OverlapSphere(Vector3(0, 0.5, 0), 3.2, -1, "
         "QueryTriggerInteraction.Collide)) do names[i] = c.gameObject.name end return table.concat(names, "
         "',')",
         "ground,crate,pillar,zone"},
        {"return #Physics.OverlapSphere(Vector3(0, 3, 0), 0.5)", "0"},
        {"local found = Physics.OverlapBox(Vector3(3, 0.5, 0), Vector3(0.2, 0.2, 0.2), Quaternion.identity, "
         "1 << 31) "
         "return #found .. ' ' .. found[1].gameObject.name",
         "1 pillar"},
        {"return #Physics.OverlapBox(Vector3(1.5, 0.5, 0), Vector3(0.4, 0.4, 0.4), Quaternion.Euler(0, 45, "
         "0))",
         "0"},
        {"return tostring(Physics.OverlapBox(Vector3(0, 0.5, 0), Vector3(0.1, 0.1, 0.1))[1]):match('^%a+')",
         "BoxCollider"},
    });
}

TEST_F(PhysicsBindingsTest, NonAllocatingQueriesFillTheScriptsTableUpToItsLength) {
    BuildScene();
    // Tables are filled with false because the length is the capacity, and nil entries would leave
    // it at 0, as the empty table shows. Since an existing hit is overwritten, a script that keeps
    // one across queries sees its contents change. The overlap box spans x from -4 to 4 but starts
    // at y = 0.4, so it misses the ground; with room for one entry it returns the crate, the
    // earliest created of those it touches.
    ExpectAll({
        // Three colliders on the ray, a table of two: the nearest two, and the count.
        {"local hits = {false, false} "
         "local n = Physics.RaycastNonAlloc(Vector3(-10, 0.5, 0), Vector3.right, hits, 20, -1, "
         "QueryTriggerInteraction.Collide) "
         "return n .. ' ' .. hits[1].collider.gameObject.name .. ' ' .. hits[2].collider.gameObject.name",
         "2 zone crate"},
        // Fewer hits than room: entries past the count are left alone.
        {"local hits = {false, false, 'kept'} "
         "local n = Physics.RaycastNonAlloc(Ray(Vector3(0, 5, 0), Vector3.down), hits) "
         "return n .. ' ' .. hits[1].collider.gameObject.name .. ' ' .. hits[2].collider.gameObject.name .. "
         "' ' .. "
         "hits[3]",
         "2 crate ground kept"},
        // Hits already in the table are overwritten in place: a reused table allocates no new hits.
        {"local first = RaycastHit() local hits = {first} "
         "Physics.RaycastNonAlloc(Vector3(10, 5, 10), Vector3.down, hits) "
         "local a = hits[1] == first and hits[1].collider.gameObject.name "
         "Physics.RaycastNonAlloc(Vector3(0, 5, 0), Vector3.down, hits) "
         "return a .. ' ' .. tostring(hits[1] == first) .. ' ' .. first.collider.gameObject.name",
         "ground true crate"},
        {"return Physics.RaycastNonAlloc(Vector3(0, 5, 0), Vector3.down, {})", "0"},
        {"local cols = {false, false, false, false, false, 'kept'} "
         "local n = Physics.OverlapSphereNonAlloc(Vector3(0, 0.5, 0), 3.2, cols, 1) "
         "return n .. ' ' .. cols[1].gameObject.name .. ' ' .. cols[3].gameObject.name .. ' ' .. "
         "tostring(cols[4]) .. ' ' .. cols[6]",
         "3 ground zone false kept"},
        {"local cols = {false} "
         "local n = Physics.OverlapBoxNonAlloc(Vector3(0, 0.5, 0), Vector3(4, 0.1, 0.1), cols, "
         "Quaternion.identity, 1 << 31) return n .. ' ' .. cols[1].gameObject.name",
         "1 pillar"},
        {"local cols = {false} return Physics.OverlapBoxNonAlloc(Vector3(0, 0.5, 0), Vector3(4, 0.1, 0.1), "
         "cols) .. "
         "' ' .. cols[1].gameObject.name",
         "1 crate"},
    });
    // Too long a table is refused, not cut to the limit. For a table with holes Lua's length
    // operator may return any border; here that is 2^40 + 1 = 1099511627777, although the table
    // holds about eighty entries. Space sized from that length without a bound could not be
    // allocated. The last row shows that a wrong argument type is reported with the types that
    // were passed.
    ExpectErrors({
        // The length is the capacity, and it is bounded.
        {"local t = {} for i = 1, 1025 do t[i] = false end "
         "Physics.RaycastNonAlloc(Vector3(0, 5, 0), Vector3.down, t)",
         "Physics.RaycastNonAlloc: the results table has 1025 entries; at most 1024 are filled"},
        // A sparse table whose length is far beyond what it holds.
        {"local t = {1, 1} for k = 1, 40 do t[1 << k] = 1 t[(1 << k) + 1] = 1 end "
         "Physics.OverlapSphereNonAlloc(Vector3(0, 0.5, 0), 1, t)",
         "has 1099511627777 entries; at most 1024 are filled"},
        {"Physics.RaycastNonAlloc(Vector3(0, 5, 0), Vector3.down, 'hits')", "(Vector3, Vector3, string)"},
    });
}

TEST_F(PhysicsBindingsTest, ScriptsPushBodiesAndShapeColliders) {
    BuildScene();
    Frames(5, kStep);  // the crate settles on the ground
    // The globals crate and body stay set for the later chunks. Zero drag and frozen rotation keep
    // the motion simple enough to predict, and VelocityChange adds 10 units per second upwards
    // regardless of the mass of 2.
    Run(R"(
        crate = GameObject.Find('crate')
        body = crate:GetComponent('Rigidbody')
        body.mass = 2
        body.drag = 0
        body.constraints = RigidbodyConstraints.FreezeRotation
        body:AddForce(Vector3(0, 10, 0), ForceMode.VelocityChange)
    )");
    auto crate = GameObject::Find("crate");
    auto body = crate->GetComponent<Rigidbody>();
    EXPECT_EQ(body->mass(), 2);
    EXPECT_EQ(body->constraints(), kFreezeRotation);
    Frames(10, kStep);
    // Over 0.2 seconds the crate rises by roughly 10 x 0.2 less 0.2 for gravity, from 0.5 to about
    // 2.3. Its speed drops by about 2, to near 8, which is inside the range checked below.
    const float y = crate->transform()->position().y;
    EXPECT_GT(y, 1.5f) << "the push lifted the crate";
    EXPECT_EQ(Text("return body.velocity.y > 5 and body.velocity.y < 10"), "true");
    EXPECT_EQ(Text("return body.position.y == GameObject.Find('crate').transform.position.y"), "true");

    // An impulse on a body twice as heavy changes its velocity half as much.
    Run("body.isKinematic = false body.useGravity = false body.velocity = Vector3.zero "
        "body:AddForce(Vector3(4, 0, 0), ForceMode.Impulse)");
    // Forces take effect at the next simulation step, so one frame must pass before the velocity
    // is read. An impulse is divided by mass: 4 / 2 = 2. The crate is still in the air with
    // gravity off, so no ground contact disturbs the value.
    Frames(1, kStep);
    EXPECT_NEAR(body->velocity().x, 2, 0.05f);

    // An explosion beside it pushes it away; beyond its radius nothing happens.
    Run("body.velocity = Vector3.zero "
        "body:AddExplosionForce(10, body.position + Vector3(-1, 0, 0), 5, 0, ForceMode.VelocityChange)");
    // The strength falls off linearly with the distance from the centre of the explosion: 10 x (1
    // - 1/5) = 8. Its origin is level with the body and the upward modifier is 0, so the push runs
    // along x.
    Frames(1, kStep);
    EXPECT_NEAR(body->velocity().x, 8, 0.1f);
    Run("body.velocity = Vector3.zero "
        "body:AddExplosionForce(10, body.position + Vector3(-6, 0, 0), 5, 0, ForceMode.VelocityChange)");
    // At a distance of 6 with a radius of 5 the body is out of range, and the falloff must not
    // turn negative and pull it inwards.
    Frames(1, kStep);
    EXPECT_NEAR(body->velocity().x, 0, 1e-4f);

    // The bounds row syncs first so that the new size is taken up, and the frozen rotation keeps
    // the box aligned to the axes, making its bounds exactly 2 wide. The last row probes a point
    // inside the enlarged zone, with nothing else nearby, so disabling that collider is what
    // brings the count to 0.
    ExpectAll({
        {"body:Sleep() return body:IsSleeping()", "true"},
        {"body:WakeUp() return body:IsSleeping()", "false"},
        {"return body.isKinematic", "false"},
        {"Physics.gravity = Vector3(0, -5, 0) return r(Physics.gravity.y)", "-5.00"},
        // Colliders: kinds with their sizes, bounds, the body they move with.
        {"local box = crate:GetComponent('BoxCollider') box.size = Vector3(2, 1, 1) "
         "Physics.SyncTransforms() return r(box.bounds.size.x)",
         "2.00"},
        {"return crate:GetComponent('Collider').attachedRigidbody == body", "true"},
        {"local s = GameObject.Find('zone'):GetComponent('SphereCollider') s.radius = 2 s.center = "
         "Vector3(0, 1, 0) "
         "return s.isTrigger and r(s.radius) .. ' ' .. r(s.center.y)",
         "2.00 1.00"},
        {"local c = GameObject.Find('zone'):GetComponent('Collider') c.enabled = false "
         "return #Physics.OverlapSphere(Vector3(-3, 1.5, 0), 0.1, -1, QueryTriggerInteraction.Collide)",
         "0"},
    });
    // In Lua 0/0 is NaN, which would spread through a simulation once stored, so it is refused at
    // the property. A mask of 1 << 40 is a valid Lua integer but does not fit 32 layers; it raises
    // an error, since dropping the extra bits would leave a mask that matches nothing.
    ExpectErrors({
        {"crate:GetComponent('BoxCollider').size = Vector3(1, -1, 1)",
         "BoxCollider.size: must be finite and not negative"},
        {"GameObject.Find('zone'):GetComponent('SphereCollider').radius = 0/0",
         "SphereCollider.radius: must be finite"},
        {"body:AddForce(Vector3.up, 9)", "ForceMode 9 is none of"},
        {"Physics.Raycast(Vector3.up, Vector3.down, 10, 1 << 40)",
         "layer mask 1099511627776 has bits past layer 31"},
        {"Physics.gravity = Vector3(0, 0/0, 0)", "Physics.gravity: must be finite"},
    });
}

TEST_F(PhysicsBindingsTest, ComponentsByTheirRegisteredName) {
    BuildScene();
    auto crate = GameObject::Find("crate");
    // Added after the box, this second collider shows that asking for the base type returns the
    // first match in the order of adding, while GetComponents returns both.
    crate->AddComponent<SphereCollider>();
    // Looking up a component from another component searches the same object, and going from the
    // body to the box and back gives a reference equal to the first. A registered type that is
    // absent answers nil.
    ExpectAll({
        {"return tostring(GameObject.Find('crate'):GetComponent('Collider')):match('^%a+')", "BoxCollider"},
        {"return tostring(GameObject.Find('crate'):GetComponent('SphereCollider')):match('^%a+')",
         "SphereCollider"},
        {"return #GameObject.Find('crate'):GetComponents('Collider')", "2"},
        {"return GameObject.Find('crate'):GetComponent('Transform') == GameObject.Find('crate').transform",
         "true"},
        {"return GameObject.Find('crate'):GetComponent('NavMeshAgent')", "nil"},
        {"local b = GameObject.Find('crate'):GetComponent('Rigidbody') "
         "return b:GetComponent('BoxCollider'):GetComponent('Rigidbody') == b",
         "true"},
    });
    // A misspelt name raises an error that quotes it, where nil would look like a missing
    // component. Calling without a name is treated as an unknown name too.
    ExpectErrors({
        {"GameObject.Find('crate'):GetComponent('Rigidbdy')",
         "GameObject.GetComponent: no component type is registered as \"Rigidbdy\""},
        {"GameObject.Find('crate'):GetComponent()", "no component type is registered as \"\""},
    });
}

TEST_F(PhysicsBindingsTest, MisuseIsALuaErrorNamingTheProblem) {
    BuildScene();
    // These references and the kept hit are taken while the crate is alive, because the second
    // half of the test uses them after it is destroyed.
    Run(R"(
        crate = GameObject.Find('crate')
        body = crate:GetComponent('Rigidbody')
        box = crate:GetComponent('BoxCollider')
        kept = Physics.Raycast(Vector3(0, 5, 0), Vector3.down)
    )");
    // The overload messages count and name the arguments as passed. Calling with a dot puts the
    // receiver first, so AddForce with a box in that place reports two arguments, the box among
    // them. Methods with a single form name the expected and the actual type instead.
    ExpectErrors({
        {"Physics.Raycast('up')", "no overload takes these 1 arguments (string)"},
        {"Physics.Raycast(Vector3.up, nil, 10)",
         "no overload takes these 3 arguments (Vector3, nil, number)"},
        {"Physics.OverlapSphere(Vector3.zero, 'far')", "(Vector3, string)"},
        {"GeometryUtility.CalculateFrustumPlanes(nil)", "Camera expected, got nil"},
        {"GeometryUtility.TestPlanesAABB({1, 2}, Bounds())", "Plane expected, got number"},
        {"body.AddForce(box, Vector3.up)", "no overload takes these 2 arguments (BoxCollider, Vector3)"},
        {"body.IsSleeping(box)", "Rigidbody expected, got BoxCollider"},
        {"Rigidbody.IsSleeping(nil)", "Rigidbody expected, got nil"},
    });
    // A destroyed object keeps its Lua reference; using it is an error, and a hit kept past its
    // collider's destruction names no collider.
    Run("Object.DestroyImmediate(crate)");
    // Destroying the object also ends its components, so body and box fail like crate itself. The
    // message names the class that declares the member: bounds on a box is reported as
    // Collider.bounds, and GetComponent on a body as Component.GetComponent.
    ExpectErrors({
        {"body:AddForce(Vector3.up)", "Rigidbody.AddForce: the object has been destroyed"},
        {"body.mass = 3", "Rigidbody.mass: the object has been destroyed"},
        {"return box.bounds", "Collider.bounds: the object has been destroyed"},
        {"crate:GetComponent('Rigidbody')", "GameObject.GetComponent: the object has been destroyed"},
        {"body:GetComponent('Rigidbody')", "Component.GetComponent: the object has been destroyed"},
    });
    // Plain values in a kept hit survive the collider, so the distance still reads 4, while
    // everything that refers to an object answers as null. The second row confirms that the crate
    // no longer blocks rays.
    ExpectAll({
        {"return IsNull(kept.collider) and kept.transform == nil and kept.rigidbody == nil and "
         "r(kept.distance)",
         "4.00"},
        {"return Physics.Raycast(Vector3(0, 5, 0), Vector3.down).collider.gameObject.name", "ground"},
    });
    // With the scripts' references gone too, the collider is freed; the kept hit still answers nil.
    Run("crate, body, box = nil, nil, nil collectgarbage() collectgarbage()");
    // Values with finalizers are finalized in one collection and have their memory released in a
    // later one, hence the two collections above. The kept hit must not hold the collider alive,
    // nor reach into it once it is freed.
    EXPECT_EQ(Text("return tostring(kept.collider) .. ' ' .. tostring(kept.transform)"), "nil nil");
}

TEST_F(PhysicsBindingsTest, FrustumTestsThroughTheMainCamera) {
    auto eye = GameObject::Create("eye");
    // Camera.main looks the camera up by this tag.
    eye->SetTag("MainCamera");
    eye->transform()->SetPosition({0, 1, -10});
    auto camera = eye->AddComponent<Camera>();
    // A fixed aspect keeps the side planes independent of the size of any window.
    camera->SetAspect(1);
    // The eye looks along +z from -10, so the box at the origin is 10 ahead and the one at z = -20
    // is behind it. The second row leaves the far plane at 5, ending the view at z = -5. The
    // plane's normal (0, 2, 0) is normalized, so through y = 1 its distance is -1, and a point at
    // y = 4 is 3 above. Encapsulating x = 3 stretches -1..1 to -1..3, which gives size 4 and
    // centre 1.
    ExpectAll({
        {"local planes = GeometryUtility.CalculateFrustumPlanes(Camera.main) "
         "return #planes .. ' ' .. tostring(GeometryUtility.TestPlanesAABB(planes, Bounds(Vector3(0, 1, 0), "
         "Vector3.one))) .. ' ' .. tostring(GeometryUtility.TestPlanesAABB(planes, Bounds(Vector3(0, 1, "
         "-20), "
         "Vector3.one)))",
         "6 true false"},
        {"Camera.main.farClipPlane = 5 local planes = GeometryUtility.CalculateFrustumPlanes(Camera.main) "
         "return GeometryUtility.TestPlanesAABB(planes, Bounds(Vector3(0, 1, 0), Vector3.one))",
         "false"},
        {"local p = Plane(Vector3(0, 2, 0), Vector3(0, 1, 0)) return p.distance .. ' ' .. "
         "p:GetDistanceToPoint("
         "Vector3(5, 4, 5)) .. ' ' .. tostring(p:GetSide(Vector3.zero))",
         "-1.0 3.0 false"},
        {"local b = Bounds(Vector3.zero, Vector3(2, 2, 2)) b:Encapsulate(Vector3(3, 0, 0)) "
         "return b.size.x .. ' ' .. b.center.x .. ' ' .. tostring(b:Contains(Vector3(2.5, 0, 0)))",
         "4.0 1.0 true"},
        {"local r = Ray(Vector3.zero, Vector3(0, 0, 4)) return r.direction.z .. ' ' .. r:GetPoint(3).z",
         "1.0 3.0"},
    });
}

// This adds an active corridor mesh to the physics fixture; its tests create any objects they need
// and do not build the physics scene.
class NavBindingsTest : public PhysicsBindingsTest {
protected:
    void SetUp() override {
        PhysicsBindingsTest::SetUp();
        NavMesh::SetActive(testing_nav::BakeCorridor());
    }
};

TEST_F(NavBindingsTest, QueriesOfTheActiveMesh) {
    // CalculatePath has two forms: without a path it returns a new one, and with a path it fills
    // that and returns whether it succeeded. The length check proves the bend: a straight line
    // from (2, 2) to (18, 18) is about 22.6, while going round the inner corner near (16, 4) takes
    // about 28. A failed query leaves no corners, and its status reads as a plain number. The
    // wall's normal points back towards the walker, hence -1 in z.
    ExpectAll({
        // The nearest point on the mesh, within the distance asked.
        {"local h = NavMesh.SamplePosition(Vector3(2, 1, 2), 2) return tostring(h.hit) .. ' ' .. "
         "r(h.position.x)",
         "true 2.00"},
        {"return NavMesh.SamplePosition(Vector3(8, 0, 40), 2).hit", "false"},
        {"return NavMesh.SamplePosition(Vector3(2, 0, 2), 2, 0).hit",
         "false"},  // no walkable area in the mask
        {"return NavMesh.SamplePosition(Vector3(2, 0, 2), 2, NavMesh.AllAreas).hit", "true"},
        // A walk-ray stops at the corridor's wall, else reaches its end.
        {"local h = NavMesh.Raycast(Vector3(2, 0, 2), Vector3(2, 0, 10)) "
         "return tostring(h.hit) .. ' ' .. tostring(h.position.z < 4) .. ' ' .. r(h.normal.z)",
         "true true -1.00"},
        {"local h = NavMesh.Raycast(Vector3(2, 0, 2), Vector3(10, 0, 2)) "
         "return tostring(h.hit) .. ' ' .. r(h.position.x)",
         "false 10.00"},
        // Paths round the corner, as a value or into the script's own path.
        {"local p = NavMesh.CalculatePath(Vector3(2, 0, 2), Vector3(18, 0, 18)) "
         "return (p.status == NavMeshPathStatus.Complete) and #p.corners .. ' ' .. "
         "r(p.corners[#p.corners].z)",
         "4 18.00"},
        {"local p = NavMeshPath() local ok = NavMesh.CalculatePath(Vector3(2, 0, 2), Vector3(18, 0, 18), "
         "NavMesh.AllAreas, p) return tostring(ok) .. ' ' .. #p.corners .. ' ' .. tostring(p.length > 25)",
         "true 4 true"},
        {"local p = NavMeshPath() local ok = NavMesh.CalculatePath(Vector3(2, 0, 2), Vector3(8, 0, 40), -1, "
         "p) "
         "return tostring(ok) .. ' ' .. #p.corners .. ' ' .. p.status",
         "false 0 2"},
        {"return NavMesh.active.polygonCount > 0", "true"},
    });
    // Queries without a mesh answer as misses or an invalid path and raise no error, so scripts
    // may call them before a level's mesh is active.
    NavMesh::SetActive(nullptr);
    ExpectAll({
        {"return NavMesh.SamplePosition(Vector3(2, 0, 2), 2).hit", "false"},
        {"return NavMesh.CalculatePath(Vector3(2, 0, 2), Vector3(18, 0, 18)).status == "
         "NavMeshPathStatus.Invalid",
         "true"},
        {"return NavMesh.active", "nil"},
    });
}

TEST_F(NavBindingsTest, ScriptsWalkAnAgent) {
    auto walker = GameObject::Create("walker");
    walker->transform()->SetPosition({2, 0, 2});
    walker->AddComponent<NavMeshAgent>();
    Run(R"(
        agent = GameObject.Find('walker'):GetComponent('NavMeshAgent')
        agent.speed = 5
        agent.angularSpeed = 720
        agent.stoppingDistance = 0.5
        planned = agent:SetDestination(Vector3(12, 0, 2))
    )");
    // The and-chain returns false if planning failed or no path is held, so the text "10.00", from
    // x = 2 to x = 12, covers all three conditions.
    EXPECT_EQ(Text("return planned and agent.hasPath and r(agent.remainingDistance)"), "10.00");
    // At speed 5 a frame of 0.1 seconds covers 0.5, and the exact position shows that the agent
    // moves at full speed from its first frame.
    Frames(1, 0.1);  // half a metre
    EXPECT_NEAR(walker->transform()->position().x, 2.5f, 0.01f);
    // Stopped, it holds its place and keeps its path; started again, it walks on.
    Run("agent.isStopped = true");
    Frames(5, 0.1);
    EXPECT_NEAR(walker->transform()->position().x, 2.5f, 0.01f);
    // The one corner left is the destination, since the start is already behind the agent.
    EXPECT_EQ(Text("return agent.hasPath and #agent.pathCorners .. ' ' .. r(agent.destination.x)"),
              "1 12.00");
    Run("agent.isStopped = false");
    // Three seconds allow 15 units for the 9 that remain, so the agent has surely arrived. It
    // halts at the stopping distance, 12 - 0.5 = 11.5.
    Frames(30, 0.1);
    EXPECT_NEAR(walker->transform()->position().x, 11.5f, 0.01f);
    // Arrival drops the path, and the remaining distance then reads 0 although the agent stands
    // half a unit short of the goal.
    EXPECT_EQ(Text("return tostring(agent.hasPath) .. ' ' .. r(agent.remainingDistance)"), "false 0.00");
    // An unreachable goal is an ordinary false result, whereas the wrong argument type below is an
    // error.
    EXPECT_EQ(Text("return agent:SetDestination(Vector3(8, 0, 40))"), "false");

    ExpectErrors({
        {"agent.speed = -1", "NavMeshAgent.speed: must be finite and not negative"},
        {"agent:SetDestination('there')", "Vector3 expected, got string"},
    });
    // The global agent still holds its reference to the component, so the call below reaches the
    // check for destroyed objects and not a nil index error.
    Run("Object.DestroyImmediate(GameObject.Find('walker'))");
    ExpectErrors({{"agent:SetDestination(Vector3(12, 0, 2))",
                   "NavMeshAgent.SetDestination: the object has been destroyed"}});
}

}  // namespace
