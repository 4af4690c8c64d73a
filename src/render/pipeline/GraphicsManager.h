#pragma once
// The framework's graphics component (at most one, on the "TotalManager" object) and the player
// values it publishes to every shader: the player character's position as "_RolePos" and whether
// the player is swimming. Its Update is the once-a-frame driver of the work that the modules built
// on this one register (the post-effect manager's fades). Thread: main.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace ardenvale {

class GraphicsManager : public kestrel::Behaviour {
public:
    GraphicsManager() { SetName("GraphicsManager"); }
    std::string TypeName() const override { return "GraphicsManager"; }

    /// The one component, or null. The first GraphicsManager to wake becomes it; it stops being
    /// it when destroyed.
    static GraphicsManager* Instance() { return instance_; }
    /// Without an instance: adds a GraphicsManager to the object named "TotalManager" when there
    /// is one (nothing otherwise).
    static void Init();

    /// The player character's world position. Setting it also sets the global shader vector
    /// "_RolePos" to (x, y, z, 0).
    static kestrel::Vector3 RolePosition() { return rolePosition_; }
    static void SetRolePosition(kestrel::Vector3 position);
    /// Stored only; true at start.
    static bool IsSwimming() { return isSwimming_; }
    static void SetIsSwimming(bool swimming) { isSwimming_ = swimming; }

    /// Work run once a frame by the instance's Update, in the order added. The registrations are
    /// process wide: they outlive the instance and serve the next one. Returns an id for removal.
    static int AddFrameUpdate(std::function<void()> update);
    static void RemoveFrameUpdate(int id);

    void Awake() override;
    /// Runs the frame updates (only on the instance).
    void Update() override;
    void OnDestroy() override;

private:
    struct FrameUpdate {
        int id;
        std::function<void()> fn;
    };
    static std::vector<FrameUpdate>& frameUpdates();
    static inline int nextFrameUpdateId_ = 1;
    static inline GraphicsManager* instance_ = nullptr;
    static inline kestrel::Vector3 rolePosition_{};
    static inline bool isSwimming_ = true;
};

}  // namespace ardenvale
