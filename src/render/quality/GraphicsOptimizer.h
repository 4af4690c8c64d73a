#pragma once
// Prepares a freshly loaded scene for cheap rendering: static meshes below a root are grouped by
// the vertex channels they really need and statically batched (channels nobody needs are removed
// from the shared meshes first), the scene's distance LODs are handed to the main camera's
// distance culler, and, where the scene was authored without combined grass, the grass patches
// are merged into a few meshes per material and light map.
//
// This module sits beneath the render pipeline and the environment, which own the components the
// optimiser works on; they plug them in through the hooks below (RegisterRenderPipelineComponents
// installs the pipeline's, the vegetation set-up the grass markers). With a hook missing the step
// that needs it does nothing. Everything runs synchronously on the main thread; the replacement
// shader table is built once per process.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {
class GameObject;
class Material;
class Mesh;
class MeshFilter;
class Shader;
}  // namespace kestrel

namespace ardenvale {

class GraphicsOptimizer {
public:
    static constexpr int Layout_Color = 1;
    static constexpr int Layout_Normal = 2;
    static constexpr int Layout_Tangent = 4;
    static constexpr int Layout_UV2 = 16;
    /// Layers whose meshes are combined: Default (0), Scene (16), Reflect (27).
    static int combineLayerMask;
    /// Grass shader name -> combined-grass shader (null when it could not be found).
    static std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<kestrel::Shader>>>
        _replacementShaders;

    /// One distinct shared mesh during StaticBatchingCombine.
    struct MeshInfo {
        int layout = 0;
        std::vector<std::shared_ptr<kestrel::GameObject>> gameObjects;
    };
    /// One grass object during grass combining.
    struct CombineInfo {
        std::shared_ptr<kestrel::Mesh> _mesh;
        kestrel::Matrix4x4 _matrix;
        kestrel::Vector4 _lightmapTilingOffset{1, 1, 0, 0};
    };
    /// A run of consecutive CombineInfo entries and its total vertex count.
    struct CombinePart {
        int _startIndex = 0;
        int _length = 0;
        int _maxVertices = 0;
    };
    /// The most vertices one combined grass mesh holds.
    static constexpr int kMaxCombinedVertices = 20000;

    /// Groups and batches the static meshes below `root` (active objects, root included), then AddLODs.
    static void StaticBatchingCombine(kestrel::GameObject& root);
    /// Switches off the per-layer cull distances of the camera on "NormCamera" and registers the
    /// DistanceLOD and DistanceLODGroup components below `root` with its render manager.
    static void AddLODs(kestrel::GameObject& root);
    /// Destroys earlier combined grass below `root` and combines the grass patches anew.
    static void OptimizeGrass(kestrel::GameObject& root);

    static void InitReplacementGrassShaders();
    /// The table entry for a grass shader name, or null.
    static std::shared_ptr<kestrel::Shader> GetReplacementShader(const std::string& name);
    static void CombineGrassMeshes(kestrel::GameObject& root);
    /// One mesh of the entries [startIndex, startIndex + length) in world space, lightmap
    /// coordinates derived from the primary uvs. Throws std::invalid_argument when the entries
    /// hold more vertices than `maxVertices` or more indices than the index array has room for.
    static std::shared_ptr<kestrel::Mesh> GetCombinedMeshes(const std::vector<CombineInfo>& combine,
                                                            int startIndex, int length, int maxVertices);
    /// Cuts `combine` into parts of at most kMaxCombinedVertices vertices (a single larger mesh
    /// forms a part of its own).
    static std::vector<CombinePart> SplitParts(const std::vector<CombineInfo>& combine);

    // ---- hooks of the modules above ----
    /// Registers the distance LODs below `root` with the render manager on `cameraObject` (does
    /// nothing when it has none).
    using LODRegistrar = std::function<void(kestrel::GameObject& cameraObject, kestrel::GameObject& root)>;
    static void SetLODRegistrar(LODRegistrar registrar);
    /// Shader lookup by name (the render pipeline's shader cache); kestrel::Shader::Find until set.
    using ShaderFinder = std::function<std::shared_ptr<kestrel::Shader>(const std::string& name)>;
    static void SetShaderFinder(ShaderFinder finder);
    /// The vegetation's marker components: the grass patches to combine, the combined objects made
    /// earlier, and how to mark a new combined object with its light map.
    struct GrassHooks {
        /// The active objects below root carrying a grass-detail marker.
        std::function<std::vector<std::shared_ptr<kestrel::GameObject>>(kestrel::GameObject& root)> details;
        /// The objects below root (inactive ones too) carrying a combined-grass marker.
        std::function<std::vector<std::shared_ptr<kestrel::GameObject>>(kestrel::GameObject& root)> combined;
        /// Adds a combined-grass marker with the light-map index.
        std::function<void(kestrel::GameObject& obj, int lightmapIndex)> addCombinedMarker;
    };
    static void SetGrassHooks(GrassHooks hooks);

    /// Forgets the replacement table and the hooks (tests).
    static void ResetForTests();
};

}  // namespace ardenvale
