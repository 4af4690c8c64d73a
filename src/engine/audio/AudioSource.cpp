/*
 * Turns a source's settings into mixer parameters and keeps its voices in step with them. Play and
 * PlayOneShot open the output if needed and start voices with the values from ParamsFor. After
 * that AudioSystem calls PushVoices to send current values and AfterCollect to forget ended
 * one-shots. Position and end of playback are asked of the mixer; the source itself keeps voice
 * handles, a pause flag and the start frame used while no voice is active. OnEnable lists the
 * source with AudioSystem and OnDisable stops and unlists it, so the frame calls reach listed
 * sources only.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"

namespace kestrel {

namespace {

float Clamp01(float v) {
    return v >= 0 ? (v <= 1 ? v : 1.0f) : 0.0f;  // NaN → 0
}

AudioMixer& Mixer() {
    return AudioSystem::mixer();
}

}  // namespace

// AudioSystem keeps raw pointers, so the source must leave its list before its memory goes. The
// voices are stopped here because no source would be left to update or stop them.
AudioSource::~AudioSource() {
    AudioSystem::Unlist(this);
    Mixer().Stop(voice_);
    for (const OneShot& o : oneShots_)
        Mixer().Stop(o.voice);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again leaves the voice playing and the position untouched.
    if (clip == clip_) return;
    Mixer().Stop(voice_);
    voice_ = {};
    paused_ = false;
    // The start frame was set for the old clip and may lie past the end of the new one.
    startFrame_ = 0;
    clip_ = std::move(clip);
}

float AudioSource::Attenuation(AudioRolloffMode mode, float distance, float minDistance, float maxDistance) {
    // Non-finite inputs are replaced first, because std::clamp needs lo <= hi: a bad minimum
    // becomes 0, a bad maximum becomes the minimum, and a bad distance counts as the far limit.
    const float lo = std::max(0.0f, std::isfinite(minDistance) ? minDistance : 0.0f);
    const float hi = std::max(lo, std::isfinite(maxDistance) ? maxDistance : lo);
    const float d = std::clamp(std::isfinite(distance) ? distance : hi, lo, hi);
    // Past this return d > lo >= 0, so the division at the end is never by zero. With minimum 2,
    // maximum 10 and distance 4, Logarithmic gives 2 / 4 = 0.5 and Linear 1 - 2 / 8 = 0.75. A
    // minimum of 0 makes Logarithmic silent at any distance above 0.
    if (d <= lo) return 1.0f;
    if (mode == AudioRolloffMode::Linear) return hi > lo ? Clamp01(1.0f - (d - lo) / (hi - lo)) : 1.0f;
    return lo / d;
}

AudioMixer::Params AudioSource::ParamsFor(const AudioListener* listener, float volumeScale,
                                          bool looping) const {
    // volumeScale has no upper limit, so a one-shot can be louder than the source's volume; a
    // negative or non-finite scale gives silence.
    float gain =
        mute ? 0.0f : Clamp01(volume) * std::max(0.0f, std::isfinite(volumeScale) ? volumeScale : 0.0f);
    if (!ignoreListenerVolume) gain *= Clamp01(AudioListener::volume);
    const float blend = Clamp01(spatialBlend);
    float attenuation = 0, pan3d = 0;
    // Without a listener attenuation stays 0, which removes the 3D share below: a blend of 0.25
    // leaves 0.75 of the gain.
    if (blend > 0 && listener && listener->transform()) {
        const Vector3 at = transform() ? transform()->position() : Vector3::zero();
        const Vector3 offset = at - listener->transform()->position();
        const float distance = offset.magnitude();
        attenuation = Attenuation(rolloffMode, distance, minDistance, maxDistance);
        // A source on top of the listener has no direction to normalise, so its 3D pan stays
        // centred.
        if (distance > 1e-4f)
            pan3d = Vector3::Dot(offset / distance, listener->transform()->right().normalized());
    }
    const float pan2d = std::isfinite(panStereo) ? std::clamp(panStereo, -1.0f, 1.0f) : 0.0f;
    const float pan = std::clamp(pan2d + (pan3d - pan2d) * blend, -1.0f, 1.0f);
    // Moves from full gain at blend 0 to the attenuation at blend 1: attenuation 0.5 at blend 0.5
    // gives 0.75.
    gain *= 1.0f + (attenuation - 1.0f) * blend;
    AudioMixer::Params p;
    // The min keeps the nearer side from rising above the gain. A pan of 0.5 gives left 0.5 and
    // right 1 times the gain.
    p.gainLeft = gain * std::min(1.0f, 1.0f - pan);
    p.gainRight = gain * std::min(1.0f, 1.0f + pan);
    p.pitch = pitch;
    p.loop = looping;
    p.paused = paused_ || (AudioListener::pause && !ignoreListenerPause);
    p.priority = std::clamp(priority, 0, 256);
    return p;
}

bool AudioSource::CanPlay(const char* what) const {
    if (isActiveAndEnabled()) return true;
    Debug::LogWarning(std::string("AudioSource.") + what + ": the source on " + name() +
                      " is disabled or its object is inactive; nothing plays");
    return false;
}

// Looks only at the source's own pause flag; AudioListener::pause is not considered.
bool AudioSource::isPlaying() const {
    return !paused_ && Mixer().IsActive(voice_);
}

float AudioSource::time() const {
    if (!clip_) return 0.0f;
    return static_cast<float>((Mixer().IsActive(voice_) ? Mixer().Position(voice_) : startFrame_) /
                              clip_->frequency());
}

void AudioSource::SetTime(float seconds) {
    if (!clip_ || !std::isfinite(seconds)) return;
    // Clamped to the last frame: 2 seconds at 44100 Hz is frame 88200, which in a clip of 44100
    // frames becomes 44099.
    const double frame = std::clamp(static_cast<double>(seconds) * clip_->frequency(), 0.0,
                                    static_cast<double>(clip_->samples() - 1));
    if (Mixer().IsActive(voice_))
        Mixer().Seek(voice_, frame);
    else
        startFrame_ = frame;
}

int AudioSource::timeSamples() const {
    if (!clip_) return 0;
    return static_cast<int>(Mixer().IsActive(voice_) ? Mixer().Position(voice_) : startFrame_);
}

void AudioSource::SetTimeSamples(int frames) {
    if (!clip_) return;
    const double frame = std::clamp(frames, 0, clip_->samples() - 1);
    if (Mixer().IsActive(voice_))
        Mixer().Seek(voice_, frame);
    else
        startFrame_ = frame;
}

void AudioSource::Play() {
    if (IsNull(clip_) || !CanPlay("Play")) return;
    // A paused voice goes on where it was; the mixer hears of it with the next PushVoices.
    if (paused_ && Mixer().IsActive(voice_)) {
        paused_ = false;
        return;
    }
    // Play on a running voice starts over. The old voice must stop first, since its handle is
    // about to be overwritten.
    Mixer().Stop(voice_);
    paused_ = false;
    AudioSystem::Open();
    voice_ = Mixer().Start(*clip_, startFrame_, ParamsFor(AudioListener::active(), 1.0f, loop));
    // A position set while stopped counts for one Play, even when no voice was free.
    startFrame_ = 0;
    if (!voice_) Debug::LogWarning("AudioSource.Play: every voice is taken by a more important sound");
}

// Needs an active main voice, otherwise nothing changes. ParamsFor reads the flag for one-shots
// too, so they are held together with the main voice.
void AudioSource::Pause() {
    if (Mixer().IsActive(voice_)) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::Stop() {
    Mixer().Stop(voice_);
    voice_ = {};
    paused_ = false;
    startFrame_ = 0;
    for (const OneShot& o : oneShots_)
        Mixer().Stop(o.voice);
    oneShots_.clear();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (IsNull(clip)) {
        Debug::LogWarning("AudioSource.PlayOneShot: no clip given");
        return;
    }
    if (!CanPlay("PlayOneShot")) return;
    AudioSystem::Open();
    // One-shots start at frame 0 and do not loop, whatever the source's loop setting. The entry
    // keeps scale and clip because PushVoices needs both every frame.
    AudioMixer::Voice v = Mixer().Start(*clip, 0, ParamsFor(AudioListener::active(), volumeScale, false));
    if (v)
        oneShots_.push_back({v, volumeScale, clip});
    else
        Debug::LogWarning("AudioSource.PlayOneShot: every voice is taken by a more important sound");
}

void AudioSource::PlayClipAtPoint(const std::shared_ptr<AudioClip>& clip, Vector3 position, float volume) {
    if (IsNull(clip)) {
        Debug::LogWarning("AudioSource.PlayClipAtPoint: no clip given");
        return;
    }
    auto go = GameObject::Create("One shot audio");
    go->transform()->SetPosition(position);
    auto source = go->AddComponent<AudioSource>();
    source->SetClip(clip);
    source->spatialBlend = 1.0f;
    source->volume = volume;
    source->destroyWhenDone_ = true;
    source->Play();
    // With no voice there is no end to wait for, so the object goes at once.
    if (!source->voice_) Object::Destroy(go);
}

// Runs after the mixer's Collect, so voices that ended are already known. The flag is cleared
// before Destroy so that destruction is asked for once.
void AudioSource::AfterCollect() {
    std::erase_if(oneShots_, [](const OneShot& o) { return !Mixer().IsActive(o.voice); });
    if (destroyWhenDone_ && !Mixer().IsActive(voice_) && gameObject() && !gameObject()->IsDestroyed()) {
        destroyWhenDone_ = false;
        Object::Destroy(gameObjectRef());
    }
}

void AudioSource::PushVoices(const AudioListener* listener) {
    // A destroyed clip stops what plays it.
    if (IsNull(clip_) && voice_) {
        Mixer().Stop(voice_);
        voice_ = {};
        paused_ = false;
    }
    // The predicate stops the voice before its entry, and with it the handle, is removed.
    std::erase_if(oneShots_, [](const OneShot& o) {
        if (!IsNull(o.clip)) return false;
        Mixer().Stop(o.voice);
        return true;
    });
    if (Mixer().IsActive(voice_)) {
        Mixer().Update(voice_, ParamsFor(listener, 1.0f, loop));
        Mixer().Refresh(voice_, *clip_);
    }
    for (const OneShot& o : oneShots_) {
        Mixer().Update(o.voice, ParamsFor(listener, o.volumeScale, false));
        Mixer().Refresh(o.voice, *o.clip);
    }
}

void AudioSource::OnEnable() {
    AudioSystem::List(this);
    if (playOnAwake && !IsNull(clip_)) Play();
}

void AudioSource::OnDisable() {
    // Stop also clears the pause flag and start frame, so a source enabled again does not resume
    // its old position.
    Stop();
    AudioSystem::Unlist(this);
}

void AudioSource::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    // Reads into a copy so that a changed clip goes through SetClip, which stops the old voice; an
    // unchanged clip plays on.
    std::shared_ptr<AudioClip> c = clip();
    s.Asset("clip", c);
    if (s.reading() && c != clip()) SetClip(std::move(c));
    s.Field("mute", mute);
    s.Field("playOnAwake", playOnAwake);
    s.Field("loop", loop);
    s.Field("priority", priority);
    s.Field("volume", volume);
    s.Field("pitch", pitch);
    s.Field("panStereo", panStereo);
    s.Field("spatialBlend", spatialBlend);
    s.Field("rolloffMode", rolloffMode);
    s.Field("minDistance", minDistance);
    s.Field("maxDistance", maxDistance);
    s.Field("ignoreListenerVolume", ignoreListenerVolume);
    s.Field("ignoreListenerPause", ignoreListenerPause);
    // Only reading is validated; writing ends here. The fields are already assigned when a check
    // throws.
    if (!s.reading()) return;
    const int mode = static_cast<int>(rolloffMode);
    if (mode != 0 && mode != 1)
        throw std::invalid_argument("AudioSource.rolloffMode: " + std::to_string(mode) +
                                    " is not 0 (logarithmic) or 1 (linear)");
    const std::pair<const char*, float> numbers[] = {
        {"volume", volume},           {"pitch", pitch},
        {"panStereo", panStereo},     {"spatialBlend", spatialBlend},
        {"minDistance", minDistance}, {"maxDistance", maxDistance}};
    // Must come before the range test below: comparisons with NaN are false, so a NaN distance
    // would pass it.
    for (const auto& [field, v] : numbers)
        if (!std::isfinite(v))
            throw std::invalid_argument(std::string("AudioSource.") + field + ": must be a finite number");
    if (minDistance < 0 || maxDistance < minDistance)
        throw std::invalid_argument("AudioSource: minDistance " + std::to_string(minDistance) +
                                    " and maxDistance " + std::to_string(maxDistance) +
                                    " (0 <= minDistance <= maxDistance)");
}

}  // namespace kestrel
