/*
 * Turns the level clock into a tile number and writes that tile's scale and offset to the
 * materials fetched once in Start; with no renderer the list stays empty and Update changes
 * nothing.
 */
#include "render/effects/TextureSheetAnimation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

void TextureSheetAnimation::Start() {
    if (auto r = gameObject()->GetComponent<kestrel::Renderer>()) materials_ = r->materials();
}

void TextureSheetAnimation::Update() {
    // A sheet of no tiles would divide by zero: it counts as one tile.
    const int x = std::max(tileX, 1), y = std::max(tileY, 1);
    const double frame = std::floor(kestrel::Time::timeSinceLevelLoad * framesPerSecond);
    // Widened before multiplying, so large tile counts cannot overflow an int.
    const long long count = static_cast<long long>(x) * y;
    long long n =
        std::isfinite(frame) ? static_cast<long long>(std::fmod(frame, static_cast<double>(count))) : 0;
    // fmod keeps the sign of the frame: with 8 tiles and a negative rate, frame -1 becomes tile 7,
    // so the sheet plays backwards.
    if (n < 0) n += count;
    // On a 4 by 2 sheet, frame 13 is tile 5: scale (0.25, 0.5), column 1, row 1, offset (0.25,
    // 0.5).
    const kestrel::Vector4 st{1.0f / static_cast<float>(x), 1.0f / static_cast<float>(y),
                              static_cast<float>(n % x) / static_cast<float>(x),
                              static_cast<float>(n / x) / static_cast<float>(y)};
    for (const auto& m : materials_)
        if (m) m->SetVector("_MainTex_ST", st);
}

void TextureSheetAnimation::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("tileX", tileX);
    s.Field("tileY", tileY);
    s.Field("framesPerSecond", framesPerSecond);
    if (!s.reading()) return;
    if (tileX < 1 || tileX > 4096 || tileY < 1 || tileY > 4096)
        throw std::invalid_argument("TextureSheetAnimation.tileX, tileY: must be 1 to 4096");
    if (!std::isfinite(framesPerSecond))
        throw std::invalid_argument("TextureSheetAnimation.framesPerSecond: must be finite");
}

}  // namespace ardenvale
