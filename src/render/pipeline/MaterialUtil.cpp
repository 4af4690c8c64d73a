/*
 * Switches materials between opaque and transparent drawing in one of two ways. Role shaders keep
 * their shader and change render queue and blend factors, while other materials have their shader
 * replaced through a table of names. Materials that fit neither are left alone.
 */
#include "render/pipeline/MaterialUtil.h"

#include "engine/render/Material.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

namespace {
constexpr int kTransparentQueue = 3000;
constexpr int kAlphaTestQueue = 2450;
constexpr int kBlendOne = 1, kBlendZero = 0, kBlendSrcAlpha = 5, kBlendOneMinusSrcAlpha = 10;

const std::string& ShaderName(const kestrel::Material& m) {
    // Static because the function returns a reference; a local string would be gone before the
    // caller reads it.
    static const std::string empty;
    return m.shader() ? m.shader()->name() : empty;
}

void SwapShader(kestrel::Material& m, const std::unordered_map<std::string, std::string>& table) {
    auto it = table.find(ShaderName(m));
    if (it == table.end()) return;
    // If the replacement cannot be found the material keeps its present shader, so it still draws,
    // only without the switch.
    if (auto shader = ShaderCache::Find(it->second)) m.SetShader(shader);
}
}  // namespace

bool MaterialUtil::IsBlendRoleShader(const std::string& n) {
    return n == "Prismwork/Role/Standard" || n == "Prismwork/Role/Mount" || n == "Prismwork/Role/Matcap";
}

const std::unordered_map<std::string, std::string>& MaterialUtil::transparantReplaceShaders() {
    static const std::unordered_map<std::string, std::string> table{
        {"Prismwork/Diffuse", "Hidden/Prismwork/Transparent/Diffuse"},
        {"Prismwork/Transparent/Cutout/Diffuse", "Hidden/Prismwork/Transparent/Transparent Cutout"},
        {"Prismwork/Self-Illumin/Diffuse", "Hidden/Prismwork/Transparent/Illumin-Diffuse"},
        {"Prismwork/Self-Illumin/Transparent Cutout", "Hidden/Prismwork/Transparent/Illumin-AlphaTest"},
        {"Prismwork/Normalmap/Diffuse", "Hidden/Prismwork/Transparent/Diffuse"},
    };
    return table;
}

const std::unordered_map<std::string, std::string>& MaterialUtil::transparantRevertShaders() {
    static const std::unordered_map<std::string, std::string> table{
        {"Hidden/Prismwork/Transparent/Diffuse", "Prismwork/Diffuse"},
        {"Hidden/Prismwork/Transparent/Transparent Cutout", "Prismwork/Transparent/Cutout/Diffuse"},
        {"Hidden/Prismwork/Transparent/Illumin-Diffuse", "Prismwork/Self-Illumin/Diffuse"},
        {"Hidden/Prismwork/Transparent/Illumin-AlphaTest", "Prismwork/Self-Illumin/Transparent Cutout"},
    };
    return table;
}

void MaterialUtil::SetAsTransparant(kestrel::Material* m) {
    if (!m) return;
    if (IsBlendRoleShader(ShaderName(*m))) {
        m->SetRenderQueue(kTransparentQueue);
        // The result is source times alpha plus background times one minus alpha: at alpha 0.25, a
        // quarter of the object over three quarters of what lies behind.
        m->SetInt("_SrcBlend", kBlendSrcAlpha);
        m->SetInt("_DstBlend", kBlendOneMinusSrcAlpha);
        return;
    }
    // A second call changes nothing, since the transparent shader names are not keys of this
    // table.
    SwapShader(*m, transparantReplaceShaders());
}

void MaterialUtil::RevertTransparant(kestrel::Material* m) {
    if (!m) return;
    if (IsBlendRoleShader(ShaderName(*m))) {
        // The mode is stored as a float, and the cast drops its fraction.
        int mode = static_cast<int>(m->GetFloat("_Mode"));
        // Mode 1 goes back to the alpha-test queue at 2450, and mode 0 to -1, the queue the shader
        // itself names. Other modes keep their current queue, yet still get the opaque blend
        // factors below.
        if (mode == 1)
            m->SetRenderQueue(kAlphaTestQueue);
        else if (mode == 0)
            m->SetRenderQueue(-1);
        // One and zero write the source colour unchanged and ignore the background, which is
        // opaque drawing.
        m->SetInt("_SrcBlend", kBlendOne);
        m->SetInt("_DstBlend", kBlendZero);
        return;
    }
    SwapShader(*m, transparantRevertShaders());
}

}  // namespace ardenvale
