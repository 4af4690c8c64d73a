#pragma once
// The engine layer numbers the rendering framework relies on. Scene data uses the same numbers, so
// they never change.

namespace ardenvale {

struct LayerUtil {
    static constexpr int Default = 0;
    static constexpr int TransparentFX = 1;
    static constexpr int IgnoreRaycast = 2;
    static constexpr int Water = 4;
    static constexpr int UI = 5;
    static constexpr int ShadowObject = 11;
    static constexpr int Role = 12;
    static constexpr int Trigger = 13;
    static constexpr int Vegetation = 14;
    static constexpr int Destruction = 15;
    static constexpr int Scene = 16;
    static constexpr int Distort = 25;
    static constexpr int Displacement = 26;
    static constexpr int Reflect = 27;
    static constexpr int UnderWater = 29;
    static constexpr int T4M = 30;
    static constexpr int Hide = 31;

    /// The mask bit of a layer (only its low five bits count).
    static constexpr int GetMask(int layer) {
        return static_cast<int>(1u << (static_cast<unsigned>(layer) & 31u));
    }
    static constexpr bool Contains(int layerMask, int layer) { return (layerMask & GetMask(layer)) != 0; }
};

}  // namespace ardenvale
