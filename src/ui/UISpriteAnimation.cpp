#include "ui/UISpriteAnimation.h"

#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"

namespace ardenvale {

void UISpriteAnimation::Awake() {
    ImageSource = GetComponent<kestrel::Image>();
}

void UISpriteAnimation::Start() {
    if (AutoPlay)
        Play();
    else
        IsPlaying = false;
}

void UISpriteAnimation::Update() {
    if (!IsPlaying || SpriteFrames.empty() || !(speed > 0)) return;
    mDelta += kestrel::Time::deltaTime;
    if (mDelta > 1.0f / speed) {
        mDelta = 0;
        mCurFrame += Foward ? 1 : -1;
    }
    const int n = FrameCount();
    if (mCurFrame >= 0 && mCurFrame < n) {
        SetSprite(mCurFrame);
    } else if (mCurFrame >= n) {
        if (Loop) {
            mCurFrame = 0;
            SetSprite(0);
        } else {
            IsPlaying = false;
        }
    } else {
        if (Loop) {
            mCurFrame = n - 1;
            SetSprite(mCurFrame);
        } else {
            IsPlaying = false;
        }
    }
}

void UISpriteAnimation::Play() {
    IsPlaying = true;
    Foward = true;
}

void UISpriteAnimation::PlayReverse() {
    IsPlaying = true;
    Foward = false;
}

void UISpriteAnimation::Pause() {
    IsPlaying = false;
}

void UISpriteAnimation::Resume() {
    if (!IsPlaying) IsPlaying = true;
}

void UISpriteAnimation::Stop() {
    mCurFrame = 0;
    if (!SpriteFrames.empty()) SetSprite(0);
    IsPlaying = false;
}

void UISpriteAnimation::Rewind() {
    mCurFrame = 0;
    if (!SpriteFrames.empty()) SetSprite(0);
    IsPlaying = true;
    Foward = true;
}

void UISpriteAnimation::SetSprite(int idx) {
    if (idx < 0 || idx >= FrameCount())
        throw std::out_of_range("UISpriteAnimation.SetSprite: frame " + std::to_string(idx) + " of " +
                                std::to_string(FrameCount()));
    if (!ImageSource || ImageSource->IsDestroyed()) return;
    ImageSource->SetSprite(SpriteFrames[static_cast<size_t>(idx)]);
    if (IsSetNativeSize) ImageSource->SetNativeSize();
}

void UISpriteAnimation::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("speed", speed);
    s.Field("IsPlaying", IsPlaying);
    s.Field("Foward", Foward);
    s.Field("AutoPlay", AutoPlay);
    s.Field("Loop", Loop);
    s.Field("IsSetNativeSize", IsSetNativeSize);
    if (!s.reading()) {
        frameNames_.clear();
        for (auto& f : SpriteFrames)
            frameNames_.push_back(f ? f->name() : std::string());
    }
    s.Field("SpriteFrames", frameNames_);
    if (s.reading()) {
        SpriteFrames.clear();
        for (const std::string& name : frameNames_) {
            if (auto sprite = kestrel::Sprite::Resolve(name))
                SpriteFrames.push_back(std::move(sprite));
            else
                kestrel::Debug::LogError("UISpriteAnimation: no sprite \"" + name + "\"");
        }
    }
}

}  // namespace ardenvale
