#pragma once
// A material: the shader that draws a renderer or a UI graphic, its enabled keywords, its typed
// property values and its render queue. Values not set read as the shader's declared defaults.
// Copying a material (the copy constructor from a shared material) copies shader, keywords,
// values and queue; the copy is independent. Thread: main.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/PropertySheet.h"
#include "engine/render/Shader.h"

namespace kestrel {

class Material : public Object {
public:
    Material() : Object("Material") {}
    explicit Material(std::string name) : Object(std::move(name)) {}
    explicit Material(std::shared_ptr<Shader> shader);
    /// A copy of `source` (named like it).
    explicit Material(const Material& source);
    Material& operator=(const Material&) = delete;

    const std::shared_ptr<Shader>& shader() const { return shader_; }
    /// Keeps keywords and values; the queue follows the new shader unless one was set.
    void SetShader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }

    /// The queue set, else the shader's (Geometry without a shader).
    int renderQueue() const;
    /// -1 returns to the shader's queue.
    void SetRenderQueue(int queue) { renderQueue_ = queue; }

    void EnableKeyword(const std::string& keyword) {
        if (keywords_.insert(keyword).second) ++keywordRevision_;
    }
    void DisableKeyword(const std::string& keyword) {
        if (keywords_.erase(keyword)) ++keywordRevision_;
    }
    bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
    std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }
    void SetShaderKeywords(const std::vector<std::string>& keywords) {
        keywords_ = {keywords.begin(), keywords.end()};
        ++keywordRevision_;
    }
    const std::set<std::string>& keywordSet() const { return keywords_; }
    /// Changes with every change of the keywords.
    uint64_t keywordRevision() const { return keywordRevision_; }

    void SetFloat(int id, float v) { values_.SetFloat(id, v); }
    void SetFloat(const std::string& name, float v) { SetFloat(PropertyId::Get(name), v); }
    void SetInt(const std::string& name, int v) { SetFloat(name, static_cast<float>(v)); }
    void SetColor(int id, Color c) { values_.SetColor(id, c); }
    void SetColor(const std::string& name, Color c) { SetColor(PropertyId::Get(name), c); }
    void SetVector(int id, Vector4 v) { values_.SetVector(id, v); }
    void SetVector(const std::string& name, Vector4 v) { SetVector(PropertyId::Get(name), v); }
    void SetMatrix(int id, const Matrix4x4& m) { values_.SetMatrix(id, m); }
    void SetMatrix(const std::string& name, const Matrix4x4& m) { SetMatrix(PropertyId::Get(name), m); }
    void SetTexture(int id, std::shared_ptr<Texture> t) { values_.SetTexture(id, std::move(t)); }
    void SetTexture(const std::string& name, std::shared_ptr<Texture> t) {
        SetTexture(PropertyId::Get(name), std::move(t));
    }

    /// Set values, else the shader's default, else zero / null.
    float GetFloat(const std::string& name) const;
    Color GetColor(const std::string& name) const;
    Vector4 GetVector(const std::string& name) const;
    std::shared_ptr<Texture> GetTexture(const std::string& name) const;
    /// Set on the material or declared by its shader.
    bool HasProperty(const std::string& name) const;

    /// Tiling and offset of a texture property, kept as the vector "<name>_ST" (scale xy, offset zw).
    void SetTextureScale(const std::string& name, Vector2 scale);
    void SetTextureOffset(const std::string& name, Vector2 offset);
    Vector2 GetTextureScale(const std::string& name) const;
    Vector2 GetTextureOffset(const std::string& name) const;

    /// "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    int passCount() const { return shader_ ? shader_->passCount() : 0; }
    /// Index of the shader's pass with that name, or -1.
    int FindPass(const std::string& passName) const { return shader_ ? shader_->FindPass(passName) : -1; }
    /// Activates a pass for Graphics::DrawMeshNow. False when the pass does not exist or does not
    /// compile (logged).
    bool SetPass(int pass);
    /// Takes every value and keyword of `other` (shader unchanged).
    void CopyPropertiesFromMaterial(const Material& other);

    const PropertySheet& values() const { return values_; }

    // Rendering code: the program each pass was last drawn with and what it was chosen by, so that
    // a draw repeats the choice without comparing keywords while none of those changed.
    struct ProgramChoice {
        int shader = 0;  // instance id of the shader drawn
        uint64_t device = 0, generation = 0, keywords = 0, globalKeywords = 0;
        uint32_t extra = 0;  // the renderer's own keywords, as bits
        uint32_t program = 0;
    };
    mutable std::vector<ProgramChoice> programChoices_;
    // The render state each pass was last drawn with, for passes that take it from properties.
    struct StateChoice {
        int shader = 0;       // instance id; 0: none made yet
        uint64_t values = 0;  // revision of the values it was made from
        RenderState state;
    };
    mutable std::vector<StateChoice> stateChoices_;
    // The values a draw takes from this material and its shader's defaults, as uniform values and
    // textures (a value of this material's, or a built-in default).
    struct ResolvedTexture {
        int id;
        const std::shared_ptr<Texture>* value;
        Texture* builtin;
    };
    struct ResolvedValues {
        int shader = 0;
        uint64_t values = 0;
        std::vector<UniformValue> uniforms;
        std::vector<ResolvedTexture> textures;
    };
    mutable ResolvedValues resolvedValues_;

private:
    Vector4 DefaultVector(const std::string& name) const;

    std::shared_ptr<Shader> shader_;
    int renderQueue_ = -1;
    std::set<std::string> keywords_;
    uint64_t keywordRevision_ = 0;
    PropertySheet values_;
};

/// Per-renderer or per-draw values laid over the material's without copying it.
class MaterialPropertyBlock {
public:
    void SetFloat(const std::string& name, float v) { values_.SetFloat(PropertyId::Get(name), v); }
    void SetFloat(int id, float v) { values_.SetFloat(id, v); }
    void SetColor(const std::string& name, Color c) { values_.SetColor(PropertyId::Get(name), c); }
    void SetVector(const std::string& name, Vector4 v) { values_.SetVector(PropertyId::Get(name), v); }
    void SetVector(int id, Vector4 v) { values_.SetVector(id, v); }
    void SetMatrix(const std::string& name, const Matrix4x4& m) {
        values_.SetMatrix(PropertyId::Get(name), m);
    }
    void SetTexture(const std::string& name, std::shared_ptr<Texture> t) {
        values_.SetTexture(PropertyId::Get(name), std::move(t));
    }
    void SetTexture(int id, std::shared_ptr<Texture> t) { values_.SetTexture(id, std::move(t)); }
    std::optional<float> GetFloat(const std::string& name) const {
        return values_.GetFloat(PropertyId::Get(name));
    }
    std::optional<Vector4> GetVector(const std::string& name) const {
        return values_.GetVector(PropertyId::Get(name));
    }
    bool isEmpty() const { return values_.empty(); }
    void Clear() { values_.Clear(); }
    const PropertySheet& values() const { return values_; }

private:
    PropertySheet values_;
};

}  // namespace kestrel
