#pragma once
// An animated emoticon: a cycle of sprite frames shown together on every image that displays the
// same emoticon, so equal emoticons in one text change frames in step.
//
// Frames either all last constFrameTime (SetConstFrameTime with t > 0) or each its own time
// (AddFrame stores the cumulative end time of each frame in `frames`; `length` is the cycle).
// Update advances by the frame time and shows the current frame on every image still alive.
// Thread: main. A sticker belongs to one LinkImageText.

#include <memory>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"

namespace ardenvale {

class Sticker {
public:
    std::vector<std::weak_ptr<kestrel::Image>> images;
    std::vector<std::shared_ptr<kestrel::Sprite>> sprites;
    /// Cumulative end time of each frame, in seconds.
    std::vector<float> frames;
    float currentTime = 0;
    int currentFrame = 0;
    /// Above 0: every frame lasts this long.
    float constFrameTime = 0;
    /// Total cycle time.
    float length = 0;

    void AddImage(const std::shared_ptr<kestrel::Image>& image);
    /// Appends a frame lasting `frameTime` seconds (negative or non-finite times count as 0).
    void AddFrame(std::shared_ptr<kestrel::Sprite> sprite, float frameTime);
    /// t > 0 makes every frame last t seconds; other values return to the frames' own times.
    void SetConstFrameTime(float t);
    bool IsConstFrameTime() const { return constFrameTime > 0; }
    /// Advances by Time::deltaTime.
    void Update();
    /// Advances by `dt` seconds and shows the frame then current.
    void Update(float dt);
    /// Clears the images' sprites and resets every list and number.
    void Clear();

private:
    void Show();
};

}  // namespace ardenvale
