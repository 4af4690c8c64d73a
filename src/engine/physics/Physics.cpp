/*
 * Runs the Bullet world behind colliders, rigidbodies and joints: copies component state into
 * bodies, steps, writes moved poses back and reports contacts and query hits. SyncCollider brings
 * one body up to date; the step calls it for every registered body, a query only for those marked
 * dirty, written by the step or holding a changed mesh. The World reached through W() holds the
 * shared lists of bodies, joints and touching pairs. Simulate calls listeners only after the
 * write-back, because a callback may change or free what the step worked on.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"

namespace kestrel {

// Decides for queries that pass QueryTriggerInteraction::UseGlobal.
bool Physics::queriesHitTriggers = true;

namespace detail {

btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

namespace {

constexpr float kMaxQueryDistance = 1e5f;  // longer rays lose all precision in float

using PairKey = std::pair<uint64_t, uint64_t>;  // the two colliders' creation orders, lower first

// A pair remembered from one step to the next. The references are weak so that the memory of a
// contact keeps no collider alive, and the key still sorts the pair after one is gone.
struct PairState {
    PairKey key;
    std::weak_ptr<Collider> a, b;
    // Refreshed in each step that finds the pair touching; its last value picks the kind of exit
    // callback.
    bool trigger = false;
};

// Members are built in the order they are declared, and the dynamics world takes pointers to the
// four before it, so it has to follow them.
struct World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Registered bodies in the order they joined; null where one went away (until Compact).
    std::vector<PhysicsBody*> bodies;
    // Removal leaves a null and counts it, so it takes constant time and the slots stored in other
    // bodies stay right until Compact.
    size_t bodyHoles = 0;
    std::vector<PhysicsBody*> dirty;   // bodies to sync before the next query; null where one went
    std::vector<PhysicsBody*> meshes;  // mesh colliders' bodies: their meshes may change in place
    size_t meshHoles = 0;
    std::vector<PhysicsBody*> written;  // bodies the step wrote whose transforms have not told since
    size_t writtenHoles = 0;
    std::vector<std::pair<int, PhysicsBody*>> movedScratch;  // the step's write-back, by depth
    const PhysicsBody* placing = nullptr;                    // the body whose transform the step is writing
    // Kept symmetric: IgnoreLayerCollision writes both bits.
    std::array<uint32_t, 32> ignore{};  // bit b of ignore[a]: layers a and b do not interact
    // Raised with each change to `ignore`; a body that remembers another value is re-added with a
    // new mask.
    uint32_t filterVersion = 1;
    uint64_t nextOrder = 1;
    std::vector<PairState> pairs;  // touching after the last step, by key
    // Raw pointers, so each joint must take itself off in its destructor.
    std::vector<CharacterJoint*> joints;
    Vector3 gravity{0, -9.81f, 0};

    World() {
        world.setGravity(ToBt(gravity));
        // The step is hooked in when the world is first used, since W() builds it on demand.
        Engine::Get().AddHook(FramePhase::FixedStep, [] { Physics::Simulate(Time::fixedDeltaTime); });
    }
};

World& W() {
    static World* w = new World();  // never destroyed: bodies may outlive static teardown
    return *w;
}

int ClampLayer(int layer) {
    // The result indexes `ignore` and is used as a shift count, where anything outside 0 to 31
    // would be undefined.
    return std::clamp(layer, 0, 31);
}

// The slot is given as a pointer to a member, so the same helpers serve lists that each keep their
// own index field in the body.
void AddTo(std::vector<PhysicsBody*>& list, PhysicsBody* b, size_t PhysicsBody::*slot) {
    b->*slot = list.size();
    list.push_back(b);
}

void TakeFrom(std::vector<PhysicsBody*>& list, PhysicsBody* b, size_t PhysicsBody::*slot, size_t* holes) {
    // Already off the list, so a second removal does nothing.
    if (b->*slot == kNoSlot) return;
    list[b->*slot] = nullptr;
    b->*slot = kNoSlot;
    if (holes) ++*holes;
}

/// Closes the holes of a list, keeping its order.
void Compact(std::vector<PhysicsBody*>& list, size_t PhysicsBody::*slot, size_t& holes) {
    if (holes == 0) return;
    std::erase(list, nullptr);
    // Erasing shifts what follows a hole: [A, null, B] becomes [A, B], and B's slot has to go from
    // 2 to 1.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->*slot = i;
    holes = 0;
}

/// The component as a Rigidbody or a Collider, or null. Our own exact types are told apart by their
/// type information alone; only a type derived from one of them takes a dynamic_cast.
bool IsColliderType(const std::type_info& t) {
    // Compares the addresses of the type information. Should one type have two addresses, this
    // misses and the callers' dynamic_cast still finds the right answer.
    return &t == &typeid(BoxCollider) || &t == &typeid(SphereCollider) || &t == &typeid(CapsuleCollider) ||
           &t == &typeid(MeshCollider);
}
// Types known to be neither a Rigidbody nor a collider, listed to spare them the cast.
bool IsOtherType(const std::type_info& t) {
    return &t == &typeid(Transform) || &t == &typeid(CharacterJoint);
}
Rigidbody* AsRigidbody(Component* c) {
    const std::type_info& t = typeid(*c);
    if (&t == &typeid(Rigidbody)) return static_cast<Rigidbody*>(c);
    if (IsColliderType(t) || IsOtherType(t)) return nullptr;
    return dynamic_cast<Rigidbody*>(c);
}
Collider* AsCollider(Component* c) {
    const std::type_info& t = typeid(*c);
    if (IsColliderType(t)) return static_cast<Collider*>(c);
    if (&t == &typeid(Rigidbody) || IsOtherType(t)) return nullptr;
    return dynamic_cast<Collider*>(c);
}

/// What the physics needs of an object's components: its Rigidbody (the first live one) and the
/// collider that Rigidbody drives (the first enabled collider).
struct BodyParts {
    Rigidbody* rigidbody = nullptr;
    Collider* driven = nullptr;
};

// Walks the components once, in their order, and stops when both parts are known. Component order
// therefore matters: it settles which collider is driven and so which body becomes dynamic.
BodyParts PartsOf(const GameObject& go) {
    BodyParts parts;
    for (const auto& comp : go.components()) {
        Component* c = comp.get();
        if (!parts.rigidbody)
            if (auto* rb = AsRigidbody(c); rb && !rb->IsDestroyed()) {
                parts.rigidbody = rb;
                if (parts.driven) break;
                continue;
            }
        if (!parts.driven)
            if (auto* col = AsCollider(c); col && col->isActiveAndEnabled()) {
                parts.driven = col;
                if (parts.rigidbody) break;
            }
    }
    return parts;
}

// Bullet appends to this list without looking for duplicates, so without this test every sync
// would make it longer.
bool IgnoresCollisionWith(btCollisionObject& body, const btCollisionObject* other) {
    for (int i = 0; i < body.getNumObjectsWithoutCollision(); ++i)
        if (body.getObjectWithoutCollision(i) == other) return true;
    return false;
}

// Turns ignored layers into the layers to collide with: if layer 3 ignores only layer 5, the
// result has every bit set but bit 5.
int32_t MaskFor(int layer) {
    return static_cast<int32_t>(~W().ignore[ClampLayer(layer)]);
}

float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Builds a hull or a triangle shape with the scale baked into its points, so a new scale needs a
// new shape. The caller has made sure that there is a mesh with vertices. Gives null when a
// triangle shape is wanted but the mesh has no triangles.
std::unique_ptr<btCollisionShape> MakeMeshShape(MeshCollider& c, Vector3 a, bool hull, PhysicsBody& b) {
    const Mesh& mesh = *c.sharedMesh();
    const auto& v = mesh.vertices();
    auto scaled = [&](Vector3 p) { return btVector3(p.x * a.x, p.y * a.y, p.z * a.z); };
    if (hull) {
        // Points are added without refreshing the box each time; recalcLocalAabb does it once at
        // the end.
        auto shape = std::make_unique<btConvexHullShape>();
        for (const Vector3& p : v)
            shape->addPoint(scaled(p), false);
        shape->optimizeConvexHull();
        shape->setMargin(0.005f);  // the margin lies outside the points: keep it thin
        shape->recalcLocalAabb();
        return shape;
    }
    std::vector<uint32_t> tris = mesh.triangles();  // indices are checked by the mesh
    if (tris.empty()) return nullptr;
    // The flags ask for 32-bit indices and three-component vertices.
    auto tm = std::make_unique<btTriangleMesh>(true, false);
    // The bound leaves out an incomplete last triple: seven indices give the triangles at 0 and 3.
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        tm->addTriangle(scaled(v[tris[i]]), scaled(v[tris[i + 1]]), scaled(v[tris[i + 2]]), false);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
    // The shape only points to the triangle data, so the body has to own it for as long as the
    // shape is in use.
    b.triangles = std::move(tm);
    return shape;
}

// Makes the Bullet shape for a collider's dimensions times the absolute scale, centred on its own
// origin; the caller adds the collider's centre. Setters accept any number, so a non-finite scale
// counts as 1, a non-finite dimension as 0 and a negative one by its size.
std::unique_ptr<btCollisionShape> MakeShape(Collider& c, Vector3 s, bool hull, PhysicsBody& b) {
    Vector3 a{std::fabs(Finite(s.x, 1)), std::fabs(Finite(s.y, 1)), std::fabs(Finite(s.z, 1))};
    switch (c.kind()) {
        case Collider::Kind::Box: {
            Vector3 size = static_cast<BoxCollider&>(c).size();
            btVector3 half(std::fabs(Finite(size.x, 0)) * a.x * 0.5f,
                           std::fabs(Finite(size.y, 0)) * a.y * 0.5f,
                           std::fabs(Finite(size.z, 0)) * a.z * 0.5f);
            auto box = std::make_unique<btBoxShape>(half);
            // The margin lies inside the extents; thin boxes get a thinner one.
            float minHalf = std::min({half.x(), half.y(), half.z()});
            // A box 0.02 thick has a smallest half of 0.01 and gets a margin of 0.005; from a half
            // of 0.08 upwards the margin stays at 0.04.
            box->setMargin(std::min(0.04f, std::max(minHalf * 0.5f, 1e-5f)));
            return box;
        }
        case Collider::Kind::Sphere: {
            // A sphere cannot be stretched, so the largest axis counts: radius 0.5 under scale (1,
            // 2, 3) gives 1.5.
            float r =
                std::fabs(Finite(static_cast<SphereCollider&>(c).radius(), 0)) * std::max({a.x, a.y, a.z});
            return std::make_unique<btSphereShape>(std::max(r, 1e-5f));
        }
        case Collider::Kind::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            int dir = std::clamp(cap.direction(), 0, 2);
            float axial = dir == 0 ? a.x : dir == 1 ? a.y : a.z;
            // Scale along the axis stretches the height; of the two scales across it the larger
            // one widens the radius.
            float radial = dir == 0 ? std::max(a.y, a.z) : dir == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
            float r = std::max(std::fabs(Finite(cap.radius(), 0)) * radial, 1e-5f);
            float h = std::fabs(Finite(cap.height(), 0)) * axial;
            // Bullet's capsule height is only the cylinder between the caps: height 2 with radius
            // 0.5 gives 1, and a height below twice the radius gives 0, which is a sphere.
            float cyl = std::max(h - 2 * r, 0.0f);
            if (dir == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
            if (dir == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
            return std::make_unique<btCapsuleShape>(r, cyl);
        }
        case Collider::Kind::Mesh:
            return MakeMeshShape(static_cast<MeshCollider&>(c), a, hull, b);
    }
    return nullptr;
}

// Takes a body out of the world, in this order: wake what touches it while the manifolds still
// exist, drop joints, then remove it. Does nothing for a body already out. The Bullet body and its
// shape are kept for a later return.
void Leave(PhysicsBody& b) {
    if (!b.inWorld || !b.body) return;
    // Bodies resting on this one wake up so that they do not hang in the air.
    World& w = W();
    for (int i = 0; i < w.dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == b.body.get()   ? m->getBody1()
                                         : m->getBody1() == b.body.get() ? m->getBody0()
                                                                         : nullptr;
        if (other) const_cast<btCollisionObject*>(other)->activate(true);
    }
    // Joints on the body go first: Bullet keeps no constraint on a body outside the world.
    std::vector<CharacterJoint*> attached;
    // Collected before dropping, because each dropped constraint shortens the list being walked
    // here.
    for (int i = 0; i < b.body->getNumConstraintRefs(); ++i)
        if (auto* j = static_cast<CharacterJoint*>(b.body->getConstraintRef(i)->getUserConstraintPtr()))
            attached.push_back(j);
    for (CharacterJoint* j : attached)
        j->DropConstraint();
    w.world.removeRigidBody(b.body.get());
    b.inWorld = false;
}

}  // namespace

// Creation orders only grow, so they give pairs and overlap results an order that does not hang on
// addresses.
PhysicsBody::PhysicsBody(Collider* o) : owner(o), order(W().nextOrder++) {}

PhysicsBody::~PhysicsBody() {
    Leave(*this);
    World& w = W();
    TakeFrom(w.bodies, this, &PhysicsBody::slot, &w.bodyHoles);
    // No holes are counted for this list, since SyncDirty skips nulls and then clears all of it.
    TakeFrom(w.dirty, this, &PhysicsBody::dirtySlot, nullptr);
    TakeFrom(w.meshes, this, &PhysicsBody::meshSlot, &w.meshHoles);
    TakeFrom(w.written, this, &PhysicsBody::writtenSlot, &w.writtenHoles);
    // The transform may have gone first, in which case there is nothing to sign off from.
    if (auto t = watched.lock()) t->RemoveWatcher(this);
}

void PhysicsBody::OnTransformMoved(Transform&) {
    if (this != W().placing) MarkDirty(*this);  // the step placed it there itself
}

// Flag and slot say different things: the flag that a sync is needed, the slot that the body is
// queued. A sync on another path clears the flag and leaves the entry, which SyncDirty then passes
// over.
void MarkDirty(PhysicsBody& b) {
    b.dirty = true;
    if (b.dirtySlot == kNoSlot) AddTo(W().dirty, &b, &PhysicsBody::dirtySlot);
}

// Marks all colliders of the object rather than just the driven one, because a change may alter
// which one is driven and with it the mode of the others.
void MarkObjectDirty(const GameObject& go) {
    for (const auto& comp : go.components())
        if (auto* c = AsCollider(comp.get()); c && c->body()) MarkDirty(*c->body());
}

// Brings one body in line with its collider, object and Rigidbody, and returns whether it is in
// the world afterwards. It compares the wanted state with what the body was last given: a rebuild
// makes a new shape and implies a re-add, a re-add renews flags, mass and filter, and otherwise
// only settings and placement are touched.
bool SyncCollider(Collider& c) {
    PhysicsBody* b = c.body();
    if (!b) return false;
    if (c.IsDestroyed() || !c.gameObject() || !c.isActiveAndEnabled()) {
        Leave(*b);
        b->dirty = false;  // enabling it again marks it
        return false;
    }
    World& w = W();
    Transform* t = c.transform();
    // Only a moved transform (or a new body, or one the step wrote) is read: the others keep their
    // placement and scale.
    const bool written = b->writtenSlot != kNoSlot;
    const bool moved = b->dirty || written || !b->body || !b->inWorld;
    Vector3 scale = moved ? t->lossyScale() : b->scale;
    const BodyParts parts = PartsOf(*c.gameObject());
    Rigidbody* rb = parts.rigidbody;
    BodyMode mode = BodyMode::Static;
    // With a Rigidbody on the object nothing is static: the driven collider of a non-kinematic one
    // is dynamic, all others are kinematic.
    if (rb) mode = (!rb->isKinematic() && parts.driven == &c) ? BodyMode::Dynamic : BodyMode::Kinematic;
    int layer = ClampLayer(c.gameObject()->layer());
    // Bullet reads a mass of zero as a body that forces cannot move.
    float mass = mode == BodyMode::Dynamic ? rb->mass() : 0.0f;

    bool hull = false;
    const void* meshId = nullptr;
    uint64_t meshRevision = 0;
    if (c.kind() == Collider::Kind::Mesh) {
        auto& mc = static_cast<MeshCollider&>(c);
        // Without points there is no shape to make. The step syncs every registered body, so a
        // mesh filled later still brings this one in.
        if (!mc.sharedMesh() || mc.sharedMesh()->vertices().empty()) {
            Leave(*b);
            return false;
        }
        // Bullet's triangle mesh shape is not made for dynamic bodies. As `hull` is compared
        // below, a change of mode can force a new shape.
        hull = mc.convex() || mode == BodyMode::Dynamic;
        meshId = mc.sharedMesh().get();
        meshRevision = mc.sharedMesh()->revision();
    }
    // The revision catches a mesh edited in place, whose pointer stays the same.
    bool rebuild = !b->body || c.shapeDirty() || !(scale == b->scale) || hull != b->hull ||
                   meshId != b->mesh || meshRevision != b->meshRevision;
    // Bullet takes the filter bits when a body is added, so a new layer, mask or mode means taking
    // the body out and putting it back.
    bool readd = rebuild || !b->inWorld || mode != b->mode || c.isTrigger() != b->trigger ||
                 layer != b->layer || b->filterVersion != w.filterVersion || mass != b->mass;
    if (readd) Leave(*b);
    if (rebuild) {
        auto child = MakeShape(c, scale, hull, *b);
        if (!child) {
            Leave(*b);
            return false;
        }
        // A shape off the object's origin sits in a compound; one on it stands alone.
        std::unique_ptr<btCompoundShape> compound;
        Vector3 ctr = c.center();
        // The scale keeps its sign here, unlike in MakeShape: centre x = 1 under scale x = -2
        // lands at -2, on the mirrored side.
        btVector3 offset(Finite(ctr.x, 0) * scale.x, Finite(ctr.y, 0) * scale.y, Finite(ctr.z, 0) * scale.z);
        if (!offset.isZero()) {
            compound = std::make_unique<btCompoundShape>(false, 1);
            compound->addChildShape(btTransform(btQuaternion::getIdentity(), offset), child.get());
        }
        btCollisionShape* shape = compound ? compound.get() : child.get();
        if (!b->body) {
            // Mass zero is only a start; the re-add that follows every rebuild sets the real mass
            // and inertia.
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
            b->body = std::make_unique<btRigidBody>(info);
            // The way back from contacts and query hits to the collider, read by ColliderOf.
            b->body->setUserPointer(b);
        } else {
            b->body->setCollisionShape(shape);
        }
        // Old shapes are freed only now that the body points to the new one, and a compound goes
        // before the child it refers to.
        b->compound = std::move(compound);
        b->child = std::move(child);
        b->scale = scale;
        b->hull = hull;
        b->mesh = meshId;
        b->meshRevision = meshRevision;
        c.ClearShapeDirty();
    }
    btRigidBody& body = *b->body;
    if (readd) {
        // Clears just the three bits managed here and leaves Bullet's others as they are.
        int flags = body.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (mode == BodyMode::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (mode == BodyMode::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body.setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        if (mode == BodyMode::Dynamic) body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
        // A kinematic body is moved from outside and must not fall asleep. The way back needs the
        // forced call, because setActivationState does not change a body that has deactivation
        // disabled.
        if (mode == BodyMode::Kinematic)
            body.setActivationState(DISABLE_DEACTIVATION);
        else if (body.getActivationState() == DISABLE_DEACTIVATION)
            body.forceActivationState(ACTIVE_TAG);
        b->mode = mode;
        b->trigger = c.isTrigger();
        b->layer = layer;
        b->mass = mass;
        b->filterVersion = w.filterVersion;
        // The layer is the group bit, the mask the layers it may meet; Bullet wants both bodies to
        // accept each other. The unsigned 1 keeps layer 31 from overflowing the shift.
        w.world.addRigidBody(&body, static_cast<int>(1u << layer), MaskFor(layer));
        b->inWorld = true;
    }
    // Kinematic mode implies that rb is set. If the driven body is not built yet, a later sync
    // adds the exception.
    if (mode == BodyMode::Kinematic && !rb->isKinematic()) {
        // A further collider of a moving object: it must not push the body it rides with.
        if (Collider* d = parts.driven; d && d != &c && d->body() && d->body()->body &&
                                        !IgnoresCollisionWith(body, d->body()->body.get()))
            body.setIgnoreCollisionCheck(d->body()->body.get(), true);
    }
    if (mode == BodyMode::Dynamic && (readd || b->dirty)) {
        float drag = std::max(Finite(rb->drag(), 0), 0.0f),
              angular = std::max(Finite(rb->angularDrag(), 0), 0.0f);
        // Bullet multiplies velocity by (1 - damping) to the power of the time step, so this form
        // gives a decay of exp(-drag * t): a drag of 1 leaves about 37 percent after one second.
        // It also keeps any drag within the 0 to 1 that setDamping takes.
        body.setDamping(1.0f - std::exp(-drag), 1.0f - std::exp(-angular));
        int32_t k = rb->constraints();
        // A factor of 0 cancels motion along that world axis, 1 leaves it free.
        body.setLinearFactor(btVector3(k & kFreezePositionX ? 0 : 1, k & kFreezePositionY ? 0 : 1,
                                       k & kFreezePositionZ ? 0 : 1));
        body.setAngularFactor(btVector3(k & kFreezeRotationX ? 0 : 1, k & kFreezeRotationY ? 0 : 1,
                                        k & kFreezeRotationZ ? 0 : 1));
        // Both the flag and the vector are set: the flag also makes SetGravity pass over this body
        // later.
        if (rb->useGravity()) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(w.world.getGravity());
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
    }
    // A body is placed again only when its transform moved since it was last placed (for a dynamic
    // one: moved by hand). Reading the world matrix asks the transform to tell of the next move; one
    // that the step wrote is compared instead until the next query.
    if (moved || readd) {
        Vector3 pos = t->position();
        Quaternion rot = t->rotation();
        if (!written) t->localToWorldMatrix();
        // The comparison protects a simulated body: while its transform still reads as last
        // placed, it is neither reset nor woken.
        if (readd || !(pos == b->lastPosition) || !(rot == b->lastRotation)) {
            btTransform xf(ToBt(rot), ToBt(pos));
            body.setWorldTransform(xf);
            // With both transforms equal Bullet takes this as a placement, not as movement from
            // the old pose.
            body.setInterpolationWorldTransform(xf);
            if (mode == BodyMode::Dynamic) body.activate(true);
            // A query may come before the next step, so the broadphase box has to follow at once.
            w.world.updateSingleAabb(&body);
            b->lastPosition = pos;
            b->lastRotation = rot;
        }
    }
    b->dirty = false;
    return true;
}

// Syncs the driven collider first, so the caller gets the body in the state the step will use.
// Null when there is no driven collider, when it is not in the world or when its body is static.
btRigidBody* BodyOf(const Rigidbody& rb) {
    Collider* c = rb.driven();
    if (!c || !SyncCollider(*c) || c->body()->mode == BodyMode::Static) return nullptr;
    return c->body()->body.get();
}

// Called on every enable, hence the search for an earlier entry. A joint stays listed while
// disabled, and SyncConstraint then keeps it without a constraint.
void RegisterJoint(CharacterJoint* j) {
    auto& list = W().joints;
    if (std::find(list.begin(), list.end(), j) == list.end()) list.push_back(j);
}

void UnregisterJoint(CharacterJoint* j) {
    std::erase(W().joints, j);
}

void AddConstraint(btTypedConstraint* c, bool disableCollisionBetweenBodies) {
    W().world.addConstraint(c, disableCollisionBetweenBodies);
    // Sleeping bodies would not react to the new constraint until something else woke them.
    c->getRigidBodyA().activate(true);
    c->getRigidBodyB().activate(true);
}

void RemoveConstraint(btTypedConstraint* c) {
    W().world.removeConstraint(c);
    // A body asleep in the joint's hold would otherwise stay hanging after its release.
    c->getRigidBodyA().activate(true);
    c->getRigidBodyB().activate(true);
}

// Lists a collider's body on its first enable; later calls mainly queue a sync, because the slot
// stays set while the collider is disabled.
void Register(const std::shared_ptr<Collider>& c) {
    PhysicsBody* b = c ? c->body() : nullptr;
    if (!b) return;
    World& w = W();
    if (b->slot == kNoSlot) {
        AddTo(w.bodies, b, &PhysicsBody::slot);
        if (c->kind() == Collider::Kind::Mesh) AddTo(w.meshes, b, &PhysicsBody::meshSlot);
    }
    // Watching the transform is what lets a move mark the body dirty. An expired reference means
    // that no live transform is being watched.
    if (b->watched.expired() && c->gameObject()) {
        b->watched = c->gameObject()->transformRef();
        c->transform()->AddWatcher(b);
    }
    MarkDirty(*b);
}

namespace {

/// Syncs the bodies marked dirty since the last sync.
void SyncDirty() {
    World& w = W();
    // Walks by index and reads the size anew, so a body queued during a sync is still handled and
    // growth of the list does not break the loop.
    for (size_t i = 0; i < w.dirty.size(); ++i) {
        PhysicsBody* b = w.dirty[i];
        if (!b) continue;
        // Cleared before the sync, so a body marked again while it runs gets a fresh entry.
        w.dirty[i] = nullptr;
        b->dirtySlot = kNoSlot;
        if (b->dirty) SyncCollider(*b->owner);
    }
    w.dirty.clear();
}

/// Before a query: the moved and changed bodies, those the step wrote (whose transforms tell of
/// moves again from now on), and the mesh colliders whose mesh changed.
void SyncForQuery() {
    World& w = W();
    for (PhysicsBody* b : w.written)
        if (b) {
            // Without the slot SyncCollider reads the world matrix again, which is what asks the
            // transform to tell of its next move.
            b->writtenSlot = kNoSlot;
            MarkDirty(*b);
        }
    w.written.clear();
    w.writtenHoles = 0;
    SyncDirty();
    Compact(w.meshes, &PhysicsBody::meshSlot, w.meshHoles);
    for (size_t i = 0; i < w.meshes.size(); ++i) {
        PhysicsBody* b = w.meshes[i];
        if (!b) continue;
        auto& mc = static_cast<MeshCollider&>(*b->owner);
        const Mesh* mesh = mc.sharedMesh().get();
        // Two null pointers count as unchanged.
        if (mesh == b->mesh && (!mesh || mesh->revision() == b->meshRevision)) continue;
        // A disabled collider outside the world can wait, since enabling it marks it dirty.
        if (b->inWorld || mc.isActiveAndEnabled()) SyncCollider(mc);
    }
}

}  // namespace

}  // namespace detail

using namespace detail;

Vector3 Physics::gravity() {
    return W().gravity;
}

// Each Bullet body holds its own gravity, so those already made are updated one by one, except
// where world gravity is switched off. Dynamic ones are woken, as a sleeper would not notice the
// change.
void Physics::SetGravity(Vector3 g) {
    World& w = W();
    w.gravity = g;
    w.world.setGravity(ToBt(g));
    for (PhysicsBody* pb : w.bodies)
        if (pb && pb->body) {
            btRigidBody& b = *pb->body;
            if (!(b.getFlags() & BT_DISABLE_WORLD_GRAVITY)) b.setGravity(ToBt(g));
            if (pb->mode == BodyMode::Dynamic) b.activate(true);
        }
}

// Only the table and its version change here; bodies take up the new masks at their next sync,
// which the step does for all registered ones. For a equal to b both lines write the same bit.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Debug::LogError("Physics.IgnoreLayerCollision: layers must be between 0 and 31");
        return;
    }
    World& w = W();
    if (ignore) {
        w.ignore[a] |= 1u << b;
        w.ignore[b] |= 1u << a;
    } else {
        w.ignore[a] &= ~(1u << b);
        w.ignore[b] &= ~(1u << a);
    }
    ++w.filterVersion;
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (W().ignore[a] >> b) & 1u;
}

void Physics::SyncTransforms() {
    // Every registered body is looked at: some changes (a layer, a Rigidbody added) tell nobody.
    World& w = W();
    Compact(w.bodies, &PhysicsBody::slot, w.bodyHoles);
    for (size_t i = 0; i < w.bodies.size(); ++i)
        if (PhysicsBody* b = w.bodies[i]) SyncCollider(*b->owner);
    // The pass above cleared the flags of the bodies it settled, so this mainly empties the queue
    // and syncs what was marked without ever being registered.
    SyncDirty();
}

namespace {

// Null for objects without a user pointer, such as the probe in Overlap.
Collider* ColliderOf(const btCollisionObject* o) {
    auto* b = o ? static_cast<PhysicsBody*>(o->getUserPointer()) : nullptr;
    return b ? b->owner : nullptr;
}

// Calls each live, active component of the object that implements L. It walks a copy of the
// component list, whose shared pointers keep the components alive while a callback adds or
// destroys some. For the same reason the state is tested just before each call, and each call is
// guarded on its own.
template <class L, class F>
void Deliver(Collider& self, F&& call) {
    GameObject* go = self.gameObject();
    if (!go || go->IsDestroyed()) return;
    std::vector<std::shared_ptr<Component>> comps = go->components();
    for (auto& comp : comps) {
        auto* l = dynamic_cast<L*>(comp.get());
        if (!l || comp->IsDestroyed()) continue;
        if (auto* beh = dynamic_cast<Behaviour*>(comp.get()); beh && !beh->isActiveAndEnabled()) continue;
        Debug::Guarded([&] { call(*l); }, "a physics callback");
    }
}

// Describes a contact as `self` sees it: the other's velocity minus its own, as they stand after
// the step, and normals that point from the other towards it. Without a manifold, as on exit, the
// contacts stay empty.
Collision MakeCollision(Collider& self, Collider& other, const btPersistentManifold* m) {
    Collision col;
    col.collider = &other;
    col.thisCollider = &self;
    auto* bs = self.body() ? self.body()->body.get() : nullptr;
    auto* bo = other.body() ? other.body()->body.get() : nullptr;
    if (bs && bo) col.relativeVelocity = FromBt(bo->getLinearVelocity() - bs->getLinearVelocity());
    if (m) {
        bool selfIs0 = m->getBody0() == bs;
        for (int i = 0; i < m->getNumContacts(); ++i) {
            const btManifoldPoint& p = m->getContactPoint(i);
            // The manifold's normal points from body 1 towards body 0.
            Vector3 n = FromBt(p.m_normalWorldOnB);
            col.contacts.push_back({FromBt(selfIs0 ? p.getPositionWorldOnA() : p.getPositionWorldOnB()),
                                    selfIs0 ? n : -n, p.getDistance()});
        }
    }
    return col;
}

}  // namespace

// Advances physics by dt: sync bodies, sync joints, step Bullet, write poses back, then call enter
// and stay listeners and last the exit ones. Listeners therefore find transforms at their new
// poses. The pairs touching now are compared with those of the step before to tell new, lasting
// and ended contacts apart. A dt that is zero, negative, NaN or infinite does nothing.
void Physics::Simulate(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    World& w = W();
    SyncTransforms();
    // Walks a copy and looks each joint up in the live list again, so one that was unregistered
    // during the loop is not touched through a stale pointer.
    for (CharacterJoint* j : std::vector<CharacterJoint*>(w.joints))
        if (std::find(w.joints.begin(), w.joints.end(), j) != w.joints.end()) j->SyncConstraint();
    // Zero substeps makes Bullet take a single step of exactly dt instead of dividing the time
    // itself.
    w.world.stepSimulation(dt, 0, dt);
    // Write the moved bodies back to their transforms (a body that stayed put is left alone, so its
    // transform keeps its version), parents before children: a body whose object is a child of
    // another's (a bone chain) takes its own pose after its parent moved it.
    Compact(w.written, &PhysicsBody::writtenSlot, w.writtenHoles);
    std::vector<std::pair<int, PhysicsBody*>>& moved = w.movedScratch;
    moved.clear();
    for (size_t i = 0; i < w.bodies.size(); ++i) {
        PhysicsBody* b = w.bodies[i];
        if (!b || !b->inWorld || b->mode != BodyMode::Dynamic || b->owner->IsDestroyed()) continue;
        const btTransform& xf = b->body->getWorldTransform();
        Vector3 p = FromBt(xf.getOrigin());
        Quaternion q = FromBt(xf.getRotation());
        // Unchanged since the last write-back or placement, as for a sleeping body.
        if ((p == b->wrotePosition && q == b->wroteRotation) ||
            (p == b->lastPosition && q == b->lastRotation))
            continue;
        int depth = 0;
        // Counts ancestors: a root has depth 0, its child 1.
        for (Transform* t = b->owner->transform()->parent(); t; t = t->parent())
            ++depth;
        moved.emplace_back(depth, b);
    }
    // Stable, so bodies of equal depth keep the order in which they were registered.
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [depth, b] : moved) {
        const btTransform& xf = b->body->getWorldTransform();
        Vector3 p = FromBt(xf.getOrigin());
        Quaternion q = FromBt(xf.getRotation());
        Transform* t = b->owner->transform();
        // Mutes only this body's own notice while its transform is set; a notice to any other body
        // still marks that one dirty.
        w.placing = b;
        t->SetPositionAndRotation(p, q);
        w.placing = nullptr;
        if (b->writtenSlot == kNoSlot) AddTo(w.written, b, &PhysicsBody::writtenSlot);
        b->wrotePosition = p;
        b->wroteRotation = q;
        // Read back instead of copied from p and q: under a parent the world pose can round
        // differently, and SyncCollider compares with what the transform reports. A mismatch would
        // place and wake the body again in every step.
        b->lastPosition = t->position();
        b->lastRotation = t->rotation();
    }
    // Gather the touching pairs of this step, by key.
    struct Touching {
        PairKey key;
        int index;  // of the manifold
        Collider *a, *b;
        const btPersistentManifold* manifold;
    };
    std::vector<Touching> touching;
    int n = w.dispatcher.getNumManifolds();
    touching.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        bool touches = false;
        // Bullet keeps manifolds for pairs that are merely close, with positive distances; only a
        // contact at zero or below counts as touching.
        for (int k = 0; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() <= 0.0f) touches = true;
        if (!touches) continue;
        Collider* a = ColliderOf(m->getBody0());
        Collider* b = ColliderOf(m->getBody1());
        if (!a || !b || a == b) continue;
        uint64_t oa = a->body()->order, ob = b->body()->order;
        // Which body comes first in a manifold is Bullet's choice, so ordering by creation gives a
        // pair the same key in every step.
        if (oa > ob) std::swap(a, b), std::swap(oa, ob);
        touching.push_back({{oa, ob}, i, a, b, m});
    }
    // Of two manifolds of one pair the later one counts.
    std::sort(touching.begin(), touching.end(), [](const Touching& x, const Touching& y) {
        return x.key < y.key || (x.key == y.key && x.index < y.index);
    });
    // Thins the sorted list in place. Entries of one key are neighbours with rising index, so
    // overwriting leaves the last: K1 at 0, K1 at 3, K2 at 1 become K1 at 3, K2 at 1.
    size_t kept = 0;
    for (size_t i = 0; i < touching.size(); ++i) {
        if (kept > 0 && touching[kept - 1].key == touching[i].key)
            touching[kept - 1] = touching[i];
        else
            touching[kept++] = touching[i];
    }
    touching.resize(kept);
    // The pairs that touch now, in key order, and which of them are new; what a collision callback
    // receives is taken before any callback runs: a callback may free the manifold. The pairs become
    // the world's once every callback ran.
    std::vector<PairState> previous = std::move(w.pairs);
    // A moved-from vector may hold anything, so it is emptied explicitly.
    w.pairs.clear();
    std::vector<char> stillTouching(previous.size(), 0);
    std::vector<PairState> current;
    current.reserve(touching.size());
    std::vector<char> entered(touching.size(), 0);
    std::vector<std::pair<size_t, std::array<Collision, 2>>> records;  // for new collision pairs
    // Both lists are in key order, so p only moves forward. With previous pairs 1-2 and 1-5 and
    // present ones 1-5 and 2-3, 1-2 is passed over and later gets its exit, 1-5 goes on and 2-3 is
    // new.
    size_t p = 0;
    for (const Touching& t : touching) {
        while (p < previous.size() && previous[p].key < t.key)
            ++p;
        PairState st;
        if (p < previous.size() && previous[p].key == t.key) {
            stillTouching[p] = 1;
            st = std::move(previous[p]);
        } else {
            // The size of `current` is the index this pair is about to take, which keeps `entered`
            // aligned with it.
            entered[current.size()] = 1;
            st.key = t.key;
            st.a = std::static_pointer_cast<Collider>(t.a->shared_from_this());
            st.b = std::static_pointer_cast<Collider>(t.b->shared_from_this());
        }
        st.trigger = t.a->isTrigger() || t.b->isTrigger();
        // Lasting collision pairs have no callback, so contact data is gathered for new ones only.
        if (entered[current.size()] && !st.trigger)
            records.push_back(
                {current.size(),
                 {MakeCollision(*t.a, *t.b, t.manifold), MakeCollision(*t.b, *t.a, t.manifold)}});
        current.push_back(std::move(st));
    }
    // Enter and stay, in the order of the pairs.
    size_t record = 0;
    for (size_t i = 0; i < current.size(); ++i) {
        const PairState& st = current[i];
        // Holds both colliders for the length of their callbacks; null when an earlier callback
        // let one go.
        auto a = st.a.lock(), b = st.b.lock();
        if (!a || !b) continue;
        const bool isNew = entered[i] != 0;
        if (st.trigger) {
            auto fire = [&](Collider& self, Collider& other) {
                if (self.IsDestroyed() || other.IsDestroyed()) return;
                Deliver<ITriggerListener>(self, [&](ITriggerListener& l) {
                    // An earlier listener of this same delivery may have destroyed the other
                    // collider.
                    if (other.IsDestroyed()) return;
                    if (isNew)
                        l.OnTriggerEnter(other);
                    else
                        l.OnTriggerStay(other);
                });
            };
            fire(*a, *b);
            fire(*b, *a);
        } else if (isNew) {
            // Records are in rising pair index, so the cursor never goes back; it steps over those
            // of pairs that were skipped because a collider was gone.
            while (record < records.size() && records[record].first < i)
                ++record;
            if (record == records.size() || records[record].first != i) continue;
            auto fire = [&](Collider& self, Collider& other, Collision& col) {
                if (self.IsDestroyed() || other.IsDestroyed()) return;
                Deliver<ICollisionListener>(self, [&](ICollisionListener& l) {
                    if (!other.IsDestroyed()) l.OnCollisionEnter(col);
                });
            };
            // Each side gets the record made from its own view, with its own normals.
            fire(*a, *b, records[record].second[0]);
            fire(*b, *a, records[record].second[1]);
        }
    }
    // Exit for the pairs that no longer touch, while both colliders still exist.
    for (size_t i = 0; i < previous.size(); ++i) {
        // A lasting pair was moved into `current`, so its entry here no longer holds its
        // colliders.
        if (stillTouching[i]) continue;
        const PairState& st = previous[i];
        auto a = st.a.lock(), b = st.b.lock();
        if (!a || !b || a->IsDestroyed() || b->IsDestroyed()) continue;
        auto fire = [&](Collider& self, Collider& other) {
            if (self.IsDestroyed() || other.IsDestroyed()) return;
            // Goes by what the pair was when it last touched, not by the colliders' present
            // settings.
            if (st.trigger) {
                Deliver<ITriggerListener>(self, [&](ITriggerListener& l) {
                    if (!other.IsDestroyed()) l.OnTriggerExit(other);
                });
            } else {
                Collision col = MakeCollision(self, other, nullptr);
                Deliver<ICollisionListener>(self, [&](ICollisionListener& l) {
                    if (!other.IsDestroyed()) l.OnCollisionExit(col);
                });
            }
        };
        fire(*a, *b);
        fire(*b, *a);
    }
    w.pairs = std::move(current);
}

// ---- queries ----

namespace {

// The one filter behind all queries, used in place of Bullet's own group test, so layers that
// ignore each other can still both be found. Bit n of the mask admits layer n: a mask of 5 takes
// layers 0 and 2. Triggers pass only if the call, or the global setting it defers to, wants them.
bool Accepts(const btCollisionObject* o, int32_t mask, QueryTriggerInteraction q) {
    Collider* c = ColliderOf(o);
    if (!c || c->IsDestroyed()) return false;
    PhysicsBody* b = c->body();
    // The object's layer now: a layer change tells nobody, and queries must see it at once.
    const int layer = c->gameObject() ? ClampLayer(c->gameObject()->layer()) : b->layer;
    if (!((static_cast<uint32_t>(mask) >> layer) & 1u)) return false;
    bool triggers = q == QueryTriggerInteraction::Collide ||
                    (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
    return !b->trigger || triggers;
}

// Gathers every hit along the ray. One collider can report several, for instance one for each mesh
// triangle crossed; RayHits thins them out.
struct RayCollector : btCollisionWorld::RayResultCallback {
    int32_t mask;
    QueryTriggerInteraction q;
    std::vector<std::pair<float, RaycastHit>> hits;
    btVector3 from, to;
    RayCollector(int32_t m, QueryTriggerInteraction qt, btVector3 f, btVector3 t)
        : mask(m), q(qt), from(f), to(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, q);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit h;
        // The fraction runs from 0 at `from` to 1 at `to`: 0.25 on a ray of length 10 is a hit at
        // distance 2.5.
        h.point = FromBt(from.lerp(to, r.m_hitFraction));
        h.normal = FromBt(n.normalized());
        h.collider = ColliderOf(r.m_collisionObject);
        h.distance = r.m_hitFraction * (to - from).length();
        hits.push_back({r.m_hitFraction, h});
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;  // keep every hit
    }
};

/// The nearest hit only: Bullet shortens the ray to each hit it reports, so farther candidates are
/// never tested. A later hit at the same distance is still reported, and the earlier-made collider
/// wins the tie.
struct ClosestRay : btCollisionWorld::RayResultCallback {
    int32_t mask;
    QueryTriggerInteraction q;
    btVector3 from, to;
    // Lies beyond every possible fraction, so even a hit at the very end of the ray, at 1,
    // replaces it.
    float best = 2;  // the nearest hit's fraction so far
    uint64_t bestOrder = 0;
    RaycastHit hit;
    ClosestRay(int32_t m, QueryTriggerInteraction qt, btVector3 f, btVector3 t)
        : mask(m), q(qt), from(f), to(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, q);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const float f = r.m_hitFraction;
        Collider* c = ColliderOf(r.m_collisionObject);
        const uint64_t order = c ? c->body()->order : 0;
        if (f < best || (f == best && order < bestOrder)) {
            best = f;
            bestOrder = order;
            btVector3 n = normalInWorldSpace
                              ? r.m_hitNormalLocal
                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hit.point = FromBt(from.lerp(to, f));
            hit.normal = FromBt(n.normalized());
            hit.collider = c;
            hit.distance = f * (to - from).length();
            m_collisionObject = r.m_collisionObject;
        }
        // Just beyond the nearest hit: ties are still reported.
        m_closestHitFraction = std::min(std::nextafter(best, 2.0f), 1.0f);
        return m_closestHitFraction;
    }
};

/// Checks a ray's arguments and gives its two ends; false when the ray is empty.
bool RayEnds(Vector3 origin, Vector3 direction, float maxDistance, btVector3& from, btVector3& to) {
    float len = direction.magnitude();
    // The negated comparisons also turn away NaN. A zero direction has no ray to test.
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return false;
    // This also makes an infinite maxDistance usable.
    float dist = std::min(maxDistance, kMaxQueryDistance);
    from = ToBt(origin);
    // The direction need not be a unit vector: (0, 0, 2) with a distance of 10 is scaled by 5 and
    // ends 10 away.
    to = ToBt(origin + direction * (dist / len));
    return true;
}

std::vector<RaycastHit> RayHits(Vector3 origin, Vector3 direction, float maxDistance, int32_t mask,
                                QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    btVector3 from, to;
    if (!RayEnds(origin, direction, maxDistance, from, to)) return out;
    // Placed after the argument check, so an empty ray costs no sync.
    SyncForQuery();
    RayCollector cb(mask, q, from, to);
    W().world.rayTest(from, to, cb);
    // One hit per collider (the nearest), nearest first, ties by creation order.
    std::stable_sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [f, h] : cb.hits) {
        // The hits are sorted by distance, so the first one met for a collider is its nearest. The
        // search is linear in the colliders kept so far.
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const RaycastHit& o) { return o.collider == h.collider; });
        if (!seen) out.push_back(h);
    }
    return out;
}

// Gathers the colliders that touch a probe shape, each of them once however many contact points it
// reports.
struct ContactCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    int32_t mask;
    QueryTriggerInteraction q;
    std::vector<Collider*> found;
    ContactCollector(const btCollisionObject* s, int32_t m, QueryTriggerInteraction qt)
        : self(s), mask(m), q(qt) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, q);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet also reports near pairs with a gap between them; those do not overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe may come as either side of the contact.
        const btCollisionObject* other =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        Collider* c = ColliderOf(other);
        if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

std::vector<Collider*> Overlap(btCollisionShape& shape, Vector3 center, Quaternion rot, int32_t mask,
                               QueryTriggerInteraction q) {
    SyncForQuery();
    // The probe is never added to the world, so it can live on the stack and needs no removal.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(ToBt(rot), ToBt(center)));
    ContactCollector cb(&probe, mask, q);
    W().world.contactTest(&probe, cb);
    // Sorted by creation, so the result does not depend on the order in which Bullet visits the
    // bodies.
    std::sort(cb.found.begin(), cb.found.end(),
              [](Collider* a, Collider* b) { return a->body()->order < b->body()->order; });
    return cb.found;
}

bool ValidPoint(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Copies what fits and returns how many that was. The full result has been built by then, so a
// short span saves no query work and loses the entries at the end, which for rays are the
// farthest.
template <class T>
int Fill(const std::vector<T>& from, std::span<T> out) {
    size_t n = std::min(from.size(), out.size());
    std::copy_n(from.begin(), n, out.begin());
    return static_cast<int>(n);
}

}  // namespace

Rigidbody* RaycastHit::rigidbody() const {
    // The result does not own the Rigidbody: the temporary shared pointer is gone on return, so it
    // is good only while something else keeps the component.
    return collider ? collider->attachedRigidbody().get() : nullptr;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      int32_t layerMask, QueryTriggerInteraction q) {
    btVector3 from, to;
    if (!RayEnds(origin, direction, maxDistance, from, to)) return false;
    SyncForQuery();
    ClosestRay cb(layerMask, q, from, to);
    W().world.rayTest(from, to, cb);
    // `hit` is left untouched when nothing was struck.
    if (!cb.hit.collider) return false;
    hit = cb.hit;
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                            int32_t layerMask, QueryTriggerInteraction q) {
    return RayHits(origin, direction, maxDistance, layerMask, q);
}

int Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHit> out, float maxDistance,
                             int32_t layerMask, QueryTriggerInteraction q) {
    return Fill(RayHits(origin, direction, maxDistance, layerMask, q), out);
}

namespace {
// Keeps the nearest hit of a sweep. Returning its fraction lets Bullet shorten the sweep, and
// anything farther that is still reported is dropped. At an equal fraction the later report
// replaces the earlier one.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    int32_t mask;
    QueryTriggerInteraction q;
    RaycastHit best;
    bool any = false;
    SweepCollector(int32_t m, QueryTriggerInteraction qt) : mask(m), q(qt) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, q);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        best.normal = FromBt(n.normalized());
        // For sweeps Bullet gives this point in world space, whatever the field's name says.
        best.point = FromBt(r.m_hitPointLocal);
        best.collider = ColliderOf(r.m_hitCollisionObject);
        any = true;
        return r.m_hitFraction;
    }
};
}  // namespace

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit, float maxDistance,
                         int32_t layerMask, QueryTriggerInteraction q) {
    float len = direction.magnitude();
    // Unlike OverlapSphere, a sweep needs a radius above zero.
    if (!(len > 0) || !std::isfinite(len) || !(radius > 0) || !(maxDistance > 0) || !ValidPoint(origin))
        return false;
    SyncForQuery();
    float dist = std::min(maxDistance, kMaxQueryDistance);
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + direction * (dist / len)));
    SweepCollector cb(layerMask, q);
    W().world.convexSweepTest(&sphere, from, to, cb);
    if (!cb.any) return false;
    hit = cb.best;
    // The distance the sphere's centre travelled, not the way to the contact point: a fraction of
    // 0.25 over 20 units is 5.
    hit.distance = cb.m_closestHitFraction * dist;
    return true;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int32_t layerMask,
                                              QueryTriggerInteraction q) {
    if (!(radius >= 0) || !std::isfinite(radius) || !ValidPoint(center)) return {};
    // Radius zero is allowed and becomes a tiny sphere, in effect a point test.
    btSphereShape sphere(std::max(radius, 1e-6f));
    return Overlap(sphere, center, Quaternion::identity(), layerMask, q);
}

int Physics::OverlapSphereNonAlloc(Vector3 center, float radius, std::span<Collider*> out, int32_t layerMask,
                                   QueryTriggerInteraction q) {
    return Fill(OverlapSphere(center, radius, layerMask, q), out);
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                           int32_t layerMask, QueryTriggerInteraction q) {
    if (!ValidPoint(center) || !ValidPoint(halfExtents)) return {};
    // Negative half extents count by their size.
    btVector3 half(std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z));
    btBoxShape box(half);  // the margin lies inside the extents
    float minHalf = std::min({half.x(), half.y(), half.z()});
    // Follows the rule for box colliders: a smallest half of 0.02 gives a margin of 0.01, and from
    // 0.08 upwards it stays at 0.04.
    box.setMargin(std::min(0.04f, std::max(minHalf * 0.5f, 1e-6f)));
    return Overlap(box, center, orientation, layerMask, q);
}

int Physics::OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<Collider*> out,
                                Quaternion orientation, int32_t layerMask, QueryTriggerInteraction q) {
    return Fill(OverlapBox(center, halfExtents, orientation, layerMask, q), out);
}

}  // namespace kestrel
