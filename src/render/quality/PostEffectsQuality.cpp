/*
 * Keeps one post-effect level and a list of listeners it does not own, and calls them
 * synchronously when the level changes or NotifyListeners is called directly.
 */
#include "render/quality/PostEffectsQuality.h"

#include <algorithm>

namespace ardenvale {

PostEffectsQuality::Quality PostEffectsQuality::QualityLevel() {
    return _quality;
}

void PostEffectsQuality::SetQualityLevel(Quality level) {
    if (level == _quality) return;
    // Stored before notifying so that listeners read the new level.
    _quality = level;
    NotifyListeners();
}

std::vector<IPostEffectsQualityListener*>& PostEffectsQuality::listeners() {
    static std::vector<IPostEffectsQualityListener*> list;
    return list;
}

void PostEffectsQuality::AddListener(IPostEffectsQualityListener* listener) {
    if (listener == nullptr) return;
    auto& list = listeners();
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void PostEffectsQuality::RemoveListener(IPostEffectsQualityListener* listener) {
    auto& list = listeners();
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void PostEffectsQuality::NotifyListeners() {
    // Walk a copy: a listener may unsubscribe itself or another one while it is told.
    const std::vector<IPostEffectsQualityListener*> snapshot = listeners();
    for (IPostEffectsQualityListener* listener : snapshot) {
        // The live list is checked before each call because an earlier listener may have removed
        // this one, and its pointer may then be dangling.
        const auto& live = listeners();
        if (std::find(live.begin(), live.end(), listener) != live.end()) listener->OnChangeQualityLevel();
    }
}

void PostEffectsQuality::ResetForTests() {
    // Subscriptions stay in place and nobody is notified.
    _quality = Quality::Highest;
}

}  // namespace ardenvale
