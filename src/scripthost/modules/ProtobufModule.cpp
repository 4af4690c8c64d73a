// The built-in module "protobuf.c": protocol-buffer messages to Lua tables and back, over
// libprotobuf's dynamic messages. Schemas arrive as serialized FileDescriptorSet bytes (what
// `protoc --include_imports --descriptor_set_out` writes).
//
//   local pb = require "protobuf.c"
//   pb.load(descriptorSetBytes)        -> number of files added; raises on a bad set
//   pb.encode("pkg.Msg", t)            -> bytes; raises on unknown types, fields or wrong values
//   pb.decode("pkg.Msg", bytes)        -> table, or nil and a message for invalid/truncated bytes;
//                                         raises on unknown types
//   pb.has("pkg.Msg")                  -> whether the type is known
//
// Values: 32- and 64-bit integer fields are Lua integers, exact (uint64 travels as its two's-
// complement bit pattern: values above 2^63-1 read as negative integers); float and double are
// numbers; bool is boolean; string and bytes are Lua strings (proto3 strings must be UTF-8); enums
// are their numbers (encode also takes the value's name); nested messages are tables; repeated fields
// are arrays; map fields are tables of key = value.
// Decoded tables hold every singular scalar, enum and string field (the default when absent),
// every repeated and map field (possibly empty), and message fields and oneof members only when set.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <limits>
#include <memory>
#include <string>

#include <lua5.4/lua.hpp>

namespace ardenvale {

namespace pb = google::protobuf;

namespace {

// Keeps one set of message schemas per Lua state and converts values between Lua tables and
// dynamic messages by walking the field descriptors. The registry slot under this key holds that
// set, so luaopen_protobuf_c must run before any other function here, and Load must have added a
// type before Encode or Decode can find it. Encode fills a fresh message through the mutual
// recursion of Fill and Put, then serializes it. Decode parses the bytes first and then builds
// tables through the mutual recursion of PushMessage and PushValue. In both directions a depth
// counter bounds the recursion.
const char* const kRegistryKey = "protobuf.c.pool";

// Everything that must outlive a single call: the descriptors and the message prototypes built
// from them. One instance belongs to each Lua state and is deleted by GcSchemas.
struct Schemas {
    // Starts empty and has no fallback to the types compiled into the program, so even
    // google/protobuf/timestamp.proto has to arrive through Load before a file can import it.
    pb::DescriptorPool pool;
    // Must stay declared after pool: members are destroyed in reverse order, so the factory and
    // its prototypes go before the descriptors they point to.
    pb::DynamicMessageFactory factory{&pool};
};

// Popping the userdata is harmless because the registry still refers to it, so the returned
// reference stays valid until the state closes.
Schemas& Get(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    auto* s = *static_cast<Schemas**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *s;
}

// Joins the errors of one file build into a single line, since a build can report several before
// it gives up. Two errors read like "a.proto: pkg.M: first; a.proto: second", the element being
// left out when it is empty.
class Collector : public pb::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& filename, const std::string& element, const pb::Message*, ErrorLocation,
                  const std::string& message) override {
        if (!text.empty()) text += "; ";
        text += filename + ": " + (element.empty() ? "" : element + ": ") + message;
    }
    std::string text;
};

// Reads the type name from argument 1 and raises a Lua error when the pool lacks it, so callers
// never see null. The name must be the full one with its package; op only completes the error
// text.
const pb::Descriptor* FindType(lua_State* L, const char* op) {
    const char* name = luaL_checkstring(L, 1);
    const pb::Descriptor* d = Get(L).pool.FindMessageTypeByName(name);
    if (!d) luaL_error(L, "protobuf.c.%s: unknown message type '%s'", op, name);
    return d;
}

// Strict check that decodes each code point. For the bytes C3 A9, C3 >> 5 is 6, so the length is 2
// and cp starts at 3; adding the low six bits of A9 gives 0xE9. Empty text is valid.
bool ValidUtf8(const char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Length 0 marks a byte that cannot start a sequence, such as a lone continuation byte
        // 0x80. The second test refuses a sequence cut off by the end of the text, which also
        // keeps the inner loop inside the buffer.
        if (len == 0 || i + len > n) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Refuses overlong forms, surrogates and values past 0x10FFFF. C0 80 decodes to 0, below
        // the 0x80 that needs two bytes; ED A0 80 decodes to 0xD800, a surrogate.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encoding.

/// Sets a single field or adds to a repeated one, through the typed pair of reflection calls.
template <class T, class Set, class Add>
void Store(pb::Message& m, const pb::FieldDescriptor* f, T value, Set set, Add add) {
    const pb::Reflection* r = m.GetReflection();
    // The choice must match the field: libprotobuf treats a Set call on a repeated field, or an
    // Add call on a single one, as a fatal usage error.
    if (f->is_repeated())
        (r->*add)(&m, f, std::move(value));
    else
        (r->*set)(&m, f, std::move(value));
}

struct Encoder {
    lua_State* L;

    // Raises the type mismatch as a Lua error. luaL_error does not return but is declared as
    // returning int, so the abort after it is there to honour noreturn.
    [[noreturn]] void Fail(const pb::FieldDescriptor* f, const char* expected, int index) {
        luaL_error(L, "protobuf.c.encode: field '%s' expects %s, got %s", f->full_name().c_str(), expected,
                   luaL_typename(L, index));
        std::abort();
    }

    // Returns the integer at i if it lies in lo..hi, both ends included, so callers can cast to
    // the narrower type without loss.
    lua_Integer Integer(const pb::FieldDescriptor* f, int i, lua_Integer lo, lua_Integer hi) {
        int ok = 0;
        lua_Integer v = lua_tointegerx(L, i, &ok);
        // lua_tointegerx alone would also convert the string "3", so the type is tested too. A
        // float with an integral value passes: 3.0 gives 3, while 3.5 is refused.
        if (!ok || lua_type(L, i) != LUA_TNUMBER) Fail(f, "an integer", i);
        if (v < lo || v > hi)
            luaL_error(L, "protobuf.c.encode: field '%s': %I out of range", f->full_name().c_str(), v);
        return v;
    }
    double Number(const pb::FieldDescriptor* f, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) Fail(f, "a number", i);
        return lua_tonumber(L, i);
    }
    std::string Text(const pb::FieldDescriptor* f, int i) {
        // Numbers are refused rather than converted. This matters for map keys: lua_tolstring
        // changes a number into a string in place, and doing that to a key would confuse the
        // lua_next loop in Fill.
        if (lua_type(L, i) != LUA_TSTRING) Fail(f, "a string", i);
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        // Only proto3 string fields are checked; bytes fields and proto2 strings pass through
        // unchanged. The length comes from Lua, so embedded zero bytes are kept.
        if (f->type() == pb::FieldDescriptor::TYPE_STRING &&
            f->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3 && !ValidUtf8(s, n))
            luaL_error(L, "protobuf.c.encode: field '%s' is a string and needs UTF-8 text",
                       f->full_name().c_str());
        return std::string(s, n);
    }
    // Accepts a value name or a number and returns its descriptor, never null. A number the enum
    // does not declare is an error, even where proto3 would allow it on the wire.
    const pb::EnumValueDescriptor* EnumValue(const pb::FieldDescriptor* f, int i) {
        const pb::EnumDescriptor* e = f->enum_type();
        const pb::EnumValueDescriptor* v = nullptr;
        if (lua_type(L, i) == LUA_TSTRING) {
            v = e->FindValueByName(lua_tostring(L, i));
        } else if (lua_type(L, i) == LUA_TNUMBER) {
            lua_Integer n =
                Integer(f, i, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            v = e->FindValueByNumber(static_cast<int>(n));
        } else {
            Fail(f, "an enum number or name", i);
        }
        if (!v)
            luaL_error(L, "protobuf.c.encode: field '%s': %s is not a value of %s", f->full_name().c_str(),
                       luaL_tolstring(L, i, nullptr), e->full_name().c_str());
        return v;
    }

    /// Sets (or, for a repeated field, adds) the value at `i`.
    void Put(pb::Message& m, const pb::FieldDescriptor* f, int i, int depth) {
        using FD = pb::FieldDescriptor;
        using R = pb::Reflection;
        switch (f->cpp_type()) {
            case FD::CPPTYPE_INT32:
                // The limits passed to Integer are what make the cast exact; the unsigned 32-bit
                // case below likewise starts at 0, so -1 is an error there and not 4294967295.
                Store(m, f, static_cast<int32_t>(Integer(f, i, INT32_MIN, INT32_MAX)), &R::SetInt32,
                      &R::AddInt32);
                break;
            case FD::CPPTYPE_INT64:
                Store(m, f, static_cast<int64_t>(Integer(f, i, LUA_MININTEGER, LUA_MAXINTEGER)), &R::SetInt64,
                      &R::AddInt64);
                break;
            case FD::CPPTYPE_UINT32:
                Store(m, f, static_cast<uint32_t>(Integer(f, i, 0, UINT32_MAX)), &R::SetUInt32,
                      &R::AddUInt32);
                break;
            case FD::CPPTYPE_UINT64:
                // The full signed range is allowed because the cast keeps the bits: -1 is stored
                // as 18446744073709551615, and Decode turns it back into -1.
                Store(m, f, static_cast<uint64_t>(Integer(f, i, LUA_MININTEGER, LUA_MAXINTEGER)),
                      &R::SetUInt64, &R::AddUInt64);
                break;
            case FD::CPPTYPE_FLOAT:
                // Rounds to single precision, so 0.1 comes back from a decode as about
                // 0.100000001.
                Store(m, f, static_cast<float>(Number(f, i)), &R::SetFloat, &R::AddFloat);
                break;
            case FD::CPPTYPE_DOUBLE:
                Store(m, f, Number(f, i), &R::SetDouble, &R::AddDouble);
                break;
            case FD::CPPTYPE_BOOL:
                if (!lua_isboolean(L, i)) Fail(f, "a boolean", i);
                Store(m, f, lua_toboolean(L, i) != 0, &R::SetBool, &R::AddBool);
                break;
            case FD::CPPTYPE_STRING:
                Store(m, f, Text(f, i), &R::SetString, &R::AddString);
                break;
            case FD::CPPTYPE_ENUM:
                Store(m, f, EnumValue(f, i), &R::SetEnum, &R::AddEnum);
                break;
            case FD::CPPTYPE_MESSAGE: {
                if (!lua_istable(L, i)) Fail(f, "a table", i);
                const R* r = m.GetReflection();
                // Both calls return a submessage owned by m, so nothing is freed here.
                // MutableMessage also marks the field as set, so an empty table encodes a present
                // but empty message.
                pb::Message* sub = f->is_repeated() ? r->AddMessage(&m, f) : r->MutableMessage(&m, f);
                Fill(*sub, i, depth + 1);
                break;
            }
        }
    }

    // Copies the table at t into m, one field per key, and calls itself through Put for nested
    // messages. The stack is level again on return, which the lua_next loops of the caller rely
    // on.
    void Fill(pb::Message& m, int t, int depth) {
        // A relative index would point elsewhere after the first push.
        t = lua_absindex(L, t);
        // The top message has depth 0 and a nested one adds 1, so 100 levels below the top still
        // pass. A message inside a map value adds 2, one for the entry and one for itself. A table
        // that contains itself ends here instead of exhausting the C stack.
        if (depth > 100) luaL_error(L, "protobuf.c.encode: nesting deeper than 100 levels (a cycle?)");
        // Each level leaves up to four slots in use while it recurses: key and value, and for a
        // map the inner key and value as well.
        luaL_checkstack(L, 8, "protobuf.c.encode");
        const pb::Descriptor* d = m.GetDescriptor();
        lua_pushnil(L);
        while (lua_next(L, t)) {
            // Must come before lua_tostring, which would convert a number key in place and break
            // the traversal.
            if (lua_type(L, -2) != LUA_TSTRING)
                luaL_error(L, "protobuf.c.encode: %s: field names must be strings", d->full_name().c_str());
            const char* name = lua_tostring(L, -2);
            const pb::FieldDescriptor* f = d->FindFieldByName(name);
            if (!f) luaL_error(L, "protobuf.c.encode: %s has no field '%s'", d->full_name().c_str(), name);
            int v = lua_gettop(L);
            if (f->is_map()) {
                if (!lua_istable(L, v)) Fail(f, "a table (map)", v);
                const pb::FieldDescriptor* kf = f->message_type()->map_key();
                const pb::FieldDescriptor* vf = f->message_type()->map_value();
                lua_pushnil(L);
                while (lua_next(L, v)) {
                    // A map field is stored as repeated entry messages, each with one key field
                    // and one value field, so Put can fill both halves like ordinary single
                    // fields.
                    pb::Message* entry = m.GetReflection()->AddMessage(&m, f);
                    Put(*entry, kf, lua_gettop(L) - 1, depth + 1);
                    Put(*entry, vf, lua_gettop(L), depth + 1);
                    lua_pop(L, 1);
                }
            } else if (f->is_repeated()) {
                if (!lua_istable(L, v)) Fail(f, "a table (array)", v);
                // The raw length ignores metamethods and keys outside the sequence, so {x = 1}
                // encodes as an empty array. A hole that falls inside the length reaches Put as
                // nil and raises an error.
                lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, v));
                for (lua_Integer k = 1; k <= n; ++k) {
                    lua_rawgeti(L, v, k);
                    Put(m, f, lua_gettop(L), depth);
                    lua_pop(L, 1);
                }
            } else {
                // lua_next never yields a nil value, so a missing key simply leaves its field
                // unset. If the table names two members of one oneof, the one visited last wins,
                // and Lua does not define that order.
                Put(m, f, v, depth);
            }
            lua_pop(L, 1);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Decoding.

/// The value of a single field (`index` < 0) or the element `index` of a repeated one.
template <class Get, class GetRepeated>
auto Read(const pb::Message& m, const pb::FieldDescriptor* f, int index, Get get, GetRepeated getRepeated) {
    const pb::Reflection* r = m.GetReflection();
    return index >= 0 ? (r->*getRepeated)(m, f, index) : (r->*get)(m, f);
}

void PushMessage(lua_State* L, const pb::Message& m, int depth);

// Pushes exactly one value. Index -1 reads a single field; 0 and up reads that element of a
// repeated field.
void PushValue(lua_State* L, const pb::Message& m, const pb::FieldDescriptor* f, int index, int depth) {
    const pb::Reflection* r = m.GetReflection();
    bool rep = index >= 0;
    using FD = pb::FieldDescriptor;
    using R = pb::Reflection;
    switch (f->cpp_type()) {
        case FD::CPPTYPE_INT32:
            lua_pushinteger(L, Read(m, f, index, &R::GetInt32, &R::GetRepeatedInt32));
            break;
        case FD::CPPTYPE_INT64:
            lua_pushinteger(L, Read(m, f, index, &R::GetInt64, &R::GetRepeatedInt64));
            break;
        case FD::CPPTYPE_UINT32:
            lua_pushinteger(L, Read(m, f, index, &R::GetUInt32, &R::GetRepeatedUInt32));
            break;
        case FD::CPPTYPE_UINT64:
            lua_pushinteger(
                L, static_cast<lua_Integer>(Read(m, f, index, &R::GetUInt64, &R::GetRepeatedUInt64)));
            break;
        case FD::CPPTYPE_FLOAT:
            lua_pushnumber(L, Read(m, f, index, &R::GetFloat, &R::GetRepeatedFloat));
            break;
        case FD::CPPTYPE_DOUBLE:
            lua_pushnumber(L, Read(m, f, index, &R::GetDouble, &R::GetRepeatedDouble));
            break;
        case FD::CPPTYPE_BOOL:
            lua_pushboolean(L, Read(m, f, index, &R::GetBool, &R::GetRepeatedBool));
            break;
        case FD::CPPTYPE_STRING: {
            // The reference returned below may point into the message or into scratch, so scratch
            // has to live until lua_pushlstring has copied the bytes.
            std::string scratch;
            const std::string& s = rep ? r->GetRepeatedStringReference(m, f, index, &scratch)
                                       : r->GetStringReference(m, f, &scratch);
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case FD::CPPTYPE_ENUM:
            // Reads the plain number rather than a descriptor, so a proto3 value that the enum
            // does not declare still comes through.
            lua_pushinteger(L, Read(m, f, index, &R::GetEnumValue, &R::GetRepeatedEnumValue));
            break;
        case FD::CPPTYPE_MESSAGE:
            PushMessage(L, rep ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f), depth + 1);
            break;
    }
}

// Leaves one new table on the stack, filled in descriptor order. Depth is counted as in Fill, so
// nesting that passes there passes here too.
void PushMessage(lua_State* L, const pb::Message& m, int depth) {
    luaL_checkstack(L, 8, "protobuf.c.decode");
    if (depth > 100) luaL_error(L, "protobuf.c.decode: nesting deeper than 100 levels");
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    lua_createtable(L, 0, d->field_count());
    for (int k = 0; k < d->field_count(); ++k) {
        const pb::FieldDescriptor* f = d->field(k);
        if (f->is_map()) {
            lua_createtable(L, 0, r->FieldSize(m, f));
            for (int e = 0; e < r->FieldSize(m, f); ++e) {
                const pb::Message& entry = r->GetRepeatedMessage(m, f, e);
                // Both halves are read without a presence check, so an entry that lacks its key or
                // value on the wire yields the default. lua_rawset then takes key and value off
                // the stack.
                PushValue(L, entry, entry.GetDescriptor()->map_key(), -1, depth + 1);
                PushValue(L, entry, entry.GetDescriptor()->map_value(), -1, depth + 1);
                lua_rawset(L, -3);
            }
        } else if (f->is_repeated()) {
            int n = r->FieldSize(m, f);
            lua_createtable(L, n, 0);
            for (int e = 0; e < n; ++e) {
                PushValue(L, m, f, e, depth);
                // Elements count from 0 in the message and from 1 in Lua.
                lua_rawseti(L, -2, e + 1);
            }
        } else if ((f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE || f->containing_oneof()) &&
                   !r->HasField(m, f)) {
            continue;
        } else {
            PushValue(L, m, f, -1, depth);
        }
        lua_setfield(L, -2, f->name().c_str());
    }
}

// ---------------------------------------------------------------------------------------------

int Load(lua_State* L) {
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, 1, &n);
    pb::FileDescriptorSet set;
    if (!set.ParseFromArray(bytes, static_cast<int>(n)))
        return luaL_error(L, "protobuf.c.load: the bytes are not a serialized FileDescriptorSet");
    Schemas& s = Get(L);
    // Files may come in any order: build what can be built until nothing more can.
    std::vector<const pb::FileDescriptorProto*> pending;
    // Files are matched by name alone, so loading the same set twice returns 0, and changed
    // contents under a known name are ignored.
    for (const auto& f : set.file())
        if (!s.pool.FindFileByName(f.name())) pending.push_back(&f);
    int added = 0;
    std::string errors;
    // Each pass builds the files whose imports are all in the pool. With a importing b, b
    // importing c, and the order a, b, c, the first pass builds c, the second b and the third a.
    while (!pending.empty()) {
        std::vector<const pb::FileDescriptorProto*> later;
        errors.clear();
        for (const auto* f : pending) {
            bool ready = true;
            for (const auto& dep : f->dependency())
                if (!s.pool.FindFileByName(dep)) ready = false;
            if (!ready) {
                later.push_back(f);
                continue;
            }
            Collector c;
            if (!s.pool.BuildFileCollectingErrors(*f, &c)) {
                errors = c.text;
                break;
            }
            ++added;
        }
        if (!errors.empty()) break;
        // A pass that built nothing would repeat forever, so this is what ends the loop for a
        // missing import, and for files that import each other.
        if (later.size() == pending.size()) {
            errors = pending.front()->name() + ": imports a file that is not in the set";
            break;
        }
        pending.swap(later);
    }
    if (!errors.empty()) return luaL_error(L, "protobuf.c.load: %s", errors.c_str());
    lua_pushinteger(L, added);
    return 1;
}

int Encode(lua_State* L) {
    const pb::Descriptor* d = FindType(L, "encode");
    luaL_checktype(L, 2, LUA_TTABLE);
    // The factory keeps the prototype; New returns a separate message that this function owns.
    std::unique_ptr<pb::Message> m(Get(L).factory.GetPrototype(d)->New());
    Encoder{L}.Fill(*m, 2, 0);
    // Applies to proto2 required fields, at any nesting level. It comes before serializing because
    // SerializeToString expects a fully initialized message.
    if (!m->IsInitialized())
        return luaL_error(L, "protobuf.c.encode: %s is missing required fields: %s", d->full_name().c_str(),
                          m->InitializationErrorString().c_str());
    std::string out;
    m->SerializeToString(&out);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int Decode(lua_State* L) {
    const pb::Descriptor* d = FindType(L, "decode");
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, 2, &n);
    std::unique_ptr<pb::Message> m(Get(L).factory.GetPrototype(d)->New());
    // The size test comes first because the parser takes an int length. The partial parse
    // tolerates missing required fields, so they get their own message below instead of being
    // reported as bad bytes.
    if (n > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !m->ParsePartialFromArray(bytes, static_cast<int>(n))) {
        lua_pushnil(L);
        lua_pushfstring(L, "protobuf.c.decode: %s: the %d bytes are invalid or truncated",
                        d->full_name().c_str(), static_cast<int>(n));
        return 2;
    }
    if (!m->IsInitialized()) {
        lua_pushnil(L);
        lua_pushfstring(L, "protobuf.c.decode: %s is missing required fields: %s", d->full_name().c_str(),
                        m->InitializationErrorString().c_str());
        return 2;
    }
    PushMessage(L, *m, 0);
    return 1;
}

int Has(lua_State* L) {
    lua_pushboolean(L, Get(L).pool.FindMessageTypeByName(luaL_checkstring(L, 1)) != nullptr);
    return 1;
}

// Runs when the state closes, since the registry holds the userdata until then. The userdata
// contains only a pointer, so the object itself is deleted here.
int GcSchemas(lua_State* L) {
    delete *static_cast<Schemas**>(lua_touserdata(L, 1));
    return 0;
}

}  // namespace

int luaopen_protobuf_c(lua_State* L) {
    // Opening the module again in the same state finds the existing slot and keeps the schemas
    // already loaded; only the function table is new.
    if (lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey) == LUA_TNIL) {
        lua_pop(L, 1);
        auto** slot = static_cast<Schemas**>(lua_newuserdatauv(L, sizeof(Schemas*), 0));
        *slot = new Schemas();
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &GcSchemas);
        lua_setfield(L, -2, "__gc");
        // __gc has to be in the metatable before this call, because Lua marks an object for
        // finalization only if the field exists when the metatable is set.
        lua_setmetatable(L, -2);
        lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    } else {
        lua_pop(L, 1);
    }
    const luaL_Reg fns[] = {
        {"load", &Load}, {"encode", &Encode}, {"decode", &Decode}, {"has", &Has}, {nullptr, nullptr}};
    luaL_newlib(L, fns);
    return 1;
}

}  // namespace ardenvale
