/*
 * Provides two serializers that let tests set and inspect a component's private fields through its
 * own Serialize(). For each field the component calls back the Field overload of the matching
 * type. FieldWriter looks the name up among the values it was given and overwrites the field,
 * while FieldReader copies the field into its map. Both store values as std::any, so types have to
 * match exactly and no number is converted.
 */
#pragma once
// Sets serialized fields of a component by name, the way a template does: through the component's
// Serialize(). Every name given must be listed by the component with the same type.

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Serializer.h"

namespace ui_test {

// Collect values with Set, then apply them with Into. One writer can be applied to several
// components, since Into leaves the values in place.
class FieldWriter final : public kestrel::Serializer {
public:
    // T comes from the argument, so the literal decides the stored type: 0.5f fits a float field,
    // while 0.5 is a double and fails in Apply. Returning the writer allows calls to be chained.
    template <class T>
    FieldWriter& Set(const std::string& name, T value) {
        values_[name] = std::move(value);
        return *this;
    }
    /// Writes the values into `c`; fails the test for a name the component does not list.
    void Into(kestrel::Component& c) {
        // Forgets the names matched on an earlier component, which would otherwise hide one that
        // this component lacks.
        used_.clear();
        c.Serialize(*this);
        for (auto& [name, v] : values_)
            EXPECT_TRUE(used_.count(name)) << "no serialized field " << name;
    }

    // Tells the component that values flow into its fields. FieldReader answers false for the
    // other direction.
    bool reading() const override { return true; }
    void Field(const char* n, bool& v) override { Apply(n, v); }
    void Field(const char* n, int32_t& v) override { Apply(n, v); }
    void Field(const char* n, int64_t& v) override { Apply(n, v); }
    void Field(const char* n, float& v) override { Apply(n, v); }
    void Field(const char* n, double& v) override { Apply(n, v); }
    void Field(const char* n, std::string& v) override { Apply(n, v); }
    void Field(const char* n, kestrel::Vector2& v) override { Apply(n, v); }
    void Field(const char* n, kestrel::Vector3& v) override { Apply(n, v); }
    void Field(const char* n, kestrel::Vector4& v) override { Apply(n, v); }
    void Field(const char* n, kestrel::Quaternion& v) override { Apply(n, v); }
    void Field(const char* n, kestrel::Color& v) override { Apply(n, v); }
    void Field(const char* n, kestrel::Rect& v) override { Apply(n, v); }
    void Field(const char* n, std::vector<std::string>& v) override { Apply(n, v); }
    void Field(const char* n, std::vector<float>& v) override { Apply(n, v); }
    void Field(const char* n, std::vector<int32_t>& v) override { Apply(n, v); }
    void Field(const char* n, std::shared_ptr<kestrel::GameObject>& v) override { Apply(n, v); }
    // The type name in the last parameter is not checked. The value has to be stored as a shared
    // pointer to Component, because a pointer to a derived class is another type to std::any.
    void ComponentField(const char* n, std::shared_ptr<kestrel::Component>& v, const char*) override {
        Apply(n, v);
    }

private:
    template <class T>
    void Apply(const char* name, T& v) {
        auto it = values_.find(name);
        // A field without a given value is left alone and so keeps its default.
        if (it == values_.end()) return;
        // The pointer form of any_cast returns null for another type instead of throwing, so the
        // failure can name the field.
        const T* p = std::any_cast<T>(&it->second);
        // ASSERT leaves just this function, so Serialize() goes on with the next field. The name
        // is then not marked as used, and Into reports it as well.
        ASSERT_NE(p, nullptr) << "field " << name << " has another type";
        v = *p;
        used_.insert(name);
    }
    std::map<std::string, std::any> values_;
    std::set<std::string> used_;
};

/// Reads every serialized field of a component into a name -> value map (the values as listed).
class FieldReader final : public kestrel::Serializer {
public:
    // Public so that a test can also check how many fields there are. A name listed twice counts
    // once, with the later value.
    std::map<std::string, std::any> values;
    bool reading() const override { return false; }
    void Field(const char* n, bool& v) override { values[n] = v; }
    void Field(const char* n, int32_t& v) override { values[n] = v; }
    void Field(const char* n, int64_t& v) override { values[n] = v; }
    void Field(const char* n, float& v) override { values[n] = v; }
    void Field(const char* n, double& v) override { values[n] = v; }
    void Field(const char* n, std::string& v) override { values[n] = v; }
    void Field(const char* n, kestrel::Vector2& v) override { values[n] = v; }
    void Field(const char* n, kestrel::Vector3& v) override { values[n] = v; }
    void Field(const char* n, kestrel::Vector4& v) override { values[n] = v; }
    void Field(const char* n, kestrel::Quaternion& v) override { values[n] = v; }
    void Field(const char* n, kestrel::Color& v) override { values[n] = v; }
    void Field(const char* n, kestrel::Rect& v) override { values[n] = v; }
    void Field(const char* n, std::vector<std::string>& v) override { values[n] = v; }
    void Field(const char* n, std::vector<float>& v) override { values[n] = v; }
    void Field(const char* n, std::vector<int32_t>& v) override { values[n] = v; }
    void Field(const char* n, std::shared_ptr<kestrel::GameObject>& v) override { values[n] = v; }
    // Stored under the base type, so it is read back with Get<std::shared_ptr<Component>> whatever
    // the component really is.
    void ComponentField(const char* n, std::shared_ptr<kestrel::Component>& v, const char*) override {
        values[n] = v;
    }
    template <class T>
    T Get(const std::string& name) const {
        // T has to be the exact field type. An unlisted name throws std::out_of_range and a wrong
        // type std::bad_any_cast, and gtest reports either one as a failed test.
        return std::any_cast<T>(values.at(name));
    }
};

}  // namespace ui_test
