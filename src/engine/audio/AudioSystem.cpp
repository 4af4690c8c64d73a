/*
 * Holds the one audio state of the process and drives it from two engine hooks. Most entry points
 * reach the state through Hooked, which installs the hooks on first use. At frame start late
 * changes are handed over, the output advances, the mixer collects, and sources then drop ended
 * voices. After LateUpdate the sources push their parameters and the mixer publishes them.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/AudioAssets.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SilentAudioOutput.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace kestrel {

namespace {

struct AudioState {
    AudioMixer mixer;
    std::shared_ptr<AudioOutput> output = std::make_shared<SilentAudioOutput>();
    std::vector<AudioSource*> sources;
    std::vector<AudioListener*> listeners;
    bool hooked = false;
    double lastTime = 0;  // Time::unscaledTime at the last frame start
};

AudioState& S() {
    static AudioState* state = new AudioState();  // never destroyed: components may outlive statics
    return *state;
}

AudioState& Hooked() {
    AudioState& s = S();
    if (!s.hooked) {
        s.hooked = true;
        // Starts from the current time so that the first frame does not render all the time before
        // audio was first used.
        s.lastTime = Time::unscaledTime;
        Engine::Get().AddHook(FramePhase::FrameStart, [] { AudioSystem::FrameStart(); });
        Engine::Get().AddHook(FramePhase::Late, [] { AudioSystem::AfterLateUpdate(); });
    }
    return s;
}

}  // namespace

void AudioSystem::Install() {
    Hooked();
    ComponentRegistry::Register<AudioSource>("AudioSource");
    ComponentRegistry::Register<AudioListener>("AudioListener");
    AudioAssets::Register();
}

void AudioSystem::SetOutput(std::shared_ptr<AudioOutput> output) {
    AudioState& s = Hooked();
    // Closing comes first: once Close returns, the old output's thread no longer touches the
    // mixer, which is changed next.
    if (s.output) s.output->Close();
    s.mixer.ReleaseUnrendered();
    s.output = output ? std::move(output) : std::make_shared<SilentAudioOutput>();
    s.mixer.SetOutputRate(s.output->sampleRate());
}

AudioOutput& AudioSystem::output() {
    return *Hooked().output;
}

// Only the call that meets the failure returns false; once the silent output is open, later calls
// return true.
bool AudioSystem::Open() {
    AudioState& s = Hooked();
    if (s.output->isOpen()) return true;
    std::string error;
    if (s.output->Open(s.mixer, error)) return true;
    Debug::LogError("Audio: the " + std::string(s.output->name()) + " output cannot open (" + error +
                    "); sound continues silently");
    // Keeps the failed output's rate within these limits: 48000 stays as it is, a reported 0
    // becomes 8000.
    auto silent = std::make_shared<SilentAudioOutput>(std::clamp(s.output->sampleRate(), 8000, 384000));
    s.output = silent;
    silent->Open(s.mixer, error);
    return false;
}

int AudioSystem::outputSampleRate() {
    return Hooked().output->sampleRate();
}

AudioMixer& AudioSystem::mixer() {
    return Hooked().mixer;
}

void AudioSystem::List(AudioSource* source) {
    auto& v = Hooked().sources;
    // A source listed twice would push its voices twice a frame.
    if (std::find(v.begin(), v.end(), source) == v.end()) v.push_back(source);
}

void AudioSystem::Unlist(AudioSource* source) {
    // Erasing a source that is not listed does nothing, so OnDisable and the destructor can both
    // call this.
    std::erase(S().sources, source);
}

void AudioSystem::List(AudioListener* listener) {
    auto& v = Hooked().listeners;
    if (std::find(v.begin(), v.end(), listener) == v.end()) v.push_back(listener);
}

void AudioSystem::Unlist(AudioListener* listener) {
    std::erase(S().listeners, listener);
}

AudioListener* AudioSystem::ActiveListener() {
    // With several enabled listeners, the one listed earliest wins.
    for (AudioListener* l : S().listeners)
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

void AudioSystem::FrameStart() {
    AudioState& s = S();
    AfterLateUpdate();  // what changed since (between frames, at the end of the last one) is heard now
    const double elapsed = Time::unscaledTime - s.lastTime;  // in double: no frames lost to rounding
    s.lastTime = Time::unscaledTime;
    if (!s.output->isOpen() && s.mixer.activeVoices() > 0) Open();  // voices from before a new output
    if (s.output->isOpen() && elapsed > 0) s.output->Advance(elapsed);
    s.mixer.Collect();
    // Walks a copy, because AfterCollect can destroy an object, and unlisting its source would
    // change the vector during the loop.
    for (AudioSource* src : std::vector<AudioSource*>(s.sources))
        src->AfterCollect();
}

void AudioSystem::AfterLateUpdate() {
    AudioState& s = S();
    const AudioListener* listener = ActiveListener();
    for (AudioSource* src : s.sources)
        src->PushVoices(listener);
    // Comes last so that it covers what every listed source has just pushed.
    s.mixer.Publish();
}

}  // namespace kestrel
