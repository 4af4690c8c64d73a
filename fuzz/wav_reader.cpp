// WAVE files arrive in downloaded bundles: any bytes must decode into a clip whose size matches
// its data, or fail with an AssetError, never crash. A decoded clip is also played through the
// mixer, which must keep every sample it writes in [-1, 1].

#include <cstdint>
#include <vector>

#include "engine/assets/AssetError.h"
#include "engine/audio/AudioAssets.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<kestrel::AudioClip> clip;
    try {
        clip = kestrel::AudioAssets::DecodeWav({data, size}, "fuzz", "fuzz");
    } catch (const kestrel::AssetError&) {
        return 0;
    }
    const size_t samples = static_cast<size_t>(clip->samples()) * static_cast<size_t>(clip->channels());
    if (samples == 0 || samples > size) __builtin_trap();  // every sample came from at least one byte
    kestrel::AudioMixer mixer;
    kestrel::AudioMixer::Params params;
    params.pitch = 1.7f;
    params.loop = true;
    params.gainLeft = 4.0f;
    mixer.Start(*clip, 0, params);
    mixer.Publish();
    std::vector<float> out(512 * 2);
    mixer.Render(out.data(), 512);
    for (float v : out)
        if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
    return 0;
}
