#pragma once
// Water detail. Process wide; thread: main only.
//
// Water surfaces register when they are created and unregister when destroyed. Registering
// applies the current level to the surface at once; a change of the level sets every registered
// surface's mode to the same-named water mode and refreshes its shader keywords, synchronously.

#include <memory>
#include <vector>

namespace ardenvale {

class IWaterObject;

class WaterQuality {
public:
    enum class Quality { Low = 0, High = 1 };

    static Quality QualityLevel();  // High at start
    static void SetQualityLevel(Quality level);

    /// Creates the list on first use, applies the current level to `water`, then adds it (not
    /// owned; it must unregister before it dies). A surface already registered is not added again.
    static void RegisterWaterObject(IWaterObject* water);
    /// Removes `water`; nothing when it is not registered or nothing ever was. Safe from inside a
    /// change.
    static void UnregisterWaterObject(IWaterObject* water);
    /// The registered surfaces, in registration order; null before the first registration.
    static const std::vector<IWaterObject*>* WaterObjects();

    static void ResetForTests();

private:
    static void Apply(IWaterObject& water);

    static inline Quality _quality = Quality::High;
    static inline std::unique_ptr<std::vector<IWaterObject*>> _waterObjects;
};

class IWaterObject {
public:
    virtual ~IWaterObject() = default;
    /// Stores the water mode of the same name (Low 0, High 1), without refreshing keywords.
    virtual void SetWaterMode(WaterQuality::Quality mode) = 0;
    /// Applies the surface's shader keywords for its current mode.
    virtual void UpdateKeywords() = 0;
};

}  // namespace ardenvale
