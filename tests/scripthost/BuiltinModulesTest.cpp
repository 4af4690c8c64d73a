/*
 * Exercises three Lua modules, rapidjson, lpeg and protobuf.c, by running short Lua chunks in the
 * fixture's interpreter and comparing what comes back as text. The fixture constructor adds the
 * host builtins, which the chunks then load with require. Result carries a chunk's value back to
 * C++ as a string, while ErrorOf serves the chunks that are expected to raise. The protobuf tests
 * add a stage: a schema is parsed and serialized in C++, handed to Lua in a global and loaded
 * before the test body, which then finds the module in the global pb.
 */
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>

#include "scripthost/LuaEnv.h"
#include "support/LuaTest.h"

namespace {

class BuiltinModulesTest : public testing_support::LuaTest {
protected:
    // The base part, and env with it, is complete before this body runs, and gtest calls SetUp
    // after construction, so a derived SetUp can already require the modules.
    BuiltinModulesTest() { ardenvale::AddHostBuiltins(env); }

    /// Runs `chunk` and returns its result converted with tostring.
    std::string Result(const std::string& chunk) {
        lua_State* L = env.L();
        // Wrapping the chunk in a function lets it hold locals and several statements before its
        // return. tostring uses the first returned value, so 'return v, e' yields v; a chunk that
        // returns nothing makes tostring raise, as it needs an argument. The chunk must not end in
        // a -- comment, which would swallow the closing text.
        Run("return tostring((function() " + chunk + " end)())").Push(L);
        // lua_tostring gives null for a value that is neither string nor number, and a std::string
        // must not be built from null, hence the fallback. The text is copied before the pop
        // because Lua's pointer is good only while the value is on the stack. The copy stops at a
        // zero byte, so chunks with binary results return lengths or single bytes instead.
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(nil)";
        lua_pop(L, 1);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// rapidjson

TEST_F(BuiltinModulesTest, JsonRoundTripsValuesExactly) {
    const std::string prelude = "local json = require 'rapidjson' ";
    struct Case {
        const char* chunk;
        const char* result;
    };
    const Case cases[] = {
        {"return json.encode({1, 2, 3})", "[1,2,3]"},
        {"return json.encode({a = 'x'})", R"({"a":"x"})"},
        {"return json.encode({})", "{}"},
        {"return json.encode(json.array({}))", "[]"},
        {"return json.encode(json.object({}))", "{}"},
        {"return json.encode({[1] = 'a', [3] = 'c'})", R"({"1":"a","3":"c"})"},
        {"return json.encode(9007199254740993)", "9007199254740993"},
        {"return json.encode(math.mininteger)", "-9223372036854775808"},
        {"return json.encode(0.1)", "0.1"},
        {"return json.encode({json.null, true})", "[null,true]"},
        {"return json.encode('a\"b\\0c')", R"("a\"b\u0000c")"},
        {"return json.decode('9007199254740993') == 9007199254740993", "true"},
        {"return math.type(json.decode('12'))", "integer"},
        {"return math.type(json.decode('1.5'))", "float"},
        {"return json.decode('[1,null,3]')[2] == json.null", "true"},
        {"return #json.decode('\"a\\\\u0000b\"')", "3"},
        // Decoded empty containers keep their kind when encoded again.
        {"return json.encode(json.decode('{\"a\":[],\"b\":{}}').a)", "[]"},
        {"return json.encode(json.decode('{\"a\":[],\"b\":{}}').b)", "{}"},
        {"return json.decode('{\"k\":{\"n\":[10,20]}}').k.n[2]", "20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Result(prelude + c.chunk), c.result) << c.chunk;
}

// decode reports bad text through its return values, so those checks use Result; encode raises, so
// its checks use ErrorOf.
TEST_F(BuiltinModulesTest, JsonErrors) {
    const std::string prelude = "local json = require 'rapidjson' ";
    // Bad text: nil and a message with the byte position.
    EXPECT_EQ(Result(prelude + "local v, e = json.decode('{\"a\":1,}') return e"),
              "rapidjson.decode: Missing a name for object member. at byte 7");
    // Positions count from 0: in '[1] x' the x is byte 4, and in the text of the check above the
    // closing brace is byte 7.
    EXPECT_EQ(Result(prelude + "local v, e = json.decode('[1] x') return e"),
              "rapidjson.decode: The document root must not be followed by other values. at byte 4");
    EXPECT_EQ(Result(prelude + "local v, e = json.decode('') return tostring(v) .. ' ' .. e"),
              "nil rapidjson.decode: The document is empty. at byte 0");
    // Deep nesting is limited by the Lua stack, not a crash.
    EXPECT_NE(Result(prelude + "local v, e = json.decode(string.rep('[', 2000000)) return e").find("at byte"),
              std::string::npos);
    // Values JSON cannot hold raise.
    EXPECT_NE(ErrorOf(prelude + "return json.encode(0/0)").find("NaN and infinity"), std::string::npos);
    EXPECT_NE(ErrorOf(prelude + "return json.encode(print)").find("cannot encode a function"),
              std::string::npos);
    // A table that contains itself would recurse without end, so the depth limit is what turns the
    // cycle into an error.
    EXPECT_NE(ErrorOf(prelude + "local t = {} t.t = t return json.encode(t)").find("deeper than 1000"),
              std::string::npos);
    EXPECT_NE(ErrorOf(prelude + "return json.encode({[true] = 1})").find("keys must be strings"),
              std::string::npos);
}

// Server answers with long number texts: decoded as tonumber (strtod) reads them, or refused with a
// clear message. "0." with 360 zeros used to end the client with SIGSEGV, and 25 zeros decoded to
// garbage.
TEST_F(BuiltinModulesTest, JsonLongNumbersDecodeExactlyOrFailClearly) {
    // same() compares math.type as well as the value, because in Lua 1 == 1.0 is true and an
    // integer decoded as a float would otherwise pass. A decode failure returns its message, so
    // the mismatch shows up in the test output.
    const std::string prelude = R"(
        local json = require 'rapidjson'
        local function same(text)
            local v, e = json.decode('{"n": ' .. text .. '}')
            if not v then return e end
            local want = tonumber(text)
            if math.type(v.n) ~= math.type(want) or v.n ~= want then
                return string.format('%s decoded as %s (%s)', text, v.n, math.type(v.n))
            end
            return 'same'
        end
    )";
    // Texts chosen around the edges of number parsing: the long 0.1000... is the exact decimal
    // value of the double 0.1, 2.2250738585072011e-308 lies just below the smallest normal double,
    // and 1e-400 underflows to zero. Sixty zeros, a 1 and e30 make 1e-31, so the exponent has to
    // be combined with the long fraction. The two 19-digit values are the ends of the 64-bit
    // integer range; the 30-digit one exceeds it and is read as a float.
    const std::string exact[] = {
        "0." + std::string(25, '0'),
        "0." + std::string(98, '0'),
        "-0." + std::string(40, '0') + "75",
        "0." + std::string(60, '0') + "1e30",
        "1" + std::string(30, '0') + ".5",
        "0.1000000000000000055511151231257827021181583404541015625",
        "2.2250738585072011e-308",
        "1e-400",
        "9223372036854775807",
        "-9223372036854775808",
        "123456789012345678901234567890",
    };
    for (const auto& text : exact)
        EXPECT_EQ(Result(prelude + "return same('" + text + "')"), "same") << text;

    struct Case {
        std::string text;
        const char* message;
    };
    // The number starts at byte 6, after the six characters {"n": and a space, and that start is
    // the position reported. The largest double is about 1.797e308, so 2e308 is too big although
    // its exponent alone would fit.
    const Case refused[] = {
        {"0." + std::string(360, '0'), "rapidjson.decode: Number too long. at byte 6"},
        {"1e309", "rapidjson.decode: Number too big to be stored in double. at byte 6"},
        {"2e308", "rapidjson.decode: Number too big to be stored in double. at byte 6"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Result(prelude + "return select(2, json.decode('{\"n\": " + c.text + "}'))"), c.message)
            << c.text.substr(0, 20);
}

// ---------------------------------------------------------------------------------------------
// lpeg

TEST_F(BuiltinModulesTest, LpegMatchesGrammars) {
    // The trailing * -1 matches only at the end of the subject, so '1,,2' gives nil instead of a
    // match of just '1'. In the result + binds tighter than .., so the three numbers are summed to
    // 60 before being joined.
    EXPECT_EQ(Result(R"(
        local lpeg = require 'lpeg'
        local digit = lpeg.R('09')
        local number = lpeg.C(digit^1) / tonumber
        local list = lpeg.Ct(number * (',' * number)^0) * -1
        local t = list:match('10,20,30')
        return #t .. ':' .. t[1] + t[2] + t[3] .. ':' .. tostring(list:match('1,,2')))"),
              "3:60:nil");
    EXPECT_NE(
        ErrorOf("local lpeg = require 'lpeg' return lpeg.R('abc')").find("range must have two characters"),
        std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// protobuf.c

std::string DescriptorSet() {
    // A descriptor has no map type: a map field is written as a repeated message whose nested type
    // has key = 1, value = 2 and map_entry set, which is how stock stands for a map from string to
    // int32.
    const char* text = R"pb(
        file {
          name: "game.proto"
          package: "game"
          syntax: "proto3"
          message_type {
            name: "Item"
            field { name: "id" number: 1 type: TYPE_INT64 label: LABEL_OPTIONAL }
            field { name: "name" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
            field { name: "count" number: 3 type: TYPE_INT32 label: LABEL_OPTIONAL }
          }
          message_type {
            name: "Bag"
            field { name: "owner" number: 1 type: TYPE_UINT64 label: LABEL_OPTIONAL }
            field { name: "items" number: 2 type: TYPE_MESSAGE type_name: ".game.Item" label: LABEL_REPEATED }
            field { name: "kind" number: 3 type: TYPE_ENUM type_name: ".game.Kind" label: LABEL_OPTIONAL }
            field { name: "tags" number: 4 type: TYPE_STRING label: LABEL_REPEATED }
            field { name: "blob" number: 5 type: TYPE_BYTES label: LABEL_OPTIONAL }
            field { name: "main" number: 6 type: TYPE_MESSAGE type_name: ".game.Item" label: LABEL_OPTIONAL }
            field { name: "ratio" number: 7 type: TYPE_DOUBLE label: LABEL_OPTIONAL }
            field { name: "ok" number: 8 type: TYPE_BOOL label: LABEL_OPTIONAL }
            field {
              name: "stock"
              number: 9
              type: TYPE_MESSAGE
              type_name: ".game.Bag.StockEntry"
              label: LABEL_REPEATED
            }
            nested_type {
              name: "StockEntry"
              field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
              field { name: "value" number: 2 type: TYPE_INT32 label: LABEL_OPTIONAL }
              options { map_entry: true }
            }
          }
          enum_type {
            name: "Kind"
            value { name: "NONE" number: 0 }
            value { name: "WEAPON" number: 2 }
          }
        }
    )pb";
    google::protobuf::FileDescriptorSet set;
    // An EXPECT, not an ASSERT, because gtest's fatal macros return without a value and so cannot
    // be used in a function that returns a string.
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &set));
    return set.SerializeAsString();
}

class ProtobufModuleTest : public BuiltinModulesTest {
protected:
    void SetUp() override {
        lua_State* L = env.L();
        std::string set = DescriptorSet();
        // The serialized set is binary and may hold zero bytes, so it is pushed with its length
        // and reaches the chunk as a global rather than pasted into Lua source.
        lua_pushlstring(L, set.data(), set.size());
        lua_setglobal(L, "SCHEMA");
        // Run for its side effects: pb is assigned as a global, not a local, so that later chunks
        // of the test can use it.
        Result("pb = require 'protobuf.c' return pb.load(SCHEMA)");
    }
};

// Fields are read back in a form that shows the conversion: kind goes in by name and comes out as
// the number 2, and the two-byte blob is checked by length and last byte. Booleans go through
// tostring because table.concat takes only strings and numbers. Empty input is a valid message
// with every field absent, which the second part uses to read defaults.
TEST_F(ProtobufModuleTest, EncodesAndDecodesMessages) {
    EXPECT_EQ(Result(R"(
        local bytes = pb.encode('game.Bag', {
            owner = -1,                                   -- uint64 max as its bit pattern
            items = {{id = 9007199254740993, name = 'sword', count = 2}, {id = math.mininteger}},
            kind = 'WEAPON', tags = {'a', 'b'}, blob = '\0\255', main = {name = 'shield'},
            ratio = 0.25, ok = true, stock = {arrows = 40},
        })
        local b = pb.decode('game.Bag', bytes)
        return table.concat({b.owner, b.items[1].id, b.items[1].name, b.items[1].count, b.items[2].id,
            b.kind, b.tags[1] .. b.tags[2], #b.blob, b.blob:byte(2), b.main.name, b.ratio, tostring(b.ok),
            b.stock.arrows, #b.items}, ' '))"),
              "-1 9007199254740993 sword 2 -9223372036854775808 2 ab 2 255 shield 0.25 true 40 2");
    // Absent fields read as their defaults; absent messages as nil; repeated fields as empty arrays.
    EXPECT_EQ(Result(R"(
        local b = pb.decode('game.Bag', '')
        return table.concat({b.owner, b.kind, #b.items, tostring(b.main), tostring(b.ok), tostring(b.blob == '')}, ' '))"),
              "0 0 0 nil false true");
    // has answers false for an unknown type, where encode and decode raise for the same name.
    EXPECT_EQ(Result("return tostring(pb.has('game.Item')) .. tostring(pb.has('game.Nope'))"), "truefalse");
}

// Misuse by the script raises, while bad input bytes give nil and a message. The truncated message
// is 9 bytes whole: 2 for id, then a tag, a length and the 5 letters of sword. Cutting 2 leaves 7,
// with a length of 5 but only 3 letters after it.
TEST_F(ProtobufModuleTest, ClearErrors) {
    struct Case {
        const char* chunk;
        const char* message;
    };
    // 2^40 is a float in Lua, yet it fails on range and not on type: a float with a whole value
    // passes as an integer, 1.5 does not. A number is not turned into text for a string field, and
    // byte 255 cannot occur in UTF-8.
    const Case cases[] = {
        {"pb.encode('game.Nope', {})", "unknown message type 'game.Nope'"},
        {"pb.decode('game.Nope', '')", "unknown message type 'game.Nope'"},
        {"pb.encode('game.Item', {id = 'x'})", "field 'game.Item.id' expects an integer, got string"},
        {"pb.encode('game.Item', {id = 1.5})", "field 'game.Item.id' expects an integer, got number"},
        {"pb.encode('game.Item', {count = 2^40})", "game.Item.count': 1099511627776 out of range"},
        {"pb.encode('game.Item', {name = 5})", "field 'game.Item.name' expects a string, got number"},
        {"pb.encode('game.Item', {name = '\\255'})", "needs UTF-8 text"},
        {"pb.encode('game.Item', {nick = 'x'})", "game.Item has no field 'nick'"},
        {"pb.encode('game.Bag', {kind = 'ARMOUR'})", "ARMOUR is not a value of game.Kind"},
        {"pb.encode('game.Bag', {items = 5})", "expects a table (array), got number"},
        {"pb.load('not a descriptor set')", "not a serialized FileDescriptorSet"},
    };
    // Messages are matched as substrings, since several entries give just a part of the text. The
    // streamed ErrorOf runs the chunk a second time, but only when the check fails.
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.chunk).find(c.message), std::string::npos) << c.chunk << ": " << ErrorOf(c.chunk);

    // Truncated or malformed bytes: nil and a message, never a crash.
    EXPECT_EQ(Result(R"(
        local bytes = pb.encode('game.Item', {id = 7, name = 'sword'})
        local v, e = pb.decode('game.Item', bytes:sub(1, #bytes - 2))
        return tostring(v) .. ' | ' .. e)"),
              "nil | protobuf.c.decode: game.Item: the 7 bytes are invalid or truncated");
}

}  // namespace
