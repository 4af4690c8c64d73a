#pragma once
// Shows a texture (a part of it given by uvRect) stretched over the rectangle. Thread: main.

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"

namespace kestrel {

class RawImage : public Graphic {
public:
    /// The texture set (or named by a template: a resource path, loaded on first use).
    std::shared_ptr<Texture2D> texture() const;
    void SetTexture(std::shared_ptr<Texture2D> texture);
    /// Shows any texture, a render texture say (texture() is then null; not saved in templates).
    void SetTexture(std::shared_ptr<Texture> texture);
    /// The texture set; without one, the main texture ("_MainTex") of the material set on the
    /// graphic, so that a material can carry what the element shows (a render texture a camera
    /// draws into). Null (plain white) when neither has one.
    std::shared_ptr<Texture> drawTexture() const override;
    /// The part of the texture shown, in texture coordinates (0..1; outside repeats per wrap mode).
    Rect uvRect() const { return uvRect_; }
    void SetUVRect(Rect r);

    std::shared_ptr<Texture2D> mainTexture() const override { return texture(); }
    /// Sizes the rectangle to the shown part of the texture in pixels.
    void SetNativeSize() override;

    void Serialize(Serializer& s) override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    mutable std::shared_ptr<Texture2D> texture_;
    std::shared_ptr<Texture> shown_;  // a texture that is not a Texture2D
    mutable std::string textureName_;
    mutable bool texturePending_ = false;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace kestrel
