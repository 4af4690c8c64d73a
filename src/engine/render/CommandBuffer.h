#pragma once
// A recorded list of rendering commands, run when a camera reaches the event it is attached to
// (Camera::AddCommandBuffer) or at once by Graphics-side execution (CommandBuffer::Execute).
// Commands are plain data (commands()) so tests read what was recorded. Recording copies values;
// renderers, meshes, materials and textures are held by shared reference until Clear().
//
// Temporary targets (GetTemporaryRT) are named by a property id, come from the render texture
// pool and are published as a global texture of that name. Unless released earlier they go back
// to the pool when the camera whose event ran the buffer has finished rendering (a screen copy
// made for the transparent queues stays theirs), or, run outside a camera's rendering, when the
// buffer finishes. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace kestrel {

class Camera;
class Mesh;
class Renderer;

/// What a command reads from or draws into.
struct RenderTargetIdentifier {
    enum class Kind { None, CameraTarget, CurrentActive, Texture, Temporary };
    Kind kind = Kind::None;
    std::shared_ptr<Texture> texture;
    int id = -1;  // Temporary: the property id

    RenderTargetIdentifier() = default;
    RenderTargetIdentifier(std::shared_ptr<Texture> t) : kind(Kind::Texture), texture(std::move(t)) {}
    RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : kind(Kind::Texture), texture(std::move(t)) {}
    static RenderTargetIdentifier CameraTarget() { return Of(Kind::CameraTarget); }
    static RenderTargetIdentifier CurrentActive() { return Of(Kind::CurrentActive); }
    static RenderTargetIdentifier Temporary(int id) {
        RenderTargetIdentifier r = Of(Kind::Temporary);
        r.id = id;
        return r;
    }
    bool operator==(const RenderTargetIdentifier& o) const {
        return kind == o.kind && texture == o.texture && id == o.id;
    }

private:
    static RenderTargetIdentifier Of(Kind k) {
        RenderTargetIdentifier r;
        r.kind = k;
        return r;
    }
};

enum class CommandType {
    DrawRenderer,
    DrawMesh,
    GetTemporaryRT,
    ReleaseTemporaryRT,
    SetRenderTarget,
    ClearRenderTarget,
    Blit,
    CopyTexture,
    SetGlobalTexture,
    SetGlobalFloat,
    SetGlobalVector,
    SetGlobalMatrix,
    SetViewProjectionMatrices,
    EnableKeyword,
    DisableKeyword,
};
const char* CommandTypeName(CommandType t);

struct RenderCommand {
    CommandType type = CommandType::DrawMesh;
    RenderCommand() = default;
    explicit RenderCommand(CommandType t) : type(t) {}
    std::shared_ptr<Renderer> renderer;        // DrawRenderer (kept alive while recorded)
    std::shared_ptr<Mesh> mesh;                // DrawMesh
    std::shared_ptr<Material> material;        // draws, Blit (may be null for a plain copy)
    Matrix4x4 matrix = Matrix4x4::identity();  // DrawMesh: object to world; view for SetViewProjection
    Matrix4x4 projection = Matrix4x4::identity();
    int subMesh = 0;
    int pass = -1;  // -1: every pass
    MaterialPropertyBlock properties;
    int id = -1;                               // property id: temporaries, globals
    int width = 0, height = 0, depthBits = 0;  // GetTemporaryRT; width/height <= -1: camera size / -value
    FilterMode filter = FilterMode::Point;
    RenderTextureFormat format = RenderTextureFormat::ARGB32;
    RenderTargetIdentifier source, destination;  // Blit, CopyTexture, SetRenderTarget, SetGlobalTexture
    bool clearDepth = false, clearColor = false;
    Color color;
    Vector4 vector;
    float value = 0;
    std::string keyword;
};

class CommandBuffer {
public:
    CommandBuffer() = default;
    explicit CommandBuffer(std::string name) : name(std::move(name)) {}

    std::string name;

    /// Draws a renderer's mesh (one sub-mesh) with `material`, one pass or all (-1).
    void DrawRenderer(const std::shared_ptr<Renderer>& renderer, const std::shared_ptr<Material>& material,
                      int subMeshIndex = 0, int shaderPass = -1);
    void DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                  const std::shared_ptr<Material>& material, int subMeshIndex = 0, int shaderPass = -1,
                  const MaterialPropertyBlock* properties = nullptr);
    /// width / height of -1 mean the camera's pixel size, -2 half of it, and so on.
    void GetTemporaryRT(int nameId, int width, int height, int depthBuffer = 0,
                        FilterMode filter = FilterMode::Point,
                        RenderTextureFormat format = RenderTextureFormat::ARGB32);
    void ReleaseTemporaryRT(int nameId);
    void SetRenderTarget(const RenderTargetIdentifier& target);
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor);
    /// Full-screen draw of `source` into `destination` with a material pass (-1 all; no material:
    /// a plain copy).
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              const std::shared_ptr<Material>& material = nullptr, int pass = -1);
    /// Copies the colour of one target into another (scaled to the destination's size).
    void CopyTexture(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination);
    void SetGlobalTexture(int nameId, const RenderTargetIdentifier& texture);
    void SetGlobalFloat(int nameId, float value);
    void SetGlobalVector(int nameId, Vector4 value);
    void SetGlobalMatrix(int nameId, const Matrix4x4& value);
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection);
    void EnableShaderKeyword(const std::string& keyword);
    void DisableShaderKeyword(const std::string& keyword);

    void Clear() { commands_.clear(); }
    const std::vector<RenderCommand>& commands() const { return commands_; }
    int sizeInBytes() const { return static_cast<int>(commands_.size() * sizeof(RenderCommand)); }

    /// Runs the commands now. With a camera, its target and matrices are the defaults (as at a
    /// camera event); without, the screen (or RenderTexture::active) and the GL matrices.
    void Execute(Camera* camera = nullptr) const;

private:
    class Execution;  // one run of the commands (CommandBuffer.cpp)
    RenderCommand& Record(CommandType type);

    std::vector<RenderCommand> commands_;
};

}  // namespace kestrel
