/*
 * Validates and builds sprites, turns their pixel rectangles into texture coordinates, and finds
 * sprites by name. Both Create overloads end in the same checks, which refuse a null or zero-sized
 * texture, so the UV methods divide by its size without testing. Resolve hands the name to the
 * installed resolver if there is one; otherwise it looks in an atlas or loads a whole texture. The
 * resolver and the table of loaded atlases are shared by the whole process.
 */
#include "engine/ui/Sprite.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/ui/SpriteAtlas.h"

namespace kestrel {

namespace {
Sprite::Resolver& CurrentResolver() {
    static Sprite::Resolver resolver;
    return resolver;
}
std::string Text(float v) {
    return std::to_string(v);
}
}  // namespace

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, Vector4 border) {
    if (!texture) throw std::invalid_argument("Sprite::Create: no texture");
    // Finiteness is tested first because NaN compares false with everything and would slip through
    // the range tests below.
    for (float v :
         {rect.x, rect.y, rect.width, rect.height, pivot.x, pivot.y, border.x, border.y, border.z, border.w})
        if (!std::isfinite(v)) throw std::invalid_argument("Sprite::Create: values must be finite");
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 || rect.xMax() > texture->width() ||
        rect.yMax() > texture->height())
        throw std::invalid_argument("Sprite::Create: rectangle (" + Text(rect.x) + ", " + Text(rect.y) +
                                    ", " + Text(rect.width) + ", " + Text(rect.height) +
                                    ") is not inside the " + std::to_string(texture->width()) + " x " +
                                    std::to_string(texture->height()) + " texture");
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit))
        throw std::invalid_argument("Sprite::Create: pixelsPerUnit must be positive");
    if (border.x < 0 || border.y < 0 || border.z < 0 || border.w < 0 || border.x + border.z > rect.width ||
        border.y + border.w > rect.height)
        throw std::invalid_argument("Sprite::Create: border does not fit the rectangle");
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<Sprite> s(new Sprite());
    s->SetName(texture->name());
    s->texture_ = std::move(texture);
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit;
    s->border_ = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture) {
    if (!texture) throw std::invalid_argument("Sprite::Create: no texture");
    Rect r(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    return Create(std::move(texture), r);
}

Vector4 Sprite::outerUV() const {
    float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    return {rect_.xMin() / w, rect_.yMin() / h, rect_.xMax() / w, rect_.yMax() / h};
}

Vector4 Sprite::innerUV() const {
    float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    // With a texture 256 wide, a rectangle from x = 64 to 192 and left and right borders of 16,
    // the inner range is 80 / 256 = 0.3125 to 176 / 256 = 0.6875.
    return {(rect_.xMin() + border_.x) / w, (rect_.yMin() + border_.y) / h, (rect_.xMax() - border_.z) / w,
            (rect_.yMax() - border_.w) / h};
}

void Sprite::SetResolver(Resolver resolver) {
    CurrentResolver() = std::move(resolver);
}

std::shared_ptr<Sprite> Sprite::Resolve(const std::string& name) {
    if (name.empty()) return nullptr;
    // An installed resolver replaces the default lookup entirely: when it returns null, neither
    // atlases nor textures are tried.
    if (CurrentResolver()) return CurrentResolver()(name);
    if (auto hash = name.find(".spriteatlas#"); hash != std::string::npos) {
        // A sprite of an atlas in the resources directory, each atlas loaded once.
        static std::map<std::string, std::shared_ptr<SpriteAtlas>> atlases;
        // ".spriteatlas" is 12 characters long, and one more skips the '#'. For
        // "ui/a.spriteatlas#ok" hash is 4, so the path is the first 16 characters,
        // "ui/a.spriteatlas", and the sprite name starts at 17, "ok".
        const std::string path = name.substr(0, hash + 12);
        auto& atlas = atlases[path];
        if (!atlas) atlas = std::dynamic_pointer_cast<SpriteAtlas>(Resources::LoadAsset(path));
        if (!atlas) {
            atlases.erase(path);  // asked again next time (the file may appear later)
            return nullptr;
        }
        return atlas->GetSprite(name.substr(hash + 13));
    }
    auto texture = Resources::LoadTexture(name);
    if (!texture || texture->width() == 0 || texture->height() == 0) return nullptr;
    texture->SetName(name);
    auto sprite = Create(texture);
    sprite->SetName(name);
    return sprite;
}

}  // namespace kestrel
