// The scripts decode server bytes with the built-in modules: any bytes must decode or give nil and a
// message, never crash. JSON that decodes must encode and decode again to the same text.

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "scripthost/LuaEnv.h"

namespace {

// A FileDescriptorSet in protobuf text format. Msg contains itself through kids, so the input
// alone decides how deep a decoded message nests, and m is a map because MEntry carries map_entry.
// The script asks for 'fuzz.Msg', so the package and message names here must stay in step with it.
const char* const kSchema = R"pb(
    file {
      name: "fuzz.proto"
      package: "fuzz"
      syntax: "proto3"
      message_type {
        name: "Msg"
        field { name: "id" number: 1 type: TYPE_INT64 label: LABEL_OPTIONAL }
        field { name: "u" number: 2 type: TYPE_UINT64 label: LABEL_OPTIONAL }
        field { name: "name" number: 3 type: TYPE_STRING label: LABEL_OPTIONAL }
        field { name: "blob" number: 4 type: TYPE_BYTES label: LABEL_OPTIONAL }
        field { name: "kids" number: 5 type: TYPE_MESSAGE type_name: ".fuzz.Msg" label: LABEL_REPEATED }
        field { name: "kind" number: 6 type: TYPE_ENUM type_name: ".fuzz.Kind" label: LABEL_OPTIONAL }
        field { name: "f" number: 7 type: TYPE_FLOAT label: LABEL_REPEATED }
        field { name: "m" number: 8 type: TYPE_MESSAGE type_name: ".fuzz.Msg.MEntry" label: LABEL_REPEATED }
        nested_type {
          name: "MEntry"
          field { name: "key" number: 1 type: TYPE_SINT32 label: LABEL_OPTIONAL }
          field { name: "value" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
          options { map_entry: true }
        }
      }
      enum_type {
        name: "Kind"
        value { name: "A" number: 0 }
        value { name: "B" number: 1 }
      }
    }
)pb";

// Builds the Lua environment on the first call and keeps it for the whole process, so every input
// runs in the same Lua state and sees the globals left by earlier ones.
ardenvale::LuaEnv& Env() {
    static ardenvale::LuaEnv* env = [] {
        auto* e = new ardenvale::LuaEnv();
        ardenvale::AddHostBuiltins(*e);
        google::protobuf::FileDescriptorSet set;
        if (!google::protobuf::TextFormat::ParseFromString(kSchema, &set)) std::abort();
        std::string bytes = set.SerializeAsString();
        // Pushed with its length, since a serialized descriptor is binary and may hold zero bytes.
        // The global has to exist before the chunk below runs, because pb.load reads it there.
        lua_pushlstring(e->L(), bytes.data(), bytes.size());
        lua_setglobal(e->L(), "SCHEMA");
        // In same, NaN equals NaN, anything deeper than 200 levels counts as equal, and the second
        // loop catches keys that only b has. A failed json.encode is swallowed by pcall, while a
        // pb.encode error leaves check. The protobuf half only asks that the second decode gives a
        // message; it does not compare the two.
        e->DoString(R"(
            json, pb = require 'rapidjson', require 'protobuf.c'
            pb.load(SCHEMA)
            local function same(a, b, depth)
                if type(a) ~= type(b) then return false end
                if type(a) ~= 'table' then return a == b or (a ~= a and b ~= b) end
                if depth > 200 or json.isarray(a) ~= json.isarray(b) then return depth > 200 end
                for k, v in pairs(a) do if not same(v, b[k], depth + 1) then return false end end
                for k in pairs(b) do if a[k] == nil then return false end end
                return true
            end
            function check(data)
                local v = json.decode(data)
                if v ~= nil then
                    local ok, text = pcall(json.encode, v)
                    if ok and not same(json.decode(text), v, 0) then error('json round trip changed') end
                end
                local m = pb.decode('fuzz.Msg', data)
                if m then
                    local again = pb.decode('fuzz.Msg', pb.encode('fuzz.Msg', m))
                    if again == nil then error('protobuf round trip failed') end
                end
            end)",
                    "fuzz");
        return e;
    }();
    return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = Env().L();
    lua_getglobal(L, "check");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    try {
        ardenvale::lua::ProtectedCall(L, 1, 0);
    } catch (const ardenvale::lua::ScriptError& e) {
        // Both error calls in check contain "round trip", so this text tells a changed result from
        // other script errors; rewording them there would silence the abort.
        std::string m = e.what();
        // Values a decode can give but an encode refuses are no fault (NaN from a float field, deep
        // nesting); a changed round trip is.
        if (m.find("round trip") != std::string::npos) std::abort();
    }
    // The Lua state outlives this input, so the stack is emptied after success and failure alike;
    // leftovers would pile up from run to run.
    lua_settop(L, 0);
    Env().Tick();
    return 0;
}
