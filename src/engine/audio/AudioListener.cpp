#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"

namespace kestrel {

AudioListener::~AudioListener() {
    AudioSystem::Unlist(this);
}

AudioListener* AudioListener::active() {
    return AudioSystem::ActiveListener();
}

void AudioListener::Serialize(Serializer& s) {
    Behaviour::Serialize(s);  // no fields of its own: the volume and pause are class-wide
}

void AudioListener::OnEnable() {
    AudioSystem::List(this);
}

void AudioListener::OnDisable() {
    AudioSystem::Unlist(this);
}

}  // namespace kestrel
