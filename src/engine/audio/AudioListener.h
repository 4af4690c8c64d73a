#pragma once
// The ears of the scene: 3D sources are heard by their distance to the active listener and panned
// by where they lie along its right vector. The active listener is the first enabled one (on an
// active object) in the order they were enabled. The class-wide volume scales everything heard;
// pause holds every source that does not ignore it. Thread: main.

#include <string>

#include "engine/core/Behaviour.h"

namespace kestrel {

class AudioListener : public Behaviour {
public:
    AudioListener() = default;
    ~AudioListener() override;

    /// The master volume, clamped to [0, 1] where it is used.
    static inline float volume = 1.0f;
    /// Pauses every source that does not ignore it; their positions hold.
    static inline bool pause = false;

    /// The listener that hears 3D sound, or null.
    static AudioListener* active();

    std::string TypeName() const override { return "AudioListener"; }
    void Serialize(Serializer& s) override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kestrel
