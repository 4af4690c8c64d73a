/*
 * Walks an object along a mesh path frame by frame and steers it round other agents.
 * SetDestination stores the corners, next_ marks the first one not yet reached, and empty corners
 * mean no walk is under way. Update tries Avoid first and falls back on WalkCorners, then snaps
 * the result to the mesh and sets position, velocity and facing. Agents see each other through a
 * static list of raw pointers, which they join when enabled and leave when disabled or destroyed.
 */
#include "engine/nav/NavMeshAgent.h"

#include <DetourObstacleAvoidance.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace kestrel {

namespace {

// How far above or below the walked point the mesh is looked for when snapping to it.
constexpr float kSnapDistance = 1.0f;

// Length in the ground plane, with height left out: (3, 10, 4) gives 5.
float Horizontal(Vector3 v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// The enabled agents, for avoidance. Main thread only.
std::vector<NavMeshAgent*>& Agents() {
    static std::vector<NavMeshAgent*> agents;
    return agents;
}

// Agents are looked for within this many of the agent's radii (and at least its reach in the
// query's time horizon), as Detour's crowd does.
constexpr float kQueryRangeRadii = 12.0f;
// Also the number of circles the shared avoidance query has room for, so the neighbour list is cut
// to it before circles are added.
constexpr int kMaxNeighbours = 8;

dtObstacleAvoidanceParams ParamsFor(ObstacleAvoidanceType type) {
    dtObstacleAvoidanceParams p{};
    p.velBias = 0.4f;
    p.weightDesVel = 2.0f;
    p.weightCurVel = 0.75f;
    p.weightSide = 0.75f;
    p.weightToi = 2.5f;
    // Avoid's search range uses the same 2.5 seconds; change both together.
    p.horizTime = 2.5f;
    p.gridSize = 33;
    struct Pattern {
        unsigned char divs, rings, depth;
    };
    // Sampling patterns from coarse to fine.
    static constexpr Pattern kPatterns[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    // Types 1 to 4 pick entries 0 to 3, so type 3 gives {7, 2, 3}. The clamp keeps the index in
    // the table for any other value.
    const Pattern& pattern = kPatterns[std::clamp(static_cast<int>(type), 1, 4) - 1];
    p.adaptiveDivs = pattern.divs;
    p.adaptiveRings = pattern.rings;
    p.adaptiveDepth = pattern.depth;
    return p;
}

void ToDetour(Vector3 v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

void NavMeshAgent::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    float values[] = {speed, angularSpeed, stoppingDistance, radius};
    const char* names[] = {"speed", "angularSpeed", "stoppingDistance", "radius"};
    for (int i = 0; i < 4; ++i)
        s.Field(names[i], values[i]);
    int32_t avoidance = static_cast<int32_t>(obstacleAvoidanceType);
    s.Field("obstacleAvoidanceType", avoidance);
    if (!s.reading()) return;
    // Everything is checked before anything is assigned, so a bad value throws with these five
    // fields as they were.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(values[i]) || values[i] < 0)
            throw std::invalid_argument(std::string("NavMeshAgent.") + names[i] +
                                        " must be finite and not negative");
    if (avoidance < 0 || avoidance > 4)
        throw std::invalid_argument("NavMeshAgent.obstacleAvoidanceType must be 0 to 4, not " +
                                    std::to_string(avoidance));
    speed = values[0];
    angularSpeed = values[1];
    stoppingDistance = values[2];
    radius = values[3];
    obstacleAvoidanceType = static_cast<ObstacleAvoidanceType>(avoidance);
}

NavMeshAgent::~NavMeshAgent() {
    std::erase(Agents(), this);  // destroyed without being disabled (an engine reset)
}

void NavMeshAgent::OnEnable() {
    Agents().push_back(this);
}

// The path is kept, so an agent enabled again goes on walking it.
void NavMeshAgent::OnDisable() {
    std::erase(Agents(), this);
    velocity_ = Vector3();
}

// Looked up at each call, so an agent without its own mesh follows a change of the active one at
// its next update.
std::shared_ptr<NavMesh> NavMeshAgent::navMesh() const {
    return mesh_ ? mesh_ : NavMesh::active();
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    // The old path goes first, so a failed call leaves the agent with none.
    ResetPath();
    const auto mesh = navMesh();
    if (!mesh) return false;
    NavMeshPath path = mesh->CalculatePath(transform()->position(), target);
    if (path.status == NavMeshPathStatus::Invalid) return false;
    status_ = path.status;
    destination_ = path.corners.back();
    corners_ = std::move(path.corners);
    // Corner 0 is the start's own point on the mesh, so the walk heads for corner 1.
    next_ = 1;
    // Needs corners_ and next_ already set. An agent that is close enough has nothing to walk, but
    // the call still succeeds and the status stays.
    if (next_ >= corners_.size() || remainingDistance() <= stoppingDistance) corners_.clear();
    return true;
}

void NavMeshAgent::ResetPath() {
    corners_.clear();
    next_ = 0;
    status_ = NavMeshPathStatus::Invalid;
}

// Along the path, not straight to its end: 2 to the next corner and 3 on to the last give 5.
float NavMeshAgent::remainingDistance() const {
    if (corners_.empty()) return 0;
    Vector3 at = transform()->position();
    float sum = 0;
    for (size_t i = next_; i < corners_.size(); ++i) {
        sum += Vector3::Distance(at, corners_[i]);
        at = corners_[i];
    }
    return sum;
}

std::vector<Vector3> NavMeshAgent::pathCorners() const {
    if (corners_.empty()) return {};
    return {corners_.begin() + static_cast<std::ptrdiff_t>(next_), corners_.end()};
}

// Spends `step` over as many corners as it reaches. With a step of 5 and corners 3 and then 4
// apart, it passes the first and stops halfway to the second. next_ may end up one past the last
// corner; Update pulls it back.
bool NavMeshAgent::WalkCorners(Vector3& at, Vector3& heading, float step, float toStop) {
    bool arrived = false;
    if (step >= toStop) {
        step = std::max(toStop, 0.0f);
        arrived = true;
    }
    while (step > 0 && next_ < corners_.size()) {
        const Vector3 to = corners_[next_] - at;
        const float length = to.magnitude();
        // A corner at the current point has no direction, so the earlier heading stays.
        if (length > 0) heading = to;
        if (length <= step) {
            at = corners_[next_++];
            step -= length;
        } else {
            at = at + to * (step / length);
            step = 0;
        }
    }
    return arrived;
}

// Each return of false comes before at, heading or arrived is changed, so Update can then call
// WalkCorners with them untouched.
bool NavMeshAgent::Avoid(Vector3& at, Vector3& heading, float dt, float toStop, bool& arrived) {
    if (obstacleAvoidanceType == ObstacleAvoidanceType::None || dt <= 0 || radius <= 0) return false;
    const auto mesh = navMesh();
    // With radius 0.5 and speed 3.5 this is the larger of 6 and 9.25.
    const float range = std::max(radius * kQueryRangeRadii, speed * 2.5f + radius);
    struct Near {
        NavMeshAgent* agent;
        float distance;
    };
    std::vector<Near> near;
    for (NavMeshAgent* other : Agents()) {
        if (other == this || other->navMesh() != mesh || !other->transform()) continue;
        const float d = Horizontal(other->transform()->position() - at);
        if (d < range + other->radius) near.push_back({other, d});
    }
    if (near.empty()) return false;
    // Sorted before the cut, so the nearest ones are kept.
    std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    if (near.size() > kMaxNeighbours) near.resize(kMaxNeighbours);

    // The velocity the path asks for: towards the next corner, slowing to stop where it should.
    Vector3 toCorner = corners_[next_] - at;
    toCorner.y = 0;
    const float cornerDistance = toCorner.magnitude();
    // Slows down so that one frame covers no more than what is left: 0.1 to go at dt 0.05 asks for
    // a speed of 2 at most.
    const float wanted = std::min(speed, std::max(toStop, 0.0f) / dt);
    const Vector3 desired = cornerDistance > 1e-6f ? toCorner * (wanted / cornerDistance) : Vector3();

    // One query serves every agent (all steer on the main thread); only its circles are refilled.
    static dtObstacleAvoidanceQuery query;
    // Runs once. If it fails, the result is remembered and agents walk without avoidance.
    static const bool queryReady = query.init(kMaxNeighbours, 0);
    if (!queryReady) return false;
    query.reset();
    for (const Near& n : near) {
        float p[3], v[3], dv[3];
        ToDetour(n.agent->transform()->position(), p);
        ToDetour(n.agent->velocity_, v);
        ToDetour(n.agent->velocity_, dv);
        query.addCircle(p, n.agent->radius, v, dv);
    }
    float pos[3], vel[3], dvel[3], chosen[3];
    ToDetour(at, pos);
    ToDetour(velocity_, vel);
    ToDetour(desired, dvel);
    const dtObstacleAvoidanceParams params = ParamsFor(obstacleAvoidanceType);
    query.sampleVelocityAdaptive(pos, radius, speed, vel, dvel, chosen, &params);
    const Vector3 move{chosen[0] * dt, 0, chosen[2] * dt};
    if (Horizontal(move) > 1e-6f) heading = move;

    Vector3 to = at + move;
    // Stay on the mesh: a wall in the way stops the step there.
    if (NavMeshHit wall = mesh->Raycast(at, to); wall.hit) to = wall.position;
    at = to;
    // Corners passed close enough count as reached; the end is reached by the stopping distance.
    const float reach = std::max(speed * dt, radius * 0.5f);
    // Stops at the last corner, so next_ stays a valid index.
    while (next_ + 1 < corners_.size() && Horizontal(corners_[next_] - at) <= reach)
        ++next_;
    arrived = remainingDistance() <= stoppingDistance + 1e-3f;
    return true;
}

void NavMeshAgent::Update() {
    if (corners_.empty() || isStopped) {
        velocity_ = Vector3();
        return;
    }
    const auto mesh = navMesh();
    if (!mesh) {
        ResetPath();
        velocity_ = Vector3();
        return;
    }
    const float dt = Time::deltaTime;
    const Vector3 from = transform()->position();
    Vector3 at = from;
    // Negative when the agent is already inside the stopping distance; both ways of walking treat
    // that as zero.
    const float toStop = remainingDistance() - stoppingDistance;
    Vector3 heading;
    bool arrived = false;
    // Walk up to speed × dt along the corners, stopping short by the stopping distance, unless
    // other agents near make it steer.
    if (!Avoid(at, heading, dt, toStop, arrived)) arrived = WalkCorners(at, heading, speed * dt, toStop);
    // The corners are not empty here, so size() - 1 cannot wrap.
    if (next_ >= corners_.size()) next_ = corners_.size() - 1;
    if (NavMeshHit hit = mesh->SamplePosition(at, kSnapDistance); hit.hit) at = hit.position;
    transform()->SetPosition(at);
    // Taken from the distance really moved, after walls and snapping, and this is what other
    // agents steer by. A frame with no time gives zero instead of a division by zero.
    velocity_ = dt > 0 ? (at - from) * (1.0f / dt) : Vector3();

    if (Horizontal(heading) > 1e-6f) {
        // With x first, yaw 0 faces +z and +x is 90 degrees.
        const float target = std::atan2(heading.x, heading.z) * Mathf::Rad2Deg;
        const float yaw = transform()->eulerAngles().y;
        const float delta = Mathf::DeltaAngle(yaw, target);
        const float turn = angularSpeed * dt;
        // Turns at most angularSpeed * dt, and lands exactly on the target once within reach. From
        // yaw 0 to 90 at 120 degrees a second and dt 0.1, it turns to 12.
        const float next = std::fabs(delta) <= turn ? target : yaw + (delta > 0 ? turn : -turn);
        transform()->SetRotation(Quaternion::Euler(0, next, 0));
    }
    // Left until the end because the code above still indexes the corners. The status is kept.
    if (arrived) corners_.clear();
}

void RegisterNavComponents() {
    ComponentRegistry::Register<NavMeshAgent>("NavMeshAgent");
    NavMesh::Register();
}

}  // namespace kestrel
