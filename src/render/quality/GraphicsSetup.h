#pragma once
// The level the scripts choose, and the 3D-view switch. Process wide; thread: main only.
//
// The level is read as 0, 1 or 2 but written as 1, 2 or 3: a write stores (value - 1) clamped to
// 0..2 and passes it on to GraphicsDetails (0 -> Low, 1 -> Medium, 2 -> High). A script that writes
// back what it read therefore lowers the level by one.

namespace ardenvale {

class GraphicsSetup {
public:
    static constexpr int kMaxQualityLevelCount = 3;

    /// The stored level, 0 .. 2 (2 at start).
    static int QualityLevel();
    /// Takes a level number 1 .. 3 (others are clamped), stores it as 0 .. 2 and sets
    /// GraphicsDetails, which fans out only when its own level changes.
    static void SetQualityLevel(int level);

    /// True at start; the post-effect proxies use it for sun shafts.
    static bool View3D();
    /// Stores the flag and always notifies the post-effect listeners, changed or not.
    static void SetView3D(bool on);

    static void ResetForTests();

private:
    static inline int _qualityLevel = 2;
    static inline bool _view3D = true;
};

}  // namespace ardenvale
