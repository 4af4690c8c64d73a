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
    mutable std::string textureName_;
    mutable bool texturePending_ = false;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace kestrel
