#pragma once
// Playback machinery shared by Animation and Animator: clips bound to the transforms below a
// root, the weighted mix of several clips' poses, event collection over a played interval, and
// the frame step that advances every player.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Transform.h"

namespace kestrel {
class GameObject;
class Object;
}  // namespace kestrel

namespace kestrel::detail {

/// A clip's tracks and curves resolved to transforms once. Targets that are missing stay empty.
struct ClipBinding {
    std::shared_ptr<AnimationClip> clip;
    std::vector<std::weak_ptr<Transform>> trackTargets;  // one per clip track
    std::vector<std::weak_ptr<Transform>> curveTargets;  // one per clip curve
    void Bind(Transform* root, std::shared_ptr<AnimationClip> clip);
};

/// Adds up weighted poses and writes them. Each property is the weighted mean of the poses that
/// key it (weights normalised among them); rotations blend by slerp. Properties no pose keys keep
/// their current values.
class PoseMixer {
public:
    void Add(const ClipBinding& binding, float clipTime, float weight);
    void Apply();

private:
    struct Channel {
        std::shared_ptr<Transform> target;
        Vector3 position;
        float positionWeight = 0;
        Quaternion rotation;
        float rotationWeight = 0;
        Vector3 scale;
        float scaleWeight = 0;
        float component[9] = {};
        float componentWeight[9] = {};
    };
    Channel& ChannelOf(const std::shared_ptr<Transform>& t);
    std::vector<Channel> channels_;
};

/// The clip time a wrap mode gives for an unwrapped playing time.
float WrappedTime(float time, float length, WrapMode mode);

/// Events of `clip` passed while the unwrapped time went from `from` to `to` under `mode`, in
/// playing order. The interval includes `from` and excludes `to`, unless `includeEnd`. Looping
/// and ping-pong play fire once per pass (at most kMaxEventPasses passes a step, the latest).
inline constexpr int kMaxEventPasses = 64;
void CollectEvents(const AnimationClip& clip, float from, float to, WrapMode mode, bool includeEnd,
                   std::vector<AnimationEvent>& out);

/// Delivers an event to the object's components (see IAnimationEventReceiver.h). `unheard`
/// remembers the function names already reported as having no receiver.
void DispatchEvent(GameObject* object, const AnimationEvent& event, std::set<std::string>& unheard);

/// What the frame step advances.
class Player {
public:
    virtual ~Player() = default;
    virtual void AdvanceAnimation(float deltaTime) = 0;
};

/// Adds a player to the frame step (after every per-frame update, before routines resume, so that
/// late updates see this frame's pose). `owner` keeps the player's lifetime; it is skipped once
/// expired or destroyed. Thread: main.
void AddPlayer(const std::shared_ptr<Object>& owner, Player* player);
void RemovePlayer(Player* player);

}  // namespace kestrel::detail
