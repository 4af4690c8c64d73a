#pragma once
// Vegetation detail (the combined grass). Process wide; thread: main only.
//
// The vegetation set-up of the current scene registers itself as an IVegetationSetup; a change of
// the level is passed to it synchronously. Without a set-up the level is only stored, and the
// set-up reads it when it starts.

namespace ardenvale {

class IVegetationSetup;

class VegetationQuality {
public:
    enum class Quality { Low = 0, High = 1 };

    static Quality QualityLevel();  // High at start
    static void SetQualityLevel(Quality level);

    /// Makes `setup` the one that receives changes (not owned; it must unregister before it
    /// dies). A later registration replaces an earlier one.
    static void RegisterSetup(IVegetationSetup* setup);
    /// Forgets `setup` if it is the registered one; nothing otherwise.
    static void UnregisterSetup(IVegetationSetup* setup);
    static IVegetationSetup* Setup();

    static void ResetForTests();

private:
    static inline Quality _quality = Quality::High;
    static inline IVegetationSetup* _setup = nullptr;
};

class IVegetationSetup {
public:
    virtual ~IVegetationSetup() = default;
    /// High: every combined grass object on; Low: all off.
    virtual void SetQualityLevel(VegetationQuality::Quality level) = 0;
};

}  // namespace ardenvale
