/*
 * Plays a list of sprites on a set of weakly held images. Update adds the elapsed time to
 * currentTime, works out the current frame from it and calls Show when that frame's time has run
 * out. With a constant frame time currentTime counts within the current frame; otherwise it counts
 * within the whole cycle.
 */
#include "ui/Sticker.h"

#include <cmath>

#include "engine/core/Time.h"

namespace ardenvale {

void Sticker::AddImage(const std::shared_ptr<kestrel::Image>& image) {
    if (!image) return;
    for (auto& w : images)
        if (w.lock() == image) return;
    images.push_back(image);
}

void Sticker::AddFrame(std::shared_ptr<kestrel::Sprite> sprite, float frameTime) {
    // A negative or NaN time would break the rising order of the end times that Update searches.
    if (!std::isfinite(frameTime) || frameTime < 0) frameTime = 0;
    sprites.push_back(std::move(sprite));
    length += frameTime;
    frames.push_back(length);
}

void Sticker::SetConstFrameTime(float t) {
    constFrameTime = std::isfinite(t) && t > 0 ? t : 0;
}

void Sticker::Update() {
    Update(kestrel::Time::deltaTime);
}

void Sticker::Update(float dt) {
    const int count = static_cast<int>(sprites.size());
    if (count == 0 || !std::isfinite(dt) || dt <= 0) return;
    currentTime += dt;
    if (IsConstFrameTime()) {
        if (currentTime <= constFrameTime) return;
        // One long step can pass several frames: with 0.5 per frame and currentTime 1.2, two
        // frames pass and 0.2 remains. From frame 2 of 3 that leads to (2 + 2) % 3 = 1. The fmod
        // by count keeps the cast in range for huge steps.
        double steps = std::floor(currentTime / constFrameTime);
        currentFrame =
            static_cast<int>((currentFrame + static_cast<long long>(std::fmod(steps, count))) % count);
        currentTime = std::fmod(currentTime, constFrameTime);
        Show();
        return;
    }
    if (length <= 0 || frames.empty()) return;  // no time to cycle through
    if (currentTime <= frames[static_cast<size_t>(currentFrame) % frames.size()]) return;
    if (currentTime > length) currentTime = std::fmod(currentTime, length);
    // Finds the first frame ending after currentTime. With ends 0.2, 0.5, 0.9, a time of 1.0 wraps
    // to about 0.1 and gives frame 0. Frames of zero length are passed over, and a time exactly at
    // the cycle's end wraps to frame 0.
    int next = 0;
    while (next < static_cast<int>(frames.size()) && frames[next] <= currentTime)
        ++next;
    currentFrame = next % count;
    Show();
}

void Sticker::Show() {
    const auto& sprite = sprites[static_cast<size_t>(currentFrame)];
    std::erase_if(images, [](const std::weak_ptr<kestrel::Image>& w) {
        auto i = w.lock();
        return !i || i->IsDestroyed();
    });
    for (auto& w : images)
        if (auto i = w.lock()) i->SetSprite(sprite);
}

void Sticker::Clear() {
    for (auto& w : images)
        if (auto i = w.lock(); i && !i->IsDestroyed()) i->SetSprite(nullptr);
    images.clear();
    sprites.clear();
    frames.clear();
    currentTime = 0;
    currentFrame = 0;
    constFrameTime = 0;
    length = 0;
}

}  // namespace ardenvale
