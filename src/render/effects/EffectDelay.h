#pragma once
// Staggers the parts of an effect: each time it is enabled it hides every listed object and then
// shows each one once its delay (same index in DelayTime, seconds) has passed. An object without a
// delay is shown at once. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"

namespace ardenvale {

class EffectDelay : public kestrel::Behaviour {
public:
    EffectDelay() { SetName("EffectDelay"); }
    std::string TypeName() const override { return "EffectDelay"; }

    std::vector<std::shared_ptr<kestrel::GameObject>> Targets;
    std::vector<float> DelayTime;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override { Targets.clear(); }
    /// Fields: "Targets" (object list), "DelayTime" (seconds).
    void Serialize(kestrel::Serializer& s) override;

private:
    float _time = 0;
    std::vector<bool> _actives;
};

}  // namespace ardenvale
