/*
 * Records rendering commands as plain data and later replays them in order against the device. The
 * public methods append one entry each and touch no GPU state; Execute builds a short-lived
 * Execution, passes it the entries one by one, then calls Finish. The Execution carries what
 * commands share during a run: the bound target, the view that draws use and the temporary
 * textures by name. Targets are named by identifiers that are looked up only when their command
 * runs, so an earlier command in the list decides what a later one reads or draws into.
 */
#include "engine/render/CommandBuffer.h"

#include <map>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

namespace kestrel {

// The switch has no default label, so a compiler that checks enum coverage can point out a type
// added without a name here. The strings are literals, and callers do not free them.
const char* CommandTypeName(CommandType t) {
    switch (t) {
        case CommandType::DrawRenderer:
            return "DrawRenderer";
        case CommandType::DrawMesh:
            return "DrawMesh";
        case CommandType::GetTemporaryRT:
            return "GetTemporaryRT";
        case CommandType::ReleaseTemporaryRT:
            return "ReleaseTemporaryRT";
        case CommandType::SetRenderTarget:
            return "SetRenderTarget";
        case CommandType::ClearRenderTarget:
            return "ClearRenderTarget";
        case CommandType::Blit:
            return "Blit";
        case CommandType::CopyTexture:
            return "CopyTexture";
        case CommandType::SetGlobalTexture:
            return "SetGlobalTexture";
        case CommandType::SetGlobalFloat:
            return "SetGlobalFloat";
        case CommandType::SetGlobalVector:
            return "SetGlobalVector";
        case CommandType::SetGlobalMatrix:
            return "SetGlobalMatrix";
        case CommandType::SetViewProjectionMatrices:
            return "SetViewProjectionMatrices";
        case CommandType::EnableKeyword:
            return "EnableKeyword";
        case CommandType::DisableKeyword:
            return "DisableKeyword";
    }
    // Reached only when the value matches none of the cases, such as an integer cast to the enum.
    return "?";
}

// The reference points into the vector, so it lasts only until the next Record or Clear. Callers
// fill it in at once and do not keep it.
RenderCommand& CommandBuffer::Record(CommandType type) {
    commands_.emplace_back(type);
    return commands_.back();
}

// Only the pointers are kept: the renderer's mesh, matrix, bones and property block are read when
// the command runs, so changes made after recording show up in the draw.
void CommandBuffer::DrawRenderer(const std::shared_ptr<Renderer>& renderer,
                                 const std::shared_ptr<Material>& material, int subMeshIndex,
                                 int shaderPass) {
    RenderCommand& c = Record(CommandType::DrawRenderer);
    c.renderer = renderer;
    c.material = material;
    c.subMesh = subMeshIndex;
    c.pass = shaderPass;
}

void CommandBuffer::DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                             const std::shared_ptr<Material>& material, int subMeshIndex, int shaderPass,
                             const MaterialPropertyBlock* properties) {
    RenderCommand& c = Record(CommandType::DrawMesh);
    c.mesh = mesh;
    c.matrix = matrix;
    c.material = material;
    c.subMesh = subMeshIndex;
    c.pass = shaderPass;
    // Copied by value, so the caller's block may change or go away after recording. Null leaves
    // the command's block as constructed.
    if (properties) c.properties = *properties;
}

// Negative sizes are stored as given and worked out on each run, so one recorded buffer suits
// cameras of different sizes.
void CommandBuffer::GetTemporaryRT(int nameId, int width, int height, int depthBuffer, FilterMode filter,
                                   RenderTextureFormat format) {
    RenderCommand& c = Record(CommandType::GetTemporaryRT);
    c.id = nameId;
    c.width = width;
    c.height = height;
    c.depthBits = depthBuffer;
    c.filter = filter;
    c.format = format;
}

void CommandBuffer::ReleaseTemporaryRT(int nameId) {
    Record(CommandType::ReleaseTemporaryRT).id = nameId;
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target) {
    Record(CommandType::SetRenderTarget).destination = target;
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor) {
    RenderCommand& c = Record(CommandType::ClearRenderTarget);
    c.clearDepth = clearDepth;
    c.clearColor = clearColor;
    c.color = backgroundColor;
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                         const std::shared_ptr<Material>& material, int pass) {
    RenderCommand& c = Record(CommandType::Blit);
    c.source = source;
    c.destination = destination;
    c.material = material;
    c.pass = pass;
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source,
                                const RenderTargetIdentifier& destination) {
    RenderCommand& c = Record(CommandType::CopyTexture);
    c.source = source;
    c.destination = destination;
}

// The texture travels in the command's `source` field and is looked up when the command runs, not
// here.
void CommandBuffer::SetGlobalTexture(int nameId, const RenderTargetIdentifier& texture) {
    RenderCommand& c = Record(CommandType::SetGlobalTexture);
    c.id = nameId;
    c.source = texture;
}

void CommandBuffer::SetGlobalFloat(int nameId, float value) {
    RenderCommand& c = Record(CommandType::SetGlobalFloat);
    c.id = nameId;
    c.value = value;
}

void CommandBuffer::SetGlobalVector(int nameId, Vector4 value) {
    RenderCommand& c = Record(CommandType::SetGlobalVector);
    c.id = nameId;
    c.vector = value;
}

void CommandBuffer::SetGlobalMatrix(int nameId, const Matrix4x4& value) {
    RenderCommand& c = Record(CommandType::SetGlobalMatrix);
    c.id = nameId;
    c.matrix = value;
}

// The view matrix shares the `matrix` field that DrawMesh uses for object to world; only the
// command's type tells which one it holds.
void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
    RenderCommand& c = Record(CommandType::SetViewProjectionMatrices);
    c.matrix = view;
    c.projection = projection;
}

void CommandBuffer::EnableShaderKeyword(const std::string& keyword) {
    Record(CommandType::EnableKeyword).keyword = keyword;
}

void CommandBuffer::DisableShaderKeyword(const std::string& keyword) {
    Record(CommandType::DisableKeyword).keyword = keyword;
}

// ---- running the commands ----

// One run of a buffer: the target drawn into, the view, and the temporaries it holds.
class CommandBuffer::Execution {
public:
    Execution(const CommandBuffer& buffer, Camera* camera, GpuDevice& device);

    void Run(const RenderCommand& c);
    /// Returns the temporaries still held (at a camera event: hands them to the camera, which
    /// returns them when it has finished) and binds the camera's target again.
    void Finish();

private:
    void Bind(const std::shared_ptr<RenderTexture>& target);
    std::shared_ptr<Texture> Resolve(const RenderTargetIdentifier& id, bool& screen) const;
    void Error(const std::string& what) const {
        Debug::LogError("CommandBuffer \"" + buffer_.name + "\": " + what);
    }

    void Draw(const RenderCommand& c);
    void GetTemporary(const RenderCommand& c);
    void ReleaseTemporary(const RenderCommand& c);
    void SetTarget(const RenderCommand& c);
    void Blit(const RenderCommand& c);
    void Copy(const RenderCommand& c);
    void SetViewProjection(const RenderCommand& c);

    // The buffer and device are borrowed, so an Execution must not outlive the Execute call that
    // makes it.
    const CommandBuffer& buffer_;
    Camera* camera_;
    GpuDevice& dev_;
    // Textures this run has taken from the pool and not yet given back, keyed by property id.
    // Whatever is left at the end is dealt with by Finish.
    std::map<int, std::shared_ptr<RenderTexture>> temps_;
    std::shared_ptr<RenderTexture> cameraTarget_;  // null: the screen
    // What Bind last bound, null for the screen. It changes together with RenderTexture::active
    // and the device's target, so new code should switch targets through Bind.
    std::shared_ptr<RenderTexture> current_;
    // Handed to each draw. Bind rewrites its target size and SetViewProjection its matrices; a
    // matrix change lasts for the rest of the run and goes no further.
    detail::ViewState view_;
    // Fixed when the run starts, so temporaries sized relative to the camera do not follow later
    // target changes.
    int cameraWidth_ = 0, cameraHeight_ = 0;
};

// At a camera event: the texture that camera draws into now, and its matrices. Otherwise the
// active render texture (or the screen) and the immediate-mode matrices.
CommandBuffer::Execution::Execution(const CommandBuffer& buffer, Camera* camera, GpuDevice& device)
    : buffer_(buffer), camera_(camera), dev_(device) {
    // While the camera is rendering, its current target may differ from the texture assigned to
    // it, so `renderTarget_` is used then and `targetTexture` otherwise.
    cameraTarget_ =
        camera ? (camera->rendering_ ? camera->renderTarget_ : camera->targetTexture) : RenderTexture::active;
    if (camera) {
        view_.view = camera->worldToCameraMatrix();
        view_.projection = camera->projectionMatrix();
        view_.cameraPosition = camera->transform()->position();
    } else {
        view_ = detail::ImmediateView();
    }
    view_.invertCulling = GL::invertCulling;
    cameraWidth_ =
        cameraTarget_ ? cameraTarget_->width() : (camera ? camera->pixelWidth() : dev_.screenWidth());
    cameraHeight_ =
        cameraTarget_ ? cameraTarget_->height() : (camera ? camera->pixelHeight() : dev_.screenHeight());
    current_ = cameraTarget_;
    // Besides binding the device, this fills in the view's target size, which the camera branch
    // above leaves unset.
    Bind(cameraTarget_);
}

void CommandBuffer::Execution::Bind(const std::shared_ptr<RenderTexture>& t) {
    current_ = t;
    // Kept in step with the device so that code reading the active texture, such as ImmediateView,
    // sees the target this run is drawing into.
    RenderTexture::active = t;
    if (t) {
        dev_.SetTarget(t->Target(dev_));
        dev_.SetViewport({0, 0, t->width(), t->height()});
        view_.targetWidth = t->width();
        view_.targetHeight = t->height();
    } else {
        // Handle 0 is the screen. With a camera the viewport is that camera's pixel rectangle,
        // which need not start at the corner; without one it covers the whole screen.
        dev_.SetTarget(0);
        int w = camera_ ? camera_->pixelWidth() : dev_.screenWidth();
        int h = camera_ ? camera_->pixelHeight() : dev_.screenHeight();
        Rect pr = camera_ ? camera_->pixelRect() : Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
        dev_.SetViewport({static_cast<int>(pr.x), static_cast<int>(pr.y), w, h});
        view_.targetWidth = w;
        view_.targetHeight = h;
    }
}

// A null result with `screen` set means the screen, not a missing texture.
std::shared_ptr<Texture> CommandBuffer::Execution::Resolve(const RenderTargetIdentifier& id,
                                                           bool& screen) const {
    screen = false;
    switch (id.kind) {
        // Both this case and the next use `screen` to tell a null that stands for the screen from
        // a lookup that found nothing.
        case RenderTargetIdentifier::Kind::CameraTarget:
            screen = !cameraTarget_;
            return cameraTarget_;
        case RenderTargetIdentifier::Kind::CurrentActive:
            screen = !current_;
            return current_;
        case RenderTargetIdentifier::Kind::Texture:
            return id.texture;
        case RenderTargetIdentifier::Kind::Temporary: {
            // A name this run does not hold falls back to the global texture of that id, which
            // lets a buffer read a temporary that another buffer published.
            auto it = temps_.find(id.id);
            if (it != temps_.end()) return it->second;
            return Shader::GetGlobalTexture(id.id);
        }
        case RenderTargetIdentifier::Kind::None:
            break;
    }
    return nullptr;
}

// Global values and keywords set through here go to Shader's shared state. Finish does not undo
// them, so they stay in force after the run.
void CommandBuffer::Execution::Run(const RenderCommand& c) {
    switch (c.type) {
        case CommandType::DrawRenderer:
        case CommandType::DrawMesh:
            Draw(c);
            break;
        case CommandType::GetTemporaryRT:
            GetTemporary(c);
            break;
        case CommandType::ReleaseTemporaryRT:
            ReleaseTemporary(c);
            break;
        case CommandType::SetRenderTarget:
            SetTarget(c);
            break;
        case CommandType::ClearRenderTarget:
            // The device takes the colour flag before the depth flag, the reverse of
            // ClearRenderTarget's parameters. Depth is cleared to 1.
            dev_.Clear(c.clearColor, c.clearDepth, c.color, 1.0f);
            break;
        case CommandType::Blit:
            Blit(c);
            break;
        case CommandType::CopyTexture:
            Copy(c);
            break;
        case CommandType::SetGlobalTexture: {
            bool screen = false;
            // Looked up at this point in the list, so CurrentActive means the target bound by the
            // commands before this one.
            Shader::SetGlobalTexture(c.id, Resolve(c.source, screen));
            break;
        }
        case CommandType::SetGlobalFloat:
            Shader::SetGlobalFloat(c.id, c.value);
            break;
        case CommandType::SetGlobalVector:
            Shader::SetGlobalVector(c.id, c.vector);
            break;
        case CommandType::SetGlobalMatrix:
            Shader::SetGlobalMatrix(c.id, c.matrix);
            break;
        case CommandType::SetViewProjectionMatrices:
            SetViewProjection(c);
            break;
        case CommandType::EnableKeyword:
            Shader::EnableKeyword(c.keyword);
            break;
        case CommandType::DisableKeyword:
            Shader::DisableKeyword(c.keyword);
            break;
    }
}

void CommandBuffer::Execution::Finish() {
    // At a camera event the queues after it may still sample them: they stay taken until the
    // camera has finished.
    bool camera = camera_ && camera_->rendering_;
    for (auto& [id, t] : temps_) {
        if (camera)
            camera_->heldTemporaries_.push_back(t);
        else
            RenderTexture::ReleaseTemporary(t);
    }
    // Skipped when the camera's target is still the bound one, as no command has left another in
    // its place.
    if (current_ != cameraTarget_) Bind(cameraTarget_);
}

// A renderer (as it would draw itself) or a mesh at a matrix, with one pass or every pass.
void CommandBuffer::Execution::Draw(const RenderCommand& c) {
    detail::DrawItem item;
    std::shared_ptr<Mesh> mesh;
    if (c.type == CommandType::DrawRenderer) {
        // Draws with something missing are skipped without a log line, unlike target commands,
        // which report an error.
        if (IsNull(c.renderer)) return;
        mesh = c.renderer->drawnMesh();
        item.objectToWorld = c.renderer->drawMatrix();
        item.bones = c.renderer->boneMatrices();
        // The item borrows the address of the values, which is enough because Submit finishes with
        // them before this method returns.
        if (!c.renderer->propertyBlock().isEmpty()) item.block = &c.renderer->propertyBlock().values();
        item.lightmapIndex = c.renderer->lightmapIndex;
        item.lightmapScaleOffset = c.renderer->lightmapScaleOffset;
    } else {
        mesh = c.mesh;
        item.objectToWorld = c.matrix;
        if (!c.properties.isEmpty()) item.block = &c.properties.values();
    }
    // The shader is checked before the pass count is asked for below.
    if (IsNull(mesh) || IsNull(c.material) || !c.material->shader()) return;
    item.mesh = mesh.get();
    item.subMesh = c.subMesh;
    item.material = c.material.get();
    // With three passes, -1 gives 0 to 2, while pass 1 gives just 1. A material with no passes
    // gives 0 to -1, so nothing is drawn. A pass number past the end is turned down by Submit.
    int first = c.pass < 0 ? 0 : c.pass;
    int last = c.pass < 0 ? c.material->passCount() - 1 : c.pass;
    for (int p = first; p <= last; ++p) {
        item.pass = p;
        detail::Submit(dev_, view_, item);
    }
}

// A pooled texture published as the global texture of its name; a negative size divides the
// camera's.
void CommandBuffer::Execution::GetTemporary(const RenderCommand& c) {
    // On a camera 1920 wide, -1 gives 1920 and -2 gives 960. The floor of 1 matters for small
    // targets: 3 / 4 is 0 in integers and becomes 1. Zero and positive sizes pass through
    // unchanged.
    int w = c.width < 0 ? std::max(1, cameraWidth_ / -c.width) : c.width;
    int h = c.height < 0 ? std::max(1, cameraHeight_ / -c.height) : c.height;
    if (temps_.count(c.id)) RenderTexture::ReleaseTemporary(temps_[c.id]);
    auto t = RenderTexture::GetTemporary(w, h, c.depthBits, c.format, c.filter);
    temps_[c.id] = t;
    // Lets later draws sample the texture by name without a SetGlobalTexture command.
    Shader::SetGlobalTexture(c.id, t);
}

void CommandBuffer::Execution::ReleaseTemporary(const RenderCommand& c) {
    auto it = temps_.find(c.id);
    // Releasing a name twice, or one this run never took, does nothing.
    if (it == temps_.end()) return;
    // The pool may hand the texture to someone else once it is released, so drawing moves back to
    // the camera's target first.
    if (current_ == it->second) Bind(cameraTarget_);
    RenderTexture::ReleaseTemporary(it->second);
    temps_.erase(it);
}

void CommandBuffer::Execution::SetTarget(const RenderCommand& c) {
    bool screen = false;
    // The cast turns a texture that cannot be drawn into to null, which is then reported as
    // missing. After that error the earlier target stays bound and later draws still go there.
    auto t = std::dynamic_pointer_cast<RenderTexture>(Resolve(c.destination, screen));
    if (!t && !screen) return Error("SetRenderTarget to a missing render texture");
    Bind(t);
}

// Leaves the destination bound. The screen cannot be sampled: it is read through a pooled copy.
void CommandBuffer::Execution::Blit(const RenderCommand& c) {
    bool srcScreen = false, dstScreen = false;
    auto src = Resolve(c.source, srcScreen);
    auto dst = std::dynamic_pointer_cast<RenderTexture>(Resolve(c.destination, dstScreen));
    // Checked before any screen copy is taken, so this return has nothing to give back to the
    // pool.
    if (!dst && !dstScreen) return Error("Blit into a missing render texture");
    std::shared_ptr<RenderTexture> screenCopy;
    if (!src && srcScreen) {
        screenCopy = RenderTexture::GetTemporary(dev_.screenWidth(), dev_.screenHeight());
        dev_.CopyTarget(0, screenCopy->Target(dev_));
        src = screenCopy;
    }
    if (!src) return Error("Blit from a missing texture");
    // Without a material there is no pass to choose, so the recorded number is ignored and -1 is
    // passed.
    Graphics::Blit(src, dst, c.material.get(), c.material ? c.pass : -1);
    if (screenCopy) RenderTexture::ReleaseTemporary(screenCopy);
    // Binding again brings the device, viewport, active texture and `current_` into agreement,
    // whatever the blit left bound.
    Bind(dst);
}

void CommandBuffer::Execution::Copy(const RenderCommand& c) {
    bool srcScreen = false, dstScreen = false;
    auto src = std::dynamic_pointer_cast<RenderTexture>(Resolve(c.source, srcScreen));
    auto dst = std::dynamic_pointer_cast<RenderTexture>(Resolve(c.destination, dstScreen));
    // Null is accepted on either side only when it stands for the screen; an ordinary texture
    // fails the cast and is refused.
    if ((!src && !srcScreen) || (!dst && !dstScreen)) return Error("CopyTexture needs two render targets");
    dev_.CopyTarget(src ? src->ReadTarget(dev_) : 0, dst ? dst->Target(dev_) : 0);
    // Unlike Blit, a copy leaves the run's target as it was, so that target is bound again in case
    // the copy changed the device's binding.
    Bind(current_);
}

void CommandBuffer::Execution::SetViewProjection(const RenderCommand& c) {
    view_.view = c.matrix;
    view_.projection = c.projection;
    // The camera sits at the origin of view space, so taking the origin back through the inverse
    // view gives its world position. A view that only moves by (0, 0, -5) gives (0, 0, 5).
    view_.cameraPosition = c.matrix.inverse().MultiplyPoint3x4(Vector3());
}

// Without a device this returns quietly. The recorded list is not consumed, so the same buffer can
// run again, each time with a fresh Execution.
void CommandBuffer::Execute(Camera* camera) const {
    if (!Graphics::hasDevice()) return;
    Execution run(*this, camera, Graphics::device());
    for (const RenderCommand& c : commands_)
        run.Run(c);
    run.Finish();
}

}  // namespace kestrel
