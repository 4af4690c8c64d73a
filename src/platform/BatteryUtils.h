#pragma once
// Shows the device's battery with indicator objects: the charging indicator is active exactly
// while the battery charges, and of n charge bars (ascending) bar i is active exactly when the
// charge is at least i / n. An unknown charge (-1) hides every bar.
//
// The charge and status are read from the platform (kestrel::SystemInfo::batteryLevel and
// batteryStatus) every _timeInterval seconds by a routine that runs from the component's first
// frame to its destruction; the indicators change only when the charge or the status did.
// The indicator objects and the interval are set in the scene; in templates the bars are the fields
// "_batteryLevelImagesCount" and "_batteryLevelImages0", "_batteryLevelImages1", ... Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

namespace ardenvale {

class BatteryUtils : public kestrel::Behaviour {
public:
    /// Most charge bars a template may give.
    static constexpr int32_t kMaxLevelImages = 256;

    /// Polling interval in seconds (scene-set).
    float _timeInterval = 1.0f;
    /// Charging indicator (scene-set; may be empty).
    std::shared_ptr<kestrel::GameObject> _PrebatterystateImage;
    /// Charge bars in ascending order (scene-set).
    std::vector<std::shared_ptr<kestrel::GameObject>> _batteryLevelImages;

    float batteryLevel() const { return _batteryLevel; }
    kestrel::BatteryStatus batteryStatus() const { return _batteryStatus; }
    bool monitoring() const { return _monitorRoutine && !_monitorRoutine->isDone(); }

    void Start() override;
    void OnDestroy() override;
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Routine Monitor();
    void Refresh();

    kestrel::Coroutine _monitorRoutine;
    float _batteryLevel = -1.0f;
    float _prevBatteryLevel = 0.0f;
    kestrel::BatteryStatus _batteryStatus = kestrel::BatteryStatus::Unknown;
    kestrel::BatteryStatus _prevBatteryStatus = kestrel::BatteryStatus::Unknown;
};

}  // namespace ardenvale
