#include "engine/render/Draw.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace kestrel::detail {

namespace {

struct Ids {
    int objectToWorld = PropertyId::Get("k_ObjectToWorld");
    int worldToObject = PropertyId::Get("k_WorldToObject");
    int matrixV = PropertyId::Get("k_MatrixV");
    int matrixP = PropertyId::Get("k_MatrixP");
    int matrixVP = PropertyId::Get("k_MatrixVP");
    int cameraPos = PropertyId::Get("k_WorldSpaceCameraPos");
    int time = PropertyId::Get("k_Time");
    int screen = PropertyId::Get("k_ScreenParams");
    int lightDir = PropertyId::Get("k_MainLightDir");
    int lightColor = PropertyId::Get("k_MainLightColor");
    int ambient = PropertyId::Get("k_AmbientColor");
    int fogColor = PropertyId::Get("k_FogColor");
    int fogParams = PropertyId::Get("k_FogParams");
    int lightmapST = PropertyId::Get("k_LightmapST");
    int lightmap = PropertyId::Get("k_Lightmap");
};
const Ids& ids() {
    static Ids i;
    return i;
}

SceneValues& scene() {
    static SceneValues s;
    return s;
}

// Collects values keyed by id; a later Set of the same id replaces the earlier.
class Builder {
public:
    void Begin() {
        for (int id : touched_)
            slot_[static_cast<size_t>(id)] = -1;
        touched_.clear();
        uniforms.clear();
        textures.clear();
    }
    /// Ids whose values come with the view (set by Reserve); a draw's own value of one is left out,
    /// as the view's would replace it.
    void Reserve(int id) {
        if (static_cast<size_t>(id) >= viewIds_.size()) viewIds_.resize(static_cast<size_t>(id) + 64, false);
        viewIds_[static_cast<size_t>(id)] = true;
    }
    void Set(const UniformValue& u) {
        if (static_cast<size_t>(u.id) < viewIds_.size() && viewIds_[static_cast<size_t>(u.id)]) return;
        int& s = Slot(u.id);
        if (s >= 0 && !(s & 1)) {
            uniforms[static_cast<size_t>(s >> 1)] = u;
        } else if (s < 0) {
            s = static_cast<int>(uniforms.size()) << 1;
            uniforms.push_back(u);
        } else {
            uniforms.push_back(u);  // the id names a texture too; the shader decides which it is
        }
    }
    void SetTexture(int id, uint32_t handle) {
        int& s = Slot(id);
        if (s >= 0 && (s & 1)) {
            textures[static_cast<size_t>(s >> 1)].texture = handle;
        } else if (s < 0) {
            s = (static_cast<int>(textures.size()) << 1) | 1;
            textures.push_back({id, handle});
        } else {
            textures.push_back({id, handle});
        }
    }
    void SetValue(int id, const PropertySheet::Value& v) {
        if (auto* f = std::get_if<float>(&v))
            Set(UniformValue::Of(id, *f));
        else if (auto* vec = std::get_if<Vector4>(&v))
            Set(UniformValue::Of(id, *vec));
        else if (auto* m = std::get_if<Matrix4x4>(&v))
            Set(UniformValue::Of(id, *m));
        else if (auto* t = std::get_if<std::shared_ptr<Texture>>(&v)) {
            Texture* tex = IsNull(*t) ? Graphics::BuiltinTexture("white").get() : t->get();
            SetTexture(id, Graphics::TextureHandle(*tex));
        }
    }
    std::vector<UniformValue> uniforms;
    std::vector<TextureBinding> textures;

private:
    // Uniform slots are even (index << 1), texture slots odd; -1 is empty.
    int& Slot(int id) {
        if (static_cast<size_t>(id) >= slot_.size()) slot_.resize(static_cast<size_t>(id) + 64, -1);
        int& s = slot_[static_cast<size_t>(id)];
        if (s < 0) touched_.push_back(id);
        return s;
    }
    std::vector<int> slot_;
    std::vector<int> touched_;
    std::vector<bool> viewIds_;
};

// The values every draw of a view shares, rebuilt when one of them changes.
class ViewValues {
public:
    ViewValues() {
        const Ids& id = ids();
        for (int i : {id.matrixV, id.matrixP, id.matrixVP, id.cameraPos, id.time, id.screen, id.lightDir,
                      id.lightColor, id.ambient, id.fogColor, id.fogParams})
            ids_.push_back(i);
    }
    const std::vector<int>& reservedIds() const { return ids_; }
    /// The values for this view and the current scene values; `revision` changes with them.
    const std::vector<UniformValue>& For(const ViewState& view, const SceneValues& s, uint64_t& revision) {
        Key key{view.view,         view.projection, view.cameraPosition, view.targetWidth,
                view.targetHeight, Time::time,      s.lightDir,          s.lightColor,
                s.ambient,         s.fogColor,      s.fogParams};
        if (revision_ == 0 || !(key == key_)) {
            key_ = key;
            ++revision_;
            Build();
        }
        revision = revision_;
        return values_;
    }

private:
    struct Key {
        Matrix4x4 view, projection;
        Vector3 cameraPosition;
        int width, height;
        double time;
        Vector4 lightDir, lightColor, ambient, fogColor, fogParams;
        bool operator==(const Key&) const = default;
    };
    void Build() {
        const Ids& id = detail::ids();
        const Key& k = key_;
        const auto w = static_cast<float>(k.width), h = static_cast<float>(k.height);
        const auto t = static_cast<float>(k.time);
        values_ = {
            UniformValue::Of(id.matrixV, k.view),
            UniformValue::Of(id.matrixP, k.projection),
            UniformValue::Of(id.matrixVP, k.projection * k.view),
            UniformValue::Of(id.cameraPos,
                             Vector4(k.cameraPosition.x, k.cameraPosition.y, k.cameraPosition.z, 1)),
            UniformValue::Of(id.time, Vector4(t / 20, t, t * 2, t * 3)),
            UniformValue::Of(id.screen, Vector4(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h)),
            UniformValue::Of(id.lightDir, k.lightDir),
            UniformValue::Of(id.lightColor, k.lightColor),
            UniformValue::Of(id.ambient, k.ambient),
            UniformValue::Of(id.fogColor, k.fogColor),
            UniformValue::Of(id.fogParams, k.fogParams),
        };
    }
    std::vector<int> ids_;
    Key key_{};
    uint64_t revision_ = 0;
    std::vector<UniformValue> values_;
};

ViewValues& viewValues() {
    static ViewValues v;
    return v;
}

Builder& builder() {
    static Builder b = [] {
        Builder made;
        for (int id : viewValues().reservedIds())
            made.Reserve(id);
        return made;
    }();
    return b;
}

std::set<const Shader*>& reported() {
    static std::set<const Shader*> r;
    return r;
}

// The program of the shader variant the material's keywords, the global keywords and the draw's own
// (light map, fog, skinning) select. The material remembers its last choice per pass, so a draw whose inputs
// are unchanged takes the same program without comparing keyword names.
uint32_t ProgramFor(GpuDevice& device, Shader& shader, const Material& mat, int pass, bool lightmapped,
                    bool fog, bool skinned) {
    const uint32_t extraBits = (lightmapped ? 1u : 0u) | (fog ? 2u : 0u) | (skinned ? 4u : 0u);
    const auto slot = static_cast<size_t>(pass);
    if (mat.programChoices_.size() <= slot) mat.programChoices_.resize(slot + 1);
    Material::ProgramChoice& c = mat.programChoices_[slot];
    if (c.program != 0 && c.shader == shader.GetInstanceID() && c.device == device.serial() &&
        c.generation == shader.programGeneration() && c.keywords == mat.keywordRevision() &&
        c.globalKeywords == Shader::globalKeywordRevision() && c.extra == extraBits)
        return c.program;
    std::vector<std::string> extra;
    if (lightmapped) extra.push_back("LIGHTMAP_ON");
    if (fog) extra.push_back("FOG_ON");
    std::vector<std::string> variant = shader.SelectVariant(mat.keywordSet(), extra);
    variant.erase(std::remove(variant.begin(), variant.end(), "SKINNED"), variant.end());
    if (skinned) variant.push_back("SKINNED");
    const uint32_t program = shader.Program(device, pass, variant);
    c = {shader.GetInstanceID(),
         device.serial(),
         shader.programGeneration(),
         mat.keywordRevision(),
         Shader::globalKeywordRevision(),
         extraBits,
         program};
    return program;
}

// A state value of a draw: the material's float, else the shader's default.
float StateValue(const Material& mat, const Shader& shader, int id) {
    if (auto v = mat.values().GetFloat(id)) return *v;
    for (auto& p : shader.properties())
        if (p.id == id) return p.defaultValue.x;
    return 0;
}

// The enumeration number a state property holds, when it is a whole number in [0, count); else
// `fallback`, reported once per shader and property.
template <class Enum>
Enum StateEnum(const Material& mat, const Shader& shader, int id, int count, Enum fallback) {
    float v = StateValue(mat, shader, id);
    int n = static_cast<int>(std::lround(v));
    if (std::isfinite(v) && std::abs(v - static_cast<float>(n)) < 1e-3f && n >= 0 && n < count)
        return static_cast<Enum>(n);
    static std::set<std::pair<const Shader*, int>> told;
    if (told.insert({&shader, id}).second)
        Debug::LogError("Renderer: shader \"" + shader.name() + "\": " + PropertyId::Name(id) + " = " +
                        std::to_string(v) + " is not a render state value; the default is used");
    return fallback;
}

// Fills the parts of `st` that the pass takes from material properties. Blending from properties
// is off when it would only copy the source (One, Zero).
void ApplyStateProperties(RenderState& st, const RenderStateProperties& from, const Material& mat,
                          const Shader& shader) {
    if (from.cull >= 0) st.cull = StateEnum(mat, shader, from.cull, 3, CullMode::Back);
    if (from.zTest >= 0) st.zTest = StateEnum(mat, shader, from.zTest, 9, CompareFunction::LessEqual);
    if (from.zWrite >= 0) st.zWrite = StateValue(mat, shader, from.zWrite) != 0.0f;
    if (from.srcBlend >= 0) st.srcBlend = StateEnum(mat, shader, from.srcBlend, 11, BlendFactor::One);
    if (from.dstBlend >= 0) st.dstBlend = StateEnum(mat, shader, from.dstBlend, 11, BlendFactor::Zero);
    if (from.srcBlend >= 0 || from.dstBlend >= 0)
        st.blend = !(st.srcBlend == BlendFactor::One && st.dstBlend == BlendFactor::Zero);
}

// What the material gives a draw of the shader: defaults for the properties it has no value of, then
// its values, in that order. Kept by the material until its values or shader change; textures are
// kept as references to the values, so a texture destroyed since still reads as missing.
// Whether a value called `name` can reach a program of the shader: its passes' GLSL or the prelude
// names it. Defaults of properties that only choose render state (_Cull, _SrcBlend, ...) are not
// handed to the device with every draw; what a material sets always is.
bool ShaderReads(const Shader& shader, int id) {
    const std::string& name = PropertyId::Name(id);
    if (ShaderPrelude().find(name) != std::string::npos) return true;
    for (int i = 0; i < shader.passCount(); ++i)
        if (shader.pass(i).glsl.find(name) != std::string::npos) return true;
    return false;
}

const Material::ResolvedValues& Resolved(const Shader& shader, const Material& mat) {
    Material::ResolvedValues& r = mat.resolvedValues_;
    const PropertySheet& values = mat.values();
    if (r.shader == shader.GetInstanceID() && r.values == values.revision()) return r;
    r.uniforms.clear();
    r.textures.clear();
    for (auto& p : shader.properties()) {
        if (values.Has(p.id)) continue;
        if (p.type != ShaderPropertyType::Texture && !ShaderReads(shader, p.id)) continue;
        if (p.type == ShaderPropertyType::Texture)
            r.textures.push_back({p.id, nullptr, Graphics::BuiltinTexture(p.defaultTexture).get()});
        else if (p.type == ShaderPropertyType::Float || p.type == ShaderPropertyType::Range)
            r.uniforms.push_back(UniformValue::Of(p.id, p.defaultValue.x));
        else
            r.uniforms.push_back(UniformValue::Of(p.id, p.defaultValue));
    }
    for (auto& [k, v] : values.values()) {
        if (auto* f = std::get_if<float>(&v))
            r.uniforms.push_back(UniformValue::Of(k, *f));
        else if (auto* vec = std::get_if<Vector4>(&v))
            r.uniforms.push_back(UniformValue::Of(k, *vec));
        else if (auto* m = std::get_if<Matrix4x4>(&v))
            r.uniforms.push_back(UniformValue::Of(k, *m));
        else if (auto* t = std::get_if<std::shared_ptr<Texture>>(&v))
            r.textures.push_back({k, t, nullptr});
    }
    r.shader = shader.GetInstanceID();
    r.values = values.revision();
    return r;
}

// The pass's render state with what it takes from the material's properties; the material keeps
// the result until its values change.
RenderState PassState(const Shader& shader, int pass, const Material& mat) {
    const ShaderPass& p = shader.pass(pass);
    if (!p.stateProperties.any()) return p.state;
    const auto slot = static_cast<size_t>(pass);
    if (mat.stateChoices_.size() <= slot) mat.stateChoices_.resize(slot + 1);
    Material::StateChoice& c = mat.stateChoices_[slot];
    if (c.shader != shader.GetInstanceID() || c.values != mat.values().revision()) {
        c.state = p.state;
        ApplyStateProperties(c.state, p.stateProperties, mat, shader);
        c.shader = shader.GetInstanceID();
        c.values = mat.values().revision();
    }
    return c.state;
}

}  // namespace

void RefreshSceneValues() {
    SceneValues& s = scene();
    auto light = Light::MainLight();
    if (light) {
        Vector3 d = light->transform()->forward();
        s.lightDir = {-d.x, -d.y, -d.z, 0};  // towards the light
        Color c = light->color * light->intensity;
        s.lightColor = {c.r, c.g, c.b, 1};
    } else {
        s.lightDir = {0, 1, 0, 0};
        s.lightColor = {0, 0, 0, 0};
    }
    s.ambient = RenderSettings::ambientLight.ToVector4();
    s.fog = RenderSettings::fog;
    s.fogColor = RenderSettings::fogColor.ToVector4();
    s.fogParams = {s.fog ? static_cast<float>(static_cast<int>(RenderSettings::fogMode)) : 0.0f,
                   RenderSettings::fogDensity, RenderSettings::fogStartDistance,
                   RenderSettings::fogEndDistance};
}

SceneValuesScope::SceneValuesScope() : saved_(scene()) {
    RefreshSceneValues();
}

SceneValuesScope::~SceneValuesScope() {
    scene() = saved_;
}

bool SubmitSky(GpuDevice& device, const ViewState& view, bool ignoreDepth) {
    const auto& sky = RenderSettings::skybox;
    if (IsNull(sky) || !sky->shader()) return false;
    DrawItem item;
    item.mesh = Mesh::FullscreenTriangle().get();
    item.material = sky.get();
    item.ignoreDepth = ignoreDepth;
    Submit(device, view, item);
    return true;
}

ViewState ImmediateView() {
    ViewState v;
    v.view = GL::modelview;
    v.projection = GL::projection;
    v.invertCulling = GL::invertCulling;
    auto& rt = RenderTexture::active;
    GpuDevice& d = Graphics::device();
    v.targetWidth = rt ? rt->width() : d.screenWidth();
    v.targetHeight = rt ? rt->height() : d.screenHeight();
    return v;
}

bool Submit(GpuDevice& device, const ViewState& view, const DrawItem& item) {
    Material* mat = item.material;
    if (!item.mesh || !mat) return false;
    Shader* shader = item.shaderOverride ? item.shaderOverride.get() : mat->shader().get();
    if (!shader) return false;
    if (item.pass < 0 || item.pass >= shader->passCount()) return false;
    const bool lightmapped = item.lightmapIndex >= 0 &&
                             static_cast<size_t>(item.lightmapIndex) < LightmapSettings::lightmaps.size();
    // Every shader has a skinned variant; the engine alone chooses it, for draws with a palette.
    const bool skinned = item.bones && !item.bones->empty() && item.mesh->hasBoneWeights();
    uint32_t program = 0;
    try {
        program = ProgramFor(device, *shader, *mat, item.pass, lightmapped, scene().fog, skinned);
    } catch (const GpuError& e) {
        if (reported().insert(shader).second) Debug::LogError(std::string("Renderer: ") + e.what());
        return false;
    }
    uint32_t mesh = 0;
    try {
        mesh = item.mesh->Upload(device);
    } catch (const GpuError& e) {
        static std::set<int> badMeshes;  // instance ids, logged once each
        if (badMeshes.insert(item.mesh->GetInstanceID()).second)
            Debug::LogError(std::string("Renderer: ") + e.what());
        return false;
    }
    if (!mesh) return false;

    const Ids& id = ids();
    Builder& b = builder();
    b.Begin();
    for (auto& [k, v] : Shader::globals().values())
        b.SetValue(k, v);
    // The shader's defaults for what the material leaves unset, then the material's own values.
    const Material::ResolvedValues& own = Resolved(*shader, *mat);
    for (const UniformValue& u : own.uniforms)
        b.Set(u);
    for (const Material::ResolvedTexture& t : own.textures) {
        Texture* tex = t.value ? (IsNull(*t.value) ? Graphics::BuiltinTexture("white").get() : t.value->get())
                               : t.builtin;
        b.SetTexture(t.id, Graphics::TextureHandle(*tex));
    }
    if (item.block)
        for (auto& [k, v] : item.block->values())
            b.SetValue(k, v);

    const SceneValues& s = scene();
    b.Set(UniformValue::Of(id.objectToWorld, item.objectToWorld));
    b.Set(UniformValue::Of(id.worldToObject, item.objectToWorld.inverse()));
    if (lightmapped) {
        auto& lm = LightmapSettings::lightmaps[static_cast<size_t>(item.lightmapIndex)].lightmapColor;
        b.Set(UniformValue::Of(id.lightmapST, item.lightmapScaleOffset));
        b.SetTexture(id.lightmap, Graphics::TextureHandle(lm ? static_cast<Texture&>(*lm)
                                                             : *Graphics::BuiltinTexture("white")));
    }

    // One draw record reused from draw to draw; it borrows the builder's lists for the draw and
    // hands them back after, so values are neither copied nor allocated again.
    static GpuDraw draw;
    draw.viewUniforms = &viewValues().For(view, s, draw.viewRevision);
    draw.program = program;
    draw.mesh = mesh;
    draw.state = PassState(*shader, item.pass, *mat);
    if (view.invertCulling && draw.state.cull != CullMode::Off)
        draw.state.cull = draw.state.cull == CullMode::Back ? CullMode::Front : CullMode::Back;
    if (item.ignoreDepth) {
        draw.state.zTest = CompareFunction::Always;
        draw.state.zWrite = false;
    } else if (item.depthTestOnly) {
        draw.state.zTest = CompareFunction::LessEqual;
        draw.state.zWrite = false;
    }
    draw.scissor = item.scissor;
    draw.scissorRect = item.scissorRect;
    draw.uniforms.swap(b.uniforms);
    draw.textures.swap(b.textures);
    struct HandBack {
        Builder& b;
        ~HandBack() {
            draw.uniforms.swap(b.uniforms);
            draw.textures.swap(b.textures);
        }
    } handBack{b};
    if (skinned)
        draw.bones.assign(item.bones->begin(), item.bones->end());
    else
        draw.bones.clear();
    auto emit = [&](int sub) {
        draw.indexStart = item.mesh->subMeshStart(sub);
        draw.indexCount = item.mesh->subMeshIndexCount(sub);
        if (draw.indexCount <= 0) return;
        device.Draw(draw);
        Graphics::CountDraw();
    };
    if (item.subMesh < 0) {
        for (int i = 0; i < item.mesh->subMeshCount(); ++i)
            emit(i);
    } else if (item.subMesh < item.mesh->subMeshCount()) {
        emit(item.subMesh);
    }
    return true;
}

}  // namespace kestrel::detail
