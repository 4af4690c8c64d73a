// Sprite atlases arrive in downloaded bundles: any bytes must give an atlas whose sprites all lie
// within its texture, or fail with an AssetError, never crash.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/SpriteAtlas.h"

namespace {

/// Knows one 64 x 32 texture, "tex", and one asset that is not a texture, "other".
class FuzzResolver final : public kestrel::AssetResolver {
public:
    std::shared_ptr<kestrel::Object> Resolve(const std::string& name) override {
        if (name == "tex") return texture_;
        if (name == "other") return other_;
        return nullptr;
    }
    std::string Describe() const override { return "fuzz"; }

private:
    std::shared_ptr<kestrel::Texture2D> texture_ = std::make_shared<kestrel::Texture2D>(64, 32);
    std::shared_ptr<kestrel::Object> other_ = std::make_shared<kestrel::Object>();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzResolver resolver;
    std::shared_ptr<kestrel::SpriteAtlas> atlas;
    try {
        atlas = kestrel::SpriteAtlas::Decode(std::string_view(reinterpret_cast<const char*>(data), size),
                                             "fuzz", &resolver);
    } catch (const kestrel::AssetError&) {
        return 0;
    }
    if (atlas->spriteCount() > static_cast<int>(kestrel::SpriteAtlas::kMaxSprites)) __builtin_trap();
    for (const auto& sprite : atlas->GetSprites()) {
        const kestrel::Rect r = sprite->rect();
        if (r.x < 0 || r.y < 0 || r.x + r.width > 64 || r.y + r.height > 32) __builtin_trap();
        if (sprite->texture() != atlas->texture()) __builtin_trap();
    }
    for (const auto& name : atlas->spriteNames())
        if (atlas->GetSprite(name) == nullptr) __builtin_trap();
    return 0;
}
