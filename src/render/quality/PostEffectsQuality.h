#pragma once
// Post-effect detail. Process wide; thread: main only.
//
// Post-effect proxies implement IPostEffectsQualityListener and subscribe while they are active
// (typically from OnEnable to OnDisable); a subscribed listener is told synchronously, inside the
// setter, when the level changes and on every write of GraphicsSetup::View3D. A proxy reads the
// level (and View3D) itself when it is told and when it is created, so one that was not subscribed
// during a change keeps its switches until the next notification.

#include <vector>

namespace ardenvale {

class IPostEffectsQualityListener {
public:
    virtual ~IPostEffectsQualityListener() = default;
    /// Re-evaluate the permitted effects from PostEffectsQuality::QualityLevel() and
    /// GraphicsSetup::View3D().
    virtual void OnChangeQualityLevel() = 0;
};

class PostEffectsQuality {
public:
    enum class Quality { Low = 0, Medium = 1, High = 2, Highest = 3 };

    static Quality QualityLevel();  // Highest at start
    static void SetQualityLevel(Quality level);

    /// Subscribes `listener` (not owned; it must unsubscribe before it dies). Adding it twice
    /// keeps one subscription.
    static void AddListener(IPostEffectsQualityListener* listener);
    /// Nothing when it is not subscribed. Safe from inside a notification.
    static void RemoveListener(IPostEffectsQualityListener* listener);
    /// Tells every subscribed listener, in subscription order. Listeners that unsubscribe during
    /// the walk are not called afterwards; ones that subscribe during it wait for the next one.
    static void NotifyListeners();

    static void ResetForTests();

private:
    static inline Quality _quality = Quality::Highest;
    static std::vector<IPostEffectsQualityListener*>& listeners();
};

}  // namespace ardenvale
