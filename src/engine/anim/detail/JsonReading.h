#pragma once
// What the anim facility's JSON readers share: failing with the document's name and a JSON path,
// refusing members a reader does not know, finding a member.

#include <rapidjson/document.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "engine/assets/AssetError.h"
#include "engine/assets/JsonText.h"

namespace kestrel::detail {

struct JsonReading {
    const std::string& source;

    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw AssetError(source, path, problem);
    }
    /// Refuses anything but an object, and members not in `known`.
    void Members(const rapidjson::Value& v, std::initializer_list<const char*> known,
                 const std::string& path) const {
        if (!v.IsObject()) Fail(path, "expected an object");
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            std::string name(it->name.GetString(), it->name.GetStringLength());
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
                Fail(JsonPathMember(path, name), "unknown member");
        }
    }
    const rapidjson::Value* Find(const rapidjson::Value& obj, const char* name) const {
        auto it = obj.FindMember(name);
        return it == obj.MemberEnd() ? nullptr : &it->value;
    }
};

}  // namespace kestrel::detail
