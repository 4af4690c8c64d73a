// Navigation for the scripts: the queries of the active navigation mesh, their hit and path
// values, and the agent.
//
// The NavMesh functions ask NavMesh.active (the mesh the loaded scene named); without one they find
// nothing (an empty NavMeshHit, an Invalid path). The engine's meshes have one area, area 0 (bit 1
// of an area mask); an area mask without that bit finds nothing either. Every member of an agent
// refuses a destroyed agent with a Lua error naming it.

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

// In two's complement -1 has all its bits set, so it passes the test for bit 0 in MeshFor, as a
// mask of 1 or 3 does.
constexpr int64_t kAllAreas = -1;

/// The active mesh when the area mask takes the walkable area; else null.
std::shared_ptr<NavMesh> MeshFor(int64_t areaMask) {
    // A mask of 2 has bit 0 clear and gives null here. A missing active mesh gives null on the
    // next line, so the callers handle both cases with one test.
    if (!(LayerMaskOf(areaMask) & 1)) return nullptr;
    return NavMesh::active();
}

NavMeshHit SamplePosition(Vector3 point, float maxDistance, int64_t areaMask) {
    // The local shared_ptr keeps the mesh alive until the query returns.
    auto mesh = MeshFor(areaMask);
    return mesh ? mesh->SamplePosition(point, maxDistance) : NavMeshHit{};
}

NavMeshHit Raycast(Vector3 from, Vector3 to, int64_t areaMask) {
    auto mesh = MeshFor(areaMask);
    return mesh ? mesh->Raycast(from, to) : NavMeshHit{};
}

NavMeshPath CalculatePath(Vector3 from, Vector3 to, int64_t areaMask) {
    // The path returned without a mesh is a default one. The CalculatePath form that fills a
    // script's path relies on its status being Invalid, since that is how it reports failure.
    auto mesh = MeshFor(areaMask);
    return mesh ? mesh->CalculatePath(from, to) : NavMeshPath{};
}

float AgentSetting(const char* what, float v) {
    // isfinite is needed beside the sign test because NaN < 0 is false, so NaN would pass the
    // second test alone. Zero is accepted.
    if (!std::isfinite(v) || v < 0)
        throw std::invalid_argument(std::string(what) + ": must be finite and not negative");
    // Handing the value back lets the check stand on the right of an assignment, so a refused
    // value throws before anything is stored.
    return v;
}

}  // namespace

// Object and Behaviour have to be registered before this runs, as the bases of NavMesh and
// NavMeshAgent.
void ExportEngineNav(lua_State* L) {
    // "NoObstacleAvoidance" names None as well, for scripts that spell it so.
    lua::ExportEnum<ObstacleAvoidanceType>(
        L, "ObstacleAvoidanceType",
        {{"None", ObstacleAvoidanceType::None},
         {"NoObstacleAvoidance", ObstacleAvoidanceType::None},
         {"LowQualityObstacleAvoidance", ObstacleAvoidanceType::LowQualityObstacleAvoidance},
         {"MedQualityObstacleAvoidance", ObstacleAvoidanceType::MedQualityObstacleAvoidance},
         {"GoodQualityObstacleAvoidance", ObstacleAvoidanceType::GoodQualityObstacleAvoidance},
         {"HighQualityObstacleAvoidance", ObstacleAvoidanceType::HighQualityObstacleAvoidance}});
    lua::ExportEnum<NavMeshPathStatus>(L, "NavMeshPathStatus",
                                       {{"Complete", NavMeshPathStatus::Complete},
                                        {"Partial", NavMeshPathStatus::Partial},
                                        {"Invalid", NavMeshPathStatus::Invalid}});

    ClassBuilder<NavMeshHit>(L, "NavMeshHit")
        .Constructor([] { return NavMeshHit(); })
        .Field("position", &NavMeshHit::position)
        .Field("normal", &NavMeshHit::normal)
        .Field("distance", &NavMeshHit::distance)
        .Field("hit", &NavMeshHit::hit);

    // status and corners are read-only so that a script cannot change one without the other. They
    // change together, through ClearCorners or through the CalculatePath form that fills a path.
    ClassBuilder<NavMeshPath>(L, "NavMeshPath")
        .Constructor([] { return NavMeshPath(); })
        .ReadOnly("status", &NavMeshPath::status)
        .ReadOnly("corners", &NavMeshPath::corners)
        .Property("length", &NavMeshPath::length)
        .Method("ClearCorners", [](NavMeshPath& p) {
            p.corners.clear();
            // The status is reset along with the corners; otherwise a path with no corners could
            // still read as Complete.
            p.status = NavMeshPathStatus::Invalid;
        });

    // The builder gets a name here because StaticWithDefaults takes it as an argument and is not a
    // link in the chain.
    ClassBuilder<NavMesh> nav(L, "NavMesh");
    nav.Base<Object>()
        .StaticProperty("active", &NavMesh::active)
        .StaticProperty("AllAreas", [] { return kAllAreas; })
        .Property("polygonCount", &NavMesh::polygonCount);
    // TrailingDefaults makes the mask optional: SamplePosition(p, 5) does the same as
    // SamplePosition(p, 5, NavMesh.AllAreas).
    StaticWithDefaults(nav, "SamplePosition", TrailingDefaults(&SamplePosition, kAllAreas));
    StaticWithDefaults(nav, "Raycast", TrailingDefaults(&Raycast, kAllAreas));
    // This form writes into a path the script already has, taken by reference, and returns whether
    // one was found.
    auto fill = [](Vector3 from, Vector3 to, int64_t areaMask, NavMeshPath& path) {
        // The whole path is replaced, so after a failed query the old corners are gone too.
        path = CalculatePath(from, to, areaMask);
        // A Partial path also counts as found: true means Complete or Partial, and a script that
        // must reach the goal has to look at path.status.
        return path.status != NavMeshPathStatus::Invalid;
    };
    // The name ends up with three forms: (from, to) and (from, to, mask) return a new path, while
    // (from, to, mask, path) fills the given one and returns a bool. The mask cannot be left out
    // of the last form, because TrailingDefaults is not applied to it.
    StaticWithDefaults(nav, "CalculatePath",
                       std::tuple_cat(TrailingDefaults(&CalculatePath, kAllAreas), std::make_tuple(fill)));

    // The numeric settings pass through AgentSetting before they are stored, and the remaining
    // members are guarded by Checked or Live. As with the video player, the strings are the names
    // shown in errors and have to match the registered ones.
    ClassBuilder<NavMeshAgent>(L, "NavMeshAgent")
        .Base<Behaviour>()
        .Property(
            "speed", [](NavMeshAgent& a) { return Live(a, "NavMeshAgent.speed").speed; },
            [](NavMeshAgent& a, float v) {
                // Since C++17 the right side of an assignment is evaluated first, so a bad speed
                // is reported before the agent is looked at. Writing -1 or an infinite value
                // throws and leaves the old speed in place.
                Live(a, "NavMeshAgent.speed").speed = AgentSetting("NavMeshAgent.speed", v);
            })
        .Property(
            "angularSpeed", [](NavMeshAgent& a) { return Live(a, "NavMeshAgent.angularSpeed").angularSpeed; },
            [](NavMeshAgent& a, float v) {
                Live(a, "NavMeshAgent.angularSpeed").angularSpeed =
                    AgentSetting("NavMeshAgent.angularSpeed", v);
            })
        .Property(
            "stoppingDistance",
            [](NavMeshAgent& a) { return Live(a, "NavMeshAgent.stoppingDistance").stoppingDistance; },
            [](NavMeshAgent& a, float v) {
                Live(a, "NavMeshAgent.stoppingDistance").stoppingDistance =
                    AgentSetting("NavMeshAgent.stoppingDistance", v);
            })
        .Property(
            "isStopped", [](NavMeshAgent& a) { return Live(a, "NavMeshAgent.isStopped").isStopped; },
            [](NavMeshAgent& a, bool on) { Live(a, "NavMeshAgent.isStopped").isStopped = on; })
        .Property(
            "radius", [](NavMeshAgent& a) { return Live(a, "NavMeshAgent.radius").radius; },
            [](NavMeshAgent& a, float v) {
                Live(a, "NavMeshAgent.radius").radius = AgentSetting("NavMeshAgent.radius", v);
            })
        .Property(
            "obstacleAvoidanceType",
            [](NavMeshAgent& a) {
                return Live(a, "NavMeshAgent.obstacleAvoidanceType").obstacleAvoidanceType;
            },
            [](NavMeshAgent& a, int v) {
                // The number is checked as an int before the cast. The limit of 4 goes with the
                // five distinct types registered above; NoObstacleAvoidance is a second name for
                // None and adds no value. Writing 5 throws, with the number in the message.
                if (v < 0 || v > 4)
                    throw std::invalid_argument("NavMeshAgent.obstacleAvoidanceType: must be 0 to 4, not " +
                                                std::to_string(v));
                Live(a, "NavMeshAgent.obstacleAvoidanceType").obstacleAvoidanceType =
                    static_cast<ObstacleAvoidanceType>(v);
            })
        .Property("velocity", Checked("NavMeshAgent.velocity", &NavMeshAgent::velocity))
        .Property("navMesh", Checked("NavMeshAgent.navMesh", &NavMeshAgent::navMesh),
                  Checked("NavMeshAgent.navMesh", &NavMeshAgent::SetNavMesh))
        .Property("hasPath", Checked("NavMeshAgent.hasPath", &NavMeshAgent::hasPath))
        .Property("pathStatus", Checked("NavMeshAgent.pathStatus", &NavMeshAgent::pathStatus))
        .Property("destination", Checked("NavMeshAgent.destination", &NavMeshAgent::destination))
        .Property("remainingDistance",
                  Checked("NavMeshAgent.remainingDistance", &NavMeshAgent::remainingDistance))
        .Property("pathCorners", Checked("NavMeshAgent.pathCorners", &NavMeshAgent::pathCorners))
        .Method("SetDestination", Checked("NavMeshAgent.SetDestination", &NavMeshAgent::SetDestination))
        .Method("ResetPath", Checked("NavMeshAgent.ResetPath", &NavMeshAgent::ResetPath));
}

}  // namespace ardenvale::bindings
