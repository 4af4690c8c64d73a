#pragma once
// The device layer under the renderer: resources (textures, render targets, meshes, programs) are
// plain handles, and drawing is a list of explicit calls with all state passed in. Two
// implementations: GlDevice (OpenGL 4.5 core) draws real pixels; NullDevice records every call as
// data for tests. Handles are never 0; 0 means "none" (for targets: the screen).
//
// Thread: main only; a device belongs to the thread that made it. Devices throw GpuError for a
// failed resource creation (a shader that does not compile, an unsupported format).

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/BoneWeight.h"
#include "engine/render/Texture.h"

namespace kestrel {

class GpuError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RectInt {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectInt&) const = default;
};

enum class GpuTextureFormat {
    RGBA8,
    RGBAHalf,
    R11G11B10Float,
    RGHalf,
    R8,
    Depth16,
    Depth24,
    Shadowmap16,  // depth with comparison sampling
    Shadowmap24,
};
bool IsDepthFormat(GpuTextureFormat f);
/// Sample counts a device takes: 1, 2, 4 or 8, the largest not above `asked` (at least 1).
int ValidSamples(int asked);
const char* FormatName(GpuTextureFormat f);

struct GpuTextureDesc {
    int width = 0;
    int height = 0;
    GpuTextureFormat format = GpuTextureFormat::RGBA8;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Repeat;
    std::string name;
    /// A full mip chain down to 1 x 1 (its levels are made by GenerateMipmaps). Without one the
    /// filter only chooses point or bilinear sampling of the single level.
    bool mipmaps = false;
    /// Anisotropic filtering, 1 (off) .. 16; devices clamp it to what they offer.
    int anisoLevel = 1;
    /// Samples a pixel, 1 .. 8: a multisampled texture only renders (it is resolved into a plain
    /// one to be sampled or read).
    int samples = 1;
    bool operator==(const GpuTextureDesc&) const = default;
};

/// Vertex streams of a mesh. Only positions are required; a missing stream reads as its default
/// (normal (0, 0, 1), tangent (1, 0, 0, 1), colour white, uvs zero). uv0 .. uv3 reach programs as
/// k_TexCoord0 .. k_TexCoord3. Present streams must have one
/// entry per position. Bone weights (indices 0 .. kMaxBones - 1) feed the skinned variant of a
/// program: indices into the draw's bone palette, with their weights.
struct GpuMeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<Color> colors;
    std::vector<Vector2> uv0;
    std::vector<Vector2> uv1;
    std::vector<Vector2> uv2;
    std::vector<Vector2> uv3;
    std::vector<BoneWeight> boneWeights;
    std::vector<uint32_t> indices;
    bool dynamic = false;
};

/// GLSL 4.50 core sources. `name` is used in error messages.
struct GpuProgramSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

// The numbers of these three enumerations are the ones scripts and material properties use
// ("_SrcBlend" = 5 is SrcAlpha, "_ZTest" = 4 is LessEqual, "_Cull" = 2 is Back).
enum class CullMode { Off = 0, Front = 1, Back = 2 };
/// Disabled turns the depth test off (and with it depth writes).
enum class CompareFunction {
    Disabled = 0,
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};
enum class BlendFactor {
    Zero = 0,
    One = 1,
    DstColor = 2,
    SrcColor = 3,
    OneMinusDstColor = 4,
    SrcAlpha = 5,
    OneMinusSrcColor = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    SrcAlphaSaturate = 9,
    OneMinusSrcAlpha = 10,
};
using BlendMode = BlendFactor;

/// Fixed-function state of one draw.
struct RenderState {
    CullMode cull = CullMode::Back;
    CompareFunction zTest = CompareFunction::LessEqual;
    bool zWrite = true;
    bool blend = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor dstBlend = BlendFactor::Zero;
    uint8_t colorMask = 0xF;  // bit 0 red .. bit 3 alpha
    bool operator==(const RenderState&) const = default;
};

/// One uniform value, keyed by PropertyId. Float uses v[0]; Vector v[0..3]; Matrix all 16
/// (column-major, as Matrix4x4 stores them).
struct UniformValue {
    enum class Type { Float, Vector, Matrix };
    int id = -1;
    Type type = Type::Float;
    std::array<float, 16> v{};

    static UniformValue Of(int id, float f);
    static UniformValue Of(int id, Vector4 v);
    static UniformValue Of(int id, const Matrix4x4& m);
    bool operator==(const UniformValue&) const = default;
};

struct TextureBinding {
    int id = -1;           // PropertyId of the sampler uniform
    uint32_t texture = 0;  // device texture
    bool operator==(const TextureBinding&) const = default;
};

struct GpuDraw {
    uint32_t program = 0;
    uint32_t mesh = 0;
    int indexStart = 0;
    int indexCount = 0;
    RenderState state;
    bool scissor = false;
    RectInt scissorRect;
    std::vector<UniformValue> uniforms;
    std::vector<TextureBinding> textures;
    /// Bone palette of a skinned draw (mesh space to world space per bone, at most kMaxBones);
    /// empty for other draws. The program's k_Bones block reads it.
    std::vector<Matrix4x4> bones;
    /// Values shared by the draws of one view (its matrices, the time, the main light, fog), set
    /// before `uniforms`. Their revision changes whenever they do, so a device may skip values it
    /// already gave the program under the same revision. May be null.
    const std::vector<UniformValue>* viewUniforms = nullptr;
    uint64_t viewRevision = 0;
};

class GpuDevice {
public:
    GpuDevice();
    virtual ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    /// Unique per device object in the process; resources remember the device that made them.
    uint64_t serial() const { return serial_; }
    virtual std::string name() const = 0;
    virtual bool SupportsFormat(GpuTextureFormat format) const = 0;

    /// Size of the screen (the back buffer: a window or an off-screen image).
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    virtual void ResizeScreen(int width, int height) = 0;
    /// Samples a pixel of the screen, as last asked (1 when not multisampled; a device that offers
    /// fewer uses the most it has). A change drops the screen's image.
    virtual int screenSamples() const = 0;
    virtual void SetScreenSamples(int samples) = 0;

    virtual uint32_t CreateTexture(const GpuTextureDesc& desc) = 0;
    /// Replaces size and pixels of an RGBA8 texture. `rgba` is bottom row first.
    virtual void UploadTexture(uint32_t texture, int width, int height, const Color32* rgba) = 0;
    virtual void SetSampling(uint32_t texture, FilterMode filter, TextureWrapMode wrap,
                             int anisoLevel = 1) = 0;
    /// Makes every lower level of a texture with a mip chain from its top level (others: nothing).
    virtual void GenerateMipmaps(uint32_t texture) = 0;
    virtual void DestroyTexture(uint32_t texture) = 0;

    /// A render target drawing into a colour texture and/or a depth texture (either may be 0, not both).
    virtual uint32_t CreateTarget(uint32_t colorTexture, uint32_t depthTexture) = 0;
    virtual void DestroyTarget(uint32_t target) = 0;

    virtual uint32_t CreateMesh(const GpuMeshData& data) = 0;
    virtual void UpdateMesh(uint32_t mesh, const GpuMeshData& data) = 0;
    virtual void DestroyMesh(uint32_t mesh) = 0;

    virtual uint32_t CreateProgram(const GpuProgramSource& source) = 0;
    virtual void DestroyProgram(uint32_t program) = 0;

    /// Where the next clears and draws go; 0 is the screen.
    virtual void SetTarget(uint32_t target) = 0;
    virtual void SetViewport(const RectInt& viewport) = 0;
    /// Clears the viewport's rectangle of the target (the rest keeps its contents).
    virtual void Clear(bool color, bool depth, Color clearColor, float depthValue = 1.0f) = 0;
    virtual void Draw(const GpuDraw& draw) = 0;
    /// Copies the colour of one target into another (0: the screen), scaled to the rectangle `into`
    /// of the destination; an empty rectangle means all of it. The rest of the destination keeps its
    /// contents.
    virtual void CopyTarget(uint32_t source, uint32_t destination, const RectInt& into = {}) = 0;
    /// RGBA8 pixels of a rectangle of a target's colour, bottom row first.
    virtual std::vector<Color32> ReadPixels(uint32_t target, const RectInt& rect) = 0;
    /// Shows the finished frame (a window swaps; off-screen devices do nothing).
    virtual void Present() {}

private:
    uint64_t serial_;
};

}  // namespace kestrel
