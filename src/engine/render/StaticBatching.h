#pragma once
// Static batching: the meshes of renderers that never move are combined, in world space, into one
// mesh per batch with a sub-mesh per renderer sub-mesh. The renderers keep culling one by one but
// draw from the combined mesh (one vertex buffer for the whole batch). Moving a batched object
// afterwards does not move what is drawn. Thread: main.

#include <memory>
#include <vector>

#include "engine/render/Mesh.h"

namespace kestrel {

class GameObject;
class Renderer;

class StaticBatch {
public:
    std::shared_ptr<Mesh> mesh;
    std::vector<std::weak_ptr<Renderer>> renderers;
};

struct StaticBatchingUtility {
    /// Combines every enabled MeshRenderer with a readable mesh at or below `root`. Returns the batch
    /// (null when nothing could be combined). Renderers already in a batch are left out.
    static std::shared_ptr<StaticBatch> Combine(const std::shared_ptr<GameObject>& root);
    /// Combines the given objects' MeshRenderers (not their children).
    static std::shared_ptr<StaticBatch> Combine(const std::vector<std::shared_ptr<GameObject>>& objects);
    /// Batches made so far (kept alive for the process or until ClearBatches).
    static const std::vector<std::shared_ptr<StaticBatch>>& batches();
    static void ClearBatches();
};

}  // namespace kestrel
