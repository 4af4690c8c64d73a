#pragma once
// A character-effect draw: a component on the object of a character renderer that has the
// renderer drawn once more, with an effect material, by the RoleEffectPass of every managed camera
// that draws the object. It registers while enabled and while it has a material. Neither the
// material nor the renderer is owned beyond the reference. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderer.h"

namespace kestrel {
class CommandBuffer;
class Material;
}  // namespace kestrel

namespace ardenvale {

class RoleEffect : public kestrel::Behaviour, public kestrel::IWillRenderObject {
public:
    RoleEffect() { SetName("RoleEffect"); }
    std::string TypeName() const override { return "RoleEffect"; }

    void SetMaterial(std::shared_ptr<kestrel::Material> m) { material = std::move(m); }
    void Init(std::shared_ptr<kestrel::Renderer> r, int subMeshes) {
        renderer = std::move(r);
        subMeshCount = subMeshes;
    }
    /// Appends a draw of `renderer` with `material` (every pass) for each sub-mesh 0 ..
    /// subMeshCount - 1 (a sub-mesh the mesh lacks draws nothing). Nothing without a live renderer
    /// or material.
    void Render(kestrel::CommandBuffer& commandBuffer) const;

    std::shared_ptr<kestrel::Material> material;
    std::shared_ptr<kestrel::Renderer> renderer;
    int subMeshCount = 1;

    void OnWillRenderObject() override;
    /// Fields: "material" (a material asset), "renderer" (a Renderer of the tree), "subMeshCount"
    /// (0 .. 64).
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
