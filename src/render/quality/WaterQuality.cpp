/*
 * Keeps the water level and a list of registered surfaces that it does not own, and pushes the
 * level to them on a change and on registration.
 */
#include "render/quality/WaterQuality.h"

#include <algorithm>

namespace ardenvale {

WaterQuality::Quality WaterQuality::QualityLevel() {
    return _quality;
}

void WaterQuality::Apply(IWaterObject& water) {
    water.SetWaterMode(_quality);
    water.UpdateKeywords();
}

void WaterQuality::SetQualityLevel(Quality level) {
    if (level == _quality) return;
    _quality = level;
    // The list is created by the first registration; until then the level is just stored.
    if (!_waterObjects) return;
    // Walk a copy: a surface may be destroyed (and unregister) while another one refreshes.
    const std::vector<IWaterObject*> snapshot = *_waterObjects;
    // Surfaces registered during this walk are not in the copy, but RegisterWaterObject has
    // already given them the new level.
    for (IWaterObject* water : snapshot)
        if (std::find(_waterObjects->begin(), _waterObjects->end(), water) != _waterObjects->end())
            Apply(*water);
}

void WaterQuality::RegisterWaterObject(IWaterObject* water) {
    if (water == nullptr) return;
    if (!_waterObjects) _waterObjects = std::make_unique<std::vector<IWaterObject*>>();
    if (std::find(_waterObjects->begin(), _waterObjects->end(), water) != _waterObjects->end()) return;
    // A surface that registers late catches up with the current level here.
    Apply(*water);
    _waterObjects->push_back(water);
}

void WaterQuality::UnregisterWaterObject(IWaterObject* water) {
    if (!_waterObjects) return;
    _waterObjects->erase(std::remove(_waterObjects->begin(), _waterObjects->end(), water),
                         _waterObjects->end());
}

const std::vector<IWaterObject*>* WaterQuality::WaterObjects() {
    return _waterObjects.get();
}

void WaterQuality::ResetForTests() {
    _quality = Quality::High;
}

}  // namespace ardenvale
