// Animation clips (and animator controllers) arrive in downloaded bundles: any bytes must decode or
// fail with an AssetError, never crash. The first byte picks the reader; the rest is the payload.
// A decoded clip is sampled across and beyond its length, with its events collected over loops.

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/detail/Playback.h"
#include "engine/assets/AssetError.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kestrel::Debug::SetConsole(false);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] % 2 == 0) {
            auto clip = kestrel::AnimationClip::Decode(payload, "fuzz");
            const float times[] = {-1.0f, 0.0f, clip->length * 0.37f, clip->length, clip->length * 2.5f};
            for (float t : times) {
                for (const auto& track : clip->tracks()) {
                    kestrel::Vector4 v = track.Sample(t);
                    if (track.property == kestrel::TrackProperty::Rotation && !std::isfinite(v.w))
                        __builtin_trap();  // rotations come back normalised
                }
                for (const auto& curve : clip->curves())
                    (void)curve.curve.Evaluate(t);
            }
            std::vector<kestrel::AnimationEvent> events;
            kestrel::detail::CollectEvents(*clip, 0.0f, clip->length * 3.1f, kestrel::WrapMode::PingPong,
                                           false, events);
            kestrel::detail::CollectEvents(*clip, 0.0f, 1e9f, kestrel::WrapMode::Loop, false, events);
        } else {
            auto controller = kestrel::AnimatorController::Decode(payload, "fuzz", [](const std::string&) {
                return std::make_shared<kestrel::AnimationClip>("clip");
            });
            controller->Validate();  // what the reader accepts is sound
        }
    } catch (const kestrel::AssetError&) {
    }
    return 0;
}
