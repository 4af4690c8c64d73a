#pragma once
// The registration side of the rendering framework: a component on a renderable object that asks
// for the framework's services. Each time a camera is about to draw the object (once per camera
// and frame, during that camera's culling) it registers with the RenderManager of that camera, if
// the camera has one: as a shadow receiver (receiveShadow), as a caster into the custom depth
// texture (renderDepth) and as a reader of that texture, which requests it for the frame
// (useDepthTexture), in this order. Nothing registers while the graphics detail level is Low.
//
// The renderer is taken from the object when it wakes with receiveShadow set, the shared mesh (of
// the object's MeshFilter) when it wakes with renderDepth set; OnValidate (after the fields were
// edited) takes what a newly set flag needs. Neither is owned. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"

namespace kestrel {
class Mesh;
}

namespace ardenvale {

class CustomRenderer : public kestrel::Behaviour, public kestrel::IWillRenderObject {
public:
    CustomRenderer() { SetName("CustomRenderer"); }
    std::string TypeName() const override { return "CustomRenderer"; }

    bool receiveShadow = false, renderDepth = false, useDepthTexture = false;
    /// Sub-meshes the shadow pass draws.
    int subMeshCount = 1;

    /// The renderer of the object (null until taken, or once destroyed).
    std::shared_ptr<kestrel::Renderer> renderer() const;
    /// The shared mesh of the object (null until taken).
    std::shared_ptr<kestrel::Mesh> mesh() const;
    /// The renderer's world bounds (empty at the object's position without a renderer).
    kestrel::Bounds bounds() const;
    /// The object's local-to-world matrix.
    kestrel::Matrix4x4 worldMatrix() const;
    /// Any of the three flags set.
    bool IsValid() const;

    /// Takes the renderer or mesh a set flag needs and does not have yet (call after editing the
    /// fields; reading them from a template does it).
    virtual void OnValidate();

    void Awake() override;
    void OnWillRenderObject() override;
    /// Fields: "receiveShadow", "renderDepth", "useDepthTexture", "subMeshCount" (0 .. 64).
    void Serialize(kestrel::Serializer& s) override;

protected:
    void TakeRenderer();
    void TakeMesh();
    bool awake() const { return awake_; }

private:
    std::weak_ptr<kestrel::Renderer> renderer_;
    std::shared_ptr<kestrel::Mesh> mesh_;
    bool awake_ = false;
};

}  // namespace ardenvale
