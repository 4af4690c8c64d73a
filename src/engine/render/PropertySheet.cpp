/*
 * Stamps changes to a sheet with fresh revisions and reads values back by type, without converting
 * between types.
 */
#include "engine/render/PropertySheet.h"

#include <atomic>

namespace kestrel {

// Callers write through the returned map at once. The revision moves even if the write alters
// nothing, such as removing an absent id.
std::map<int, PropertySheet::Value>& PropertySheet::Change() {
    // Counted for the whole process, so no earlier state of any sheet had the new number.
    static std::atomic<uint64_t> last{0};
    revision_ = ++last;
    return values_;
}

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
    // The shared_ptr can outlive the texture's destruction, so IsNull is tested as well as the
    // type.
    if (auto* t = std::get_if<std::shared_ptr<Texture>>(v); t && !IsNull(*t)) return *t;
    return nullptr;
}

}  // namespace kestrel
