#pragma once
// Floors baked for the navigation tests: flat boxes on y = 0, and an L-shaped corridor of two such
// arms, east-west x 0..20, z 0..4 and north-south x 16..20, z 4..20.

#include <memory>

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"

namespace testing_nav {

inline const kestrel::NavMeshBuildSettings kCorridorSettings = [] {
    kestrel::NavMeshBuildSettings s;
    s.agentRadius = 0.3f;
    s.agentHeight = 1.8f;
    s.maxClimb = 0.3f;
    s.cellSize = 0.1f;
    s.cellHeight = 0.1f;
    return s;
}();

/// How far the baked mesh keeps from a wall: Recast erodes the agent radius in whole cells and
/// counts the cell at the wall as well.
inline const float kClearance = kCorridorSettings.agentRadius + kCorridorSettings.cellSize;

/// A floor rectangle x0..x1, z0..z1 at y = 0, facing up.
inline void AddBox(kestrel::NavMeshBuilder& builder, float x0, float z0, float x1, float z1) {
    const kestrel::Vector3 v[] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    const uint32_t tris[] = {0, 2, 1, 0, 3, 2};
    builder.AddTriangles(v, tris);
}

inline std::shared_ptr<kestrel::NavMesh> BakeCorridor() {
    kestrel::NavMeshBuilder builder;
    AddBox(builder, 0, 0, 20, 4);
    AddBox(builder, 16, 4, 20, 20);
    return builder.Build(kCorridorSettings, "Corridor");
}

}  // namespace testing_nav
