// The built-in module "rapidjson": JSON text to Lua values and back, on RapidJSON.
//
//   local json = require "rapidjson"
//   json.encode(value [, {pretty = true}])  -> text; raises on values JSON cannot hold
//   json.decode(text)                        -> value, or nil and "... at byte N" for bad text
//   json.null                                -> the JSON null (decoded nulls are this value)
//   json.array(t) / json.object(t)           -> t, marked to encode as an array / an object
//   json.isarray(t)                          -> true for a table marked or decoded as an array
//
// Encoding: a table marked by array()/object() (decoded tables are marked) encodes as marked; an
// unmarked table whose keys are exactly 1..n (n > 0) is an array, any other unmarked table is an
// object (so an unmarked empty table is "{}"). Object keys are strings, or integers written as
// decimal text. Integers are exact 64-bit values; floats use the shortest text that reads back the
// same; NaN and infinities are errors, and so are nesting beyond 1000 levels (cycles) and values of
// other types (functions, userdata other than null).
// Decoding: integers within 64 bits become Lua integers, other numbers floats (correctly rounded;
// a number of more than 100 characters or beyond the range of a float is bad text); strings keep
// every byte (embedded zeros included); nesting is limited by the Lua stack, not the C++ stack.

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <string>
#include <vector>

#include <lua5.4/lua.hpp>

#include "engine/io/Json.h"

namespace ardenvale {

namespace {

const char* const kArrayMeta = "rapidjson.array";
const char* const kObjectMeta = "rapidjson.object";
constexpr int kMaxDepth = 1000;

void PushNull(lua_State* L) {
    lua_pushlightuserdata(L, nullptr);
}

bool IsNull(lua_State* L, int i) {
    return lua_islightuserdata(L, i) && lua_touserdata(L, i) == nullptr;
}

void Mark(lua_State* L, int table, const char* meta) {
    table = lua_absindex(L, table);
    luaL_getmetatable(L, meta);
    lua_setmetatable(L, table);
}

/// "array", "object" or nullptr for the table at `i`.
const char* MarkOf(lua_State* L, int i) {
    if (!lua_getmetatable(L, i)) return nullptr;
    const char* kind = nullptr;
    luaL_getmetatable(L, kArrayMeta);
    if (lua_rawequal(L, -1, -2)) kind = "array";
    lua_pop(L, 1);
    luaL_getmetatable(L, kObjectMeta);
    if (lua_rawequal(L, -1, -2)) kind = "object";
    lua_pop(L, 2);
    return kind;
}

// ---------------------------------------------------------------------------------------------
// Decoding: a SAX handler that builds the Lua value on the Lua stack.

struct Builder {
    lua_State* L;
    std::vector<lua_Integer> next;  // per open container: next array index, or 0 for an object
    bool tooDeep = false;

    bool Room() {
        if (!lua_checkstack(L, 4)) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool Value() {
        // a value is on top: store it into the enclosing container
        if (next.empty()) return true;
        if (next.back() > 0) {
            lua_rawseti(L, -2, next.back()++);
        } else {
            lua_rawset(L, -3);  // key below value
        }
        return true;
    }
    bool Null() { return Room() && (PushNull(L), Value()); }
    bool Bool(bool b) { return Room() && (lua_pushboolean(L, b), Value()); }
    bool Int(int i) { return Room() && (lua_pushinteger(L, i), Value()); }
    bool Uint(unsigned u) { return Room() && (lua_pushinteger(L, static_cast<lua_Integer>(u)), Value()); }
    bool Int64(int64_t i) { return Room() && (lua_pushinteger(L, static_cast<lua_Integer>(i)), Value()); }
    bool Uint64(uint64_t u) {
        if (!Room()) return false;
        if (u <= static_cast<uint64_t>(INT64_MAX))
            lua_pushinteger(L, static_cast<lua_Integer>(u));
        else
            lua_pushnumber(L, static_cast<lua_Number>(u));
        return Value();
    }
    bool Double(double d) { return Room() && (lua_pushnumber(L, d), Value()); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return Room() && (lua_pushlstring(L, s, n), Value());
    }
    /// Pushes the table of an object or an array; `first`: 1 for an array (its next index), 0 for an object.
    bool Open(const char* meta, lua_Integer first) {
        if (!Room()) return false;
        lua_createtable(L, 0, 0);
        Mark(L, -1, meta);
        next.push_back(first);
        return true;
    }
    bool StartObject() { return Open(kObjectMeta, 0); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        return Room() && (lua_pushlstring(L, s, n), true);
    }
    bool EndObject(rapidjson::SizeType) {
        next.pop_back();
        return Value();
    }
    bool StartArray() { return Open(kArrayMeta, 1); }
    bool EndArray(rapidjson::SizeType) {
        next.pop_back();
        return Value();
    }
};

int Decode(lua_State* L) {
    size_t len = 0;
    const char* text = luaL_checklstring(L, 1, &len);
    int top = lua_gettop(L);
    Builder builder{L, {}, false};
    size_t end = 0;
    auto error = kestrel::ReadJson<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(
        std::string_view(text, len), builder, &end);
    std::string problem;
    size_t offset = 0;
    if (error) {
        problem = builder.tooDeep ? "nesting too deep" : error->message;
        offset = error->offset;
    } else {
        // Only white space may follow the value.
        size_t pos = end;
        while (pos < len && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
        if (pos < len) {
            problem = "The document root must not be followed by other values.";
            offset = pos;
        }
    }
    if (!problem.empty()) {
        lua_settop(L, top);
        lua_pushnil(L);
        lua_pushfstring(L, "rapidjson.decode: %s at byte %d", problem.c_str(), static_cast<int>(offset));
        return 2;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Encoding.

template <class Writer>
struct Encoder {
    lua_State* L;
    Writer& w;

    [[noreturn]] void Fail(const char* what) {
        luaL_error(L, "rapidjson.encode: %s", what);
        std::abort();
    }

    bool IsSequence(int i, lua_Integer& n) {
        n = static_cast<lua_Integer>(lua_rawlen(L, i));
        if (n == 0) return false;
        lua_Integer count = 0;
        lua_pushnil(L);
        while (lua_next(L, i)) {
            lua_pop(L, 1);
            if (!lua_isinteger(L, -1)) {
                lua_pop(L, 1);
                return false;
            }
            lua_Integer k = lua_tointeger(L, -1);
            if (k < 1 || k > n) {
                lua_pop(L, 1);
                return false;
            }
            ++count;
        }
        return count == n;
    }

    void Encode(int i, int depth) {
        i = lua_absindex(L, i);
        if (depth > kMaxDepth) Fail("nesting deeper than 1000 levels (a cycle?)");
        if (!lua_checkstack(L, 4)) Fail("out of Lua stack");
        switch (lua_type(L, i)) {
            case LUA_TNIL:
                w.Null();
                return;
            case LUA_TBOOLEAN:
                w.Bool(lua_toboolean(L, i) != 0);
                return;
            case LUA_TNUMBER:
                if (lua_isinteger(L, i)) {
                    w.Int64(static_cast<int64_t>(lua_tointeger(L, i)));
                } else {
                    double d = lua_tonumber(L, i);
                    if (!std::isfinite(d)) Fail("NaN and infinity have no JSON form");
                    w.Double(d);
                }
                return;
            case LUA_TSTRING: {
                size_t n = 0;
                const char* s = lua_tolstring(L, i, &n);
                w.String(s, static_cast<rapidjson::SizeType>(n), true);
                return;
            }
            case LUA_TLIGHTUSERDATA:
                if (IsNull(L, i)) {
                    w.Null();
                    return;
                }
                break;
            case LUA_TTABLE: {
                const char* mark = MarkOf(L, i);
                lua_Integer n = 0;
                bool array = mark ? std::string(mark) == "array" : IsSequence(i, n);
                if (array) {
                    n = static_cast<lua_Integer>(lua_rawlen(L, i));
                    w.StartArray();
                    for (lua_Integer k = 1; k <= n; ++k) {
                        lua_rawgeti(L, i, k);
                        Encode(-1, depth + 1);
                        lua_pop(L, 1);
                    }
                    w.EndArray();
                } else {
                    w.StartObject();
                    lua_pushnil(L);
                    while (lua_next(L, i)) {
                        if (lua_type(L, -2) == LUA_TSTRING) {
                            size_t kn = 0;
                            const char* k = lua_tolstring(L, -2, &kn);
                            w.Key(k, static_cast<rapidjson::SizeType>(kn), true);
                        } else if (lua_isinteger(L, -2)) {
                            std::string k = std::to_string(lua_tointeger(L, -2));
                            w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()), true);
                        } else {
                            Fail("object keys must be strings or integers");
                        }
                        Encode(-1, depth + 1);
                        lua_pop(L, 1);
                    }
                    w.EndObject();
                }
                return;
            }
            default:
                break;
        }
        luaL_error(L, "rapidjson.encode: cannot encode a %s value", luaL_typename(L, i));
    }
};

int Encode(lua_State* L) {
    luaL_checkany(L, 1);
    bool pretty = false;
    if (lua_istable(L, 2)) {
        lua_getfield(L, 2, "pretty");
        pretty = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
    }
    lua_settop(L, 1);
    // The buffer lives in a userdata so that a Lua error on the way frees it.
    auto* buffer =
        static_cast<rapidjson::StringBuffer*>(lua_newuserdatauv(L, sizeof(rapidjson::StringBuffer), 0));
    new (buffer) rapidjson::StringBuffer();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        static_cast<rapidjson::StringBuffer*>(lua_touserdata(S, 1))->~GenericStringBuffer();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(*buffer);
        w.SetIndent(' ', 2);
        Encoder<decltype(w)>{L, w}.Encode(1, 0);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> w(*buffer);
        Encoder<decltype(w)>{L, w}.Encode(1, 0);
    }
    lua_pushlstring(L, buffer->GetString(), buffer->GetSize());
    return 1;
}

// rapidjson.array(t) and rapidjson.object(t): mark the table and return it.
int MarkTable(lua_State* L, const char* meta) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    Mark(L, 1, meta);
    return 1;
}

int MarkArray(lua_State* L) {
    return MarkTable(L, kArrayMeta);
}

int MarkObject(lua_State* L) {
    return MarkTable(L, kObjectMeta);
}

int IsArray(lua_State* L) {
    const char* mark = lua_istable(L, 1) ? MarkOf(L, 1) : nullptr;
    lua_pushboolean(L, mark && std::string(mark) == "array");
    return 1;
}

}  // namespace

int luaopen_rapidjson(lua_State* L) {
    luaL_newmetatable(L, kArrayMeta);
    lua_pushliteral(L, "array");
    lua_setfield(L, -2, "__jsontype");
    lua_pop(L, 1);
    luaL_newmetatable(L, kObjectMeta);
    lua_pushliteral(L, "object");
    lua_setfield(L, -2, "__jsontype");
    lua_pop(L, 1);

    const luaL_Reg fns[] = {{"encode", &Encode},     {"decode", &Decode},   {"array", &MarkArray},
                            {"object", &MarkObject}, {"isarray", &IsArray}, {nullptr, nullptr}};
    luaL_newlib(L, fns);
    PushNull(L);
    lua_setfield(L, -2, "null");
    return 1;
}

}  // namespace ardenvale
