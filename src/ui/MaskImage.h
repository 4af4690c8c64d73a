#pragma once
// Writes each vertex's position within the image's sprite into uv1 ((0, 0) at the sprite's
// lower-left, (1, 1) at its upper-right), independent of where the sprite sits in its atlas, so a
// mask texture can be laid over the sprite ("Prismwork/UI/Mask"). Without a sprite (or with an
// empty one) the mesh stays as it is. Thread: main.

#include <memory>

#include "engine/ui/BaseMeshEffect.h"
#include "engine/ui/Image.h"

namespace ardenvale {

class MaskImage : public kestrel::BaseMeshEffect {
public:
    /// The image on the same object, taken on creation (not owned).
    std::shared_ptr<kestrel::Image> image;

    void ModifyMesh(kestrel::VertexHelper& vh) override;

protected:
    void Awake() override;
};

}  // namespace ardenvale
