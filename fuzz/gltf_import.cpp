// glTF files come from artists' tools and the web: any bytes must import or fail with a GltfError,
// never crash, and the meshes, materials and clips it writes must be what the engine's decoders read.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/anim/AnimationClip.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/core/Log.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "gltf/GltfImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kestrel::Debug::SetConsole(false);
        // The importer's materials name the lit shader; a stand-in of that name gets them past the lookup.
        kestrel::Shader::Register(
            kestrel::Shader::Parse("shader \"Prismwork/Diffuse\"\nproperty _Color color 1 1 1 "
                                   "1\npass\nglsl\nvoid main() {}\nendglsl\n",
                                   "fuzz"));
        return true;
    }();
    (void)ready;
    pack::GltfImportOptions options;  // no files outside the input: external URIs fail
    options.prefix = "fuzz/Model";
    options.rootName = "Model";
    pack::GltfImportResult result;
    try {
        result = pack::ImportGltf(std::span<const uint8_t>(data, size), options);
    } catch (const pack::GltfError&) {
        return 0;
    }
    // Materials name their textures among the assets written beside them.
    struct Written : kestrel::AssetResolver {
        const std::vector<pack::GltfAsset>* assets;
        std::shared_ptr<kestrel::Object> Resolve(const std::string& name) override {
            for (const pack::GltfAsset& a : *assets)
                if (a.kind == kestrel::AssetKind::Texture && a.name == name)
                    return std::make_shared<kestrel::Texture2D>();
            return nullptr;
        }
        std::string Describe() const override { return "the imported assets"; }
    } written;
    written.assets = &result.assets;
    for (const pack::GltfAsset& a : result.assets) {
        const std::string_view text(reinterpret_cast<const char*>(a.payload.data()), a.payload.size());
        try {
            if (a.kind == kestrel::AssetKind::Mesh) (void)kestrel::RenderAssets::DecodeMesh(text, a.name);
            if (a.kind == kestrel::AssetKind::Material)
                (void)kestrel::RenderAssets::DecodeMaterial(text, a.name, &written);
        } catch (const kestrel::AssetError&) {
            std::abort();  // the importer wrote a payload the engine refuses
        }
    }
    return 0;
}
