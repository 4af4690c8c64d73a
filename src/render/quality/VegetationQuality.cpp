/*
 * Stores the vegetation level and forwards changes to the one registered set-up, if there is one.
 */
#include "render/quality/VegetationQuality.h"

namespace ardenvale {

VegetationQuality::Quality VegetationQuality::QualityLevel() {
    return _quality;
}

void VegetationQuality::SetQualityLevel(Quality level) {
    if (level == _quality) return;
    _quality = level;
    if (_setup != nullptr) _setup->SetQualityLevel(level);
}

void VegetationQuality::RegisterSetup(IVegetationSetup* setup) {
    _setup = setup;
}

void VegetationQuality::UnregisterSetup(IVegetationSetup* setup) {
    // The check lets a replaced set-up unregister late without dropping its successor.
    if (_setup == setup) _setup = nullptr;
}

IVegetationSetup* VegetationQuality::Setup() {
    return _setup;
}

void VegetationQuality::ResetForTests() {
    // The registered set-up is kept.
    _quality = Quality::High;
}

}  // namespace ardenvale
