/*
 * Chooses what to draw from three sources in turn: a texture that is not a Texture2D, then the
 * Texture2D set or named, then the main texture of a non-default material. The two SetTexture
 * overloads keep the first two sources exclusive. Reading a template records only the name, and
 * texture() loads it on first use.
 */
#include "engine/ui/RawImage.h"

#include "engine/assets/Resources.h"
#include "engine/core/Serializer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

std::shared_ptr<Texture2D> RawImage::texture() const {
    if (texturePending_) {
        // Cleared before loading, so a name that fails to load is tried once and not on every
        // call.
        texturePending_ = false;
        texture_ = Resources::LoadTexture(textureName_);
        if (texture_) texture_->SetName(textureName_);
    }
    return texture_;
}

void RawImage::SetTexture(std::shared_ptr<Texture> texture) {
    if (auto t2 = std::dynamic_pointer_cast<Texture2D>(texture)) return SetTexture(std::move(t2));
    // The typed empty pointer selects the Texture2D overload, which drops texture_, its name and
    // any pending load.
    SetTexture(std::shared_ptr<Texture2D>());
    if (detail::Change(shown_, std::move(texture))) SetMaterialDirty();
}

void RawImage::SetTexture(std::shared_ptr<Texture2D> texture) {
    if (shown_) {
        shown_ = nullptr;
        SetMaterialDirty();
    }
    texturePending_ = false;
    // The name is taken first because the next statement moves `texture` away.
    textureName_ = texture ? texture->name() : std::string();
    if (detail::Change(texture_, std::move(texture))) SetMaterialDirty();
}

std::shared_ptr<Texture> RawImage::drawTexture() const {
    if (shown_) return shown_;
    if (auto t = texture()) return t;
    auto mat = material();
    if (!mat || mat == defaultMaterial() || !mat->HasProperty("_MainTex")) return nullptr;
    auto t = mat->mainTexture();
    return IsNull(t) ? nullptr : t;
}

void RawImage::SetUVRect(Rect r) {
    if (detail::Change(uvRect_, r)) SetVerticesDirty();
}

void RawImage::SetNativeSize() {
    auto tex = drawTexture();
    RectTransform* rt = rectTransform();
    if (!tex || !rt) return;
    // With both anchors equal the anchor span is zero, so sizeDelta is the size itself: a 256x128
    // texture with a uvRect 0.5 wide and 1 high gives 128x128.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({tex->width() * uvRect_.width, tex->height() * uvRect_.height});
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Rect r = GetPixelAdjustedRect();
    Color32 c = ToColor32(color());
    const Rect& u = uvRect_;
    vh.AddVert({r.xMin(), r.yMin(), 0}, c, Vector2(u.xMin(), u.yMin()));
    vh.AddVert({r.xMin(), r.yMax(), 0}, c, Vector2(u.xMin(), u.yMax()));
    vh.AddVert({r.xMax(), r.yMax(), 0}, c, Vector2(u.xMax(), u.yMax()));
    vh.AddVert({r.xMax(), r.yMin(), 0}, c, Vector2(u.xMax(), u.yMin()));
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void RawImage::Serialize(Serializer& s) {
    Graphic::Serialize(s);
    // While a load is pending texture_ is null, and taking the name from it would lose the one
    // read.
    if (!s.reading() && !texturePending_) textureName_ = texture_ ? texture_->name() : std::string();
    s.Field("texture", textureName_);
    s.Field("uvRect", uvRect_);
    if (ReadingValues(s)) {
        for (float v : {uvRect_.x, uvRect_.y, uvRect_.width, uvRect_.height})
            detail::CheckFinite("RawImage.uvRect", v);
        texture_ = nullptr;
        texturePending_ = !textureName_.empty();
        SetAllDirty();
    }
}

}  // namespace kestrel
