// Navigation meshes arrive in downloaded bundles: any bytes must load into a mesh Detour can query,
// or fail with an AssetError, never crash. A loaded mesh is also asked for a point, a walk-ray and a
// path across its bounds, which must come back finite.

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/assets/AssetError.h"
#include "engine/nav/NavMesh.h"

namespace {

bool Finite(kestrel::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<kestrel::NavMesh> mesh;
    try {
        mesh = kestrel::NavMesh::Decode({data, size}, "fuzz", "fuzz");
    } catch (const kestrel::AssetError&) {
        return 0;
    }
    if (mesh->polygonCount() < 1) __builtin_trap();
    const kestrel::Vector3 a{-50, 0, -50}, b{50, 0, 50}, c{2, 0, 2};
    const kestrel::NavMeshHit sample = mesh->SamplePosition(c, 100);
    if (sample.hit && !Finite(sample.position)) __builtin_trap();
    const kestrel::NavMeshHit ray = mesh->Raycast(c, b);
    if (!Finite(ray.position) || !std::isfinite(ray.distance)) __builtin_trap();
    const kestrel::NavMeshPath path = mesh->CalculatePath(a, b);
    for (const kestrel::Vector3& corner : path.corners)
        if (!Finite(corner)) __builtin_trap();
    return 0;
}
