#pragma once
// Base of the components that rewrite the mesh of the graphic on their object (shadows, gradients,
// mirrors): enabling, disabling or destroying the effect marks the graphic's vertices dirty, so the
// next rebuild runs with or without it. The graphic is looked up on the same object when needed
// (not owned). Thread: main.

#include "engine/ui/Graphic.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class BaseMeshEffect : public UIBehaviour, public IMeshModifier {
public:
    /// The graphic on the same object (null when there is none).
    Graphic* graphic() const;

protected:
    /// Marks the graphic's vertices dirty (nothing without a graphic).
    void SetGraphicDirty() const;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kestrel
