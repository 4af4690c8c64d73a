/*
 * Looks up property names in the material's own PropertySheet first; float, colour and vector
 * reads then fall back on DefaultVector. Tiling and offset share one stored vector, so each setter
 * carries over the half it does not change. SetPass picks the shader variant from the enabled
 * keywords and makes the pass active only after its program was obtained.
 */
#include "engine/render/Material.h"

#include "engine/core/Log.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"

namespace kestrel {

// The Object base is initialised before shader_, so the name is read while `shader` still holds
// its pointer; the move comes after.
Material::Material(std::shared_ptr<Shader> shader)
    : Object(shader ? shader->name() : std::string("Material")), shader_(std::move(shader)) {}

Material::Material(const Material& source)
    : Object(source.name()),
      shader_(source.shader_),
      renderQueue_(source.renderQueue_),
      keywords_(source.keywords_),
      values_(source.values_) {}

int Material::renderQueue() const {
    // Any negative value counts as unset, not just -1.
    if (renderQueue_ >= 0) return renderQueue_;
    return shader_ ? shader_->renderQueue() : RenderQueue::Geometry;
}

Vector4 Material::DefaultVector(const std::string& name) const {
    if (shader_)
        if (auto* p = shader_->FindProperty(name)) return p->defaultValue;
    return {};
}

float Material::GetFloat(const std::string& name) const {
    if (auto v = values_.GetFloat(PropertyId::Get(name))) return *v;
    return DefaultVector(name).x;
}

Color Material::GetColor(const std::string& name) const {
    Vector4 v = GetVector(name);
    return {v.x, v.y, v.z, v.w};
}

Vector4 Material::GetVector(const std::string& name) const {
    if (auto v = values_.GetVector(PropertyId::Get(name))) return *v;
    return DefaultVector(name);
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& name) const {
    return values_.GetTexture(PropertyId::Get(name));
}

bool Material::HasProperty(const std::string& name) const {
    return values_.Has(PropertyId::Get(name)) || (shader_ && shader_->FindProperty(name));
}

void Material::SetTextureScale(const std::string& name, Vector2 scale) {
    // An unset vector starts as scale 1, offset 0, so a scale of (2, 3) is stored as (2, 3, 0, 0)
    // and a later offset of (0.5, 0) gives (2, 3, 0.5, 0).
    Vector4 st = values_.GetVector(PropertyId::Get(name + "_ST")).value_or(Vector4(1, 1, 0, 0));
    SetVector(name + "_ST", {scale.x, scale.y, st.z, st.w});
}

void Material::SetTextureOffset(const std::string& name, Vector2 offset) {
    Vector4 st = values_.GetVector(PropertyId::Get(name + "_ST")).value_or(Vector4(1, 1, 0, 0));
    SetVector(name + "_ST", {st.x, st.y, offset.x, offset.y});
}

Vector2 Material::GetTextureScale(const std::string& name) const {
    Vector4 st = values_.GetVector(PropertyId::Get(name + "_ST")).value_or(Vector4(1, 1, 0, 0));
    return {st.x, st.y};
}

Vector2 Material::GetTextureOffset(const std::string& name) const {
    Vector4 st = values_.GetVector(PropertyId::Get(name + "_ST")).value_or(Vector4(1, 1, 0, 0));
    return {st.z, st.w};
}

bool Material::SetPass(int pass) {
    if (!shader_ || pass < 0 || pass >= shader_->passCount()) {
        Debug::LogError("Material.SetPass: \"" + name() + "\" has no pass " + std::to_string(pass));
        return false;
    }
    try {
        shader_->Program(Graphics::device(), pass, shader_->SelectVariant(keywords_));
    } catch (const GpuError& e) {
        // The previously active pass stays active on failure.
        Debug::LogError(std::string("Material.SetPass: ") + e.what());
        return false;
    }
    SetActivePass(this, pass);
    return true;
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
    keywords_ = other.keywords_;
    // Counts on from this material's own number instead of taking the other's: if both stood at 3
    // with different keywords, a copied 3 would make a ProgramChoice remembered for the old
    // keywords look current.
    ++keywordRevision_;
    values_ = other.values_;
    renderQueue_ = other.renderQueue_;
}

}  // namespace kestrel
