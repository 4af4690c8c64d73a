#pragma once
// The component carried by the client's first scene: the entry point of the whole client. Its
// first frame runs the start-up sequence once per process; it forwards application pause and
// resume to the scripts' SDK listener. Thread: main.

#include <memory>

#include "engine/core/Behaviour.h"

namespace kestrel {
class Texture2D;
}

namespace ardenvale {

class LaunchMono : public kestrel::Behaviour {
public:
    /// Background image of the update window.
    static inline std::shared_ptr<kestrel::Texture2D> DynamicTexture;
    /// Logo image of the update window.
    static inline std::shared_ptr<kestrel::Texture2D> DynamicLogo;

    void Start() override;
    void OnApplicationPause(bool b) override;

private:
    kestrel::Routine LaunchRoutine();

    static inline bool LaunchGame = true;
};

}  // namespace ardenvale
