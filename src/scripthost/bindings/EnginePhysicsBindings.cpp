// Physics for the scripts: rays, bounds and planes, the physics queries, rigidbodies, colliders,
// frustum tests (with the camera as far as they need it).
//
// Queries take their trailing arguments in the engine's order and with its defaults: a maximum
// distance (1e30), a layer mask (every layer) and a QueryTriggerInteraction (UseGlobal). Layer
// masks are 32-bit: any integer from -2^31 to 2^32 - 1 (so `1 << 31` is layer 31); wider values are
// refused. A cast answers its RaycastHit or nil. The non-allocating forms fill the caller's table
// from index 1 and answer how many they wrote; the table's length is its capacity (at most
// kMaxQueryResults), entries past the count are left alone, and RaycastHit entries already in the
// table are overwritten in place, so a script that reuses one table allocates nothing per query.
//
// Every member of a physics component refuses a destroyed component with a Lua error naming it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Frustum.h"
#include "engine/math/Math.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/GeometryUtility.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/PhysicsValues.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

// Copies a hit into the form scripts hold. The collider is kept as a weak reference, read back
// with lock(), so a hit stored in a script does not keep its collider alive. shared_from_this
// answers a pointer to a base class, hence the cast. A hit without a collider leaves the reference
// empty.
ScriptRaycastHit ToScript(const RaycastHit& hit) {
    ScriptRaycastHit out;
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    if (hit.collider) out.collider = std::static_pointer_cast<Collider>(hit.collider->shared_from_this());
    return out;
}

}  // namespace ardenvale::bindings

namespace {

/// A results table argument of a non-allocating query, by its stack index.
struct ResultsTable {
    // Zero is not a valid Lua stack index; Stack<ResultsTable>::Get fills in the real one.
    int index = 0;
};

}  // namespace

namespace ardenvale::lua {
// Lets a bound function declare a results table as an ordinary parameter. Only the index is
// carried: the table stays on the Lua stack for the length of the call, and the Fill functions
// write into it there.
template <>
struct Stack<ResultsTable> {
    static ResultsTable Get(lua_State* L, int i) {
        if (!lua_istable(L, i)) detail::ArgError(L, i, "table (results)");
        // The index is made absolute because the Fill functions push values, which would shift
        // what a negative index refers to. With five arguments on the stack, -1 becomes 5 and
        // stays right after a push.
        return {lua_absindex(L, i)};
    }
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
};
}  // namespace ardenvale::lua

namespace ardenvale::bindings {

namespace {

constexpr float kFar = 1e30f;  // the engine's default maximum distance

// An enum parameter can hold any integer, so the value is checked before it reaches the engine: 0
// to 2 pass through unchanged, while 3 or -1 throws with the number in the message.
QueryTriggerInteraction Triggers(QueryTriggerInteraction q) {
    const int v = static_cast<int>(q);
    if (v < 0 || v > 2)
        throw std::invalid_argument("QueryTriggerInteraction " + std::to_string(v) +
                                    " is none of UseGlobal (0), Ignore (1), Collide (2)");
    return q;
}

/// The capacity of a results table: its length, bounded.
size_t Capacity(lua_State* L, ResultsTable t, const char* query) {
    // The raw length ignores a __len metamethod. An empty table has length 0, so a script must
    // fill its table once before the query can write anything to it.
    const lua_Unsigned n = lua_rawlen(L, t.index);
    // Refused before the scratch vectors are asked to grow. Their sizes come from this function
    // alone, so kMaxQueryResults bounds their memory as well.
    if (n > kMaxQueryResults)
        throw std::invalid_argument(std::string(query) + ": the results table has " + std::to_string(n) +
                                    " entries; at most " + std::to_string(kMaxQueryResults) + " are filled");
    return static_cast<size_t>(n);
}

// Writes hits to entries 1 to hits.size() and answers that number. A RaycastHit already in the
// entry is overwritten, anything else is replaced by a new one. Because of the reuse, a script
// that kept results[1] from an earlier query holds the same object and sees it change with the
// next query.
int FillHits(lua_State* L, ResultsTable t, std::span<const RaycastHit> hits) {
    // Makes room for the values pushed below. Each pass pops or stores what it pushes, so the need
    // does not grow with the number of hits.
    luaL_checkstack(L, 2, "filling query results");
    for (size_t i = 0; i < hits.size(); ++i) {
        // Lua entries count from 1: hits[0] goes to entry 1.
        const auto k = static_cast<lua_Integer>(i + 1);
        lua_rawgeti(L, t.index, k);
        // An entry that is no boxed object gives a null box, and a box holding another class gives
        // a null cast. Both end in the branch that makes a new RaycastHit, so a table prefilled
        // with numbers or `false` works too.
        lua::Box* box = lua::detail::ToBox(L, -1);
        auto* reused =
            box ? static_cast<ScriptRaycastHit*>(lua::detail::CastBox(box, &lua::Info<ScriptRaycastHit>()))
                : nullptr;
        // Popping removes only the stack's reference. The table still refers to the same object,
        // so `reused` stays valid for the write that follows.
        lua_pop(L, 1);
        if (reused) {
            *reused = ToScript(hits[i]);
        } else {
            lua::Stack<ScriptRaycastHit>::Push(L, ToScript(hits[i]));
            // lua_rawseti pops the value it stores, which leaves the stack as it was at the start
            // of the pass.
            lua_rawseti(L, t.index, k);
        }
    }
    return static_cast<int>(hits.size());
}

// Unlike FillHits this replaces every entry up to the count: there is no value to overwrite in
// place, only a reference to the collider to store.
int FillColliders(lua_State* L, ResultsTable t, std::span<Collider* const> found) {
    luaL_checkstack(L, 2, "filling query results");
    for (size_t i = 0; i < found.size(); ++i) {
        lua::Stack<Collider*>::Push(L, found[i]);
        lua_rawseti(L, t.index, static_cast<lua_Integer>(i + 1));
    }
    return static_cast<int>(found.size());
}

// Scratch space of the non-allocating queries (main thread only): grown once to the largest
// capacity asked for.
std::vector<RaycastHit>& HitScratch(size_t n) {
    static std::vector<RaycastHit> scratch;
    // The vector never shrinks, so it can be longer than the current query allows. Callers must
    // pass on a span of their own `n`: after a query with 64 entries, one with 8 still finds 64
    // here and shows the engine only the first 8. The next call may move the storage, so the
    // reference is for immediate use.
    if (scratch.size() < n) scratch.resize(n);
    return scratch;
}
std::vector<Collider*>& ColliderScratch(size_t n) {
    static std::vector<Collider*> scratch;
    // Pointers from earlier queries remain in the vector and may refer to colliders that no longer
    // exist. Only the entries the current query has just written may be read.
    if (scratch.size() < n) scratch.resize(n);
    return scratch;
}

// The mask travels as a 64-bit integer so that LayerMaskOf sees the script's full value and can
// refuse one that is too wide, instead of it being cut to 32 bits on the way. A miss returns an
// empty optional, which the script receives as nil.
std::optional<ScriptRaycastHit> Raycast(Vector3 origin, Vector3 direction, float maxDistance, int64_t mask,
                                        QueryTriggerInteraction q) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, hit, maxDistance, LayerMaskOf(mask), Triggers(q))) return {};
    return ToScript(hit);
}
// The Ray forms only take the ray apart and forward, so the mask and trigger checks stay in one
// place.
std::optional<ScriptRaycastHit> RaycastRay(Ray ray, float maxDistance, int64_t mask,
                                           QueryTriggerInteraction q) {
    return Raycast(ray.origin, ray.direction, maxDistance, mask, q);
}

// Collects all hits in a new list, in the order the engine gives them. There is no results table
// and so no capacity limit, at the price of allocating on each call.
std::vector<ScriptRaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int64_t mask,
                                         QueryTriggerInteraction q) {
    std::vector<ScriptRaycastHit> out;
    for (const RaycastHit& h :
         Physics::RaycastAll(origin, direction, maxDistance, LayerMaskOf(mask), Triggers(q)))
        out.push_back(ToScript(h));
    return out;
}
std::vector<ScriptRaycastHit> RaycastAllRay(Ray ray, float maxDistance, int64_t mask,
                                            QueryTriggerInteraction q) {
    return RaycastAll(ray.origin, ray.direction, maxDistance, mask, q);
}

// The table stands before the distance, mask and trigger arguments so that those three stay last
// and can be left out. The order of steps matters: Capacity validates the table and fixes `n`, the
// scratch is grown to it, the engine fills the scratch, and only then is the Lua table written.
int RaycastNonAlloc(lua_State* L, Vector3 origin, Vector3 direction, ResultsTable results, float maxDistance,
                    int64_t mask, QueryTriggerInteraction q) {
    const size_t n = Capacity(L, results, "Physics.RaycastNonAlloc");
    auto& scratch = HitScratch(n);
    const int count = Physics::RaycastNonAlloc(origin, direction, std::span(scratch.data(), n), maxDistance,
                                               LayerMaskOf(mask), Triggers(q));
    // Only the first `count` entries belong to this query; the rest of the scratch is left over
    // from earlier ones.
    return FillHits(L, results, std::span(scratch.data(), static_cast<size_t>(count)));
}
int RaycastNonAllocRay(lua_State* L, Ray ray, ResultsTable results, float maxDistance, int64_t mask,
                       QueryTriggerInteraction q) {
    return RaycastNonAlloc(L, ray.origin, ray.direction, results, maxDistance, mask, q);
}

// The radius comes between origin and direction here but after the ray in SphereCastRay, so the
// two forms differ from the first argument on.
std::optional<ScriptRaycastHit> SphereCast(Vector3 origin, float radius, Vector3 direction, float maxDistance,
                                           int64_t mask, QueryTriggerInteraction q) {
    RaycastHit hit;
    if (!Physics::SphereCast(origin, radius, direction, hit, maxDistance, LayerMaskOf(mask), Triggers(q)))
        return {};
    return ToScript(hit);
}
std::optional<ScriptRaycastHit> SphereCastRay(Ray ray, float radius, float maxDistance, int64_t mask,
                                              QueryTriggerInteraction q) {
    return SphereCast(ray.origin, radius, ray.direction, maxDistance, mask, q);
}

std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int64_t mask, QueryTriggerInteraction q) {
    return Physics::OverlapSphere(center, radius, LayerMaskOf(mask), Triggers(q));
}
// Works like RaycastNonAlloc, with the collider scratch in place of the hits and no distance
// argument.
int OverlapSphereNonAlloc(lua_State* L, Vector3 center, float radius, ResultsTable results, int64_t mask,
                          QueryTriggerInteraction q) {
    const size_t n = Capacity(L, results, "Physics.OverlapSphereNonAlloc");
    auto& scratch = ColliderScratch(n);
    const int count = Physics::OverlapSphereNonAlloc(center, radius, std::span(scratch.data(), n),
                                                     LayerMaskOf(mask), Triggers(q));
    return FillColliders(L, results, std::span(scratch.data(), static_cast<size_t>(count)));
}

std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int64_t mask,
                                  QueryTriggerInteraction q) {
    return Physics::OverlapBox(center, halfExtents, orientation, LayerMaskOf(mask), Triggers(q));
}
// The orientation follows the results table here, while in OverlapBox it follows the half extents
// directly. The order must match the defaults given in ExportQueries.
int OverlapBoxNonAlloc(lua_State* L, Vector3 center, Vector3 halfExtents, ResultsTable results,
                       Quaternion orientation, int64_t mask, QueryTriggerInteraction q) {
    const size_t n = Capacity(L, results, "Physics.OverlapBoxNonAlloc");
    auto& scratch = ColliderScratch(n);
    const int count = Physics::OverlapBoxNonAlloc(center, halfExtents, std::span(scratch.data(), n),
                                                  orientation, LayerMaskOf(mask), Triggers(q));
    return FillColliders(L, results, std::span(scratch.data(), static_cast<size_t>(count)));
}

// The same guard as Triggers, for force modes 0 to 3. It is used by the overloads that take a
// mode; the shorter ones leave the mode to the engine's default.
ForceMode Mode(ForceMode m) {
    const int v = static_cast<int>(m);
    if (v < 0 || v > 3)
        throw std::invalid_argument(
            "ForceMode " + std::to_string(v) +
            " is none of Force (0), Acceleration (1), Impulse (2), VelocityChange (3)");
    return m;
}

// False if any one component is NaN or infinite.
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
float Length(const char* what, float v) {
    // Written as !(v >= 0) because a comparison with NaN is false: NaN fails here, where v < 0
    // would let it by. -1 fails the same test, infinity fails the second one, and 0 passes.
    if (!(v >= 0) || !std::isfinite(v))
        throw std::invalid_argument(std::string(what) + ": must be finite and not negative");
    return v;
}

// Formats two vectors with two decimals, for the __tostring entries of Ray and Bounds. Six very
// large coordinates can exceed the buffer, since the largest float alone takes 42 characters;
// snprintf then cuts the text short but still terminates it.
std::string Text3(const char* name, Vector3 a, Vector3 b) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s((%.2f, %.2f, %.2f), (%.2f, %.2f, %.2f))", name, a.x, a.y, a.z, b.x,
                  b.y, b.z);
    return buf;
}

void ExportValues(lua_State* L) {
    // `direction` is a property rather than a plain field so that assignment normalizes: setting
    // (0, 0, 5) stores (0, 0, 1).
    ClassBuilder<Ray>(L, "Ray")
        .Constructor([](Vector3 origin, Vector3 direction) { return Ray(origin, direction); })
        .Field("origin", &Ray::origin)
        .Property(
            "direction", [](Ray& r) { return r.direction; },
            [](Ray& r, Vector3 d) { r.direction = d.normalized(); })
        .Method("GetPoint", &Ray::GetPoint)
        .Meta("__tostring", [](Ray& r) { return Text3("Ray", r.origin, r.direction); });

    // The stored state is center and extents, and extents are half the size: assigning size (2, 4,
    // 6) stores (1, 2, 3). Assigning min or max passes the current opposite corner along, so that
    // corner stays put and the center moves. The second triple of __tostring is the extents, not
    // the size.
    ClassBuilder<Bounds>(L, "Bounds")
        .Constructor([] { return Bounds(); },
                     [](Vector3 center, Vector3 size) { return Bounds(center, size); })
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Property("size", &Bounds::size, [](Bounds& b, Vector3 s) { b.extents = s * 0.5f; })
        .Property("min", &Bounds::min, [](Bounds& b, Vector3 v) { b.SetMinMax(v, b.max()); })
        .Property("max", &Bounds::max, [](Bounds& b, Vector3 v) { b.SetMinMax(b.min(), v); })
        .Method("SetMinMax", &Bounds::SetMinMax)
        .Method(
            "Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); },
            [](Bounds& b, Bounds o) { b.Encapsulate(o); })
        .Method("Contains", &Bounds::Contains)
        .Method("Intersects", &Bounds::Intersects)
        .Meta("__eq", [](Bounds a, Bounds b) { return a == b; })
        .Meta("__tostring", [](Bounds& b) { return Text3("Bounds", b.center, b.extents); });

    // A plane is built from a normal and a distance, or from a normal and a point on it; the type
    // of the second argument tells the two apart. GetSide is strict, so a point exactly on the
    // plane answers false.
    ClassBuilder<Plane>(L, "Plane")
        .Constructor(
            [](Vector3 normal, float distance) {
                // The normal is scaled to unit length but the distance is taken as given, so it
                // must be meant for the unit normal: (0, 2, 0) with 3 gives (0, 1, 0) with 3.
                return Plane{normal.normalized(), distance};
            },
            [](Vector3 normal, Vector3 point) {
                Vector3 n = normal.normalized();
                // Chosen so that Dot(n, point) + distance is zero for the given point. Normal (0,
                // 2, 0) through (0, 3, 0) gives n = (0, 1, 0) and distance -3. The unit normal has
                // to be used; the raw one would give -6.
                return Plane{n, -Vector3::Dot(n, point)};
            })
        .Field("normal", &Plane::normal)
        .Field("distance", &Plane::distance)
        .Method("GetDistanceToPoint", &Plane::GetDistanceToPoint)
        .Method("GetSide", [](Plane& p, Vector3 point) { return p.GetDistanceToPoint(point) > 0; });

    // The empty constructor lets a script fill a results table with RaycastHit objects beforehand.
    // They give the table its length, and so its capacity, and FillHits then overwrites them
    // without creating new ones.
    ClassBuilder<ScriptRaycastHit>(L, "RaycastHit")
        .Constructor([] { return ScriptRaycastHit(); })
        .Field("point", &ScriptRaycastHit::point)
        .Field("normal", &ScriptRaycastHit::normal)
        .Field("distance", &ScriptRaycastHit::distance)
        .Property("collider", [](ScriptRaycastHit& h) { return h.collider.lock(); })
        .Property("transform",
                  [](ScriptRaycastHit& h) -> std::shared_ptr<Transform> {
                      // The collider may have gone since the query. Each step therefore tests for
                      // null, and the script reads nil instead of getting an error.
                      auto c = h.collider.lock();
                      auto go = c ? c->gameObjectRef() : nullptr;
                      return go ? go->transformRef() : nullptr;
                  })
        .Property("rigidbody", [](ScriptRaycastHit& h) -> std::shared_ptr<Rigidbody> {
            // Null has two meanings here: the collider is gone, or it has no rigidbody attached.
            auto c = h.collider.lock();
            return c ? c->attachedRigidbody() : nullptr;
        });
}

void ExportQueries(lua_State* L) {
    lua::ExportEnum<QueryTriggerInteraction>(L, "QueryTriggerInteraction",
                                             {{"UseGlobal", QueryTriggerInteraction::UseGlobal},
                                              {"Ignore", QueryTriggerInteraction::Ignore},
                                              {"Collide", QueryTriggerInteraction::Collide}});
    // These two and kFar are the shared defaults. `all` is an int64_t, like the mask parameters of
    // the query functions it is passed for.
    const auto q = QueryTriggerInteraction::UseGlobal;
    const int64_t all = kAllLayers;
    // The builder is a named variable because the queries with defaults are added to it by
    // separate StaticWithDefaults calls after the chain ends.
    ClassBuilder<Physics> physics(L, "Physics");
    physics
        .StaticProperty("gravity", &Physics::gravity,
                        [](Vector3 g) {
                            // Checked before SetGravity, so a refused value leaves the current
                            // gravity untouched.
                            if (!Finite(g)) throw std::invalid_argument("Physics.gravity: must be finite");
                            Physics::SetGravity(g);
                        })
        .StaticField("queriesHitTriggers", &Physics::queriesHitTriggers)
        .StaticProperty("AllLayers", [] { return kAllLayers; })
        .Static(
            "IgnoreLayerCollision", [](int a, int b) { Physics::IgnoreLayerCollision(a, b); },
            [](int a, int b, bool ignore) { Physics::IgnoreLayerCollision(a, b, ignore); })
        .Static("GetIgnoreLayerCollision", &Physics::GetIgnoreLayerCollision)
        .Static("SyncTransforms", &Physics::SyncTransforms);
    // The defaults are listed in parameter order and stand for the last parameters: distance,
    // mask, trigger handling. A script can give two to five arguments with origin and direction,
    // or one to four with a Ray. tuple_cat joins both families under one name; their first
    // argument, a Vector3 or a Ray, tells them apart.
    StaticWithDefaults(physics, "Raycast",
                       std::tuple_cat(TrailingDefaults(&Raycast, kFar, all, q),
                                      TrailingDefaults(&RaycastRay, kFar, all, q)));
    StaticWithDefaults(physics, "RaycastAll",
                       std::tuple_cat(TrailingDefaults(&RaycastAll, kFar, all, q),
                                      TrailingDefaults(&RaycastAllRay, kFar, all, q)));
    // The lua_State parameter of these functions is not a script argument; for the script the call
    // starts with the origin or the ray. The results table has no default and must be given.
    StaticWithDefaults(physics, "RaycastNonAlloc",
                       std::tuple_cat(TrailingDefaults(&RaycastNonAlloc, kFar, all, q),
                                      TrailingDefaults(&RaycastNonAllocRay, kFar, all, q)));
    StaticWithDefaults(physics, "SphereCast",
                       std::tuple_cat(TrailingDefaults(&SphereCast, kFar, all, q),
                                      TrailingDefaults(&SphereCastRay, kFar, all, q)));
    // Overlap queries have no distance, so only the mask and the trigger handling are defaulted.
    StaticWithDefaults(physics, "OverlapSphere", TrailingDefaults(&OverlapSphere, all, q));
    StaticWithDefaults(physics, "OverlapSphereNonAlloc", TrailingDefaults(&OverlapSphereNonAlloc, all, q));
    // The orientation is the first of the defaulted arguments, so a script that wants to pass a
    // mask has to pass a rotation before it.
    StaticWithDefaults(physics, "OverlapBox", TrailingDefaults(&OverlapBox, Quaternion::identity(), all, q));
    StaticWithDefaults(physics, "OverlapBoxNonAlloc",
                       TrailingDefaults(&OverlapBoxNonAlloc, Quaternion::identity(), all, q));
}

// Getters and simple setters go through Checked, and the lambdas call Live themselves; both are
// given the member's name so that the error can say which member was used. Any member added here
// needs one of the two. Collider is registered before the four shapes derived from it.
void ExportBodies(lua_State* L) {
    lua::ExportEnum<ForceMode>(L, "ForceMode",
                               {{"Force", ForceMode::Force},
                                {"Acceleration", ForceMode::Acceleration},
                                {"Impulse", ForceMode::Impulse},
                                {"VelocityChange", ForceMode::VelocityChange}});
    lua::ExportEnum<RigidbodyConstraints>(L, "RigidbodyConstraints",
                                          {{"None", kFreezeNone},
                                           {"FreezePositionX", kFreezePositionX},
                                           {"FreezePositionY", kFreezePositionY},
                                           {"FreezePositionZ", kFreezePositionZ},
                                           {"FreezeRotationX", kFreezeRotationX},
                                           {"FreezeRotationY", kFreezeRotationY},
                                           {"FreezeRotationZ", kFreezeRotationZ},
                                           {"FreezePosition", kFreezePosition},
                                           {"FreezeRotation", kFreezeRotation},
                                           {"FreezeAll", kFreezeAll}});

    // The name passed to Checked is typed separately from the name being registered, so a renamed
    // property must be changed in each place or its errors will name the old one.
    ClassBuilder<Rigidbody>(L, "Rigidbody")
        .Base<Component>()
        .Property("mass", Checked("Rigidbody.mass", &Rigidbody::mass),
                  Checked("Rigidbody.mass", &Rigidbody::SetMass))
        .Property("drag", Checked("Rigidbody.drag", &Rigidbody::drag),
                  Checked("Rigidbody.drag", &Rigidbody::SetDrag))
        .Property("angularDrag", Checked("Rigidbody.angularDrag", &Rigidbody::angularDrag),
                  Checked("Rigidbody.angularDrag", &Rigidbody::SetAngularDrag))
        .Property("isKinematic", Checked("Rigidbody.isKinematic", &Rigidbody::isKinematic),
                  Checked("Rigidbody.isKinematic", &Rigidbody::SetIsKinematic))
        .Property("useGravity", Checked("Rigidbody.useGravity", &Rigidbody::useGravity),
                  Checked("Rigidbody.useGravity", &Rigidbody::SetUseGravity))
        .Property("constraints", Checked("Rigidbody.constraints", &Rigidbody::constraints),
                  Checked("Rigidbody.constraints", &Rigidbody::SetConstraints))
        .Property("position", Checked("Rigidbody.position", &Rigidbody::position),
                  Checked("Rigidbody.position", &Rigidbody::SetPosition))
        .Property("rotation", Checked("Rigidbody.rotation", &Rigidbody::rotation),
                  Checked("Rigidbody.rotation", &Rigidbody::SetRotation))
        .Property("velocity", Checked("Rigidbody.velocity", &Rigidbody::velocity),
                  Checked("Rigidbody.velocity", &Rigidbody::SetVelocity))
        .Property("angularVelocity", Checked("Rigidbody.angularVelocity", &Rigidbody::angularVelocity),
                  Checked("Rigidbody.angularVelocity", &Rigidbody::SetAngularVelocity))
        .Method("Sleep", Checked("Rigidbody.Sleep", &Rigidbody::Sleep))
        .Method("WakeUp", Checked("Rigidbody.WakeUp", &Rigidbody::WakeUp))
        .Method("IsSleeping", Checked("Rigidbody.IsSleeping", &Rigidbody::IsSleeping))
        .Method(
            "AddForce", [](Rigidbody& r, Vector3 f) { Live(r, "Rigidbody.AddForce").AddForce(f); },
            [](Rigidbody& r, Vector3 f, ForceMode m) { Live(r, "Rigidbody.AddForce").AddForce(f, Mode(m)); })
        .Method(
            "AddTorque", [](Rigidbody& r, Vector3 t) { Live(r, "Rigidbody.AddTorque").AddTorque(t); },
            [](Rigidbody& r, Vector3 t, ForceMode m) {
                // Live is evaluated before the arguments, so a destroyed body is reported ahead of
                // an invalid mode.
                Live(r, "Rigidbody.AddTorque").AddTorque(t, Mode(m));
            })
        .Method(
            "AddExplosionForce",
            [](Rigidbody& r, float force, Vector3 at, float radius) {
                Live(r, "Rigidbody.AddExplosionForce").AddExplosionForce(force, at, radius);
            },
            [](Rigidbody& r, float force, Vector3 at, float radius, float up) {
                Live(r, "Rigidbody.AddExplosionForce").AddExplosionForce(force, at, radius, up);
            },
            [](Rigidbody& r, float force, Vector3 at, float radius, float up, ForceMode m) {
                // The mode comes after `up`, so a script that wants to set it must give the upward
                // value as well.
                Live(r, "Rigidbody.AddExplosionForce").AddExplosionForce(force, at, radius, up, Mode(m));
            });

    ClassBuilder<Collider>(L, "Collider")
        .Base<Behaviour>()
        .Property("isTrigger", Checked("Collider.isTrigger", &Collider::isTrigger),
                  Checked("Collider.isTrigger", &Collider::SetIsTrigger))
        .Property("bounds", Checked("Collider.bounds", &Collider::bounds))
        .Property("attachedRigidbody", Checked("Collider.attachedRigidbody", &Collider::attachedRigidbody))
        .Property("center", Checked("Collider.center", &Collider::center), [](Collider& c, Vector3 v) {
            // The value is checked first here, so with a bad vector on a destroyed collider it is
            // the vector that is reported.
            if (!Finite(v)) throw std::invalid_argument("Collider.center: must be finite");
            Live(c, "Collider.center").SetCenter(v);
        });
    ClassBuilder<BoxCollider>(L, "BoxCollider")
        .Base<Collider>()
        .Property("size", Checked("BoxCollider.size", &BoxCollider::size), [](BoxCollider& c, Vector3 s) {
            // Finite is needed besides the comparisons because NaN < 0 is false and would slip
            // past them. A size of zero on an axis is allowed.
            if (!Finite(s) || s.x < 0 || s.y < 0 || s.z < 0)
                throw std::invalid_argument("BoxCollider.size: must be finite and not negative");
            Live(c, "BoxCollider.size").SetSize(s);
        });
    ClassBuilder<SphereCollider>(L, "SphereCollider")
        .Base<Collider>()
        .Property("radius", Checked("SphereCollider.radius", &SphereCollider::radius),
                  [](SphereCollider& c, float r) {
                      // Length returns the value it has checked, so it can stand right in the
                      // argument. The collider is still tested first, because Live is evaluated
                      // before the call's arguments.
                      Live(c, "SphereCollider.radius").SetRadius(Length("SphereCollider.radius", r));
                  });
    ClassBuilder<CapsuleCollider>(L, "CapsuleCollider")
        .Base<Collider>()
        .Property("radius", Checked("CapsuleCollider.radius", &CapsuleCollider::radius),
                  [](CapsuleCollider& c, float r) {
                      Live(c, "CapsuleCollider.radius").SetRadius(Length("CapsuleCollider.radius", r));
                  })
        .Property("height", Checked("CapsuleCollider.height", &CapsuleCollider::height),
                  [](CapsuleCollider& c, float h) {
                      // Height gets only the range check of Length; it is not compared with the
                      // radius, and neither setter adjusts the other value.
                      Live(c, "CapsuleCollider.height").SetHeight(Length("CapsuleCollider.height", h));
                  })
        .Property("direction", Checked("CapsuleCollider.direction", &CapsuleCollider::direction),
                  [](CapsuleCollider& c, int d) {
                      // An axis index: 0, 1 and 2 stand for x, y and z, and anything else is
                      // refused before the collider is touched.
                      if (d < 0 || d > 2)
                          throw std::invalid_argument("CapsuleCollider.direction: " + std::to_string(d) +
                                                      " is not an axis (0 x, 1 y, 2 z)");
                      Live(c, "CapsuleCollider.direction").SetDirection(d);
                  });
    ClassBuilder<MeshCollider>(L, "MeshCollider")
        .Base<Collider>()
        .Property("convex", Checked("MeshCollider.convex", &MeshCollider::convex),
                  Checked("MeshCollider.convex", &MeshCollider::SetConvex));
}

void ExportFrustumTests(lua_State* L) {
    // The camera as far as frustum tests need it.
    ClassBuilder<Camera>(L, "Camera")
        .Base<Behaviour>()
        .StaticProperty("main", [] { return Camera::main(); })
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Property("aspect", &Camera::aspect, &Camera::SetAspect);

    // The two functions are meant to be used in turn: a script computes the planes of a camera
    // once, then tests as many bounds against them as it likes. The planes are a copy, so they
    // must be computed again after the camera moves or its settings change.
    ClassBuilder<GeometryUtility>(L, "GeometryUtility")
        .Static("CalculateFrustumPlanes",
                [](Camera& camera) {
                    auto planes = GeometryUtility::CalculateFrustumPlanes(
                        Live(camera, "GeometryUtility.CalculateFrustumPlanes"));
                    // Copied into a vector, the type TestPlanesAABB takes below, so the script can
                    // hand the result straight back.
                    return std::vector<Plane>(planes.begin(), planes.end());
                })
        .Static("TestPlanesAABB", [](const std::vector<Plane>& planes, Bounds bounds) {
            return GeometryUtility::TestPlanesAABB(planes, bounds);
        });
}

}  // namespace

// Registers everything for physics in one call: value types first, then the queries and components
// that exchange them. The bases named here, Component and Behaviour, are registered by
// ExportEngineObjects.
void ExportEnginePhysics(lua_State* L) {
    ExportValues(L);
    ExportQueries(L);
    ExportBodies(L);
    ExportFrustumTests(L);
}

}  // namespace ardenvale::bindings
