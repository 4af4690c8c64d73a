#pragma once
// The JSON side of Serializer: a reader that fills a component's fields from a template's
// "fields" object, and a writer that produces one from a live component. References go through a
// source (reading) or a sink (writing) that knows the object tree.

#include <rapidjson/document.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/JsonText.h"
#include "engine/core/Serializer.h"

namespace kestrel::detail {

using JsonValue = rapidjson::Value;
using JsonAllocator = rapidjson::Document::AllocatorType;

/// Reads an array of exactly `n` numbers (or `n` or `n2` when n2 > 0) into out; throws AssetError.
size_t ReadFloatArray(const JsonValue& v, float* out, size_t n, size_t n2, const std::string& source,
                      const std::string& jsonPath);

class ReferenceSource {
public:
    virtual ~ReferenceSource() = default;
    /// The object named by a reference value (null stays null). Throws AssetError.
    virtual std::shared_ptr<GameObject> ResolveObject(const JsonValue& ref, const std::string& jsonPath) = 0;
    /// The component named by a reference value; `expectedType` is the field's declared type name.
    virtual std::shared_ptr<Component> ResolveComponent(const JsonValue& ref, const std::string& expectedType,
                                                        const std::string& jsonPath) = 0;
    /// The asset named by an asset value ({"asset": name}; null stays null) of the declared type.
    virtual std::shared_ptr<Object> ResolveAsset(const JsonValue& ref, const AssetType& type,
                                                 const std::string& jsonPath) = 0;
};

class JsonFieldReader final : public Serializer {
public:
    /// `fields` is the component's "fields" object, or null when it has none (every field keeps
    /// its default). The source and path name the object in error messages.
    JsonFieldReader(const JsonValue* fields, std::string source, std::string jsonPath, ReferenceSource& refs);

    bool reading() const override { return true; }
    void Field(const char* name, bool& v) override;
    void Field(const char* name, int32_t& v) override;
    void Field(const char* name, int64_t& v) override;
    void Field(const char* name, float& v) override;
    void Field(const char* name, double& v) override;
    void Field(const char* name, std::string& v) override;
    void Field(const char* name, Vector2& v) override;
    void Field(const char* name, Vector3& v) override;
    void Field(const char* name, Vector4& v) override;
    void Field(const char* name, Quaternion& v) override;
    void Field(const char* name, Color& v) override;
    void Field(const char* name, Rect& v) override;
    void Field(const char* name, std::vector<std::string>& v) override;
    void Field(const char* name, std::vector<float>& v) override;
    void Field(const char* name, std::vector<int32_t>& v) override;
    void Field(const char* name, std::shared_ptr<GameObject>& v) override;
    void ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) override;
    void Field(const char* name, std::vector<double>& v) override;
    void Field(const char* name, std::vector<Vector2>& v) override;
    void Field(const char* name, std::vector<Vector3>& v) override;
    void Field(const char* name, std::vector<Vector4>& v) override;
    void Field(const char* name, std::vector<Color>& v) override;
    void Field(const char* name, AnimationCurve& v) override;
    void Field(const char* name, Gradient& v) override;
    void Field(const char* name, std::vector<std::shared_ptr<GameObject>>& v) override;
    void ComponentListField(const char* name, std::vector<std::shared_ptr<Component>>& v,
                            const char* typeName) override;
    void AssetField(const char* name, std::shared_ptr<Object>& v, const AssetType& type) override;
    void AssetListField(const char* name, std::vector<std::shared_ptr<Object>>& v,
                        const AssetType& type) override;
    bool BeginStruct(const char* name) override;
    void EndStruct() override;
    size_t BeginStructList(const char* name, size_t size) override;
    void BeginElement(size_t index) override;
    void EndElement() override;
    void EndStructList() override;
    using Serializer::Field;

    /// Throws AssetError for a member of the fields object that the component does not list.
    void Finish() const;

private:
    /// One JSON object whose members are fields: the component's, or a struct's within it.
    struct Level {
        const JsonValue* fields = nullptr;
        std::string path;
        std::set<std::string> seen;
    };
    /// A struct list being read: its array and path.
    struct ListFrame {
        const JsonValue* array = nullptr;
        std::string path;
    };
    void FinishLevel(const Level& level, bool isStruct) const;
    const JsonValue* Member(const char* name, std::string& path);
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const;
    /// Reads member `name`, when present, through `read`, which answers the problem (empty: none).
    template <class T>
    void Read(const char* name, T& v, std::string (*read)(const JsonValue&, T&));
    /// Reads member `name`, when present, as an array of `n` (or `n2`) numbers; false when absent.
    bool Floats(const char* name, float* out, size_t n, size_t n2 = 0);
    template <class T>
    void Array(const char* name, std::vector<T>& v, const char* what,
               std::string (*read)(const JsonValue&, T&));

    /// The array of member `name`, when present (else null); throws for another kind of value.
    const JsonValue* ArrayMember(const char* name, const char* what, std::string& path);

    std::string source_;
    ReferenceSource& refs_;
    std::vector<Level> levels_;  // levels_[0] is the component's fields object
    std::vector<ListFrame> lists_;
};

class ReferenceSink {
public:
    virtual ~ReferenceSink() = default;
    /// The JSON value of a reference (null for an empty or destroyed target). Throws AssetError
    /// when the target cannot be expressed.
    virtual JsonValue WriteObject(const std::shared_ptr<GameObject>& target, JsonAllocator& alloc,
                                  const std::string& where) = 0;
    virtual JsonValue WriteComponent(const std::shared_ptr<Component>& target, JsonAllocator& alloc,
                                     const std::string& where) = 0;
    virtual JsonValue WriteAsset(const std::shared_ptr<Object>& asset, JsonAllocator& alloc,
                                 const std::string& where) = 0;
};

class JsonFieldWriter final : public Serializer {
public:
    /// Adds members to `fields` (a JSON object). `where` names the component in error messages.
    JsonFieldWriter(JsonValue& fields, JsonAllocator& alloc, ReferenceSink& refs, std::string where);

    bool reading() const override { return false; }
    void Field(const char* name, bool& v) override;
    void Field(const char* name, int32_t& v) override;
    void Field(const char* name, int64_t& v) override;
    void Field(const char* name, float& v) override;
    void Field(const char* name, double& v) override;
    void Field(const char* name, std::string& v) override;
    void Field(const char* name, Vector2& v) override;
    void Field(const char* name, Vector3& v) override;
    void Field(const char* name, Vector4& v) override;
    void Field(const char* name, Quaternion& v) override;
    void Field(const char* name, Color& v) override;
    void Field(const char* name, Rect& v) override;
    void Field(const char* name, std::vector<std::string>& v) override;
    void Field(const char* name, std::vector<float>& v) override;
    void Field(const char* name, std::vector<int32_t>& v) override;
    void Field(const char* name, std::shared_ptr<GameObject>& v) override;
    void ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) override;
    void Field(const char* name, std::vector<double>& v) override;
    void Field(const char* name, std::vector<Vector2>& v) override;
    void Field(const char* name, std::vector<Vector3>& v) override;
    void Field(const char* name, std::vector<Vector4>& v) override;
    void Field(const char* name, std::vector<Color>& v) override;
    void Field(const char* name, AnimationCurve& v) override;
    void Field(const char* name, Gradient& v) override;
    void Field(const char* name, std::vector<std::shared_ptr<GameObject>>& v) override;
    void ComponentListField(const char* name, std::vector<std::shared_ptr<Component>>& v,
                            const char* typeName) override;
    void AssetField(const char* name, std::shared_ptr<Object>& v, const AssetType& type) override;
    void AssetListField(const char* name, std::vector<std::shared_ptr<Object>>& v,
                        const AssetType& type) override;
    bool BeginStruct(const char* name) override;
    void EndStruct() override;
    size_t BeginStructList(const char* name, size_t size) override;
    void BeginElement(size_t index) override;
    void EndElement() override;
    void EndStructList() override;
    using Serializer::Field;

private:
    struct Frame {
        JsonValue value;  // the object of fields (or the array of a struct list) being filled
        std::string name;
    };
    JsonValue& Fields();
    std::string Where(const char* name) const;
    void Put(const char* name, JsonValue value);
    void Floats(const char* name, std::initializer_list<float> values);

    JsonValue& fields_;
    JsonAllocator& alloc_;
    ReferenceSink& refs_;
    std::string where_;
    std::vector<Frame> frames_;  // open structs, struct lists and list elements
};

}  // namespace kestrel::detail
