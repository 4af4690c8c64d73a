/*
 * Computes a unit square's corners in local space and moves them through the object's transform;
 * without a transform they stay local.
 */
#include "props/JumpGizmos.h"

#include "engine/core/Transform.h"

namespace ardenvale {

std::array<kestrel::Vector3, 4> JumpGizmos::Outline() const {
    std::array<kestrel::Vector3, 4> corners{
        kestrel::Vector3{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    if (const kestrel::Transform* t = transform())
        for (auto& c : corners)
            c = t->TransformPoint(c);
    return corners;
}

}  // namespace ardenvale
