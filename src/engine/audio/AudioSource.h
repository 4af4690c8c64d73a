#pragma once
// Plays an audio clip into the mix: one main voice (Play, Pause, Stop, time) and any number of
// fire-and-forget one-shots. A source is heard 2D (volume and stereo pan as set), 3D (attenuated
// by its distance to the active AudioListener and panned along the listener's right vector), or a
// blend of the two by spatialBlend.
//
// 3D attenuation at distance d, with d clamped to [minDistance, maxDistance]:
//   Logarithmic: minDistance / d (1 inside minDistance, held beyond maxDistance);
//   Linear: falls from 1 at minDistance to 0 at maxDistance.
// Pan is a balance: -1 silences the right side, +1 the left, 0 plays both at full gain. Without an
// active listener the 3D share is not heard. Changes to the fields reach the mix once a frame, after
// LateUpdate (AudioSystem.h). A disabled source is silent; disabling stops it.
// Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {

class AudioClip;
class AudioListener;

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1 };

class AudioSource : public Behaviour {
public:
    AudioSource() = default;
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    /// A different clip stops the main voice (one-shots play on).
    void SetClip(std::shared_ptr<AudioClip> clip);

    float volume = 1.0f;  // clamped to [0, 1] where used
    float pitch = 1.0f;   // playback speed, clamped to [0, 3] where used
    bool loop = false;
    bool mute = false;          // silent, still advancing
    bool playOnAwake = true;    // plays the clip when the source becomes enabled
    float panStereo = 0.0f;     // 2D balance, -1 (left) .. 1 (right)
    float spatialBlend = 0.0f;  // 0: 2D .. 1: 3D
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    int priority = 128;  // 0 (most important) .. 256: who keeps a voice when all are taken
    bool ignoreListenerVolume = false;
    bool ignoreListenerPause = false;

    /// The main voice is playing (not paused, stopped or at its end).
    bool isPlaying() const;
    /// Position of the main voice in seconds and in the clip's sample frames. Set while stopped,
    /// it is where the next Play starts.
    float time() const;
    void SetTime(float seconds);
    int timeSamples() const;
    void SetTimeSamples(int frames);

    /// Plays the clip from the start (or from a time set while stopped); a paused source resumes.
    void Play();
    void Pause();
    void UnPause();
    /// Stops the main voice and the one-shots; the position returns to 0.
    void Stop();
    /// Plays `clip` once, over whatever else plays, at this source's volume × volumeScale.
    void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);
    /// Plays `clip` once, fully 3D, from a new object at `position` that is destroyed when it ends.
    static void PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 position,
                                float volume = 1.0f);

    /// The 3D attenuation at `distance` (see the top of this file).
    static float Attenuation(AudioRolloffMode mode, float distance, float minDistance, float maxDistance);

    std::string TypeName() const override { return "AudioSource"; }
    /// Fields: "clip" (an AudioClip asset; read, set as SetClip does) and the settings above
    /// (docs/formats/templates.md lists them).
    void Serialize(Serializer& s) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    struct OneShot {
        AudioMixer::Voice voice;
        float volumeScale;
        std::shared_ptr<AudioClip> clip;
    };
    AudioMixer::Params ParamsFor(const AudioListener* listener, float volumeScale, bool looping) const;
    bool CanPlay(const char* what) const;
    void AfterCollect();                             // frame start: drops ended voices
    void PushVoices(const AudioListener* listener);  // after LateUpdate

    std::shared_ptr<AudioClip> clip_;
    AudioMixer::Voice voice_;
    bool paused_ = false;
    double startFrame_ = 0;
    std::vector<OneShot> oneShots_;
    bool destroyWhenDone_ = false;
};

}  // namespace kestrel
