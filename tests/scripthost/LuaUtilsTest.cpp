// LuaUtils and SceneObjectExtension as the scripts call them: layer-mask arithmetic, navigation
// sampling near and far, navigation and physics raycasts, simulated clicks through the event system,
// animation states, image decoding and encoding, and IsNull of destroyed objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/Corridor.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/LuaUtils.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"
#include "support/Png.h"

namespace {

using namespace kestrel;

/// Records the events a click delivers, in order, and whether they named the current event system.
class ClickRecorder : public Behaviour, public ISubmitHandler, public IPointerClickHandler {
public:
    // The "?" suffix marks an event that carries some other event system, so one comparison of the
    // recorded strings checks both the order of delivery and the event system.
    void OnSubmit(BaseEventData& data) override {
        events.push_back(std::string("submit") + (data.eventSystem() == EventSystem::current() ? "" : "?"));
    }
    void OnPointerClick(PointerEventData& data) override {
        events.push_back(std::string("click") + (data.eventSystem() == EventSystem::current() ? "" : "?"));
    }
    std::vector<std::string> events;
};

// Both bases contribute a Run, the test framework's own and the script runner, so the
// using-declaration picks the script one for the test bodies.
class LuaUtilsTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    // The engine comes up first, and the helper function is defined last, through the script
    // environment that the bindings were exported into.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterPhysicsComponents();
        ardenvale::bindings::ExportAll(env.L());
        // Rounding to one decimal turns floats into stable text, so 4.5 compares as "4.5" and
        // small float errors do not show.
        Run("function r(x) return string.format('%.1f', x) end");
    }
    // The active mesh is static state that outlives a fixture. Clearing it here keeps a baked
    // corridor from reaching the next test, even if an assertion ended this one early.
    void TearDown() override {
        NavMesh::SetActive(nullptr);
        EngineTest::TearDown();
    }
    struct Case {
        const char* chunk;
        const char* result;
    };
    // Rows run in order in one Lua environment, so a global or a changed property from one row is
    // seen by the rows after it. A failed row does not stop the rest, and its chunk is printed to
    // identify it.
    void ExpectAll(std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_EQ(Text(c.chunk), c.result) << c.chunk;
    }
    // Image data contains zero bytes, so the length is passed explicitly; a C-string push would
    // stop at the first zero. Lua keeps its own copy, so the caller's string may go away, and
    // setting the global pops the value again.
    void SetGlobalBytes(const char* name, const std::string& bytes) {
        lua_pushlstring(env.L(), bytes.data(), bytes.size());
        lua_setglobal(env.L(), name);
    }
};

TEST_F(LuaUtilsTest, LayerMaskArithmeticCountsLayersModThirtyTwo) {
    // LeftOperation sets one bit per layer: 0, 5 and 9 give 1 + 32 + 512 = 545, and 33 wraps to
    // layer 1, giving 2. Layer 31 is the sign bit of a 32-bit mask, hence the negative result.
    // RLeftOperation takes a mask first and then the layers to remove from it: 545 without layer 5
    // is 545 - 32 = 513. An empty list gives 0 in both.
    ExpectAll({
        {"return LuaUtils.LeftOperation({0, 5, 9})", "545"},
        {"return LuaUtils.LeftOperation({33})", "2"},
        {"return LuaUtils.LeftOperation({31})", "-2147483648"},
        {"return LuaUtils.LeftOperation({})", "0"},
        {"return LuaUtils.RLeftOperation({545, 5})", "513"},
        {"return LuaUtils.RLeftOperation({545, 37, 9})", "1"},  // 37 is layer 5
        {"return LuaUtils.RLeftOperation({545})", "545"},
        {"return LuaUtils.RLeftOperation({-1, 0})", "-2"},
        {"return LuaUtils.RLeftOperation({})", "0"},
    });
    // ErrorOf answers "(no error)" when a chunk succeeds, so this accepts any error for a layer
    // that is not a whole number, whatever its wording.
    EXPECT_NE(ErrorOf("LuaUtils.LeftOperation({1.5})"), "(no error)");
}

TEST_F(LuaUtilsTest, NavigationSamplingReachesFiftyOrThreeHundredUnits) {
    NavMesh::SetActive(testing_nav::BakeCorridor());  // x 0..20, z 0..4 (and a north arm at x 16..20)
    // The start at x = -60 lies 60 units from the corridor's west end, past the short reach of 50
    // and well within the long reach of 300. A failed search hands back its input, so a caller
    // cannot tell it from a point already on the mesh except by comparing. The edge results are
    // checked as ranges of one unit, since the mesh's border need not lie exactly on the wall.
    ExpectAll({
        // On the mesh: the point itself (on the floor).
        {"local p = LuaUtils.NavMeshSamplePosition(Vector3(5, 0, 2), -1) return r(p.x) .. ' ' .. r(p.z)",
         "5.0 2.0"},
        // 60 units west of the corridor: too far for the short search, found by the long one.
        {"local p = LuaUtils.NavMeshSamplePosition(Vector3(-60, 0, 2), -1) return r(p.x) .. ' ' .. r(p.z)",
         "-60.0 2.0"},
        {"local p = LuaUtils.NavMeshSampleLongPosition(Vector3(-60, 0, 2), -1) return p.x > 0 and p.x < 1",
         "true"},
        // A mask without the walkable area finds nothing: the point comes back unchanged.
        {"local p = LuaUtils.NavMeshSampleLongPosition(Vector3(-60, 0, 2), 2) return r(p.x)", "-60.0"},
        // A straight walk stops at the corridor's east end wall, or reaches its end point.
        {"local p = LuaUtils.NavMeshRaycast(Vector3(2, 0, 2), Vector3(30, 0, 2), -1) "
         "return p.x > 19 and p.x < 20",
         "true"},
        {"local p = LuaUtils.NavMeshRaycast(Vector3(2, 0, 2), Vector3(10, 0, 2), -1) return r(p.x)", "10.0"},
    });
    // Without an active mesh nothing raises an error. The walk-ray answers its start, 2.0, and not
    // the target 10.0, as if no step were possible, and sampling returns the point it was given.
    NavMesh::SetActive(nullptr);
    EXPECT_EQ(Text("return r(LuaUtils.NavMeshRaycast(Vector3(2, 0, 2), Vector3(10, 0, 2), -1).x)"), "2.0");
    EXPECT_EQ(Text("return r(LuaUtils.NavMeshSampleLongPosition(Vector3(-60, 0, 2), -1).x)"), "-60.0");
}

// The origin-and-direction form takes mask then distance, while the Ray form takes distance then
// mask. Both are plain numbers, so swapped arguments raise no type error and quietly change the
// query.
TEST_F(LuaUtilsTest, RaycastHitRayTakesTheMaskBeforeTheDistance) {
    auto box = GameObject::Create("box");
    // Layer 4 is bit 1 << 4, which the second row's mask contains and the third row's 1 << 3 does
    // not.
    box->SetLayer(4);
    box->transform()->SetPosition({0, 0, 5});
    box->AddComponent<BoxCollider>();
    // No frame runs in this test, so the collider's placement is handed to the physics explicitly
    // before the casts. The unit box centred at z = 5 has its near face at 4.5, which is the
    // expected distance and the reason a cast of length 4 misses.
    Physics::SyncTransforms();
    ExpectAll({
        {"return LuaUtils.RaycastHitRay(Vector3(0, 0, 0), Vector3(0, 0, 1), -1, "
         "100).collider.gameObject.name",
         "box"},
        {"return r(LuaUtils.RaycastHitRay(Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)), 100, 1 << 4).distance)",
         "4.5"},
        // Missed: the empty hit, not nil.
        {"local h = LuaUtils.RaycastHitRay(Vector3(0, 0, 0), Vector3(0, 0, 1), 1 << 3, 100) "
         "return tostring(h.collider) .. ' ' .. r(h.distance)",
         "nil 0.0"},
        {"return LuaUtils.RaycastHitRay(Vector3(0, 0, 0), Vector3(0, 0, 1), -1, 4).collider", "nil"},
    });
}

TEST_F(LuaUtilsTest, ClickButtonSendsSubmitThenClickWithTheCurrentEventSystem) {
    // The recorder compares against EventSystem::current(), so an event system is put in place
    // before the first click.
    auto es = GameObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    auto button = GameObject::Create("button");
    auto recorder = button->AddComponent<ClickRecorder>();
    ardenvale::lua::Stack<std::shared_ptr<GameObject>>::Push(env.L(), button);
    lua_setglobal(env.L(), "button");
    // The nil click shares the chunk with the real one: it must neither raise an error nor add an
    // event, or the exact list below would not match.
    Run("LuaUtils.ClickButton(button) LuaUtils.ClickButton(nil)");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"submit", "click"}));
    // The Lua global still refers to the button after this, so the next click passes a non-nil
    // reference to a dead object. The recorder stays readable through the local handle, and its
    // unchanged count of 2 shows that nothing was delivered.
    Object::DestroyImmediate(button);
    EXPECT_EQ(ErrorOf("LuaUtils.ClickButton(button)"), "(no error)");  // a destroyed target is skipped
    EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(LuaUtilsTest, GetAnimatorStateFindsTheNamedState) {
    auto go = GameObject::Create("role");
    auto anim = go->AddComponent<Animation>();
    auto clip = std::make_shared<AnimationClip>("run");
    // The length is read back through the state, which takes it from its clip.
    clip->length = 2;
    anim->AddClip(clip, "run");
    ardenvale::lua::Stack<std::shared_ptr<Animation>>::Push(env.L(), anim);
    lua_setglobal(env.L(), "anim");
    // The speed written in the second row is read through a fresh lookup, which works because both
    // calls reach the same state. An unknown name gives nil and no error, so scripts must check
    // the result.
    ExpectAll({
        {"local s = LuaUtils.GetAnimatorState(anim, 'run') return s.name .. ' ' .. r(s.length)", "run 2.0"},
        {"local s = LuaUtils.GetAnimatorState(anim, 'run') s.speed = 2 "
         "return r(LuaUtils.GetAnimatorState(anim, 'run').speed)",
         "2.0"},  // the state itself, not a copy
        {"return LuaUtils.GetAnimatorState(anim, 'walk')", "nil"},
    });
}

TEST_F(LuaUtilsTest, ImagesDecodeIntoSpritesAndEncodeBackToPng) {
    // A 3 x 2 image: top row red, bottom row blue.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Row y = 0 becomes (255, 0, 0, 255) and row y = 1 becomes (0, 0, 255, 255). Rows are
            // appended top first, while GetPixel counts from the bottom, so pixel (0, 0) is blue
            // and (2, 1) is red.
            uint8_t px[4] = {static_cast<uint8_t>(y == 0 ? 255 : 0), 0,
                             static_cast<uint8_t>(y == 0 ? 0 : 255), 255};
            rgba.insert(rgba.end(), px, px + 4);
        }
    SetGlobalBytes("png", testing_support::PngFromRgba(3, 2, rgba));
    std::string jpeg;
    std::vector<uint8_t> grey(16 * 16 * 3, 128);
    // The encoder may deliver its output in several pieces, so the callback appends to the string
    // passed as context. The lambda captures nothing, which lets it convert to the plain function
    // pointer the library takes. JPEG is lossy, so its row checks the width and no pixel values.
    stbi_write_jpg_to_func(
        [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), n); },
        &jpeg, 16, 16, 3, grey.data(), 90);
    SetGlobalBytes("jpeg", jpeg);
    ExpectAll({
        {"local s = LuaUtils.LoadWWWImage(png) "
         "return s.texture.width .. 'x' .. s.texture.height .. ' ' .. r(s.rect.width) .. ' ' .. r(s.pivot.x)",
         "3x2 3.0 0.0"},
        {"local s = LuaUtils.LoadWWWImage(png) local c = s.texture:GetPixel(0, 0) "
         "return r(c.r) .. ' ' .. r(c.b)",
         "0.0 1.0"},  // row 0 is the bottom row: blue
        {"return LuaUtils.LoadWWWImage(jpeg).texture.width", "16"},
        // Encoded and decoded again: the same pixels.
        {"local t = LuaUtils.LoadWWWImage(png).texture local again = "
         "LuaUtils.LoadWWWImage(LuaUtils.GetPngByte(t)) "
         "local c = again.texture:GetPixel(2, 1) return again.texture.width .. ' ' .. r(c.r) .. ' ' .. "
         "r(c.b)",
         "3 1.0 0.0"},
        {"return LuaUtils.GetPngByte(LuaUtils.LoadWWWImage(png).texture):sub(2, 4)", "PNG"},
    });
    // Undecodable bytes raise an error that names the function, so a script does not receive a
    // blank sprite in their place.
    EXPECT_NE(ErrorOf("LuaUtils.LoadWWWImage('not an image')").find("LuaUtils.LoadWWWImage"),
              std::string::npos);
    // A missing texture and one of zero size are told apart by their messages, and neither yields
    // an empty string.
    EXPECT_NE(ErrorOf("LuaUtils.GetPngByte(nil)").find("no texture"), std::string::npos);
    EXPECT_NE(ErrorOf("LuaUtils.GetPngByte(Texture2D(0, 0))").find("empty"), std::string::npos);
}

TEST_F(LuaUtilsTest, IsNullIsTrueForNilAndForDestroyedObjects) {
    // The rows depend on their order: the first creates the global that the third destroys and the
    // fourth inspects. After destruction the reference is still non-nil in Lua, so a plain nil
    // comparison cannot detect a dead object and IsNull is needed.
    ExpectAll({
        {"held = GameObject('kept') return SceneObjectExtension.IsNull(held)", "false"},
        {"return SceneObjectExtension.IsNull(nil)", "true"},
        {"Object.DestroyImmediate(held) return SceneObjectExtension.IsNull(held)", "true"},
        {"return held ~= nil", "true"},  // the script still holds the reference
    });
}

TEST_F(LuaUtilsTest, ComponentsByNameRefuseWhatCannotBeMadeOrFound) {
    struct ErrorCase {
        const char* chunk;
        // This is searched for inside the error text, so it can be just the telling part of a
        // longer message.
        const char* message;
    };
    // An unregistered name is an error even for a lookup, which keeps a misspelling distinct from
    // a component that is simply absent. The constructor's type name is restricted the other way
    // round from AddComponent: it accepts transform types, which AddComponent refuses.
    const ErrorCase cases[] = {
        {"GameObject('a'):AddComponent('NoSuchThing')", "no component type is registered as \"NoSuchThing\""},
        {"GameObject('a'):AddComponent('Collider')", "\"Collider\" is a base type and cannot be created"},
        {"GameObject('a'):AddComponent('Transform')", "is a transform type"},
        {"GameObject('a', 'BoxCollider')", "\"BoxCollider\" is not a transform type"},
        {"GameObject('a'):GetComponentInChildren('NoSuchThing')", "no component type is registered"},
        {"local g = GameObject('a') Object.DestroyImmediate(g) g:AddComponent('BoxCollider')",
         "the object has been destroyed"},
    };
    // On a failure the chunk runs a second time to print its message. That is harmless here
    // because the chunks create the objects they use.
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.chunk).find(c.message), std::string::npos)
            << c.chunk << "\n-> " << ErrorOf(c.chunk);
    // What works comes back as its own class.
    EXPECT_EQ(Text("local c = GameObject('a'):AddComponent('BoxCollider') return getmetatable(c).__name"),
              "BoxCollider");
}

}  // namespace
