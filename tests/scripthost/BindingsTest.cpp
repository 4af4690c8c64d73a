/*
 * Exercises the layer that carries C++ classes, functions and delegates into Lua and brings values
 * and errors back. One fixture binds two small sample classes and checks the conversion rules on
 * them; the other exports the real modules and calls them from script. A typical check runs a
 * chunk, which may leave globals for later chunks of the same test, then evaluates an expression
 * and converts the result through Stack<T>. Failures are followed in both directions: C++
 * exceptions into Lua errors, and Lua errors into ScriptError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Events.h"
#include "engine/core/GameObject.h"
#include "net/ClientSocket.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/LuaTest.h"
#include "update/HotFixDownLoader.h"
#include "update/HotFixManager.h"

namespace {

using ardenvale::lua::ClassBuilder;
using ardenvale::lua::ScriptError;

// Sample class with one member for each kind of binding: plain fields, an enum, a getter and
// setter pair, overloads, byte arrays and statics.
struct Account {
    // The gap between 0 and 5 makes sure the enum crosses by its value, not by its position in the
    // list.
    enum class Kind { Guest = 0, Member = 5 };
    int64_t id = 0;
    std::string name;
    Kind kind = Kind::Guest;
    // Static, so it outlives a single test. ClassMembersFromLua is the one place that changes it,
    // by one, and that is why it can expect exactly 1.
    static inline int Created = 0;
    static inline std::string Region = "eu";

    int Add(int a, int b) const { return a + b; }
    std::string Describe(const std::string& prefix) { return prefix + name; }
    std::string Describe(int times) { return std::string(static_cast<size_t>(times), '*'); }
    std::vector<uint8_t> Echo(const std::vector<uint8_t>& b) { return b; }
    const std::string& Name() const { return name; }
    void SetName(const std::string& n) { name = n; }
    static int Twice(int v) { return 2 * v; }
};

// Adds a field and a method that reads it, so a pointer wrongly converted between base and derived
// would give a wrong Bonus().
struct Premium : Account {
    int level = 3;
    int Bonus() const { return level * 10; }
};

class BindingsTest : public testing_support::LuaTest {
protected:
    void SetUp() override {
        lua_State* L = env.L();
        // `name` is bound as a property, so Lua reads and writes it through Name() and SetName(),
        // not through the field. The casts on Describe are needed because the address of an
        // overloaded method is ambiguous; both versions go under one Lua name and are told apart
        // when called.
        ClassBuilder<Account>(L, "Account")
            .Constructor([] { return std::make_shared<Account>(); })
            .Field("id", &Account::id)
            .Field("kind", &Account::kind)
            .Property("name", &Account::Name, &Account::SetName)
            .Method("Add", &Account::Add)
            .Method("Describe", static_cast<std::string (Account::*)(const std::string&)>(&Account::Describe),
                    static_cast<std::string (Account::*)(int)>(&Account::Describe))
            .Method("Echo", &Account::Echo)
            .Static("Twice", &Account::Twice)
            .StaticField("Created", &Account::Created)
            .StaticField("Region", &Account::Region)
            .Enum<Account::Kind>("Kind",
                                 {{"Guest", Account::Kind::Guest}, {"Member", Account::Kind::Member}});
        ClassBuilder<Premium>(L, "Premium")
            .Base<Account>()
            .Constructor([] { return std::make_shared<Premium>(); })
            .Field("level", &Premium::level)
            .Method("Bonus", &Premium::Bonus);
    }

    // Evaluates a Lua expression and converts the result to T. A result that does not convert
    // makes Stack<T>::Get throw ScriptError, as this runs outside any protected call.
    template <class T>
    T Eval(const std::string& expr) {
        lua_State* L = env.L();
        Run("return " + expr).Push(L);
        // Converted before the pop, while the value is still on the stack and Lua cannot collect
        // it. Popping afterwards leaves the stack as deep as it was.
        T v = ardenvale::lua::Stack<T>::Get(L, -1);
        lua_pop(L, 1);
        return v;
    }
};

TEST_F(BindingsTest, ClassMembersFromLua) {
    Run(R"(
        a = Account()
        a.id = 42
        a.name = "ann"
        a.kind = Account.Kind.Member
        Account.Created = Account.Created + 1
    )");
    // This is the object Lua holds, not a copy, so the assignments made in the chunk can be read
    // from C++.
    auto a = Eval<std::shared_ptr<Account>>("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, 42);
    EXPECT_EQ(a->name, "ann");
    EXPECT_EQ(a->kind, Account::Kind::Member);
    EXPECT_EQ(Account::Created, 1);
    EXPECT_EQ(Eval<int>("a:Add(2, 3)"), 5);
    // A static is called with a dot and gets no object; Add above is called with a colon and gets
    // `a` as its first argument.
    EXPECT_EQ(Eval<int>("Account.Twice(21)"), 42);
    EXPECT_EQ(Eval<std::string>("Account.Region"), "eu");
    EXPECT_EQ(Eval<std::string>("a.name"), "ann");
    // Overloads are chosen by the argument types.
    EXPECT_EQ(Eval<std::string>("a:Describe('user ')"), "user ann");
    EXPECT_EQ(Eval<std::string>("a:Describe(3)"), "***");
    // The same C++ object is the same Lua value.
    Run("b = Account() ; same = (a == a) ; differ = (a == b)");
    EXPECT_TRUE(Eval<bool>("same"));
    EXPECT_FALSE(Eval<bool>("differ"));
}

TEST_F(BindingsTest, DerivedClassSeesBaseMembers) {
    Run("p = Premium() ; p.name = 'pat' ; p.level = 4");
    // `level` was set to 4 from Lua, and 4 * 10 = 40. The default of 3 would give 30.
    EXPECT_EQ(Eval<int>("p:Bonus()"), 40);
    EXPECT_EQ(Eval<std::string>("p:Describe('vip ')"), "vip pat");
    // A derived object passes where the base is expected, not the other way round.
    auto base = Eval<std::shared_ptr<Account>>("p");
    EXPECT_EQ(base->name, "pat");
    // Called as a plain function with the wrong object on purpose: Account():Bonus() would fail
    // when looking up the member and never reach the check of the object's type.
    EXPECT_NE(ErrorOf("Premium.Bonus(Account())").find("Premium expected, got Account"), std::string::npos);
}

TEST_F(BindingsTest, ValuesCrossExactly) {
    // 64-bit integers keep every bit in both directions.
    Run("a = Account() ; a.id = 9007199254740993 ; big = a.id ; low = math.mininteger ; a2 = Account() ; "
        "a2.id = low");
    // This number is 2^53 + 1, the first positive integer a double cannot hold. A detour through a
    // double would return ...992.
    EXPECT_EQ(Eval<int64_t>("big"), 9007199254740993LL);
    EXPECT_EQ(Eval<std::shared_ptr<Account>>("a2")->id, INT64_MIN);
    // Unsigned values share Lua's signed 64-bit integer, so -1 has the same bits as UINT64_MAX. In
    // the next check the C++ literal is split after \xff because a and b would be read as further
    // hex digits, and its length is given because the leading zero would end the text.
    EXPECT_EQ(Eval<uint64_t>("-1"), UINT64_MAX);
    // Byte arrays are Lua strings, zeros and high bytes included.
    EXPECT_EQ(Eval<std::string>("a:Echo('\\0\\255ab')"), std::string("\0\xff"
                                                                     "ab",
                                                                     4));
    // Three zero bytes keep their length, so the size travels with the data and is not found by
    // looking for a terminator.
    EXPECT_EQ(Eval<int>("#a:Echo('\\0\\0\\0')"), 3);
}

TEST_F(BindingsTest, WrongArgumentsAreLuaErrors) {
    struct Case {
        const char* chunk;
        const char* message;
    };
    // The messages are matched as substrings, which leaves room for a position in front.
    // Describe(true) reports 2 arguments because the object before the colon counts as one.
    // Add(1.5, 1) is refused rather than rounded, as a fraction has no exact integer.
    const Case cases[] = {
        {"Account():Add('x', 1)", "integer expected, got string"},
        {"Account():Add(1.5, 1)", "number has no integer representation"},
        {"Account():Describe(true)", "no overload takes these 2 arguments"},
        {"Account().nosuch = 1", "Account has no settable member 'nosuch'"},
        {"Account.Nosuch = 1", "Account has no static member 'Nosuch'"},
        {"local a = Account() ; a.id = 'x'", "integer expected, got string"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.chunk).find(c.message), std::string::npos) << c.chunk << ": " << ErrorOf(c.chunk);
}

TEST_F(BindingsTest, NilIsAnAbsentTrailingArgumentOrANullTextOrObject) {
    // The prefix of the result tells which overload ran: "1:", "2:" or "int:".
    ardenvale::lua::ExportFunction(
        env.L(), "Join", [](const std::string& a) { return "1:" + a; },
        [](const std::string& a, const std::string& b) { return "2:" + a + "|" + b; },
        [](const std::string& a, int n) { return "int:" + a + std::to_string(n); });
    // Takes a byte array, a list and an object, the other types for which nil has a meaning, and
    // reports what arrived for each.
    ardenvale::lua::ExportFunction(env.L(), "Count",
                                   [](const std::vector<uint8_t>& bytes, const std::vector<std::string>& list,
                                      std::shared_ptr<Account> account) {
                                       return std::to_string(bytes.size()) + "," +
                                              std::to_string(list.size()) + "," + (account ? "a" : "null");
                                   });
    struct Case {
        const char* expr;
        const char* result;
    };
    // Trailing nils are dropped before an overload is chosen, so Join('x', nil, nil) counts as one
    // argument and gives "1:x". In Join(nil, 'y') the nil has a value behind it, so it stays as an
    // empty text and the two-argument overload gives "2:|y".
    const Case cases[] = {
        {"Join('x', nil)", "1:x"},  // trailing nil: the one-argument overload
        {"Join('x', nil, nil)", "1:x"},
        {"Join(nil, 'y')", "2:|y"},  // a nil before a value is a null text
        {"Join(nil)", "1:"},
        {"Join('x', 3, nil)", "int:x3"},
        {"Count(nil, nil, nil)", "0,0,null"},  // null byte array, list and object
        {"Account():Describe(nil)", "ann"},    // the text overload, with the null text
        {"Account():Describe('x', nil)", "xann"},
    };
    // Wraps the constructor so that new accounts are already named "ann". Describe(nil) then
    // returns "ann", which shows that the text overload ran with an empty prefix. `make` keeps the
    // original constructor, which the wrapper would otherwise hide.
    Run("local make = Account ; Account = function() local a = make() a.name = 'ann' return a end");
    for (const auto& c : cases)
        EXPECT_EQ(Eval<std::string>(c.expr), c.result) << c.expr;
    // Values have no null: nil for a number or a boolean stays an argument error.
    EXPECT_NE(ErrorOf("Account():Add(1, nil)").find("integer expected, got nil"), std::string::npos);
    // Neither a text nor a number accepts a boolean. The count of 2 includes the nil, so the
    // message reports the call as it was written.
    EXPECT_NE(ErrorOf("Join(true, nil)").find("no overload takes these 2 arguments"), std::string::npos);
}

TEST_F(BindingsTest, CppExceptionsBecomeLuaErrorsAndLuaErrorsBecomeScriptErrors) {
    // The return type is spelled out because a body that just throws would be deduced as void.
    ardenvale::lua::ExportFunction(env.L(), "Fail",
                                   [](const std::string& why) -> int { throw std::runtime_error(why); });
    Run("ok, msg = pcall(Fail, 'disk full')");
    EXPECT_FALSE(Eval<bool>("ok"));
    // The Lua message is exactly the text of the C++ exception, with no position added in front.
    EXPECT_EQ(Eval<std::string>("msg"), "disk full");
    try {
        Run("local function inner() error('boom') end\ninner()");
        FAIL() << "no ScriptError";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("\"test\"]:1: boom"), std::string::npos) << e.what();
        EXPECT_NE(e.traceback().find("inner"), std::string::npos) << e.traceback();
    }
}

TEST_F(BindingsTest, DestroyedObjectStaysUsableAsReference) {
    lua_State* L = env.L();
    auto go = kestrel::GameObject::Create("Probe");
    // Bound with a getter alone, here a lambda that takes the object by reference.
    ClassBuilder<kestrel::Object>(L, "Object").Property("name", [](kestrel::Object& o) { return o.name(); });
    ClassBuilder<kestrel::GameObject>(L, "GameObject").Base<kestrel::Object>();
    ardenvale::lua::ExportFunction(L, "IsNull",
                                   [](std::shared_ptr<kestrel::Object> o) { return kestrel::IsNull(o); });
    ardenvale::lua::Stack<std::shared_ptr<kestrel::Object>>::Push(L, go);  // pushed as its base...
    lua_setglobal(L, "probe");
    EXPECT_EQ(Eval<std::string>("tostring(probe):match('^%a+')"), "GameObject");  // ...shown as what it is
    EXPECT_FALSE(Eval<bool>("IsNull(probe)"));
    // Destroying marks the object as gone, and the reset gives up this test's own reference. The
    // one Lua holds keeps the memory alive, so IsNull turns true while `name` can still be read.
    kestrel::Object::DestroyImmediate(go);
    go.reset();
    EXPECT_TRUE(Eval<bool>("IsNull(probe)"));
    EXPECT_TRUE(Eval<bool>("IsNull(nil)"));
    EXPECT_EQ(Eval<std::string>("probe.name"), "Probe");
}

TEST_F(BindingsTest, LuaFunctionsBecomeEveryDelegateType) {
    using namespace ardenvale;
    lua_State* L = env.L();
    // Supplies the engine types that the delegates below pass to Lua, such as Vector2 and
    // GameObject.
    bindings::ExportEngine(L);
    // rec appends one entry per call to `got`, its arguments turned to text and joined by commas.
    // It counts with select('#', ...), because the length of a table holding nils is not reliable.
    Run("got = {} function rec(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, "
        "...)) end"
        " got[#got + 1] = table.concat(t, ',') end");
    // Turns a Lua function into a delegate of type F. The pointer is there just to let F be
    // deduced and is not read, so the callers pass a typed null.
    auto make = [&]<class F>(F*, const char* fn) {
        Run(std::string("return ") + fn).Push(L);
        F f = lua::Stack<F>::Get(L, -1);
        // The function leaves the stack here but the delegate is called later, so the delegate has
        // to keep its own reference to it.
        lua_pop(L, 1);
        return f;
    };
    auto go = kestrel::GameObject::Create("Param");
    // A call without arguments records an empty entry, which is why the expected text below begins
    // with a bar.
    make(static_cast<Event*>(nullptr), "rec")();
    make(static_cast<EventWithFloat*>(nullptr), "rec")(0.5f);
    make(static_cast<EventWithInt*>(nullptr), "rec")(-7);
    make(static_cast<EventWithByte*>(nullptr),
         "function(b) rec(#b, b:byte(1), b:byte(3)) end")(Bytes{0, 1, 255});
    make(static_cast<EventWithString*>(nullptr), "rec")("text");
    make(static_cast<EventWithBool*>(nullptr), "rec")(true);
    make(static_cast<EventWithVector2*>(nullptr),
         "function(v) rec(v.x, v.y) end")(kestrel::Vector2(1.5f, -2));
    using EventWithParam = std::function<void(std::shared_ptr<kestrel::Object> obj)>;
    make(static_cast<EventWithParam*>(nullptr), "function(o) rec(o.name) end")(go);
    // The handler reports the length, the first byte and the third: 5, 7 and 255. The id passed
    // along is 2^62 + 1, which would lose its last bit in a double.
    const Bytes body{7, 0, 255, 1, 2};
    make(static_cast<ardenvale::SocketDispatchEvent*>(nullptr),
         "function(ul, id, b) rec(ul, id, #b, b:byte(1), b:byte(3)) end")((int64_t(1) << 62) + 1, 1001,
                                                                          std::span<const uint8_t>(body));
    make(static_cast<HotFixDownLoaderEvent*>(nullptr), "function(e, b) rec(e, b) end")(
        HotFixEvent::Error, std::make_shared<const Bytes>(Bytes{'o', 'k'}));
    using LinkTexthEvent = std::function<std::string(const std::string& data)>;
    EXPECT_EQ(make(static_cast<LinkTexthEvent*>(nullptr), "function(d) return '<' .. d .. '>' end")("link"),
              "<link>");

    Run("out = table.concat(got, '|')");
    // Entries appear in call order. -2.0 keeps its decimals because Lua prints floats that way,
    // and the 1 before "ok" is HotFixEvent::Error passed as a number.
    EXPECT_EQ(Eval<std::string>("out"),
              "|0.5|-7|3,0,255|text|true|1.5,-2.0|Param|4611686018427387905,1001,5,7,255|1,ok");

    // nil is an empty delegate; a failing function throws ScriptError with the Lua traceback; a
    // wrong result type is a script fault too.
    EXPECT_FALSE(make(static_cast<Event*>(nullptr), "nil"));
    auto failing = make(static_cast<EventWithInt*>(nullptr), "function(i) error('bad ' .. i) end");
    try {
        failing(3);
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("bad 3"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    // Lua would turn 5 into text by itself when concatenating, but a delegate's result has to be a
    // string already.
    EXPECT_THROW(make(static_cast<LinkTexthEvent*>(nullptr), "function() return 5 end")("x"), ScriptError);
    // Covers the two failed calls as well: an error on the way must not leave a function, an
    // argument or a handler behind.
    EXPECT_EQ(lua_gettop(L), 0) << "calls leave the stack as they found it";

    // A delegate argument of a type that was never exported is a C++ error, not a crash.
    struct Unexported {};
    using WithUnexported = std::function<void(Unexported)>;
    // Thrown while the arguments are being passed, so the stack is checked again for anything
    // pushed before the failure.
    EXPECT_THROW(make(static_cast<WithUnexported*>(nullptr), "rec")(Unexported{}), std::logic_error);
    EXPECT_EQ(lua_gettop(L), 0);
    // So is a Lua error raised outside any protected call.
    lua_pushliteral(L, "not a number");
    EXPECT_THROW(lua::Stack<int>::Get(L, -1), ScriptError);
    // Get leaves the value it could not convert on the stack, so it is cleared by hand.
    lua_settop(L, 0);
}

}  // namespace

namespace {

class ExportedModulesTest : public testing_support::LuaTest {
protected:
    // `env` belongs to the base class and is therefore complete before this body runs.
    ExportedModulesTest() { ardenvale::bindings::ExportAll(env.L()); }
};

TEST_F(ExportedModulesTest, ScriptFacingMembersReachTheFramework) {
    // Worked out in C++, so that row tests the binding and not the wording of the size. It must
    // outlive the table, which stores a pointer into it.
    const std::string size = ardenvale::HotFixManager::GetSizeString(1536);
    struct Case {
        const char* expr;
        const char* result;
    };
    const Case cases[] = {
        {"(function() AssetDataPath.IsLog = true return AssetDataPath.IsLog end)()", "true"},
        {"AssetDataPath.ResObscur", ""},
        {"OperatingSystem.ANDROID", "1"},
        {"ServerConfig.GetMD5HashFromString('abc')", "900150983cd24fb0d6963f7d28e17f72"},
        {"ServerConfig.GetMD5HashFromString('abc', nil)", "900150983cd24fb0d6963f7d28e17f72"},
        // No address: "Ip地址无效" is logged and nothing changes.
        {"(function() ServerConfig.ChangeServerInfo('10.0.0.9', 7100) "
         "ServerConfig.ChangeServerInfo(nil, 5200) return ServerConfig.Ip .. ':' .. ServerConfig.Port end)()",
         "10.0.0.9:7100"},
        {"(function() ServerConfig.ChangeServerInfo('10.0.0.2', 7000) return ServerConfig.Ip .. ':' .. "
         "ServerConfig.Port end)()",
         "10.0.0.2:7000"},
        {"HotFixManager.GetSizeString(1536)", size.c_str()},
        {"GameUtils.GetJson('k', '{\"k\":\"a\\\\/b\"}')", "a/b"},
        {"GameUtils.GetJson('k', nil)", ""},
        {"GameUtils.GetStrX2(GameUtils.GetStrByte('AZ'))", "415a"},
        {"#GameUtils.GetWav({0, 0.5, 1, 0.5}, 8000, 16000)", "48"},
        {"GameUtils.GetFloatByByte('\\255\\127\\0')[1]", "1.0"},
        {"(function() local c = GameUtils.GetClip('v', 2, 8000, {0.5}) return c.channels .. ' ' .. "
         "c.samples .. ' ' .. #GameUtils.GetClipFloats(c, 0, 2) end)()",
         "2 1 2"},
        {"GameUtils.IsNull(nil)", "true"},
        {"(function() local n = 0 FrameTick(0, function() n = n + 1 end) return n end)()", "1"},
        {"type(TotalManager.GetInstance)", "function"},
        {"type(SceneBehaviour)", "table"},
        {"type(ABDLManager.GetInstance)", "function"},
        {"DownLoaderState.Complete", "1"},
        {"type(ABDownLoader.Create)", "function"},
        {"type(ABTemporary('owner'))", "userdata"},
        {"type(AssetsList)", "table"},
        {"ClientSocket.EventCode.ConnectionLost", "2"},
        {"type(NimbraVoiceManager.GetInstance)", "function"},
        {"type(HotFixWindow.ShowTipsOneKey)", "function"},
        {"(Vector3(1, 2, 3) + Vector3.one).y", "3.0"},
        {"math.abs((Quaternion.Euler(0, 90, 0) * Vector3.forward).x - 1) < 1e-6", "true"},
        {"Color.red.r", "1.0"},
        {"(function() local go = GameObject('Probe') go.transform.position = Vector3(4, 5, 6) "
         "return go.transform.position.z end)()",
         "6.0"},
        {"(function() local go = GameObject('Gone') Object.DestroyImmediate(go) return IsNull(go) end)()",
         "true"},
        {"(function() PlayerPrefs.SetInt('k', 7) return PlayerPrefs.GetInt('k') end)()", "7"},
    };
    // Results are compared as text, so the number type shows: "7" is an integer and "6.0" a float.
    for (const auto& c : cases)
        EXPECT_EQ(Text(std::string("return ") + c.expr), c.result) << c.expr;
}

}  // namespace
