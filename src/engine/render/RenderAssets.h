#pragma once
// Decoders for the render module's asset kinds in asset bundles: shaders (the text format of
// docs/formats/shaders.md), materials and meshes (JSON, described there too). Register() adds them
// to AssetDecoders; call it at start-up before bundles load. The Decode functions are the same
// decoders, usable on their own. Bad payloads throw AssetError naming the source and the field.
// Thread: main.

#include <memory>
#include <string>
#include <string_view>

namespace kestrel {

class AssetResolver;
class Material;
class Mesh;
class Shader;

struct RenderAssets {
    static void Register();
    static std::shared_ptr<Shader> DecodeShader(std::string_view text, const std::string& source);
    /// The material's shader is looked up by name in the shader registry (an unknown name is an error).
    /// Its textures are asset names looked up through `assets` (a missing one, one that is not a
    /// texture, or any texture without `assets` is an error).
    static std::shared_ptr<Material> DecodeMaterial(std::string_view json, const std::string& source,
                                                    AssetResolver* assets = nullptr);
    static std::shared_ptr<Mesh> DecodeMesh(std::string_view json, const std::string& source);
};

}  // namespace kestrel
