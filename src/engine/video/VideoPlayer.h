#pragma once
// Plays the pictures of a video file into a texture, frame by frame on the main thread.
//
// The file is named by `url` (a local path; other protocols are refused; `source` must be Url:
// there are no video clip assets).
// Prepare opens it and decodes the first frame; Play prepares when needed and then each Update
// advances the player's time by the frame's delta time and decodes up to the frame due then, into
// texture() (RGBA, the video's size). With renderMode RenderTexture the picture is also copied into
// `targetTexture` each time it changes; APIOnly leaves it in texture(). The camera-plane and
// material-override modes are not drawn: Prepare logs a warning once and treats them as APIOnly.
// At the end a looping player starts again from the first frame; another stops (isPlaying false,
// the last picture kept). Sound is not played: audioOutputMode is kept but has no effect.
// `aspectRatio` is kept for the camera-plane modes and has no effect either.
//
// A file that cannot be opened or decoded logs an error naming it and leaves the player unprepared.
// A video larger than Texture2D::kMaxSize either way is refused.
// Thread: main. Lifetime: a component; the decoder is released by Stop, a new url and destruction.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

enum class VideoSource { VideoClip = 0, Url = 1 };
enum class VideoRenderMode {
    CameraFarPlane = 0,
    CameraNearPlane = 1,
    RenderTexture = 2,
    MaterialOverride = 3,
    APIOnly = 4
};
enum class VideoAspectRatio {
    NoScaling = 0,
    FitVertically = 1,
    FitHorizontally = 2,
    FitInside = 3,
    FitOutside = 4,
    Stretch = 5
};
enum class VideoAudioOutputMode { None = 0, AudioSource = 1, Direct = 2, APIOnly = 3 };

class VideoPlayer : public Behaviour {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    std::string TypeName() const override { return "VideoPlayer"; }
    void Serialize(Serializer& s) override;

    VideoSource source = VideoSource::Url;
    VideoRenderMode renderMode = VideoRenderMode::APIOnly;
    VideoAspectRatio aspectRatio = VideoAspectRatio::FitHorizontally;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::None;
    bool isLooping = false;
    bool playOnAwake = true;
    std::shared_ptr<RenderTexture> targetTexture;

    const std::string& url() const { return url_; }
    /// A new url closes the file that was open.
    void SetUrl(const std::string& url);

    /// Opens the file and decodes its first picture. False (logged) when it cannot.
    bool Prepare();
    void Play();
    void Pause();
    /// Stops, closes the file and goes back to the start.
    void Stop();

    bool isPrepared() const;
    bool isPlaying() const { return playing_; }
    /// Seconds into the video of the picture shown.
    double time() const;
    /// The index of the picture shown; -1 before the first.
    long long frame() const { return frame_; }
    /// Pictures in the file as its header says (0 when it does not say).
    long long frameCount() const;
    double frameRate() const;
    int width() const;
    int height() const;
    /// The picture shown; null until prepared.
    std::shared_ptr<Texture2D> texture() const { return texture_; }

    void Start() override;
    void Update() override;

private:
    struct Decoder;
    /// Shows the pictures due by `until`; false once the video has ended (or failed).
    bool Advance(double until);
    void Show();  // uploads the latest converted picture

    std::string url_;
    std::unique_ptr<Decoder> decoder_;
    std::shared_ptr<Texture2D> texture_;
    bool playing_ = false;
    double clock_ = 0;  // seconds played
    long long frame_ = -1;
    bool warnedMode_ = false;
};

/// Registers "VideoPlayer" with the component registry.
void RegisterVideoComponents();

}  // namespace kestrel
