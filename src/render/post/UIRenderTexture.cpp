/*
 * Renders a camera's view, with interface images drawn into it, to a texture shown by one
 * RawImage. SetTarget measures the element on screen, sizes the texture to it and builds a
 * projection that maps the element's rectangle onto the whole texture. For each rendering,
 * OnPreCull picks the camera's target and fills the command buffer, and OnPostRender releases the
 * camera and composes the post-processed picture when there is one. The material carries the
 * texture to the element, and the element's own material is put back when it is let go.
 */
#include "render/post/UIRenderTexture.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

using kestrel::Camera;
using kestrel::Matrix4x4;
using kestrel::RenderTexture;
using kestrel::RenderTextureFormat;
using kestrel::Vector2;
using kestrel::Vector3;
using kestrel::Vector4;

namespace {
const char* const kOpaqueShader = "Prismwork/UI/Opaque";
const char* const kGrayKeyword = "GRAY_ON";
constexpr int kDepthBits = 16;
constexpr int kMaxTextureSize = 16384;

void Log(const std::string& method, const std::string& what) {
    kestrel::Debug::LogError("UIRenderTexture." + method + ": " + what);
}
}  // namespace

UIRenderTexture::~UIRenderTexture() = default;

Camera* UIRenderTexture::camera() const {
    auto c = camera_.lock();
    return kestrel::IsNull(c) ? nullptr : c.get();
}

void UIRenderTexture::Awake() {
    awake_ = true;
    auto cam = GetComponent<Camera>();
    if (!cam) {
        Log("Awake", "the object \"" + gameObject()->name() + "\" has no camera; nothing is drawn");
    } else {
        camera_ = cam;
        cam->clearFlags = kestrel::CameraClearFlags::SolidColor;
        cam->allowMSAA = false;
        cam->allowHDR = false;
        cam->useOcclusionCulling = false;
    }
    uiMesh_ = std::make_unique<UIMesh>();
    uiCommandBuffer_ = std::make_shared<kestrel::CommandBuffer>("UIRenderTexture");
    // The buffer is attached once and stays attached; OnPreCull only changes its contents.
    if (cam) cam->AddCommandBuffer(kestrel::CameraEvent::BeforeForwardOpaque, uiCommandBuffer_);
    if (auto shader = ShaderCache::Find(kOpaqueShader)) {
        material_ = std::make_shared<kestrel::Material>(shader);
        material_->SetName("UIRenderTexture");
        // SetGrayEnabled may have been called before the material existed, when it could only
        // store the flag.
        if (grayEnabled_) material_->EnableKeyword(kGrayKeyword);
    }
    postProcess.Init(*this);
}

void UIRenderTexture::SetTarget(const std::shared_ptr<kestrel::RawImage>& image) {
    if (!image || image->IsDestroyed()) {
        ForgetTarget();
        DestroyTexture();
        return;
    }
    // The element's own material is read only when the element changes. On a repeated call for the
    // same one, it already wears material_, which would be saved as its own and put back later.
    if (target_.lock() != image) {
        ForgetTarget();
        target_ = image;
        auto own = image->material();
        targetOwnMaterial_ = own == image->defaultMaterial() ? nullptr : own;
    }
    image->SetMaterial(material_);

    // Size 0 is the failure value: the paths below that give up leave it, and UpdateRenderTextrue
    // then removes the old texture.
    width_ = height_ = 0;
    viewMatrix_ = projectionMatrix_ = Matrix4x4::identity();
    kestrel::RectTransform* rt = image->rectTransform();
    kestrel::Canvas* canvas = image->canvas();
    kestrel::Canvas::DrawingView view;
    if (!rt || !canvas) {
        Log("SetTarget", "the element \"" + image->gameObject()->name() + "\" is not under a canvas");
    } else if (!canvas->GetDrawingView(view) || view.pixelWidth <= 0 || view.pixelHeight <= 0) {
        Log("SetTarget", "no camera shows the canvas of \"" + image->gameObject()->name() + "\"");
    } else {
        auto corners = rt->GetWorldCorners();
        pixelWidth_ = view.pixelWidth;
        pixelHeight_ = view.pixelHeight;
        Matrix4x4 toClip = view.projection * view.worldToCamera;
        auto toScreen = [&](Vector3 world, Vector2& screen) {
            Vector4 clip = toClip * Vector4(world.x, world.y, world.z, 1.0f);
            // Written as a negation so that a NaN is rejected too.
            if (!(clip.w > 0)) return false;  // behind the interface camera
            // Clip space -1 .. 1 becomes pixels: with a view 1000 pixels wide, a clip x/w of 0.5
            // gives (0.25 + 0.5) * 1000 = 750.
            screen = {(clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(pixelWidth_),
                      (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(pixelHeight_)};
            return true;
        };
        Vector2 p0, p2;
        // Corners 0 and 2 are diagonal opposites, so these two points give both centre and size.
        if (!toScreen(corners[0], p0) || !toScreen(corners[2], p2)) {
            Log("SetTarget", "the element \"" + image->gameObject()->name() + "\" is behind its camera");
        } else {
            Vector2 c = (p0 + p2) * 0.5f;
            Vector2 s = p2 - p0;
            viewMatrix_ = view.worldToCamera;
            // An element under one pixel, or one mirrored so that its size comes out negative,
            // gets no texture and no message.
            if (s.x >= 1.0f && s.y >= 1.0f && s.x <= kMaxTextureSize && s.y <= kMaxTextureSize) {
                // Fractions are cut off: 200.7 pixels make a texture 200 wide.
                width_ = static_cast<int>(s.x);
                height_ = static_cast<int>(s.y);
                float pw = static_cast<float>(pixelWidth_), ph = static_cast<float>(pixelHeight_);
                // Applied after the view's projection, first the shift, then the scale. For an
                // element from x 600 to 800 in a 1000 pixel view, the centre 700 lies at 0.4 and
                // the shift is 1 - 1.4 = -0.4, which brings it to 0. The scale 1000 / 200 = 5 then
                // takes the right edge from 0.6 - 0.4 = 0.2 to 1.
                Matrix4x4 t = Matrix4x4::Translate({1.0f - 2.0f * c.x / pw, 1.0f - 2.0f * c.y / ph, 0});
                Matrix4x4 sc = Matrix4x4::Scale({pw / s.x, ph / s.y, 1});
                projectionMatrix_ = sc * t * view.projection;
            } else if (s.x > kMaxTextureSize || s.y > kMaxTextureSize) {
                Log("SetTarget", "the element is larger than a texture can be");
            }
        }
    }
    UpdateRenderTextrue();
}

void UIRenderTexture::UpdateRenderTextrue() {
    // A texture of the right size is kept, so repeated SetTarget calls for an unchanged element
    // allocate nothing.
    if (renderTexture_ && (renderTexture_->width() != width_ || renderTexture_->height() != height_))
        DestroyTexture();
    if (!renderTexture_ && width_ > 0 && height_ > 0) {
        renderTexture_ =
            std::make_shared<RenderTexture>(width_, height_, kDepthBits, RenderTextureFormat::Default);
        renderTexture_->SetName("UIRenderTexture");
        renderTexture_->filterMode = kestrel::FilterMode::Point;
    }
    if (material_) material_->SetMainTexture(renderTexture_);
    if (auto t = target_.lock()) t->SetMaterialDirty();
}

void UIRenderTexture::AddImage(const std::shared_ptr<kestrel::Image>& image) {
    // The mesh is made in Awake; images handed over earlier are dropped without a message.
    if (!image || image->IsDestroyed() || !uiMesh_) return;
    uiMesh_->AddImage(*image);
}

void UIRenderTexture::ClearImages() {
    if (uiMesh_) uiMesh_->Clear();
}

void UIRenderTexture::Clear() {
    ClearImages();
    // The element gets its own material back before the texture it was showing is destroyed.
    ForgetTarget();
    DestroyTexture();
}

void UIRenderTexture::SetGrayEnabled(bool on) {
    if (grayEnabled_ == on) return;
    grayEnabled_ = on;
    if (!material_) return;
    if (on)
        material_->EnableKeyword(kGrayKeyword);
    else
        material_->DisableKeyword(kGrayKeyword);
}

void UIRenderTexture::ForgetTarget() {
    auto t = target_.lock();
    // Puts the old material back only if the element still wears ours; one assigned by other code
    // in the meantime stays.
    if (t && !t->IsDestroyed() && t->material() == material_) t->SetMaterial(targetOwnMaterial_);
    target_.reset();
    targetOwnMaterial_ = nullptr;
}

void UIRenderTexture::DestroyTexture() {
    if (material_) material_->SetMainTexture(nullptr);
    if (!renderTexture_) return;
    // The camera must not keep a destroyed texture as its target.
    if (Camera* cam = camera(); cam && cam->targetTexture == renderTexture_) cam->targetTexture = nullptr;
    kestrel::Object::DestroyImmediate(renderTexture_);
    renderTexture_ = nullptr;
}

void UIRenderTexture::OnPreCull() {
    Camera* cam = camera();
    if (!cam || !uiCommandBuffer_) return;
    // Emptied before refilling, as the draws of earlier renderings would otherwise pile up.
    uiCommandBuffer_->Clear();
    if (postProcessRT_) {  // a rendering that failed before its end kept it
        RenderTexture::ReleaseTemporary(postProcessRT_);
        postProcessRT_ = nullptr;
    }
    // With post-processing the camera draws into a pooled high-range texture, and OnPostRender
    // composes that into renderTexture_. Otherwise it draws into renderTexture_ directly.
    if (renderTexture_ && postProcess.enabled && postProcess.support()) {
        postProcessRT_ = RenderTexture::GetTemporary(
            width_, height_, kDepthBits, RenderTextureFormat::RGB111110Float, kestrel::FilterMode::Bilinear);
        cam->targetTexture = postProcessRT_;
    } else {
        cam->targetTexture = renderTexture_;
    }
    // Without a texture the images have no place: the camera draws into the screen.
    if (!renderTexture_ || kestrel::IsNull(target_.lock())) return;
    // Must precede the draws, since it sets the matrices they are transformed with.
    uiCommandBuffer_->SetViewProjectionMatrices(viewMatrix_, projectionMatrix_);
    uiMesh_->Render(*uiCommandBuffer_);
}

void UIRenderTexture::OnPostRender() {
    Camera* cam = camera();
    if (!cam) return;
    // The target is set anew before each rendering, so the camera holds no pooled texture in
    // between.
    cam->targetTexture = nullptr;
    if (uiCommandBuffer_) uiCommandBuffer_->Clear();
    if (!postProcessRT_) return;
    // Moved to a local so that the member is already empty if the composite throws. Both paths
    // below then give the texture back exactly once.
    auto source = std::move(postProcessRT_);
    postProcessRT_ = nullptr;
    try {
        if (renderTexture_) postProcess.Render(source, renderTexture_);
    } catch (...) {
        RenderTexture::ReleaseTemporary(source);
        throw;
    }
    RenderTexture::ReleaseTemporary(source);
}

void UIRenderTexture::OnDisable() {
    // Images and target are both forgotten, so after the component is enabled again they have to
    // be given anew.
    Clear();
}

void UIRenderTexture::OnDestroy() {
    Teardown();
}

void UIRenderTexture::Teardown() {
    if (tornDown_) return;
    tornDown_ = true;
    // Runs while material_ still exists, because giving the element its material back compares
    // against it.
    Clear();
    if (postProcessRT_) {
        RenderTexture::ReleaseTemporary(postProcessRT_);
        postProcessRT_ = nullptr;
    }
    if (uiMesh_) uiMesh_->Release();
    if (uiCommandBuffer_) {
        // The camera lets go of the buffer before the reference to it is dropped here.
        if (Camera* cam = camera())
            cam->RemoveCommandBuffer(kestrel::CameraEvent::BeforeForwardOpaque, uiCommandBuffer_);
        uiCommandBuffer_->Clear();
        uiCommandBuffer_ = nullptr;
    }
    if (material_) {
        kestrel::Object::DestroyImmediate(material_);
        material_ = nullptr;
    }
    postProcess.Release();
}

void UIRenderTexture::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Struct("postProcess", postProcess);
}

}  // namespace ardenvale
