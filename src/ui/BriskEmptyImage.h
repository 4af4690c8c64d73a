#pragma once
// An invisible click area: a graphic whose mesh is always empty and which ignores every request to
// rebuild its vertices or material, so it draws nothing, while it is hit by pointer raycasts over
// its rectangle like any graphic. Thread: main.

#include "engine/ui/Graphic.h"

namespace ardenvale {

class BriskEmptyImage : public kestrel::Graphic {
public:
    void SetVerticesDirty() override {}
    void SetMaterialDirty() override {}

protected:
    void OnPopulateMesh(kestrel::VertexHelper& vh) override;
};

}  // namespace ardenvale
