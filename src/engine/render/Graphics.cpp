/*
 * Holds the current device and turns textures, meshes and materials into calls on it. Textures get
 * a device copy on first use, which is refreshed when the texture's revision or sampling settings
 * change. Immediate drawing fills a detail::DrawItem and passes it to detail::Submit: DrawMeshNow
 * takes its pass from SetActivePass, while Blit brings its own material. The device, active pass,
 * GL matrices and draw counter are global state without locks, so a device must be set first and
 * all calls must stay on one thread.
 */
#include "engine/render/Graphics.h"

#include <stdexcept>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

// Uploads CPU textures; friend of Texture.
struct TextureUpload {
    // Returns the device texture to sample, bringing it up to date first. Render textures answer
    // for themselves, and a texture of a kind other than these two gives 0, meaning none.
    static uint32_t Handle(Texture& t, GpuDevice& device) {
        if (auto* rt = dynamic_cast<RenderTexture*>(&t)) return rt->SampledTexture(device);
        auto* t2 = dynamic_cast<Texture2D*>(&t);
        if (!t2) return 0;
        // The handle was made on another device, where the same number may name something else. It
        // is forgotten, not destroyed, because destroying it here could hit a texture of the
        // current device.
        if (t.gpuDevice_ != device.serial()) {
            t.gpuHandle_ = 0;
            t.gpuRevision_ = 0;
            t.gpuDevice_ = device.serial();
        }
        // An empty texture gives up its device copy and samples as black. The recursion ends after
        // one step because the built-in black texture is 1 x 1.
        if (t2->width() == 0 || t2->height() == 0) {
            if (t.gpuHandle_) device.DestroyTexture(t.gpuHandle_);
            t.gpuHandle_ = 0;
            return Handle(*Graphics::BuiltinTexture("black"), device);
        }
        if (!t.gpuHandle_) {
            GpuTextureDesc d;
            d.width = t2->width();
            d.height = t2->height();
            d.filter = t.filterMode;
            d.wrap = t.wrapMode;
            d.name = t.name();
            d.mipmaps = t2->hasMipChain();
            d.anisoLevel = t.anisoLevelInUse();
            t.gpuHandle_ = device.CreateTexture(d);
            // Back to 0 so the check below sees the new texture as out of date and uploads its
            // pixels, for any revision other than 0.
            t.gpuRevision_ = 0;
            t.madeFilter_ = t.filterMode;
            t.madeWrap_ = t.wrapMode;
            t.madeAniso_ = d.anisoLevel;
        }
        if (t.gpuRevision_ != t.revision()) {
            device.UploadTexture(t.gpuHandle_, t2->width(), t2->height(), t2->pixels().data());
            // Lower mip levels are rebuilt only after an upload, since they derive from the top
            // level that was just replaced.
            if (t2->hasMipChain() && t2->updatesMipmaps()) device.GenerateMipmaps(t.gpuHandle_);
            t.gpuRevision_ = t.revision();
        }
        // Sampling is compared apart from the revision, so changing only the filter, wrap mode or
        // anisotropy does not upload the pixels again.
        int aniso = t.anisoLevelInUse();
        if (t.madeFilter_ != t.filterMode || t.madeWrap_ != t.wrapMode || t.madeAniso_ != aniso) {
            device.SetSampling(t.gpuHandle_, t.filterMode, t.wrapMode, aniso);
            t.madeFilter_ = t.filterMode;
            t.madeWrap_ = t.wrapMode;
            t.madeAniso_ = aniso;
        }
        return t.gpuHandle_;
    }
};

namespace {

// Never destroyed: resources freed during process exit must still find (or not find) a device.
std::shared_ptr<GpuDevice>& currentDevice() {
    static auto* d = new std::shared_ptr<GpuDevice>();
    return *d;
}
int drawCount = 0;

struct ActivePass {
    std::shared_ptr<Material> keep;  // the material stays alive while active
    Material* material = nullptr;
    int pass = -1;
};
ActivePass& activePass() {
    static ActivePass a;
    return a;
}

// Saved matrices, newest last: first is the model-view, second the projection.
std::vector<std::pair<Matrix4x4, Matrix4x4>>& matrixStack() {
    static std::vector<std::pair<Matrix4x4, Matrix4x4>> s;
    return s;
}

}  // namespace

// The material must be owned by a shared_ptr, because shared_from_this supplies the reference held
// in keep. A null material clears the active pass and releases that reference.
void SetActivePass(Material* material, int pass) {
    activePass().material = material;
    activePass().pass = pass;
    activePass().keep = material ? std::static_pointer_cast<Material>(material->shared_from_this()) : nullptr;
}

// The pool, the active target and the active pass are dropped while the old device is still
// current. Only then is it replaced, which destroys it if this was the last reference.
void Graphics::SetDevice(std::shared_ptr<GpuDevice> device) {
    RenderTexture::ClearPool();
    RenderTexture::active = nullptr;
    SetActivePass(nullptr, -1);
    currentDevice() = std::move(device);
}

bool Graphics::hasDevice() {
    return currentDevice() != nullptr;
}

GpuDevice& Graphics::device() {
    if (!currentDevice()) throw std::logic_error("Graphics: no device (Graphics::SetDevice first)");
    return *currentDevice();
}

const std::shared_ptr<GpuDevice>& Graphics::deviceRef() {
    return currentDevice();
}

uint32_t Graphics::TextureHandle(Texture& texture) {
    return TextureUpload::Handle(texture, device());
}

// All four textures are made on the first call and then shared by every caller, so they should not
// be modified. An unknown name gives white. The bump colour (128, 128, 255) unpacks to a normal of
// about (0, 0, 1), which is a flat surface.
const std::shared_ptr<Texture2D>& Graphics::BuiltinTexture(const std::string& name) {
    auto make = [](const char* n, Color32 c) {
        auto t = std::make_shared<Texture2D>(1, 1);
        t->SetName(n);
        t->SetPixel32(0, 0, c);
        return t;
    };
    static std::shared_ptr<Texture2D> white = make("white", {255, 255, 255, 255});
    static std::shared_ptr<Texture2D> black = make("black", {0, 0, 0, 255});
    static std::shared_ptr<Texture2D> gray = make("gray", {128, 128, 128, 255});
    static std::shared_ptr<Texture2D> bump = make("bump", {128, 128, 255, 255});
    if (name == "black") return black;
    if (name == "gray") return gray;
    if (name == "bump") return bump;
    return white;
}

void Graphics::DrawMeshNow(Mesh& mesh, const Matrix4x4& matrix, int subMesh) {
    ActivePass& a = activePass();
    if (!a.material || IsNull(a.keep))
        throw std::logic_error("Graphics::DrawMeshNow: no active pass (Material::SetPass)");
    detail::DrawItem item;
    item.mesh = &mesh;
    item.subMesh = subMesh;
    item.objectToWorld = matrix;
    item.material = a.material;
    item.pass = a.pass;
    detail::Submit(device(), detail::ImmediateView(), item);
}

// Asks for the device first, so without one this throws before RenderTexture::active changes.
void Graphics::SetRenderTarget(const std::shared_ptr<RenderTexture>& target) {
    GpuDevice& d = device();
    RenderTexture::active = target;
    if (target) {
        d.SetTarget(target->Target(d));
        d.SetViewport({0, 0, target->width(), target->height()});
    } else {
        d.SetTarget(0);
        d.SetViewport({0, 0, d.screenWidth(), d.screenHeight()});
    }
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& destination,
                    Material* material, int pass) {
    static std::shared_ptr<Material> copy;
    if (!material) {
        // The copy material is kept between calls and rebuilt when Shader::Find returns a
        // different shader object, for example after the shader was loaded again.
        if (!copy || copy->shader() != Shader::Find("Hidden/Kestrel/Blit")) {
            auto s = Shader::Find("Hidden/Kestrel/Blit");
            if (!s)
                throw std::logic_error("Graphics::Blit: the shader \"Hidden/Kestrel/Blit\" is not loaded");
            copy = std::make_shared<Material>(s);
        }
        material = copy.get();
        pass = 0;
    }
    SetRenderTarget(destination);
    // The source stays set on the material after the call. With a null source the material keeps
    // whatever "_MainTex" it already had.
    if (source) material->SetTexture("_MainTex", source);
    // Starts from a default ViewState, not the ImmediateView that DrawMeshNow uses, and fills in
    // only the target's size.
    detail::ViewState v;
    v.targetWidth = destination ? destination->width() : device().screenWidth();
    v.targetHeight = destination ? destination->height() : device().screenHeight();
    detail::DrawItem item;
    item.mesh = Mesh::FullscreenTriangle().get();
    item.material = material;
    // A negative pass means all of them: with three passes p runs over 0, 1 and 2, while pass 1
    // alone gives first = last = 1. The passes draw in order into the same target.
    int first = pass < 0 ? 0 : pass, last = pass < 0 ? material->passCount() - 1 : pass;
    for (int p = first; p <= last; ++p) {
        item.pass = p;
        detail::Submit(device(), v, item);
    }
}

int Graphics::drawCalls() {
    return drawCount;
}
void Graphics::ResetStats() {
    drawCount = 0;
}
void Graphics::CountDraw() {
    ++drawCount;
}

Matrix4x4 GL::modelview = Matrix4x4::identity();
Matrix4x4 GL::projection = Matrix4x4::identity();
bool GL::invertCulling = false;

// Saves both matrices together; invertCulling is not part of the stack and must be restored by the
// caller.
void GL::PushMatrix() {
    matrixStack().push_back({modelview, projection});
}
void GL::PopMatrix() {
    auto& s = matrixStack();
    // A pop without a matching push leaves the matrices as they are.
    if (s.empty()) return;
    modelview = s.back().first;
    projection = s.back().second;
    s.pop_back();
}
void GL::LoadIdentity() {
    modelview = Matrix4x4::identity();
}
// Overwrites both matrices, so call PushMatrix first if the old ones are needed. The range -1 to
// 100 contains z = 0, so flat geometry drawn there is not clipped.
void GL::LoadOrtho() {
    projection = Matrix4x4::Ortho(0, 1, 0, 1, -1, 100);
    modelview = Matrix4x4::identity();
}
void GL::LoadPixelMatrix(float left, float right, float bottom, float top) {
    projection = Matrix4x4::Ortho(left, right, bottom, top, -1, 100);
    modelview = Matrix4x4::identity();
}
void GL::LoadProjectionMatrix(const Matrix4x4& m) {
    projection = m;
}
// Multiplies on the right: from identity, MultMatrix(A) then MultMatrix(B) gives A * B, so B
// applies to a column vector first.
void GL::MultMatrix(const Matrix4x4& m) {
    modelview = modelview * m;
}
// The device takes colour before depth, the reverse of this method's flags, so the two are swapped
// here.
void GL::Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth) {
    Graphics::device().Clear(clearColor, clearDepth, backgroundColor, depth);
}
void GL::ClearWithSkybox(bool clearDepth, const Camera& camera) {
    GpuDevice& d = Graphics::device();
    // The colour is cleared even when a sky follows, so the background colour shows if no sky is
    // drawn.
    d.Clear(true, clearDepth, camera.backgroundColor, 1.0f);
    detail::ViewState view = detail::ImmediateView();
    view.view = camera.worldToCameraMatrix();
    view.projection = camera.projectionMatrix();
    // The camera's position is where the inverse view matrix takes the origin.
    view.cameraPosition = view.view.inverse().MultiplyPoint3x4(Vector3());
    // The sky ignores GL::invertCulling, which may be set for the surrounding draws.
    view.invertCulling = false;
    detail::SubmitSky(d, view, true);
}

void GL::Viewport(const RectInt& r) {
    Graphics::device().SetViewport(r);
}
// Also throws away pushed matrices, so a later PopMatrix without a new push does nothing.
void GL::Reset() {
    modelview = Matrix4x4::identity();
    projection = Matrix4x4::identity();
    invertCulling = false;
    matrixStack().clear();
}

}  // namespace kestrel
