// The export lists and the script-facing members, proven from Lua: every exported type is a global
// the scripts can name, every listed member is there (an instance method or property, a static, a
// settable value, an enumeration with its values), every delegate type takes a Lua function, and
// the excluded members are not reachable.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Events.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"
#include "net/ClientSocket.h"
#include "net/PostWebRequest.h"
#include "props/TablePhysical.h"
#include "scripthost/ExportGaps.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/ScriptExportConfig.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/EngineFixture.h"
#include "ui/BriskButton.h"
#include "ui/UIEventListener.h"

namespace {

using ardenvale::ScriptExportConfig;
namespace lua = ardenvale::lua;

/// The member tables of the exported class named `name` (instance methods, getters, setters), as
/// found through its metatable in the registry; nil when no class has that name.
int ClassParts(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    // A nil key starts the traversal. Inside the loop the key sits below the value, and lua_next
    // needs that key back on top to find the next entry.
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_istable(L, -1)) {
            // The registry also holds tables that belong to Lua and other libraries; this marker
            // picks out the metatables of exported classes before their name is read.
            lua_getfield(L, -1, "__ardenvale");
            bool ours = lua_toboolean(L, -1);
            lua_pop(L, 1);
            if (ours) {
                lua_getfield(L, -1, "__name");
                bool match = lua_isstring(L, -1) && name == lua_tostring(L, -1);
                lua_pop(L, 1);
                // The metatable is on top of the stack, and returning 1 hands just that to Lua;
                // the key beneath it is dropped. Its fields methods, get and set are what the
                // checks read.
                if (match) return 1;
            }
        }
        // Drops the value and keeps the key for the next lua_next.
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

// Lua side of the checks, which answer 'ok' or a short reason that lands in the test output.
// resolve walks a dotted path from _G, so 'A.B' is _G.A.B. statics depends on how the bindings
// build their closures: upvalue 1 of __index must be the getter table and upvalue 1 of __newindex
// the setter table, so capturing them in another order breaks these checks. For an enum, the name
// '.' means the type itself, and an empty value list checks only that the table exists. An sset
// check reads the value and writes it back, so the real setter runs.
const char* const kChecks = R"(
local function resolve(path)
    local v = _G
    for part in path:gmatch('[^.]+') do
        if type(v) ~= 'table' then return nil end
        v = v[part]
        if v == nil then return nil end
    end
    return v
end

-- The static getters and setters of a class table live in its metatable's index closure.
local function statics(cls)
    local mt = getmetatable(cls)
    if not mt or type(mt.__index) ~= 'function' then return {}, {} end
    local _, sget = debug.getupvalue(mt.__index, 1)
    local sset = {}
    if type(mt.__newindex) == 'function' then _, sset = debug.getupvalue(mt.__newindex, 1) end
    return sget or {}, sset or {}
end

function CheckType(name)
    local v = resolve(name)
    if v == nil then return 'missing' end
    if type(v) ~= 'table' then return 'not a table: ' .. type(v) end
    return 'ok'
end

function CheckMember(typeName, kind, name, values)
    local cls = resolve(typeName)
    if cls == nil then return typeName .. ' missing' end
    if kind == 'enum' then
        local t = name == '.' and cls or cls[name]
        if type(t) ~= 'table' then return 'no enum' end
        for value in values:gmatch('[^,]+') do
            if math.type(t[value]) ~= 'integer' then return 'no value ' .. value end
        end
        return 'ok'
    end
    local sget, sset = statics(cls)
    if kind == 'static' then
        if rawget(cls, name) ~= nil or sget[name] ~= nil then return 'ok' end
        return 'no static'
    end
    if kind == 'sset' then
        if sset[name] == nil then return 'not settable' end
        local ok, err = pcall(function() local v = cls[name] cls[name] = v end)
        return ok and 'ok' or ('write failed: ' .. tostring(err))
    end
    local parts = ClassParts(typeName)
    if parts == nil then return 'no class' end
    if kind == 'member' then
        if parts.methods[name] ~= nil or parts.get[name] ~= nil then return 'ok' end
        return 'no member'
    end
    if kind == 'settable' then
        if parts.get[name] ~= nil and parts.set[name] ~= nil then return 'ok' end
        return 'not settable'
    end
    return 'unknown kind ' .. kind
end

-- Absent means: neither on the class table nor on its instances.
function Reachable(typeName, name)
    local cls = resolve(typeName)
    if cls == nil then return false end
    local sget, sset = statics(cls)
    if rawget(cls, name) ~= nil or sget[name] ~= nil or sset[name] ~= nil then return true end
    local parts = ClassParts(typeName)
    return parts ~= nil and (parts.methods[name] ~= nil or parts.get[name] ~= nil or parts.set[name] ~= nil)
end
)";

class ExportListTest : public testing_support::EngineTest {
protected:
    // The classes are exported before the helpers are defined. The check functions look up
    // ClassParts as a global when they are called, so it has to be set before the first Call.
    void SetUp() override {
        EngineTest::SetUp();
        ardenvale::bindings::ExportAll(env.L());
        lua_pushcfunction(env.L(), &ClassParts);
        lua_setglobal(env.L(), "ClassParts");
        env.DoString(kChecks, "checks");
    }
    // Calls the global Lua function fn with string arguments and returns its single result as
    // text. Strings come back unchanged; anything else is reduced to its truth value, so
    // Reachable's boolean becomes "true" or "false", and a nil would read "false". The text is
    // copied before the pop that would let Lua free it.
    std::string Call(const char* fn, std::vector<std::string> args) {
        lua_State* L = env.L();
        lua_getglobal(L, fn);
        for (auto& a : args)
            lua_pushlstring(L, a.data(), a.size());
        lua::ProtectedCall(L, static_cast<int>(args.size()), 1);
        std::string out =
            lua_isstring(L, -1) ? lua_tostring(L, -1) : (lua_toboolean(L, -1) ? "true" : "false");
        lua_pop(L, 1);
        return out;
    }
    // gtest builds a new fixture object for each test, so each one starts with a fresh Lua state.
    // As a member, it is destroyed after TearDown has run.
    ardenvale::LuaEnv env;
};

TEST_F(ExportListTest, EveryExportedTypeIsAGlobalOfItsName) {
    // Serves two checks: a failed insert reveals a duplicate, and the full set later proves that
    // each kNoFacility name is really on the export list.
    std::set<std::string> seen;
    for (const std::string& name : ScriptExportConfig::LuaCallCSharp()) {
        EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
        std::string result = Call("CheckType", {name});
        // A name in kNoFacility must be missing, not merely be excused. Once a binding for it is
        // added, this fails until the entry is removed, so the gap list cannot go stale.
        if (kNoFacility.count(name)) {
            // Nothing pretends to be what is not there.
            EXPECT_EQ(result, "missing") << name << " is exported: take it off the lists of this test";
            continue;
        }
        EXPECT_EQ(result, "ok") << name;
    }
    // The lists of this test name only listed types.
    for (const auto& [name, why] : kNoFacility) {
        EXPECT_TRUE(seen.count(name)) << name;
    }
}

TEST_F(ExportListTest, ValueTypesAndEnumerationsAreExported) {
    // These names are on the list but are not looked up as globals. The rest must resolve to a
    // table, which an enumeration satisfies as well as a class.
    const std::set<std::string> primitives = {"byte", "sbyte", "short", "ushort", "int",
                                              "uint", "long",  "ulong", "float",  "double"};
    const std::set<std::string> framework = {"ReceiveProtoMsg", "SendProtoMsg"};  // the connection's queues
    for (const std::string& name : ScriptExportConfig::GCOptimize()) {
        if (primitives.count(name) || framework.count(name) || kNoFacility.count(name)) continue;
        EXPECT_EQ(Call("CheckType", {name}), "ok") << name;
    }
}

// Reads the member list, whose path comes from a build-time macro. A line such as [Foo] sets the
// type for the lines after it, blank lines and lines starting with # are skipped, and any other
// line holds a kind, a name and, for an enum, its values.
TEST_F(ExportListTest, EveryScriptFacingMemberIsReachable) {
    std::ifstream in(ARDENVALE_SCRIPT_MEMBERS);
    ASSERT_TRUE(in) << ARDENVALE_SCRIPT_MEMBERS;
    std::string line, type;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // For [Foo] the bracket is found at index 4, so three characters from index 1 are
            // taken: Foo.
            type = line.substr(1, line.find(']') - 1);
            continue;
        }
        std::istringstream words(line);
        std::string kind, name, values;
        // Words end at white space, so the enum values must be joined by commas without spaces.
        // When the third word is absent, values stays empty and is still passed on.
        words >> kind >> name >> values;
        // A member line ahead of the first [Type] header has no type to be checked against, so the
        // test stops there.
        ASSERT_FALSE(type.empty()) << line;
        EXPECT_EQ(Call("CheckMember", {type, kind, name, values}), "ok")
            << type << " " << kind << " " << name;
        ++checked;
    }
    // Without this, a list that is empty or holds only comments would pass with nothing checked.
    EXPECT_GT(checked, 0);
}

TEST_F(ExportListTest, ExcludedMembersAreNotReachable) {
    // Members excluded as a whole. (Exclusions of one overload name parameter types, security
    // descriptors, that no binding takes: no script value converts to them.)
    for (const auto& m : ScriptExportConfig::BlackList()) {
        // An entry with parameters excludes one overload, while the member's name may stay
        // reachable through the others, so a lookup by name cannot judge it.
        if (!m.parameters.empty()) continue;
        EXPECT_EQ(Call("Reachable", {m.type, m.member}), "false") << m.type << "." << m.member;
    }
    // The check itself sees members that are there.
    EXPECT_EQ(Call("Reachable", {"StringBuilder", "Append"}), "true");
    // Reachable also gives false when the type itself does not resolve, so a lookup that found
    // nothing at all would pass the loop above; these two names have to come out true.
    EXPECT_EQ(Call("Reachable", {"Application", "targetFrameRate"}), "true");
}

TEST_F(ExportListTest, ScriptFunctionsBecomeEveryListedDelegate) {
    lua_State* L = env.L();
    // f records one entry per call and returns 2.5, so the length of calls is the number of
    // delegates that really ran. g goes through f, so its call is counted too.
    env.DoString(
        "calls = {} function f(...) calls[#calls + 1] = select('#', ...) return 2.5 end "
        "function g(...) f(...) return 'blue' end",  // for delegates that return text
        "test");
    // Pushes f and returns its stack index, so that Get(L, fn()) converts the function just
    // pushed.
    auto fn = [&] {
        lua_getglobal(L, "f");
        return -1;
    };
    using namespace ardenvale;
    // Each listed delegate, converted from a Lua function and called once from C++.
    std::map<std::string, std::function<void()>> delegates = {
        {"Event", [&] { lua::Stack<Event>::Get(L, fn())(); }},
        {"EventWithFloat", [&] { lua::Stack<EventWithFloat>::Get(L, fn())(1.0f); }},
        {"EventWithInt", [&] { lua::Stack<EventWithInt>::Get(L, fn())(1); }},
        {"EventWithByte",
         [&] {
             lua::Stack<EventWithByte>::Get(L, fn())(Bytes{1, 2});
         }},
        {"EventWithBool", [&] { lua::Stack<EventWithBool>::Get(L, fn())(true); }},
        {"EventWithString", [&] { lua::Stack<EventWithString>::Get(L, fn())("s"); }},
        {"EventWithVector2", [&] { lua::Stack<EventWithVector2>::Get(L, fn())(kestrel::Vector2(1, 2)); }},
        {"SocketDispatchEvent", [&] { lua::Stack<SocketDispatchEvent>::Get(L, fn())(1, 2, Bytes{}); }},
        {"PostWebRequestEvent", [&] { lua::Stack<PostWebRequestEvent>::Get(L, fn())(0); }},
        {"PostWebRequestWithBytes", [&] { lua::Stack<PostWebRequestWithBytes>::Get(L, fn())(0, Bytes{}); }},
        {"PostWebPhotoInspectEvent", [&] { lua::Stack<PostWebPhotoInspectEvent>::Get(L, fn())(0); }},
        {"Action", [&] { lua::Stack<std::function<void()>>::Get(L, fn())(); }},
        {"Action_string", [&] { lua::Stack<std::function<void(std::string)>>::Get(L, fn())("s"); }},
        {"Action_double", [&] { lua::Stack<std::function<void(double)>>::Get(L, fn())(1.0); }},
        {"UIAction", [&] { lua::Stack<kestrel::UIEvent<>::Listener>::Get(L, fn())(); }},
        {"UIAction_bool", [&] { lua::Stack<kestrel::UIEvent<bool>::Listener>::Get(L, fn())(true); }},
        {"UIAction_Vector2",
         [&] {
             lua::Stack<kestrel::UIEvent<kestrel::Vector2>::Listener>::Get(L, fn())(kestrel::Vector2(1, 2));
         }},
        {"UIAction_GameObject",
         [&] {
             lua::Stack<kestrel::UIEvent<std::shared_ptr<kestrel::GameObject>>::Listener>::Get(
                 L, fn())(kestrel::GameObject::Create("g"));
         }},
        {"UIAction_BriskButton",
         [&] {
             // A null button is enough here: what counts is that the call reaches the Lua
             // function.
             lua::Stack<std::function<void(std::shared_ptr<Brisk::UI::BriskButton>)>>::Get(L, fn())(nullptr);
         }},
        {"TweenCallback", [&] { lua::Stack<std::function<void()>>::Get(L, fn())(); }},
        {"TweenGetter_int", [&] { lua::Stack<std::function<double()>>::Get(L, fn())(); }},
        {"TweenSetter_int", [&] { lua::Stack<std::function<void(int)>>::Get(L, fn())(3); }},
        {"Func_double_double_double",
         [&] { EXPECT_EQ(lua::Stack<std::function<double(double, double)>>::Get(L, fn())(1, 2), 2.5); }},
        {"EventPhysical", [&] { lua::Stack<EventPhysical>::Get(L, fn())(nullptr); }},
        {"LinkTexthEvent",
         [&] {
             // This delegate returns text, so g is pushed by hand in place of f, and 'blue' shows
             // that the result travels back to C++.
             lua_getglobal(L, "g");
             EXPECT_EQ(lua::Stack<LinkTexthEvent>::Get(L, -1)("link"), "blue");
         }},
        {"ImageTexthEvent", [&] { lua::Stack<ImageTexthEvent>::Get(L, fn())(nullptr, "100"); }},
        {"UIEventListener.VoidDelegate",
         [&] { lua::Stack<UIEventListener::VoidDelegate>::Get(L, fn())(kestrel::GameObject::Create("v")); }},
        // Through the listener's field, as scripts set it: the script gets its own pointer data.
        {"UIEventListener.VectorDelegate",
         [&] {
             auto go = kestrel::GameObject::CreateWith<kestrel::RectTransform>("listened");
             auto listener = UIEventListener::Get(go);
             lua::Stack<std::shared_ptr<UIEventListener>>::Push(L, listener);
             lua_setglobal(L, "listener");
             // The assignment makes the onClick setter convert the function, where the other
             // entries call the conversion directly. Firing the field from C++ below then adds the
             // one call this entry owes to the count.
             env.DoString("listener.onClick = f", "test");
             kestrel::PointerEventData data(nullptr);
             listener->onClick(go, data);
         }},
    };
    for (auto& [name, call] : delegates) {
        int before = static_cast<int>(lua_gettop(L));
        call();
        // Entries leave the function they pushed on the stack. Lua guarantees 20 free slots to C
        // code by default and the map has 28 entries, so the level is restored after each one.
        lua_settop(L, before);
    }
    lua_getglobal(L, "calls");
    // Equal sizes mean one recorded call per entry; a new entry must therefore run f exactly once,
    // directly or through g.
    EXPECT_EQ(static_cast<size_t>(luaL_len(L, -1)), delegates.size());
    lua_pop(L, 1);
    // The two iterators come from separate calls, so CSharpCallLua must return the same container
    // each time, not a fresh copy.
    std::set<std::string> listed(ScriptExportConfig::CSharpCallLua().begin(),
                                 ScriptExportConfig::CSharpCallLua().end());
    for (auto& [name, call] : delegates) {
        if (name == "EventWithString") continue;  // an event of the framework's own, not on the list
        // The map is checked against the list here, and the list against the map below, so neither
        // can gain a name that the other lacks without a stated exception.
        EXPECT_TRUE(listed.count(name)) << name;
    }
    // Two without a counterpart: scripts resume Lua coroutines; the tween library has no rotation
    // tween over quaternions.
    const std::set<std::string> elsewhere = {"IEnumerator", "QuaternionTween"};
    for (const std::string& name : listed) {
        EXPECT_TRUE(delegates.count(name) || elsewhere.count(name)) << name << " has no conversion";
    }
}

}  // namespace
