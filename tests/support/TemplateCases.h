#pragma once
// Template documents for tests of component fields: one object with one component, and the check
// that reading such a document fails where a test says. Header only: the tests that use it link
// the assets facility already.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"

namespace testing_support {

/// A template whose root "X" has one component of `type` with `fields` (the text of a JSON object).
inline std::string OneComponentTemplate(const std::string& type, const std::string& fields) {
    return R"({"format": 1, "root": {"name": "X", "components": [{"type": ")" + type + R"(", "fields": )" +
           fields + "}]}}";
}

/// Reading that template is refused with an AssetError that names the component's fields and
/// contains `where`.
inline void ExpectFieldsRefused(const std::string& type, const std::string& fields,
                                const std::string& where) {
    try {
        kestrel::ObjectTemplate::Parse(OneComponentTemplate(type, fields), "bad");
        ADD_FAILURE() << "accepted";
    } catch (const kestrel::AssetError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("$.root.components[0].fields"));
        EXPECT_THAT(e.what(), testing::HasSubstr(where));
    }
}

}  // namespace testing_support
