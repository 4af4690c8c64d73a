// Scene files come from the content tree and the people who edit it: any bytes given to the pack
// tool's navigation bake must bake or fail with a PackError, never crash, and what bakes must load.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetError.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "scene/SceneNavBake.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// A floor tile drawn from above (x and z -0.5 .. 0.5 at y = 0), and a mesh that does not decode.
const std::vector<uint8_t> kTile = Bytes(R"({"vertices": [-0.5,0,-0.5, 0.5,0,-0.5, 0.5,0,0.5, -0.5,0,0.5],
    "submeshes": [[0, 1, 2, 0, 2, 3]]})");
const std::vector<uint8_t> kBroken = Bytes(R"({"vertices": [0, 0]})");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kestrel::Debug::SetConsole(false);
        return true;
    }();
    (void)ready;
    kestrel::NavMeshBuildSettings agent;
    agent.agentRadius = 0.3f;
    agent.cellSize = 0.1f;
    const auto lookup = [](const std::string& name) -> const std::vector<uint8_t>* {
        if (name == "maps/Tile.mesh") return &kTile;
        if (name == "maps/Bad.mesh") return &kBroken;
        return nullptr;
    };
    pack::SceneNavBake bake;
    try {
        bake = pack::BakeSceneNavMesh(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                                      agent, lookup, "the fuzz meshes", "maps/Fuzz.navmesh");
    } catch (const pack::PackError&) {
        return 0;
    }
    try {
        (void)kestrel::NavMesh::Decode(bake.payload, "Fuzz", "fuzz");
    } catch (const kestrel::AssetError&) {
        std::abort();  // a bake the client cannot load
    }
    return 0;
}
