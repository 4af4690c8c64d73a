#include "engine/physics/Physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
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

struct PairState {
    std::weak_ptr<Collider> a, b;
    bool trigger = false;
};

struct World {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::weak_ptr<Collider>> colliders;
    std::array<uint32_t, 32> ignore{};  // bit b of ignore[a]: layers a and b do not interact
    uint32_t filterVersion = 1;
    uint64_t nextOrder = 1;
    std::map<std::pair<uint64_t, uint64_t>, PairState> pairs;
    std::vector<CharacterJoint*> joints;
    Vector3 gravity{0, -9.81f, 0};

    World() {
        world.setGravity(ToBt(gravity));
        Engine::Get().AddHook(FramePhase::FixedStep, [] { Physics::Simulate(Time::fixedDeltaTime); });
    }
};

World& W() {
    static World* w = new World();  // never destroyed: bodies may outlive static teardown
    return *w;
}

int ClampLayer(int layer) {
    return std::clamp(layer, 0, 31);
}

int32_t MaskFor(int layer) {
    return static_cast<int32_t>(~W().ignore[ClampLayer(layer)]);
}

float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

std::unique_ptr<btCollisionShape> MakeMeshShape(MeshCollider& c, Vector3 a, bool hull, PhysicsBody& b) {
    const Mesh& mesh = *c.sharedMesh();
    const auto& v = mesh.vertices();
    auto scaled = [&](Vector3 p) { return btVector3(p.x * a.x, p.y * a.y, p.z * a.z); };
    if (hull) {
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
    auto tm = std::make_unique<btTriangleMesh>(true, false);
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        tm->addTriangle(scaled(v[tris[i]]), scaled(v[tris[i + 1]]), scaled(v[tris[i + 2]]), false);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
    b.triangles = std::move(tm);
    return shape;
}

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
            box->setMargin(std::min(0.04f, std::max(minHalf * 0.5f, 1e-5f)));
            return box;
        }
        case Collider::Kind::Sphere: {
            float r =
                std::fabs(Finite(static_cast<SphereCollider&>(c).radius(), 0)) * std::max({a.x, a.y, a.z});
            return std::make_unique<btSphereShape>(std::max(r, 1e-5f));
        }
        case Collider::Kind::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            int dir = std::clamp(cap.direction(), 0, 2);
            float axial = dir == 0 ? a.x : dir == 1 ? a.y : a.z;
            float radial = dir == 0 ? std::max(a.y, a.z) : dir == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
            float r = std::max(std::fabs(Finite(cap.radius(), 0)) * radial, 1e-5f);
            float h = std::fabs(Finite(cap.height(), 0)) * axial;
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

/// The first enabled collider on the object: the one its rigidbody drives.
bool IsDriven(Collider& c) {
    for (auto& comp : c.gameObject()->components())
        if (auto* other = dynamic_cast<Collider*>(comp.get()); other && other->isActiveAndEnabled())
            return other == &c;
    return false;
}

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
    for (int i = 0; i < b.body->getNumConstraintRefs(); ++i)
        if (auto* j = static_cast<CharacterJoint*>(b.body->getConstraintRef(i)->getUserConstraintPtr()))
            attached.push_back(j);
    for (CharacterJoint* j : attached)
        j->DropConstraint();
    w.world.removeRigidBody(b.body.get());
    b.inWorld = false;
}

}  // namespace

PhysicsBody::PhysicsBody(Collider* o) : owner(o), order(W().nextOrder++) {}

PhysicsBody::~PhysicsBody() {
    Leave(*this);
}

bool SyncCollider(Collider& c) {
    PhysicsBody* b = c.body();
    if (!b) return false;
    if (c.IsDestroyed() || !c.gameObject() || !c.isActiveAndEnabled()) {
        Leave(*b);
        return false;
    }
    World& w = W();
    Transform* t = c.transform();
    Vector3 pos = t->position();
    Quaternion rot = t->rotation();
    Vector3 scale = t->lossyScale();
    auto rb = c.GetComponent<Rigidbody>();
    BodyMode mode = BodyMode::Static;
    if (rb) mode = (!rb->isKinematic() && IsDriven(c)) ? BodyMode::Dynamic : BodyMode::Kinematic;
    int layer = ClampLayer(c.gameObject()->layer());
    float mass = mode == BodyMode::Dynamic ? rb->mass() : 0.0f;

    bool hull = false;
    const void* meshId = nullptr;
    uint64_t meshRevision = 0;
    if (c.kind() == Collider::Kind::Mesh) {
        auto& mc = static_cast<MeshCollider&>(c);
        if (!mc.sharedMesh() || mc.sharedMesh()->vertices().empty()) {
            Leave(*b);
            return false;
        }
        hull = mc.convex() || mode == BodyMode::Dynamic;
        meshId = mc.sharedMesh().get();
        meshRevision = mc.sharedMesh()->revision();
    }
    bool rebuild = !b->body || c.shapeDirty() || !(scale == b->scale) || hull != b->hull ||
                   meshId != b->mesh || meshRevision != b->meshRevision;
    bool readd = rebuild || !b->inWorld || mode != b->mode || c.isTrigger() != b->trigger ||
                 layer != b->layer || b->filterVersion != w.filterVersion || mass != b->mass;
    if (readd) Leave(*b);
    if (rebuild) {
        auto child = MakeShape(c, scale, hull, *b);
        if (!child) {
            Leave(*b);
            return false;
        }
        auto compound = std::make_unique<btCompoundShape>(false, 1);
        Vector3 ctr = c.center();
        btVector3 offset(Finite(ctr.x, 0) * scale.x, Finite(ctr.y, 0) * scale.y, Finite(ctr.z, 0) * scale.z);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), offset), child.get());
        if (!b->body) {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, compound.get());
            b->body = std::make_unique<btRigidBody>(info);
            b->body->setUserPointer(b);
        } else {
            b->body->setCollisionShape(compound.get());
        }
        b->shape = std::move(compound);
        b->child = std::move(child);
        b->scale = scale;
        b->hull = hull;
        b->mesh = meshId;
        b->meshRevision = meshRevision;
        c.ClearShapeDirty();
    }
    btRigidBody& body = *b->body;
    if (readd) {
        int flags = body.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (mode == BodyMode::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
        if (mode == BodyMode::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        body.setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        if (mode == BodyMode::Dynamic) b->shape->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
        if (mode == BodyMode::Kinematic)
            body.setActivationState(DISABLE_DEACTIVATION);
        else if (body.getActivationState() == DISABLE_DEACTIVATION)
            body.forceActivationState(ACTIVE_TAG);
        b->mode = mode;
        b->trigger = c.isTrigger();
        b->layer = layer;
        b->mass = mass;
        b->filterVersion = w.filterVersion;
        w.world.addRigidBody(&body, static_cast<int>(1u << layer), MaskFor(layer));
        b->inWorld = true;
        b->lastPosition = pos + Vector3{1, 1, 1};  // force placement below
    }
    if (mode == BodyMode::Kinematic && !rb->isKinematic()) {
        // A further collider of a moving object: it must not push the body it rides with.
        if (Collider* d = rb->driven(); d && d != &c && d->body() && d->body()->body)
            body.setIgnoreCollisionCheck(d->body()->body.get(), true);
    }
    if (mode == BodyMode::Dynamic) {
        float drag = std::max(Finite(rb->drag(), 0), 0.0f),
              angular = std::max(Finite(rb->angularDrag(), 0), 0.0f);
        body.setDamping(1.0f - std::exp(-drag), 1.0f - std::exp(-angular));
        int32_t k = rb->constraints();
        body.setLinearFactor(btVector3(k & kFreezePositionX ? 0 : 1, k & kFreezePositionY ? 0 : 1,
                                       k & kFreezePositionZ ? 0 : 1));
        body.setAngularFactor(btVector3(k & kFreezeRotationX ? 0 : 1, k & kFreezeRotationY ? 0 : 1,
                                        k & kFreezeRotationZ ? 0 : 1));
        if (rb->useGravity()) {
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(w.world.getGravity());
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
    }
    // Static and dynamic bodies are placed only when their transform moved since they were last
    // placed (for a dynamic one: moved by hand); kinematic ones every step.
    if (mode == BodyMode::Kinematic || !(pos == b->lastPosition) || !(rot == b->lastRotation)) {
        btTransform xf(ToBt(rot), ToBt(pos));
        body.setWorldTransform(xf);
        body.setInterpolationWorldTransform(xf);
        if (mode == BodyMode::Dynamic) body.activate(true);
        w.world.updateSingleAabb(&body);
        b->lastPosition = pos;
        b->lastRotation = rot;
    }
    return true;
}

btRigidBody* BodyOf(const Rigidbody& rb) {
    Collider* c = rb.driven();
    if (!c || !SyncCollider(*c) || c->body()->mode == BodyMode::Static) return nullptr;
    return c->body()->body.get();
}

void RegisterJoint(CharacterJoint* j) {
    auto& list = W().joints;
    if (std::find(list.begin(), list.end(), j) == list.end()) list.push_back(j);
}

void UnregisterJoint(CharacterJoint* j) {
    std::erase(W().joints, j);
}

void AddConstraint(btTypedConstraint* c, bool disableCollisionBetweenBodies) {
    W().world.addConstraint(c, disableCollisionBetweenBodies);
    c->getRigidBodyA().activate(true);
    c->getRigidBodyB().activate(true);
}

void RemoveConstraint(btTypedConstraint* c) {
    W().world.removeConstraint(c);
    c->getRigidBodyA().activate(true);
    c->getRigidBodyB().activate(true);
}

void Register(const std::shared_ptr<Collider>& c) {
    auto& list = W().colliders;
    for (auto& w : list)
        if (w.lock() == c) return;
    list.push_back(c);
}

}  // namespace detail

using namespace detail;

Vector3 Physics::gravity() {
    return W().gravity;
}

void Physics::SetGravity(Vector3 g) {
    World& w = W();
    w.gravity = g;
    w.world.setGravity(ToBt(g));
    for (auto& weak : w.colliders)
        if (auto c = weak.lock(); c && c->body() && c->body()->body) {
            btRigidBody& b = *c->body()->body;
            if (!(b.getFlags() & BT_DISABLE_WORLD_GRAVITY)) b.setGravity(ToBt(g));
            if (c->body()->mode == BodyMode::Dynamic) b.activate(true);
        }
}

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
    World& w = W();
    std::erase_if(w.colliders, [](const std::weak_ptr<Collider>& c) { return c.expired(); });
    std::vector<std::shared_ptr<Collider>> live;
    for (auto& weak : w.colliders)
        if (auto c = weak.lock()) live.push_back(std::move(c));
    for (auto& c : live)
        SyncCollider(*c);
}

namespace {

Collider* ColliderOf(const btCollisionObject* o) {
    auto* b = o ? static_cast<PhysicsBody*>(o->getUserPointer()) : nullptr;
    return b ? b->owner : nullptr;
}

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

void Physics::Simulate(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    World& w = W();
    SyncTransforms();
    for (CharacterJoint* j : std::vector<CharacterJoint*>(w.joints))
        if (std::find(w.joints.begin(), w.joints.end(), j) != w.joints.end()) j->SyncConstraint();
    w.world.stepSimulation(dt, 0, dt);
    // Write the moved bodies back to their transforms, parents before children: a body whose object
    // is a child of another's (a bone chain) takes its own pose after its parent moved it.
    std::vector<std::pair<int, std::shared_ptr<Collider>>> moved;
    for (auto& weak : w.colliders) {
        auto c = weak.lock();
        PhysicsBody* b = c ? c->body() : nullptr;
        if (!b || !b->inWorld || b->mode != BodyMode::Dynamic || c->IsDestroyed()) continue;
        int depth = 0;
        for (Transform* t = c->transform()->parent(); t; t = t->parent())
            ++depth;
        moved.emplace_back(depth, std::move(c));
    }
    std::stable_sort(moved.begin(), moved.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [depth, c] : moved) {
        PhysicsBody* b = c->body();
        const btTransform& xf = b->body->getWorldTransform();
        Vector3 p = FromBt(xf.getOrigin());
        Quaternion q = FromBt(xf.getRotation());
        c->transform()->SetPositionAndRotation(p, q);
        b->lastPosition = c->transform()->position();
        b->lastRotation = c->transform()->rotation();
    }
    // Gather the touching pairs of this step.
    struct Current {
        PairState state;
        Collision forA, forB;  // taken before any callback runs: a callback may free the manifold
    };
    std::map<std::pair<uint64_t, uint64_t>, Current> now;
    int n = w.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        bool touching = false;
        for (int k = 0; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() <= 0.0f) touching = true;
        if (!touching) continue;
        Collider* a = ColliderOf(m->getBody0());
        Collider* b = ColliderOf(m->getBody1());
        if (!a || !b || a == b) continue;
        uint64_t oa = a->body()->order, ob = b->body()->order;
        if (oa > ob) std::swap(a, b), std::swap(oa, ob);
        auto sa = std::static_pointer_cast<Collider>(a->shared_from_this());
        auto sb = std::static_pointer_cast<Collider>(b->shared_from_this());
        bool trigger = a->isTrigger() || b->isTrigger();
        Current cur{{sa, sb, trigger}, {}, {}};
        if (!trigger) {
            cur.forA = MakeCollision(*a, *b, m);
            cur.forB = MakeCollision(*b, *a, m);
        }
        now[{oa, ob}] = std::move(cur);
    }
    auto previous = std::move(w.pairs);
    w.pairs.clear();
    for (auto& [key, cur] : now)
        w.pairs[key] = cur.state;
    // Enter and stay, in the order of the pairs.
    for (auto& [key, cur] : now) {
        auto a = cur.state.a.lock(), b = cur.state.b.lock();
        if (!a || !b) continue;
        bool entered = !previous.contains(key);
        if (cur.state.trigger) {
            auto fire = [&](Collider& self, Collider& other) {
                if (self.IsDestroyed() || other.IsDestroyed()) return;
                Deliver<ITriggerListener>(self, [&](ITriggerListener& l) {
                    if (other.IsDestroyed()) return;
                    if (entered)
                        l.OnTriggerEnter(other);
                    else
                        l.OnTriggerStay(other);
                });
            };
            fire(*a, *b);
            fire(*b, *a);
        } else if (entered) {
            auto fire = [&](Collider& self, Collider& other, Collision& col) {
                if (self.IsDestroyed() || other.IsDestroyed()) return;
                Deliver<ICollisionListener>(self, [&](ICollisionListener& l) {
                    if (!other.IsDestroyed()) l.OnCollisionEnter(col);
                });
            };
            fire(*a, *b, cur.forA);
            fire(*b, *a, cur.forB);
        }
    }
    // Exit for the pairs that no longer touch, while both colliders still exist.
    for (auto& [key, st] : previous) {
        if (now.contains(key)) continue;
        auto a = st.a.lock(), b = st.b.lock();
        if (!a || !b || a->IsDestroyed() || b->IsDestroyed()) continue;
        auto fire = [&](Collider& self, Collider& other) {
            if (self.IsDestroyed() || other.IsDestroyed()) return;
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
}

// ---- queries ----

namespace {

bool Accepts(const btCollisionObject* o, int32_t mask, QueryTriggerInteraction q) {
    Collider* c = ColliderOf(o);
    if (!c || c->IsDestroyed()) return false;
    PhysicsBody* b = c->body();
    if (!((static_cast<uint32_t>(mask) >> b->layer) & 1u)) return false;
    bool triggers = q == QueryTriggerInteraction::Collide ||
                    (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
    return !b->trigger || triggers;
}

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
        h.point = FromBt(from.lerp(to, r.m_hitFraction));
        h.normal = FromBt(n.normalized());
        h.collider = ColliderOf(r.m_collisionObject);
        h.distance = r.m_hitFraction * (to - from).length();
        hits.push_back({r.m_hitFraction, h});
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;  // keep every hit
    }
};

std::vector<RaycastHit> RayHits(Vector3 origin, Vector3 direction, float maxDistance, int32_t mask,
                                QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    float len = direction.magnitude();
    if (!(len > 0) || !std::isfinite(len) || !(maxDistance > 0)) return out;
    Physics::SyncTransforms();
    float dist = std::min(maxDistance, kMaxQueryDistance);
    btVector3 from = ToBt(origin), to = ToBt(origin + direction * (dist / len));
    RayCollector cb(mask, q, from, to);
    W().world.rayTest(from, to, cb);
    // One hit per collider (the nearest), nearest first, ties by creation order.
    std::stable_sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [f, h] : cb.hits) {
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const RaycastHit& o) { return o.collider == h.collider; });
        if (!seen) out.push_back(h);
    }
    return out;
}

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
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        Collider* c = ColliderOf(other);
        if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

std::vector<Collider*> Overlap(btCollisionShape& shape, Vector3 center, Quaternion rot, int32_t mask,
                               QueryTriggerInteraction q) {
    Physics::SyncTransforms();
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(ToBt(rot), ToBt(center)));
    ContactCollector cb(&probe, mask, q);
    W().world.contactTest(&probe, cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](Collider* a, Collider* b) { return a->body()->order < b->body()->order; });
    return cb.found;
}

bool ValidPoint(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

template <class T>
int Fill(const std::vector<T>& from, std::span<T> out) {
    size_t n = std::min(from.size(), out.size());
    std::copy_n(from.begin(), n, out.begin());
    return static_cast<int>(n);
}

}  // namespace

Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody().get() : nullptr;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      int32_t layerMask, QueryTriggerInteraction q) {
    auto hits = RayHits(origin, direction, maxDistance, layerMask, q);
    if (hits.empty()) return false;
    hit = hits.front();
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
    if (!(len > 0) || !std::isfinite(len) || !(radius > 0) || !(maxDistance > 0) || !ValidPoint(origin))
        return false;
    SyncTransforms();
    float dist = std::min(maxDistance, kMaxQueryDistance);
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + direction * (dist / len)));
    SweepCollector cb(layerMask, q);
    W().world.convexSweepTest(&sphere, from, to, cb);
    if (!cb.any) return false;
    hit = cb.best;
    hit.distance = cb.m_closestHitFraction * dist;
    return true;
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int32_t layerMask,
                                              QueryTriggerInteraction q) {
    if (!(radius >= 0) || !std::isfinite(radius) || !ValidPoint(center)) return {};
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
    btVector3 half(std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z));
    btBoxShape box(half);  // the margin lies inside the extents
    float minHalf = std::min({half.x(), half.y(), half.z()});
    box.setMargin(std::min(0.04f, std::max(minHalf * 0.5f, 1e-6f)));
    return Overlap(box, center, orientation, layerMask, q);
}

int Physics::OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<Collider*> out,
                                Quaternion orientation, int32_t layerMask, QueryTriggerInteraction q) {
    return Fill(OverlapBox(center, halfExtents, orientation, layerMask, q), out);
}

}  // namespace kestrel
