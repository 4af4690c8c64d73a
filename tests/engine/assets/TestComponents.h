/*
 * Supplies components whose Serialize methods hand their fields to a serializer under fixed string
 * keys, so tests can write and read them by name. RegisterTestComponents binds the classes to the
 * type names used in that data. Watcher copies what its references show during Awake into plain
 * fields, which a test can assert on afterwards. Its two counters are static, so every instance
 * adds to the same totals and they carry over from one test to the next unless set back.
 */
#pragma once
// Component types used by the template tests: one with a field of every serializable type, a
// marker, and a behaviour that records what it sees in Awake.

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"

namespace assets_test {

// The values have gaps, so a stored value and a stored position can't be confused: Fast is 7 but
// stands third, at index 2.
enum class Mode { Off = 0, Slow = 2, Fast = 7 };

class Marker : public kestrel::Behaviour {
public:
    int32_t id = 0;
    void Serialize(kestrel::Serializer& s) override { s.Field("id", id); }
};

/// Not a behaviour: no enabled switch.
class Plain : public kestrel::Component {
public:
    std::string note;
    void Serialize(kestrel::Serializer& s) override { s.Field("note", note); }
};

class Everything : public kestrel::Behaviour {
public:
    bool flag = false;
    int32_t count = 0;
    int64_t big = 0;
    float speed = 0;
    double precise = 0;
    std::string label;
    kestrel::Vector2 v2;
    kestrel::Vector3 v3;
    kestrel::Vector4 v4;
    kestrel::Quaternion q;
    kestrel::Color color;
    kestrel::Rect rect;
    std::vector<std::string> names;
    std::vector<float> weights;
    std::vector<int32_t> ids;
    Mode mode = Mode::Off;
    std::shared_ptr<kestrel::GameObject> target;
    std::shared_ptr<Marker> marker;
    std::shared_ptr<kestrel::Transform> anchor;
    std::shared_ptr<kestrel::Component> anything;

    void Serialize(kestrel::Serializer& s) override {
        s.Field("flag", flag);
        s.Field("count", count);
        s.Field("big", big);
        s.Field("speed", speed);
        s.Field("precise", precise);
        s.Field("label", label);
        s.Field("v2", v2);
        s.Field("v3", v3);
        s.Field("v4", v4);
        s.Field("q", q);
        s.Field("color", color);
        s.Field("rect", rect);
        s.Field("names", names);
        s.Field("weights", weights);
        s.Field("ids", ids);
        s.Field("mode", mode);
        s.Field("target", target);
        // Ref takes the type name as well as the pointer. The declared type may be a base: anchor
        // can hold an Anchored, and anything can hold a Plain.
        s.Ref("marker", marker, "Marker");
        s.Ref("anchor", anchor, "Transform");
        s.Ref("anything", anything, "Component");
    }
};

/// Records, in Awake, what its references show at that moment.
class Watcher : public kestrel::Behaviour {
public:
    std::shared_ptr<kestrel::GameObject> target;
    std::shared_ptr<Marker> peer;
    bool throwInAwake = false;

    bool sawTarget = false;
    // Starts at -1 because Marker::id starts at 0: -1 afterwards means no peer was set, 0 means a
    // peer whose id had not been filled in.
    int32_t peerIdInAwake = -1;
    bool peerAttachedInAwake = false;
    static inline int awakeCount = 0;
    static inline int destroyCount = 0;

    void Serialize(kestrel::Serializer& s) override {
        s.Field("target", target);
        s.Ref("peer", peer, "Marker");
        s.Field("throwInAwake", throwInAwake);
    }
    void Awake() override {
        ++awakeCount;
        sawTarget = target != nullptr;
        if (peer) {
            peerIdInAwake = peer->id;
            peerAttachedInAwake = peer->gameObject() != nullptr;
        }
        // Throws last, so awakeCount and the saw and peer fields are already recorded when Awake
        // fails.
        if (throwInAwake) throw std::runtime_error("Watcher refuses to wake");
    }
    void OnDestroy() override { ++destroyCount; }
};

/// A transform type with a field of its own, like a rectangle transform.
class Anchored : public kestrel::Transform {
public:
    kestrel::Vector2 anchor;
    void Serialize(kestrel::Serializer& s) override { s.Field("anchor", anchor); }
};

inline void RegisterTestComponents() {
    kestrel::ComponentRegistry::Register<Anchored>("Anchored");
    kestrel::ComponentRegistry::Register<Marker>("Marker");
    kestrel::ComponentRegistry::Register<Plain>("Plain");
    kestrel::ComponentRegistry::Register<Everything>("Everything");
    kestrel::ComponentRegistry::Register<Watcher>("Watcher");
}

}  // namespace assets_test
