/*
 * Typed reads over the sheet's variant map: each getter looks the id up with Find and answers only
 * when the stored alternative is exactly the one asked for, so a float is not widened to a vector.
 */
#include "engine/render/PropertySheet.h"

namespace kestrel {

std::optional<float> PropertySheet::GetFloat(int id) const {
    auto* v = Find(id);
    if (!v) return std::nullopt;
    if (auto* f = std::get_if<float>(v)) return *f;
    return std::nullopt;
}

std::optional<Vector4> PropertySheet::GetVector(int id) const {
    auto* v = Find(id);
    if (!v) return std::nullopt;
    if (auto* f = std::get_if<Vector4>(v)) return *f;
    return std::nullopt;
}

std::optional<Matrix4x4> PropertySheet::GetMatrix(int id) const {
    auto* v = Find(id);
    if (!v) return std::nullopt;
    if (auto* f = std::get_if<Matrix4x4>(v)) return *f;
    return std::nullopt;
}

std::shared_ptr<Texture> PropertySheet::GetTexture(int id) const {
    auto* v = Find(id);
    if (!v) return nullptr;
    // IsNull also turns away a destroyed texture that the sheet still holds, not just an empty
    // pointer.
    if (auto* t = std::get_if<std::shared_ptr<Texture>>(v); t && !IsNull(*t)) return *t;
    return nullptr;
}

}  // namespace kestrel
