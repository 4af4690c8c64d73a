#pragma once
// Walks its object over a navigation mesh: SetDestination plans the straight path, and each Update
// moves the object along its corners at `speed`, turns it towards where it walks at
// `angularSpeed` and keeps it on the mesh, until it is within `stoppingDistance` of the end.
// The mesh is the one given with SetNavMesh, else NavMesh::active().
//
// With an obstacle-avoidance type other than None, an agent steers around the other enabled agents
// on its mesh within reach (each a circle of its `radius` moving at its last velocity): Detour's
// obstacle-avoidance query picks, among sampled velocities, the one nearest the path's direction
// that stays clear, sampling more finely at higher qualities. Every agent counts as an obstacle to
// the others, whatever its own type. Without another agent near, or with None, the agent walks the
// path's corners exactly.
// Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"

namespace kestrel {

enum class ObstacleAvoidanceType {
    None = 0,
    LowQualityObstacleAvoidance = 1,
    MedQualityObstacleAvoidance = 2,
    GoodQualityObstacleAvoidance = 3,
    HighQualityObstacleAvoidance = 4,
};

class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;           // metres a second
    float angularSpeed = 120.0f;  // degrees a second, about the vertical
    float stoppingDistance = 0;   // metres short of the destination where it stops
    bool isStopped = false;       // holds the agent where it is; its path stays
    float radius = 0.5f;          // metres: how much room it takes and keeps from other agents
    ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::None;

    ~NavMeshAgent() override;

    std::string TypeName() const override { return "NavMeshAgent"; }
    void Serialize(Serializer& s) override;

    void SetNavMesh(std::shared_ptr<NavMesh> mesh) { mesh_ = std::move(mesh); }
    /// The mesh the agent walks: its own, else the active one; null when there is none.
    std::shared_ptr<NavMesh> navMesh() const;

    /// Plans a path from where the object stands. False (and no path) when there is no mesh or
    /// either end is off it; a destination it cannot reach gives the partial path to the nearest
    /// reachable point.
    bool SetDestination(Vector3 target);
    void ResetPath();

    bool hasPath() const { return !corners_.empty(); }
    NavMeshPathStatus pathStatus() const { return status_; }
    /// The end of the current path (the destination's point on the mesh).
    Vector3 destination() const { return destination_; }
    /// How far there is still to walk along the path; 0 without one.
    float remainingDistance() const;
    /// The corners still ahead, the next one first.
    std::vector<Vector3> pathCorners() const;

    /// How it moved in its last Update, in metres a second (zero when it stood).
    Vector3 velocity() const { return velocity_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    /// Walks the corners exactly; returns whether it arrived.
    bool WalkCorners(Vector3& at, Vector3& heading, float step, float toStop);
    /// Steers towards the next corner around the agents near; false when none is near.
    bool Avoid(Vector3& at, Vector3& heading, float dt, float toStop, bool& arrived);

    std::shared_ptr<NavMesh> mesh_;
    std::vector<Vector3> corners_;
    size_t next_ = 0;  // the corner walked towards
    Vector3 destination_;
    NavMeshPathStatus status_ = NavMeshPathStatus::Invalid;
    Vector3 velocity_;
};

/// Registers "NavMeshAgent" with the component registry and the navigation mesh asset decoder.
void RegisterNavComponents();

}  // namespace kestrel
