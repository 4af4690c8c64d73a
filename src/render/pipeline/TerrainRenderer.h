#pragma once
// A terrain piece. On waking it takes the object's renderer and its shared material: without a
// material it receives no shadows and reads no depth texture; a material of the four-layer terrain
// shader "T4MShaders/ShaderModel2/Diffuse/T4M 4 Textures" in a scene with a baked light map gets
// "Prismwork/Terrain/Terrain4Layer" instead (when that shader is found). With no flag left set it
// disables itself; OnValidate enables it again once a flag is set. It registers as CustomRenderer
// does. Thread: main.

#include "render/pipeline/CustomRenderer.h"

namespace ardenvale {

class TerrainRenderer : public CustomRenderer {
public:
    static constexpr const char* kT4MShader = "T4MShaders/ShaderModel2/Diffuse/T4M 4 Textures";
    static constexpr const char* kTerrainShader = "Prismwork/Terrain/Terrain4Layer";

    TerrainRenderer() { SetName("TerrainRenderer"); }
    std::string TypeName() const override { return "TerrainRenderer"; }

    void OnValidate() override;
    void Awake() override;
};

}  // namespace ardenvale
