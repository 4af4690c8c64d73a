#pragma once
// Typed shader values keyed by PropertyId: what a material, a property block and the global
// shader state hold. A later Set of the same id replaces the value (and its type). Thread: main.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/math/Math.h"
#include "engine/render/PropertyId.h"
#include "engine/render/Texture.h"

namespace kestrel {

class PropertySheet {
public:
    using Value = std::variant<float, Vector4, Matrix4x4, std::shared_ptr<Texture>>;

    PropertySheet() = default;
    // A copy is a state of its own: it never shares a revision with its source.
    PropertySheet(const PropertySheet& other) : values_(other.values_) { Change(); }
    PropertySheet& operator=(const PropertySheet& other) {
        if (this != &other) Change() = other.values_;
        return *this;
    }

    void SetFloat(int id, float v) { Change()[id] = v; }
    void SetVector(int id, Vector4 v) { Change()[id] = v; }
    void SetColor(int id, Color c) { Change()[id] = c.ToVector4(); }
    void SetMatrix(int id, const Matrix4x4& m) { Change()[id] = m; }
    void SetTexture(int id, std::shared_ptr<Texture> t) { Change()[id] = std::move(t); }

    bool Has(int id) const { return values_.count(id) != 0; }
    const Value* Find(int id) const {
        auto it = values_.find(id);
        return it == values_.end() ? nullptr : &it->second;
    }
    /// Typed reads; nullopt when the id is missing or holds another type.
    std::optional<float> GetFloat(int id) const;
    std::optional<Vector4> GetVector(int id) const;
    std::optional<Matrix4x4> GetMatrix(int id) const;
    /// Null when missing, another type, or destroyed.
    std::shared_ptr<Texture> GetTexture(int id) const;

    void Remove(int id) { Change().erase(id); }
    void Clear() { Change().clear(); }
    bool empty() const { return values_.empty(); }
    const std::map<int, Value>& values() const { return values_; }
    /// Copies every value of `other` over these.
    void Merge(const PropertySheet& other) {
        for (auto& [k, v] : other.values_)
            Change()[k] = v;
    }
    /// Names this state of this sheet: no other sheet, and no earlier or later state of this one,
    /// has the same number (0 is a sheet never changed, so empty). Caches of what follows from the
    /// values key on it.
    uint64_t revision() const { return revision_; }

private:
    std::map<int, Value>& Change();

    std::map<int, Value> values_;
    uint64_t revision_ = 0;
};

}  // namespace kestrel
