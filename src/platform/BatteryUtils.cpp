/*
 * Polls the battery in a coroutine and switches the indicator objects to match. Start launches
 * Monitor, which stores each reading and calls Refresh only when it differs from the one before;
 * OnDestroy stops the routine. Serialize carries the interval and the object references.
 */
#include "platform/BatteryUtils.h"

#include <stdexcept>
#include <string>

#include "engine/core/Serializer.h"

namespace ardenvale {

void BatteryUtils::Start() {
    // The check keeps a second Start from running two polling loops side by side.
    if (!monitoring()) _monitorRoutine = StartCoroutine(Monitor());
}

void BatteryUtils::OnDestroy() {
    if (_monitorRoutine) StopCoroutine(_monitorRoutine);
    _monitorRoutine = nullptr;
}

kestrel::Routine BatteryUtils::Monitor() {
    for (;;) {
        _batteryLevel = kestrel::SystemInfo::batteryLevel;
        _batteryStatus = kestrel::SystemInfo::batteryStatus;
        // The previous values begin at 0 and Unknown, so a first reading of -1 already counts as a
        // change and hides the bars.
        if (_batteryLevel != _prevBatteryLevel || _batteryStatus != _prevBatteryStatus) {
            _prevBatteryLevel = _batteryLevel;
            _prevBatteryStatus = _batteryStatus;
            Refresh();
        }
        co_await kestrel::WaitForSeconds{_timeInterval};
    }
}

void BatteryUtils::Refresh() {
    if (!kestrel::IsNull(_PrebatterystateImage))
        _PrebatterystateImage->SetActive(_batteryStatus == kestrel::BatteryStatus::Charging);
    size_t n = _batteryLevelImages.size();
    // Counting from 1 keeps all bars off at charge 0. With four bars and a charge of 0.5, bars 1
    // and 2 (0.25, 0.5) are on and bar 3 (0.75) is off. An empty slot is skipped but still counts
    // in n.
    for (size_t i = 1; i <= n; ++i) {
        const auto& bar = _batteryLevelImages[i - 1];
        if (kestrel::IsNull(bar)) continue;
        bar->SetActive(static_cast<double>(_batteryLevel) >= static_cast<double>(i) / static_cast<double>(n));
    }
}

void BatteryUtils::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("_timeInterval", _timeInterval);
    s.Field("_PrebatterystateImage", _PrebatterystateImage);
    // The bars travel as a count and one reference field per bar: "_batteryLevelImages0", ...
    int32_t count = static_cast<int32_t>(_batteryLevelImages.size());
    s.Field("_batteryLevelImagesCount", count);
    if (s.reading()) {
        // The count must be checked before the resize, since a negative one would turn into a huge
        // size_t.
        if (count < 0 || count > kMaxLevelImages)
            throw std::invalid_argument("BatteryUtils: _batteryLevelImagesCount " + std::to_string(count) +
                                        " is not 0.." + std::to_string(kMaxLevelImages));
        _batteryLevelImages.resize(static_cast<size_t>(count));
    }
    for (size_t i = 0; i < _batteryLevelImages.size(); ++i) {
        std::string name = "_batteryLevelImages" + std::to_string(i);
        s.Field(name.c_str(), _batteryLevelImages[i]);
    }
}

}  // namespace ardenvale
