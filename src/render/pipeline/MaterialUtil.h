#pragma once
// Turning a material transparent and back. The three role shaders ("Prismwork/Role/Standard",
// "Prismwork/Role/Mount", "Prismwork/Role/Matcap") switch blending in place: transparent is queue
// 3000 with "_SrcBlend" 5 (source alpha) and "_DstBlend" 10 (one minus source alpha); reverting
// sets the queue from "_Mode" (1: 2450, 0: the shader's own, other values leave it) and blending
// back to one / zero. Scene shaders with a transparent twin (the tables below) are swapped for it
// through ShaderCache::Find, and back; a twin that cannot be found leaves the shader as it is.
// Any other material is left alone. Thread: main.

#include <memory>
#include <string>
#include <unordered_map>

namespace kestrel {
class Material;
}

namespace ardenvale {

class MaterialUtil {
public:
    static void SetAsTransparant(kestrel::Material* material);
    static void RevertTransparant(kestrel::Material* material);
    static void SetAsTransparant(const std::shared_ptr<kestrel::Material>& m) { SetAsTransparant(m.get()); }
    static void RevertTransparant(const std::shared_ptr<kestrel::Material>& m) { RevertTransparant(m.get()); }

    /// Whether the shader is one of the three role shaders that blend by properties.
    static bool IsBlendRoleShader(const std::string& shaderName);

    /// Opaque scene shader -> its transparent twin.
    static const std::unordered_map<std::string, std::string>& transparantReplaceShaders();
    /// Transparent twin -> the opaque shader it comes back as.
    static const std::unordered_map<std::string, std::string>& transparantRevertShaders();
};

}  // namespace ardenvale
