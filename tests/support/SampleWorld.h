#pragma once
// The sample world (content/sample-world/src) packed by the pack tool and opened as the client opens
// it, for the world's tests and benchmarks. Link test_support_world.

#include <string>

namespace testing_support {

/// Packs the sample world into `streaming`, points the engine's streaming-assets and persistent-data
/// paths at `streaming` and `persistent`, registers what the client registers (asset kinds, every
/// component, the scene loader and the packaged-sprite lookup) and opens the scene bundle that holds
/// "World" with its dependencies; SceneManager::LoadSceneImmediate("World") then builds the scene.
/// Throws std::runtime_error naming what failed (with the pack tool's output).
void OpenSampleWorld(const std::string& streaming, const std::string& persistent);

}  // namespace testing_support
