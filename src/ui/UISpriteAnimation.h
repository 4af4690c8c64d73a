#pragma once
// Plays a frame-by-frame sprite animation on the image of its object: SpriteFrames shown one after
// another at `speed` frames per second, forward or backward, looping or stopping at the end.
// At most one frame step happens per engine frame, so below `speed` rendered frames per second the
// animation plays slower. On the first frame it starts playing when AutoPlay is set and stops
// otherwise. Templates name the frames by sprite name ("SpriteFrames"); unknown names are logged
// and left out. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"

namespace ardenvale {

class UISpriteAnimation : public kestrel::Behaviour {
public:
    std::shared_ptr<kestrel::Image> ImageSource;
    int mCurFrame = 0;
    float mDelta = 0;
    /// Frames per second; 0 or less holds the current frame.
    float speed = 30;
    std::vector<std::shared_ptr<kestrel::Sprite>> SpriteFrames;
    bool IsPlaying = true;
    bool Foward = true;
    bool AutoPlay = false;
    bool Loop = true;
    bool IsSetNativeSize = false;

    int FrameCount() const { return static_cast<int>(SpriteFrames.size()); }
    void Play();
    void PlayReverse();
    void Pause();
    void Resume();
    /// Shows frame 0 and stops.
    void Stop();
    /// Shows frame 0 and plays forward.
    void Rewind();
    /// Shows SpriteFrames[idx] on the image (sized to the sprite's native size with IsSetNativeSize).
    /// An index outside the frames throws std::out_of_range.
    void SetSprite(int idx);

    void Serialize(kestrel::Serializer& s) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    std::vector<std::string> frameNames_;
};

}  // namespace ardenvale
