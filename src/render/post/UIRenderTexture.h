#pragma once
// Shows a 3D camera's picture inside the interface (a character or mount preview): on the camera's
// object, it makes the camera draw into a texture that a raw image of the interface shows through
// its material ("Prismwork/UI/Opaque").
//
// Interface images handed over by AddImage are drawn into the same texture before the camera's
// opaque geometry, seen by the interface's own view with its projection cropped to the raw image's
// rectangle: each lands in the texture where it appears on screen behind the raw image, so
// background art and the 3D model make one picture (post-processed together by postProcess).
//
// Every rendering of the camera: before culling the camera's target becomes the texture (or, with
// post-processing enabled and supported, a pooled R11G11B10 target of the texture's size) and the
// command buffer at BeforeForwardOpaque is filled with the image draws; after rendering the target
// returns to none, the buffer is emptied and the post-processing composes the pooled target into
// the texture. Without a texture (no target, or an element of no size) the camera draws into the
// screen and no images are drawn.
//
// The texture follows the target: made by SetTarget once the size is known, made again when the
// size changes, destroyed by Clear, on disable and on destruction. Destruction also releases the
// images' mesh and material, the command buffer, the raw image's material and the post-processing's
// material. Thread: main.

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "render/post/UIMesh.h"
#include "render/post/UIPostProcess.h"

namespace kestrel {
class CommandBuffer;
class Image;
class Material;
class RawImage;
class RenderTexture;
}  // namespace kestrel

namespace ardenvale {

class UIRenderTexture : public kestrel::Behaviour, public kestrel::ICameraListener {
public:
    UIRenderTexture() { SetName("UIRenderTexture"); }
    std::string TypeName() const override { return "UIRenderTexture"; }
    ~UIRenderTexture() override;

    UIPostProcess postProcess;

    /// Shows the texture in `image` (its material becomes this component's; an earlier target gets
    /// its own material back). Reads where the element lies on the screen of its canvas now: later
    /// movement needs another SetTarget. Null forgets the target and destroys the texture. An element
    /// outside any canvas, or one its canvas's camera cannot see, is kept but gets no texture
    /// (logged).
    void SetTarget(const std::shared_ptr<kestrel::RawImage>& image);
    /// An interface image to draw into the texture (see UIMesh::AddImage). Null is ignored.
    void AddImage(const std::shared_ptr<kestrel::Image>& image);
    /// Forgets the images.
    void ClearImages();
    /// Forgets the images and the target (which gets its own material back) and destroys the texture.
    void Clear();
    /// Grey-scale display: writing a new value switches "GRAY_ON" on the raw image's material.
    bool GrayEnabled() const { return grayEnabled_; }
    void SetGrayEnabled(bool on);

    kestrel::Camera* camera() const;
    std::shared_ptr<kestrel::RawImage> target() const { return target_.lock(); }
    const std::shared_ptr<kestrel::Material>& material() const { return material_; }
    const std::shared_ptr<kestrel::RenderTexture>& renderTexture() const { return renderTexture_; }
    const std::shared_ptr<kestrel::CommandBuffer>& commandBuffer() const { return uiCommandBuffer_; }
    UIMesh* uiMesh() const { return uiMesh_.get(); }
    /// The interface camera's world-to-camera matrix and its projection cropped to the element.
    const kestrel::Matrix4x4& viewMatrix() const { return viewMatrix_; }
    const kestrel::Matrix4x4& projectionMatrix() const { return projectionMatrix_; }
    /// The element's size in screen pixels (the texture's size).
    int width() const { return width_; }
    int height() const { return height_; }
    /// The interface camera's pixel size when the target was set.
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPreCull() override;
    void OnPostRender() override;
    /// Field "postProcess": the post-processing settings (UIPostProcess::Serialize).
    void Serialize(kestrel::Serializer& s) override;

private:
    void UpdateRenderTextrue();
    void ForgetTarget();
    void DestroyTexture();
    void Teardown();

    std::weak_ptr<kestrel::Camera> camera_;
    std::unique_ptr<UIMesh> uiMesh_;
    std::shared_ptr<kestrel::CommandBuffer> uiCommandBuffer_;
    std::weak_ptr<kestrel::RawImage> target_;
    std::shared_ptr<kestrel::Material> targetOwnMaterial_;  // the target's material before ours
    std::shared_ptr<kestrel::Material> material_;
    kestrel::Matrix4x4 viewMatrix_ = kestrel::Matrix4x4::identity();
    kestrel::Matrix4x4 projectionMatrix_ = kestrel::Matrix4x4::identity();
    int width_ = 0, height_ = 0;
    std::shared_ptr<kestrel::RenderTexture> renderTexture_;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    std::shared_ptr<kestrel::RenderTexture> postProcessRT_;
    bool grayEnabled_ = false;
    bool awake_ = false, tornDown_ = false;
};

}  // namespace ardenvale
