// Shader, material and mesh payloads arrive in downloaded bundles: any bytes must decode or fail
// with an AssetError, never crash. The first byte picks the decoder; the rest is the payload.

#include <cstdint>
#include <string_view>

#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace {

/// "tex" is a texture and "mesh" is not: materials naming textures reach both answers.
class FixedAssets final : public kestrel::AssetResolver {
public:
    std::shared_ptr<kestrel::Object> Resolve(const std::string& name) override {
        if (name == "tex") return texture_;
        if (name == "mesh") return mesh_;
        return nullptr;
    }
    std::string Describe() const override { return "the fuzz assets"; }

private:
    std::shared_ptr<kestrel::Texture2D> texture_ = std::make_shared<kestrel::Texture2D>(1, 1);
    std::shared_ptr<kestrel::Mesh> mesh_ = std::make_shared<kestrel::Mesh>();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kestrel::Debug::SetConsole(false);
        // Materials name a shader; one is registered so that valid materials get past the lookup.
        kestrel::Shader::Register(kestrel::Shader::Parse(
            "shader \"Fuzz/Flat\"\nproperty _Color color 1 1 1 1\npass\nglsl\nvoid main() {}\nendglsl\n",
            "fuzz"));
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 3) {
            case 0: {
                auto s = kestrel::RenderAssets::DecodeShader(payload, "fuzz");
                for (int i = 0; i < s->passCount(); ++i)
                    (void)s->pass(i).glsl.size();
                (void)s->SelectVariant({"FOG_ON"});
                break;
            }
            case 1: {
                static FixedAssets assets;
                auto m = kestrel::RenderAssets::DecodeMaterial(payload, "fuzz", &assets);
                (void)m->renderQueue();
                break;
            }
            default: {
                auto m = kestrel::RenderAssets::DecodeMesh(payload, "fuzz");
                for (int s = 0; s < m->subMeshCount(); ++s)
                    for (uint32_t i : m->GetTriangles(s))
                        if (i >= static_cast<uint32_t>(m->vertexCount()))
                            __builtin_trap();  // the decoder's promise
                const auto& weights = m->boneWeights();
                if (!weights.empty() && weights.size() != static_cast<size_t>(m->vertexCount()))
                    __builtin_trap();
                for (const kestrel::BoneWeight& b : weights) {
                    for (int i : {b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3})
                        if (i < 0 || static_cast<size_t>(i) >= m->bindposes().size()) __builtin_trap();
                    float sum = b.weight0 + b.weight1 + b.weight2 + b.weight3;
                    if (!(sum > 0.999f && sum < 1.001f)) __builtin_trap();  // normalised on load
                }
                break;
            }
        }
    } catch (const kestrel::AssetError&) {
    }
    return 0;
}
