/*
 * Implements GpuDevice on OpenGL 4.5 core, in an SDL window or headless through EGL. Callers hold
 * integer handles that map to GL objects kept in Impl, so an object can be replaced while its
 * handle stays the same. Draw compares each request with the program, vertex array, fixed state,
 * uniforms and textures last set and sends GL only the differences, so code that changes GL state
 * elsewhere has to be followed by ForgetState. SetTarget and SetViewport come before Clear and
 * Draw. A multisampled screen is resolved before it is read, copied or shown.
 */
#include "engine/render/GlDevice.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "engine/render/PropertyId.h"

namespace kestrel {

namespace {

// The sum of the six attribute sizes, 72 bytes per vertex. FillVertices writes this layout and
// CreateMesh describes it to GL, so a change to one needs the same change in the other.
constexpr int kFloatsPerVertex = 18;  // position 3, normal 3, tangent 4, colour 4, uv0 2, uv1 2

// Skinning. Bone indices and weights live in a second vertex buffer (binding 1, attributes 6 and
// 7), made only for meshes that have them. The bone palette is a uniform block: 256 mat4 are
// 16 KiB, the smallest GL_MAX_UNIFORM_BLOCK_SIZE that OpenGL 4.5 guarantees, whereas a plain
// uniform array of that size exceeds the guaranteed vertex-stage uniform components (1024) and
// vertex-stage storage blocks are not guaranteed at all (GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS may
// be 0).
struct SkinVertex {
    // One byte per index holds 0 to 255. CheckSkin refuses indices outside 0 to kMaxBones - 1
    // before UploadSkin narrows them to this type.
    uint8_t index[4];
    float weight[4];
};
// 4 index bytes and 4 floats of 4 bytes make 20 with no padding. The vertex buffer's stride and
// the weights' byte offset of 4 in UploadSkin depend on it.
static_assert(sizeof(SkinVertex) == 20, "skin vertices are packed");
// BindBones copies the palette into the uniform block byte for byte, which works only while the
// array stride on both sides is 64.
static_assert(sizeof(Matrix4x4) == 64, "a bone matrix is a std140 mat4");
constexpr GLuint kSkinAttribute = 6;  // k_BoneIndices; k_BoneWeights is 7
constexpr GLuint kSkinBufferBinding = 1;
constexpr GLuint kBonesBlockBinding = 0;  // layout(binding = 0) of k_Bones in the shader prelude

// The third and fourth uv sets live in a third vertex buffer (binding 2, attributes 8 and 9), made
// only for meshes that have one of them; without it the attributes read as zero.
constexpr GLuint kExtraUvAttribute = 8;  // k_TexCoord2; k_TexCoord3 is 9
// Vertex buffer binding points are numbered per vertex array: 0 is the interleaved buffer, 1 the
// skin buffer and 2 this one.
constexpr GLuint kExtraUvBufferBinding = 2;

struct FormatInfo {
    GLenum internal, format, type;
};

// Shadow map formats get the same storage as the plain depth formats. What sets them apart is the
// depth comparison that ApplySampling turns on. The return after the switch serves values outside
// the enumeration.
FormatInfo Info(GpuTextureFormat f) {
    switch (f) {
        case GpuTextureFormat::RGBA8:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case GpuTextureFormat::RGBAHalf:
            return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case GpuTextureFormat::R11G11B10Float:
            return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV};
        case GpuTextureFormat::RGHalf:
            return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case GpuTextureFormat::R8:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case GpuTextureFormat::Depth16:
        case GpuTextureFormat::Shadowmap16:
            return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        case GpuTextureFormat::Depth24:
        case GpuTextureFormat::Shadowmap24:
            return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Disabled maps to GL_ALWAYS for completeness of the switch; ApplyState turns the depth test off
// for it and does not ask for a function.
GLenum Compare(CompareFunction f) {
    switch (f) {
        case CompareFunction::Disabled:
        case CompareFunction::Always:
            return GL_ALWAYS;
        case CompareFunction::Never:
            return GL_NEVER;
        case CompareFunction::Less:
            return GL_LESS;
        case CompareFunction::Equal:
            return GL_EQUAL;
        case CompareFunction::LessEqual:
            return GL_LEQUAL;
        case CompareFunction::Greater:
            return GL_GREATER;
        case CompareFunction::NotEqual:
            return GL_NOTEQUAL;
        case CompareFunction::GreaterEqual:
            return GL_GEQUAL;
    }
    return GL_LEQUAL;
}

GLenum Blend(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstColor:
            return GL_DST_COLOR;
        case BlendFactor::OneMinusDstColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcAlphaSaturate:
            return GL_SRC_ALPHA_SATURATE;
    }
    return GL_ONE;
}

// eglGetError reports on the latest EGL call of the thread and clears the error, so this has to
// run straight after the call that failed, before any clean-up through EGL.
std::string EglError(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%x)", what, eglGetError());
    return buf;
}

}  // namespace

// The device's GL objects and its record of what the context holds. Most helpers use direct state
// access, so creating or filling an object leaves the current bindings, and therefore the cached
// ones, as they were.
struct GlDevice::Impl {
    Options options;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface pbuffer = EGL_NO_SURFACE;
    SDL_Window* window = nullptr;
    SDL_GLContext sdlContext = nullptr;

    // The size of the screen, kept by MakeScreen. CopyTarget and ResolveScreen take it from here
    // because the window's own framebuffer has no texture to ask.
    int width = 0, height = 0;
    // The screen drawn into: the window's back buffer (0), or a framebuffer of our own when
    // headless or multisampled. A multisampled screen is resolved into readFbo (headless) or the
    // window's back buffer to be read, copied or shown.
    GLuint screenFbo = 0, screenColor = 0, screenDepth = 0, screenMsColor = 0;
    GLuint readFbo = 0, readColor = 0;
    // The wish and the count in use are kept apart: asking for 8 where the driver allows 4 leaves
    // samplesAsked at 8, which screenSamples reports, and samples at 4, which the storage is made
    // with.
    int samplesAsked = 1, samples = 1;  // of the screen
    int maxSamples = 1, maxTextureSamples = 1;

    // The id changes when UploadTexture brings a new size, while the handle in the map stays. The
    // desc follows the texture as it is now, including the sample count really used, so
    // MakeStorage can rebuild it from the desc alone.
    struct Texture {
        GLuint id;
        GpuTextureDesc desc;
        int levels = 1;  // mip levels of the storage
    };
    // The byte counts are the capacity of each buffer, not what the last upload filled. Fill
    // compares against them to decide between an update in place and new storage.
    struct Mesh {
        GLuint vao, vbo, ebo;
        bool dynamic;
        size_t vboBytes = 0, eboBytes = 0;
        GLuint skinVbo = 0;  // bone indices and weights, when the mesh has them
        size_t skinBytes = 0;
        GLuint uvVbo = 0;  // uv sets 2 and 3, when the mesh has one of them
        size_t uvBytes = 0;
    };
    // One uniform as the program sees it. GL keeps uniform values per program, so the remembered
    // value stays right while other programs are in use.
    struct Uniform {
        GLint location;
        GLenum type;
        // What the program holds now, once set through this device: a draw that gives the same
        // value again uploads nothing.
        std::array<float, 16> value{};
        bool known = false;
        bool fromView = false;  // last set from a view's shared values
    };
    // byName holds every active uniform found at link time and serves as a template. Find copies
    // an entry into uniforms when its property is first asked for, and only that copy records
    // values.
    struct Program {
        GLuint id;
        std::string name;
        std::unordered_map<std::string, Uniform> byName;
        std::vector<int> byId;  // PropertyId -> index in uniforms, -1 none, -2 not looked up
        std::vector<Uniform> uniforms;
        uint64_t viewRevision = 0;  // of the shared view values it holds; 0: none known
    };
    std::unordered_map<uint32_t, Texture> textures;
    std::unordered_map<uint32_t, GLuint> targets;
    std::unordered_map<uint32_t, Mesh> meshes;
    std::unordered_map<uint32_t, Program> programs;
    // The next handle, shared by textures, targets, meshes and programs. It starts at 1 because 0
    // means the screen as a target and no texture in CreateTarget.
    uint32_t next = 1;

    // State cache.
    GLuint currentProgram = 0, currentVao = 0;
    // What ApplyState last sent, to be believed only while stateKnown is true.
    RenderState state;
    bool stateKnown = false;
    bool scissorOn = false;
    // The last viewport set. Clear needs it because glClear ignores the GL viewport and is limited
    // by the scissor rectangle instead.
    RectInt viewport;
    float maxAnisotropy = 1;  // 1: the driver has no anisotropic filtering
    // Interleaved vertices between FillVertices and Upload, kept as a member so repeated mesh
    // updates reuse its memory. The next FillVertices overwrites it.
    std::vector<float> scratch;
    GLuint bonesUbo = 0;
    size_t bonesSlot = 0;
    GLintptr bonesOffset = -1;          // of the last palette written; -1 before the first
    std::vector<Matrix4x4> bonesInUbo;  // the last palette written

    // Turns a target handle into a framebuffer name. Handle 0 gives the screen, whose name may
    // itself be 0 when the window's back buffer is drawn into directly.
    GLuint Fbo(uint32_t target) const {
        if (target == 0) return screenFbo;
        auto it = targets.find(target);
        if (it == targets.end()) throw GpuError("GlDevice: unknown render target " + std::to_string(target));
        return it->second;
    }
    void FreeScreen() {
        if (screenFbo) glDeleteFramebuffers(1, &screenFbo);
        if (readFbo) glDeleteFramebuffers(1, &readFbo);
        if (screenColor) glDeleteTextures(1, &screenColor);
        if (readColor) glDeleteTextures(1, &readColor);
        if (screenMsColor) glDeleteRenderbuffers(1, &screenMsColor);
        if (screenDepth) glDeleteRenderbuffers(1, &screenDepth);
        // The names go back to 0 so that a second call deletes nothing and so that MakeScreen can
        // return early with screenFbo meaning the window's back buffer.
        screenFbo = readFbo = screenColor = readColor = screenMsColor = screenDepth = 0;
    }
    // Rebuilds the screen for a size and for the current samples, which the caller sets first. The
    // old image is lost. Three cases follow: a single-sampled window needs no objects, a
    // multisampled window needs only screenFbo, and a headless multisampled screen also needs
    // readFbo to resolve into.
    void MakeScreen(int w, int h) {
        width = w;
        height = h;
        FreeScreen();
        if (window && samples <= 1) return;
        glCreateRenderbuffers(1, &screenDepth);
        glCreateFramebuffers(1, &screenFbo);
        // Colour and depth are given the same sample count in either branch, since a framebuffer
        // whose attachments differ in samples is incomplete. The single-sampled colour is a
        // texture, the multisampled one a renderbuffer that is only ever blitted from.
        if (samples > 1) {
            glCreateRenderbuffers(1, &screenMsColor);
            glNamedRenderbufferStorageMultisample(screenMsColor, samples, GL_RGBA8, w, h);
            glNamedRenderbufferStorageMultisample(screenDepth, samples, GL_DEPTH_COMPONENT24, w, h);
            glNamedFramebufferRenderbuffer(screenFbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, screenMsColor);
        } else {
            glCreateTextures(GL_TEXTURE_2D, 1, &screenColor);
            glTextureStorage2D(screenColor, 1, GL_RGBA8, w, h);
            glNamedRenderbufferStorage(screenDepth, GL_DEPTH_COMPONENT24, w, h);
            glNamedFramebufferTexture(screenFbo, GL_COLOR_ATTACHMENT0, screenColor, 0);
        }
        glNamedFramebufferRenderbuffer(screenFbo, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, screenDepth);
        if (glCheckNamedFramebufferStatus(screenFbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw GpuError("GlDevice: the off-screen back buffer is incomplete");
        // With a window the back buffer receives the resolved image, so a separate single-sampled
        // framebuffer is made only when there is none.
        if (samples > 1 && !window) {
            glCreateTextures(GL_TEXTURE_2D, 1, &readColor);
            glTextureStorage2D(readColor, 1, GL_RGBA8, w, h);
            glCreateFramebuffers(1, &readFbo);
            glNamedFramebufferTexture(readFbo, GL_COLOR_ATTACHMENT0, readColor, 0);
        }
    }
    /// The framebuffer holding the screen's image in single samples, resolved now if need be.
    GLuint ResolveScreen() {
        if (samples <= 1) return screenFbo;
        GLuint to = window ? 0 : readFbo;
        // A blit is clipped by the scissor rectangle, so one left over from a draw or a Clear
        // would resolve only part of the image. The flag follows the GL switch so that the next
        // scissored draw turns it on again.
        if (scissorOn) {
            glDisable(GL_SCISSOR_TEST);
            scissorOn = false;
        }
        // Source and destination rectangles are equal because GL does not scale while resolving
        // samples.
        glBlitNamedFramebuffer(screenFbo, to, 0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
        return to;
    }
    /// Samples of a framebuffer (0 for a single-sampled one).
    static GLint SamplesOf(GLuint fbo) {
        GLint n = 0;
        glGetNamedFramebufferParameteriv(fbo, GL_SAMPLES, &n);
        return n;
    }
    /// The largest of 1, 2, 4, 8 not above `asked` nor `limit`.
    static int Samples(int asked, int limit) {
        int n = ValidSamples(asked);
        // With 8 asked and a limit of 4, n goes from 8 to 4 and stops. A limit of 0 ends at 1,
        // which stands for no multisampling.
        while (n > 1 && n > limit)
            n /= 2;
        return n;
    }
    // Sends the whole fixed state when any part of it differs from the last one sent. Clear and
    // ForgetState reset stateKnown, because they leave GL different from, or unsure against, the
    // cached copy.
    void ApplyState(const RenderState& s) {
        if (stateKnown && s == state) return;
        if (s.cull == CullMode::Off) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
        }
        // With the depth test disabled GL writes no depth either, whatever the mask below says. A
        // pass that should write depth without being tested needs CompareFunction::Always.
        if (s.zTest == CompareFunction::Disabled) {
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(Compare(s.zTest));
        }
        glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
        if (s.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(Blend(s.srcBlend), Blend(s.dstBlend));
        } else {
            glDisable(GL_BLEND);
        }
        // Bits 0 to 3 are red, green, blue and alpha. A mask of 7 writes the colour and keeps the
        // target's alpha; 15 writes all four.
        glColorMask(s.colorMask & 1, (s.colorMask >> 1) & 1, (s.colorMask >> 2) & 1, (s.colorMask >> 3) & 1);
        state = s;
        stateKnown = true;
    }
    /// Makes the storage of a texture object (a new object: storage is immutable).
    void MakeStorage(Texture& t) {
        const GpuTextureDesc& d = t.desc;
        FormatInfo f = Info(d.format);
        if (d.samples > 1) {
            glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &t.id);
            glTextureStorage2DMultisample(t.id, d.samples, f.internal, d.width, d.height, GL_TRUE);
            t.levels = 1;
            return;
        }
        glCreateTextures(GL_TEXTURE_2D, 1, &t.id);
        t.levels = 1;
        // Counts halvings of the longer side down to 1. A 256x64 texture takes 8 steps (256, 128,
        // and so on to 2) and so has 9 levels; a 1x1 texture keeps 1.
        if (d.mipmaps)
            for (int size = std::max(d.width, d.height); size > 1; size /= 2)
                ++t.levels;
        glTextureStorage2D(t.id, t.levels, f.internal, d.width, d.height);
        ApplySampling(t);
    }
    // Writes the desc's filter, wrap and anisotropy into the texture object itself. MakeStorage
    // calls it for each new single-sampled object, and SetSampling calls it when only the settings
    // change.
    void ApplySampling(const Texture& t) {
        const GpuTextureDesc& d = t.desc;
        const GLuint id = t.id;
        if (d.samples > 1) return;  // multisampled textures are never sampled
        bool depth = IsDepthFormat(d.format);
        GLint magF = d.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        GLint minF = magF;
        // The mipmap filters are chosen only when there are levels to pick from. Bilinear takes
        // the nearest level, and the remaining mode blends between two levels. Magnification has
        // no mipmap variants, so magF stays plain.
        if (t.levels > 1)
            minF = d.filter == FilterMode::Point      ? GL_NEAREST_MIPMAP_NEAREST
                   : d.filter == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                      : GL_LINEAR_MIPMAP_LINEAR;
        // The level is held between 1 and the driver's maximum, so 0 becomes 1 and 16 on a driver
        // that allows 8 becomes 8. The parameter is not touched where the driver has no such
        // filtering, as it would be a GL error there.
        if (maxAnisotropy > 1 && !depth)
            glTextureParameterf(id, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                std::clamp(static_cast<float>(d.anisoLevel), 1.0f, maxAnisotropy));
        GLint wrap = d.wrap == TextureWrapMode::Repeat  ? GL_REPEAT
                     : d.wrap == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE
                                                        : GL_MIRRORED_REPEAT;
        // The expression above gives MirrorOnce the endless mirror of its last branch, and this
        // line replaces it with a single mirror followed by the edge colour.
        if (d.wrap == TextureWrapMode::MirrorOnce) wrap = GL_MIRROR_CLAMP_TO_EDGE;
        glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, minF);
        glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, magF);
        glTextureParameteri(id, GL_TEXTURE_WRAP_S, wrap);
        glTextureParameteri(id, GL_TEXTURE_WRAP_T, wrap);
        // Shadow maps are read through a comparison: the sampler returns whether the reference
        // depth is less than or equal to the stored one. Plain depth textures return the stored
        // depth.
        if (depth) {
            bool shadow =
                d.format == GpuTextureFormat::Shadowmap16 || d.format == GpuTextureFormat::Shadowmap24;
            glTextureParameteri(id, GL_TEXTURE_COMPARE_MODE, shadow ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
            glTextureParameteri(id, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // Checks the mesh data and interleaves it into scratch. It makes no GL call, so a mesh that is
    // refused here leaves the buffers of an existing mesh untouched.
    void FillVertices(const GpuMeshData& d) {
        size_t n = d.positions.size();
        // Each optional stream is either absent or has exactly one entry per position. The loops
        // below and in UploadSkin and UploadExtraUvs index by vertex without further checks and
        // depend on this.
        auto check = [&](size_t size, const char* what) {
            if (size != 0 && size != n)
                throw GpuError(std::string("GlDevice: mesh has ") + std::to_string(size) + " " + what +
                               " for " + std::to_string(n) + " positions");
        };
        check(d.normals.size(), "normals");
        check(d.tangents.size(), "tangents");
        check(d.colors.size(), "colours");
        check(d.uv0.size(), "uvs");
        check(d.uv1.size(), "second uvs");
        check(d.uv2.size(), "third uvs");
        check(d.uv3.size(), "fourth uvs");
        CheckSkin(d);
        // An index at or past the vertex count would make the GPU fetch beyond the vertex buffer.
        // A mesh without positions therefore cannot have any indices.
        for (uint32_t i : d.indices)
            if (i >= n) throw GpuError("GlDevice: mesh index " + std::to_string(i) + " out of range");
        scratch.resize(n * kFloatsPerVertex);
        float* p = scratch.data();
        for (size_t i = 0; i < n; ++i, p += kFloatsPerVertex) {
            Vector3 pos = d.positions[i];
            // Absent streams are filled with constants: a normal along +z, a tangent along +x with
            // w 1, white, and zero uvs. The vertex layout is then the same for each mesh and
            // shaders need no variants for lacking data.
            Vector3 nrm = d.normals.empty() ? Vector3(0, 0, 1) : d.normals[i];
            Vector4 tan = d.tangents.empty() ? Vector4(1, 0, 0, 1) : d.tangents[i];
            Color col = d.colors.empty() ? Color::white() : d.colors[i];
            Vector2 a = d.uv0.empty() ? Vector2() : d.uv0[i];
            Vector2 b = d.uv1.empty() ? Vector2() : d.uv1[i];
            float v[kFloatsPerVertex] = {pos.x, pos.y, pos.z, nrm.x, nrm.y, nrm.z, tan.x, tan.y, tan.z,
                                         tan.w, col.r, col.g, col.b, col.a, a.x,   a.y,   b.x,   b.y};
            std::memcpy(p, v, sizeof v);
        }
    }
    // Shared by CreateMesh and UpdateMesh. FillVertices comes first because it also validates the
    // skin and the extra uv sets, which the last two calls take as checked.
    void Upload(Mesh& m, const GpuMeshData& d) {
        FillVertices(d);
        size_t vbytes = scratch.size() * sizeof(float);
        size_t ibytes = d.indices.size() * sizeof(uint32_t);
        Fill(m.vbo, m.vboBytes, scratch.data(), vbytes, m.dynamic);
        Fill(m.ebo, m.eboBytes, d.indices.data(), ibytes, m.dynamic);
        UploadSkin(m, d);
        UploadExtraUvs(m, d);
    }
    /// Puts `bytes` into a buffer: new storage for a static mesh or one that outgrew it, an update
    /// in place for a dynamic mesh that fits.
    static void Fill(GLuint buffer, size_t& capacity, const void* data, size_t bytes, bool dynamic) {
        if (bytes > capacity || !dynamic) {
            // New storage keeps the buffer's name, so the vertex array that refers to it needs no
            // change. For a dynamic mesh holding 1000 bytes, an upload of 600 updates in place and
            // leaves the capacity at 1000, while one of 1200 comes here and raises it.
            glNamedBufferData(buffer, static_cast<GLsizeiptr>(bytes), data,
                              dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            capacity = bytes;
        } else if (bytes) {
            // Bytes beyond the new data keep their old contents, so a draw has to stay within the
            // index range of the latest upload. An empty upload to a dynamic mesh writes nothing.
            glNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(bytes), data);
        }
    }
    /// Takes away a second vertex buffer and the two attributes it fed (the mesh no longer has them).
    static void Drop(GLuint vao, GLuint& buffer, size_t& capacity, GLuint firstAttribute) {
        if (!buffer) return;
        glDisableVertexArrayAttrib(vao, firstAttribute);
        glDisableVertexArrayAttrib(vao, firstAttribute + 1);
        glDeleteBuffers(1, &buffer);
        buffer = 0;
        capacity = 0;
    }
    void UploadExtraUvs(Mesh& m, const GpuMeshData& d) {
        // One set is enough to need the buffer; the other is then written as zeros in the loop
        // below. A mesh updated without either loses the buffer it had.
        if (d.uv2.empty() && d.uv3.empty()) return Drop(m.vao, m.uvVbo, m.uvBytes, kExtraUvAttribute);
        size_t n = d.positions.size();
        std::vector<float> v(n * 4);
        for (size_t i = 0; i < n; ++i) {
            Vector2 a = d.uv2.empty() ? Vector2() : d.uv2[i];
            Vector2 b = d.uv3.empty() ? Vector2() : d.uv3[i];
            v[i * 4] = a.x;
            v[i * 4 + 1] = a.y;
            v[i * 4 + 2] = b.x;
            v[i * 4 + 3] = b.y;
        }
        // The vertex array is wired up once, when the buffer is made. Later uploads change only
        // the contents, since the name stays the same. Set 2 starts at byte 0 and set 3 at byte 8
        // of the 16-byte stride.
        if (!m.uvVbo) {
            glCreateBuffers(1, &m.uvVbo);
            glVertexArrayVertexBuffer(m.vao, kExtraUvBufferBinding, m.uvVbo, 0, 4 * sizeof(float));
            for (GLuint a = 0; a < 2; ++a) {
                glEnableVertexArrayAttrib(m.vao, kExtraUvAttribute + a);
                glVertexArrayAttribFormat(m.vao, kExtraUvAttribute + a, 2, GL_FLOAT, GL_FALSE,
                                          a * 2 * sizeof(float));
                glVertexArrayAttribBinding(m.vao, kExtraUvAttribute + a, kExtraUvBufferBinding);
            }
        }
        Fill(m.uvVbo, m.uvBytes, v.data(), v.size() * sizeof(float), m.dynamic);
    }
    // Runs before any buffer is written. Indices are limited by kMaxBones only; whether they fit
    // the palette of a particular draw is not known here.
    static void CheckSkin(const GpuMeshData& d) {
        if (d.boneWeights.empty()) return;
        if (d.boneWeights.size() != d.positions.size())
            throw GpuError("GlDevice: mesh has " + std::to_string(d.boneWeights.size()) +
                           " bone weights for " + std::to_string(d.positions.size()) + " positions");
        for (const BoneWeight& b : d.boneWeights)
            for (int i : {b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3})
                if (i < 0 || i >= kMaxBones)
                    throw GpuError("GlDevice: mesh bone index " + std::to_string(i) + " out of range");
    }
    void UploadSkin(Mesh& m, const GpuMeshData& d) {
        if (d.boneWeights.empty()) return Drop(m.vao, m.skinVbo, m.skinBytes, kSkinAttribute);
        std::vector<SkinVertex> v(d.boneWeights.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const BoneWeight& b = d.boneWeights[i];
            v[i] = {{static_cast<uint8_t>(b.boneIndex0), static_cast<uint8_t>(b.boneIndex1),
                     static_cast<uint8_t>(b.boneIndex2), static_cast<uint8_t>(b.boneIndex3)},
                    {b.weight0, b.weight1, b.weight2, b.weight3}};
        }
        const size_t bytes = v.size() * sizeof(SkinVertex);
        if (!m.skinVbo) {
            glCreateBuffers(1, &m.skinVbo);
            glVertexArrayVertexBuffer(m.vao, kSkinBufferBinding, m.skinVbo, 0, sizeof(SkinVertex));
            glEnableVertexArrayAttrib(m.vao, kSkinAttribute);
            glVertexArrayAttribIFormat(m.vao, kSkinAttribute, 4, GL_UNSIGNED_BYTE, 0);
            glVertexArrayAttribBinding(m.vao, kSkinAttribute, kSkinBufferBinding);
            glEnableVertexArrayAttrib(m.vao, kSkinAttribute + 1);
            // The weights start after the 4 index bytes of SkinVertex.
            glVertexArrayAttribFormat(m.vao, kSkinAttribute + 1, 4, GL_FLOAT, GL_FALSE, 4);
            glVertexArrayAttribBinding(m.vao, kSkinAttribute + 1, kSkinBufferBinding);
        }
        Fill(m.skinVbo, m.skinBytes, v.data(), bytes, m.dynamic);
    }
    /// Puts a skinned draw's palette in the bones block (nothing for other draws). Each new palette
    /// takes the next 16 KiB slot of a ring, so a draw the GPU has not run yet keeps its bones; a
    /// full ring is orphaned (new storage, the old one lives on until its draws are done) instead of
    /// waiting. A palette equal to the last one reuses its slot.
    void BindBones(const std::vector<Matrix4x4>& bones) {
        if (bones.empty()) return;
        if (bones.size() > static_cast<size_t>(kMaxBones))
            throw GpuError("GlDevice: a draw with " + std::to_string(bones.size()) + " bones, at most " +
                           std::to_string(kMaxBones));
        // 256 matrices of 64 bytes make 16384 bytes, so the ring of 64 slots takes 1 MiB. Slot
        // starts are multiples of 16 KiB, which meets the alignment GL demands of uniform buffer
        // offsets, 256 at most.
        constexpr size_t kSlot = static_cast<size_t>(kMaxBones) * sizeof(Matrix4x4);  // the block's size
        constexpr size_t kSlots = 64;
        // Compares the whole palette, so several sub-meshes or passes of one skinned object drawn
        // in a row upload it once. Two objects drawn alternately take a new slot each time.
        if (bones != bonesInUbo) {
            if (!bonesUbo) glCreateBuffers(1, &bonesUbo);
            // Slots run from 0 to 63. After slot 62 the next is 63; after 63 the test 64 >= 64
            // holds and the buffer gets new storage, starting again at 0. The negative offset
            // marks the first use, when the buffer has no storage yet.
            if (bonesOffset < 0 || bonesSlot + 1 >= kSlots) {
                glNamedBufferData(bonesUbo, static_cast<GLsizeiptr>(kSlot * kSlots), nullptr, GL_STREAM_DRAW);
                bonesSlot = 0;
            } else {
                ++bonesSlot;
            }
            bonesOffset = static_cast<GLintptr>(bonesSlot * kSlot);
            glNamedBufferSubData(bonesUbo, bonesOffset,
                                 static_cast<GLsizeiptr>(bones.size() * sizeof(Matrix4x4)), bones.data());
            bonesInUbo = bones;
        }
        // The whole slot is bound even for a short palette, because the range has to cover the
        // full block the shader declares. Matrices past the palette's end hold whatever the slot
        // held before, so a mesh may use only bones its draw supplies. The binding is made anew
        // for each skinned draw.
        glBindBufferRange(GL_UNIFORM_BUFFER, kBonesBlockBinding, bonesUbo, bonesOffset,
                          static_cast<GLsizeiptr>(kSlot));
    }
    // The texture bound to each unit, as far as this device knows (0 for unknown or none).
    std::array<GLuint, 32> unitTexture{};
    /// A deleted texture's name may be handed out again: no unit counts as holding it any more.
    void ForgetTexture(GLuint id) {
        for (GLuint& bound : unitTexture)
            if (bound == id) bound = 0;
    }

    // Finds a program's uniform by property id, or null when the program has none. The name lookup
    // happens once per program and id; afterwards the answer, also a negative one, comes from
    // byId. The pointer goes into a vector that a later first lookup may grow, so use it before
    // calling Find again.
    Uniform* Find(Program& p, int id) {
        if (id < 0) return nullptr;
        // Properties may be registered after the program was made. The table grows to the present
        // count plus 16 spare entries, so a few new ids do not each cause a resize, and the added
        // entries start as not looked up.
        if (static_cast<size_t>(id) >= p.byId.size())
            p.byId.resize(static_cast<size_t>(PropertyId::Count()) + 16, -2);
        int& slot = p.byId[static_cast<size_t>(id)];
        if (slot == -2) {
            auto it = p.byName.find(PropertyId::Name(id));
            if (it == p.byName.end()) {
                slot = -1;
            } else {
                slot = static_cast<int>(p.uniforms.size());
                p.uniforms.push_back(it->second);
            }
        }
        return slot < 0 ? nullptr : &p.uniforms[static_cast<size_t>(slot)];
    }
    void SetUniform(Program& p, const UniformValue& u, bool fromView);
};

// Opens a context, reads the driver's limits and then makes the screen, in that order: the limits
// need a current context and MakeScreen needs the limits. Since a constructor that throws runs no
// destructor, the window and context steps undo earlier ones by hand before throwing.
GlDevice::GlDevice(const Options& options) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.options = options;
    if (options.window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw GpuError(std::string("GlDevice: no window system: ") + SDL_GetError());
        // SDL reads these attributes when the window and context are created, so they have to be
        // set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    options.width, options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!d.window) {
            // The message is copied before the clean-up, because further SDL calls may replace it.
            std::string e = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw GpuError("GlDevice: cannot open a window: " + e);
        }
        d.sdlContext = SDL_GL_CreateContext(d.window);
        if (!d.sdlContext) {
            std::string e = SDL_GetError();
            SDL_DestroyWindow(d.window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw GpuError("GlDevice: no OpenGL 4.5 core context for the window: " + e);
        }
        SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    } else {
        // Mesa's surfaceless platform needs neither a display server nor a surface. Where it is
        // lacking, the default display is used below, with a small pbuffer.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            d.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        bool surfaceless = d.display != EGL_NO_DISPLAY;
        if (!surfaceless) d.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (d.display == EGL_NO_DISPLAY)
            throw GpuError("GlDevice: no EGL display (is Mesa's EGL installed?)");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d.display, &major, &minor))
            throw GpuError("GlDevice: " + EglError("eglInitialize"));
        if (!eglBindAPI(EGL_OPENGL_API)) throw GpuError("GlDevice: " + EglError("eglBindAPI(OpenGL)"));
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(d.display, configAttribs, &config, 1, &count);
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                         4,
                                         EGL_CONTEXT_MINOR_VERSION,
                                         5,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        // A surfaceless display may offer no configuration with pbuffer support, in which case
        // count is 0 and the context is made without one. That is enough here, as headless drawing
        // goes into framebuffers of the device's own.
        d.context =
            eglCreateContext(d.display, count ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
        if (d.context == EGL_NO_CONTEXT) {
            eglTerminate(d.display);
            throw GpuError("GlDevice: no OpenGL 4.5 core context: " + EglError("eglCreateContext"));
        }
        if (!surfaceless && count) {
            // The 16x16 surface exists only so that the context can be made current; MakeScreen
            // provides the image that is drawn into. On the surfaceless platform d.pbuffer stays
            // EGL_NO_SURFACE.
            const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
            d.pbuffer = eglCreatePbufferSurface(d.display, config, pbufferAttribs);
        }
        if (!eglMakeCurrent(d.display, d.pbuffer, d.pbuffer, d.context)) {
            std::string e = EglError("eglMakeCurrent");
            eglDestroyContext(d.display, d.context);
            eglTerminate(d.display);
            throw GpuError("GlDevice: " + e);
        }
    }
    // The version comes as ten times the major number plus the minor, so 4.5 is 45. The context
    // request alone is not relied on, because the direct state access calls used throughout are
    // core only from 4.5.
    if (epoxy_gl_version() < 45)
        throw GpuError("GlDevice: OpenGL 4.5 is required, the context has " +
                       std::to_string(epoxy_gl_version()));
    // Anisotropic filtering became core in 4.6 and is an extension before that. Without it the
    // query would be an error, and maxAnisotropy keeps its 1.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &d.maxAnisotropy);
    glGetIntegerv(GL_MAX_SAMPLES, &d.maxSamples);
    GLint colorSamples = 1, depthSamples = 1;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorSamples);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depthSamples);
    // Colour and depth textures share the lower limit. With limits of 8 and 4, textures asked for
    // 8 samples both get 4 and can be attached to one framebuffer, which needs equal counts.
    d.maxTextureSamples = std::min(colorSamples, depthSamples);
    d.samplesAsked = ValidSamples(options.antiAliasing);
    d.samples = Impl::Samples(d.samplesAsked, d.maxSamples);
    d.MakeScreen(options.width, options.height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, d.screenFbo);
    glViewport(0, 0, d.width, d.height);
    // Recorded along with the GL call so that a Clear before the first SetViewport covers the
    // whole screen.
    d.viewport = {0, 0, d.width, d.height};
}

// The GL objects go first, while the context still exists, and the window or EGL surface goes
// last. The context has to be current on the calling thread, since the delete calls act on
// whichever one is.
GlDevice::~GlDevice() {
    Impl& d = *impl_;
    for (auto& [h, p] : d.programs)
        glDeleteProgram(p.id);
    for (auto& [h, m] : d.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        if (m.skinVbo) glDeleteBuffers(1, &m.skinVbo);
        if (m.uvVbo) glDeleteBuffers(1, &m.uvVbo);
    }
    if (d.bonesUbo) glDeleteBuffers(1, &d.bonesUbo);
    for (auto& [h, t] : d.targets)
        glDeleteFramebuffers(1, &t);
    for (auto& [h, t] : d.textures)
        glDeleteTextures(1, &t.id);
    d.FreeScreen();
    if (d.window) {
        SDL_GL_DeleteContext(d.sdlContext);
        SDL_DestroyWindow(d.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
        eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (d.pbuffer != EGL_NO_SURFACE) eglDestroySurface(d.display, d.pbuffer);
        eglDestroyContext(d.display, d.context);
        // The display stays initialized: it is shared by every device of the process, and
        // terminating it unloads the driver, which a later device would have to load again.
        eglReleaseThread();
    }
}

// glGetString returns null when no context is current, which becomes an empty name here.
std::string GlDevice::renderer() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    return r ? reinterpret_cast<const char*>(r) : "";
}

std::string GlDevice::name() const {
    return "gl: " + renderer();
}

bool GlDevice::SupportsFormat(GpuTextureFormat) const {
    return true;
}  // all are core in 4.5

int GlDevice::screenWidth() const {
    return impl_->width;
}
int GlDevice::screenHeight() const {
    return impl_->height;
}

// Makes a new, undefined screen image even when the size is unchanged. Targets and the recorded
// viewport are left alone, so the caller sets a viewport that suits the new size.
void GlDevice::ResizeScreen(int width, int height) {
    if (width <= 0 || height <= 0) throw GpuError("GlDevice: screen size must be positive");
    if (impl_->window) {
        // A window the player resized already has the size: only the screen follows it.
        int w = 0, h = 0;
        SDL_GetWindowSize(impl_->window, &w, &h);
        if (w != width || h != height) SDL_SetWindowSize(impl_->window, width, height);
    }
    impl_->MakeScreen(width, height);
}

int GlDevice::screenSamples() const {
    return impl_->samplesAsked;
}

void GlDevice::SetScreenSamples(int samples) {
    Impl& d = *impl_;
    d.samplesAsked = ValidSamples(samples);
    int use = Impl::Samples(d.samplesAsked, d.maxSamples);
    // A different wish may come to the same count: going from 4 to 8 on a driver limited to 4
    // records the 8 but keeps the screen and its image.
    if (use == d.samples) return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Has to be found out before MakeScreen, which deletes the framebuffer and changes screenFbo.
    // Deleting a bound framebuffer makes GL fall back to 0, so the new one is bound again below,
    // but only if the screen was the target; another target stays bound.
    bool screenBound = static_cast<GLuint>(bound) == d.screenFbo;
    d.samples = use;
    d.MakeScreen(d.width, d.height);  // the old image is gone: a new frame draws it again
    if (screenBound) glBindFramebuffer(GL_FRAMEBUFFER, d.screenFbo);
}

uint32_t GlDevice::CreateTexture(const GpuTextureDesc& desc) {
    // 16384 is the texture size that each OpenGL 4.5 driver has to support.
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384)
        throw GpuError("GlDevice: texture size " + std::to_string(desc.width) + "x" +
                       std::to_string(desc.height));
    if (desc.samples < 1 || desc.samples > 8 || (desc.samples > 1 && desc.mipmaps))
        throw GpuError("GlDevice: " + std::to_string(desc.samples) + " samples" +
                       (desc.mipmaps ? " with a mip chain" : ""));
    Impl::Texture t{0, desc};
    // Stores the count really used, so the later tests for a multisampled texture agree with the
    // storage. A request for 4 samples on a driver that allows 1 becomes an ordinary texture that
    // can be sampled.
    t.desc.samples = Impl::Samples(desc.samples, impl_->maxTextureSamples);
    impl_->MakeStorage(t);
    if (!desc.name.empty())
        glObjectLabel(GL_TEXTURE, t.id, static_cast<GLsizei>(desc.name.size()), desc.name.c_str());
    uint32_t h = impl_->next++;
    impl_->textures[h] = t;
    return h;
}

// Replaces the pixels of mip level 0. A texture with a mip chain needs GenerateMipmaps afterwards,
// or its smaller levels keep their old or undefined contents. The array has to hold width times
// height pixels, since nothing here can check its length.
void GlDevice::UploadTexture(uint32_t texture, int width, int height, const Color32* rgba) {
    auto it = impl_->textures.find(texture);
    if (it == impl_->textures.end()) throw GpuError("GlDevice: unknown texture");
    auto& t = it->second;
    if (t.desc.format != GpuTextureFormat::RGBA8 || t.desc.samples > 1)
        throw GpuError("GlDevice: pixels can only be uploaded to RGBA8");
    if (width <= 0 || height <= 0) return;
    if (width != t.desc.width || height != t.desc.height) {
        // Immutable storage: a new size is a new texture object under the same handle.
        impl_->ForgetTexture(t.id);
        glDeleteTextures(1, &t.id);
        t.desc.width = width;
        t.desc.height = height;
        impl_->MakeStorage(t);
    }
    glTextureSubImage2D(t.id, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GlDevice::SetSampling(uint32_t texture, FilterMode filter, TextureWrapMode wrap, int anisoLevel) {
    auto it = impl_->textures.find(texture);
    if (it == impl_->textures.end()) throw GpuError("GlDevice: unknown texture");
    // The settings go into the desc as well as to GL, so a texture that UploadTexture rebuilds at
    // another size keeps them.
    it->second.desc.filter = filter;
    it->second.desc.wrap = wrap;
    it->second.desc.anisoLevel = anisoLevel;
    impl_->ApplySampling(it->second);
}

void GlDevice::GenerateMipmaps(uint32_t texture) {
    auto it = impl_->textures.find(texture);
    if (it == impl_->textures.end()) throw GpuError("GlDevice: unknown texture");
    // A single-level texture, multisampled ones included, has nothing to generate and is passed
    // over.
    if (it->second.levels > 1) glGenerateTextureMipmap(it->second.id);
}

void GlDevice::DestroyTexture(uint32_t texture) {
    auto it = impl_->textures.find(texture);
    if (it == impl_->textures.end()) return;
    impl_->ForgetTexture(it->second.id);
    glDeleteTextures(1, &it->second.id);
    impl_->textures.erase(it);
}

uint32_t GlDevice::CreateTarget(uint32_t colorTexture, uint32_t depthTexture) {
    if (!colorTexture && !depthTexture)
        throw GpuError("GlDevice: a target needs a colour or a depth texture");
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    // Only level 0 of the colour texture is drawn into; a target's smaller levels are filled by
    // GenerateMipmaps.
    if (colorTexture) {
        auto it = impl_->textures.find(colorTexture);
        if (it == impl_->textures.end()) throw GpuError("GlDevice: unknown colour texture");
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, it->second.id, 0);
    } else {
        // A depth-only target, such as a shadow map, has no colour image. Turning the draw and
        // read buffers off tells GL that none is expected.
        glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        glNamedFramebufferReadBuffer(fbo, GL_NONE);
    }
    if (depthTexture) {
        auto it = impl_->textures.find(depthTexture);
        if (it == impl_->textures.end()) throw GpuError("GlDevice: unknown depth texture");
        glNamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, it->second.id, 0);
    }
    GLenum status = glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &fbo);
        throw GpuError("GlDevice: render target incomplete (status 0x" + std::to_string(status) + ")");
    }
    uint32_t h = impl_->next++;
    impl_->targets[h] = fbo;
    return h;
}

void GlDevice::DestroyTarget(uint32_t target) {
    auto it = impl_->targets.find(target);
    if (it == impl_->targets.end()) return;
    glDeleteFramebuffers(1, &it->second);
    impl_->targets.erase(it);
}

// Describes the vertex layout once and then uploads. Everything is done by object name, so the
// vertex array bound for drawing, and currentVao with it, does not change.
uint32_t GlDevice::CreateMesh(const GpuMeshData& data) {
    Impl::Mesh m{};
    m.dynamic = data.dynamic;
    glCreateVertexArrays(1, &m.vao);
    glCreateBuffers(1, &m.vbo);
    glCreateBuffers(1, &m.ebo);
    glVertexArrayVertexBuffer(m.vao, 0, m.vbo, 0, kFloatsPerVertex * sizeof(float));
    glVertexArrayElementBuffer(m.vao, m.ebo);
    // The sizes follow the order in which FillVertices writes, and add up to kFloatsPerVertex. The
    // byte offsets come out as 0, 12, 24, 40, 56 and 64.
    const int sizes[] = {3, 3, 4, 4, 2, 2};
    int offset = 0;
    for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexArrayAttrib(m.vao, a);
        glVertexArrayAttribFormat(m.vao, a, sizes[a], GL_FLOAT, GL_FALSE,
                                  static_cast<GLuint>(offset * sizeof(float)));
        glVertexArrayAttribBinding(m.vao, a, 0);
        offset += sizes[a];
    }
    // Upload throws for bad data, and the mesh is not in the map yet, so the destructor would not
    // find its objects. The optional buffers are released too, as Upload may have made them before
    // failing.
    try {
        impl_->Upload(m, data);
    } catch (...) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        if (m.skinVbo) glDeleteBuffers(1, &m.skinVbo);
        if (m.uvVbo) glDeleteBuffers(1, &m.uvVbo);
        throw;
    }
    uint32_t h = impl_->next++;
    impl_->meshes[h] = m;
    return h;
}

// Data that fails the checks throws before any buffer is written, and the mesh keeps its former
// contents. Whether it is dynamic was settled in CreateMesh; data.dynamic is not read here.
void GlDevice::UpdateMesh(uint32_t mesh, const GpuMeshData& data) {
    auto it = impl_->meshes.find(mesh);
    if (it == impl_->meshes.end()) throw GpuError("GlDevice: unknown mesh");
    impl_->Upload(it->second, data);
}

void GlDevice::DestroyMesh(uint32_t mesh) {
    auto it = impl_->meshes.find(mesh);
    if (it == impl_->meshes.end()) return;
    // GL unbinds a deleted vertex array and may give its name to a new mesh. Without the reset,
    // Draw would take that new mesh for the one already bound.
    if (impl_->currentVao == it->second.vao) impl_->currentVao = 0;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    if (it->second.skinVbo) glDeleteBuffers(1, &it->second.skinVbo);
    if (it->second.uvVbo) glDeleteBuffers(1, &it->second.uvVbo);
    impl_->meshes.erase(it);
}

namespace {

// Compiles one stage and returns its name, which the caller has to delete. On failure the shader
// is deleted here and the driver's log goes into the exception.
GLuint Compile(GLenum stage, const std::string& src, const std::string& name) {
    GLuint s = glCreateShader(stage);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The log length may be 0, so the string has at least one character. It includes the
        // terminator, which is why the message below uses c_str and stops at the first zero.
        std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetShaderInfoLog(s, len, nullptr, log.data());
        glDeleteShader(s);
        throw GpuError("shader \"" + name + "\": " + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                       " stage does not compile: " + log.c_str());
    }
    return s;
}

}  // namespace

// Compiles, links and lists the active uniforms of a program. Values are not read back: each
// uniform starts as not known, so the first draw that gives it a value sends it.
uint32_t GlDevice::CreateProgram(const GpuProgramSource& source) {
    GLuint vs = Compile(GL_VERTEX_SHADER, source.vertex, source.name);
    GLuint fs = 0;
    try {
        fs = Compile(GL_FRAGMENT_SHADER, source.fragment, source.name);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    const char* attribs[] = {"k_Position", "k_Normal", "k_Tangent", "k_Color", "k_TexCoord0", "k_TexCoord1"};
    // Locations take effect at link time, so they are bound before it. They match the order of the
    // attributes in CreateMesh. Attributes 6 to 9 are not bound here, so the shader text has to
    // fix their locations itself.
    for (GLuint i = 0; i < 6; ++i)
        glBindAttribLocation(prog, i, attribs[i]);
    glLinkProgram(prog);
    // The linked program no longer needs the shaders. They stay attached, so GL only marks them
    // and frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(prog, len, nullptr, log.data());
        glDeleteProgram(prog);
        throw GpuError("shader \"" + source.name + "\" does not link: " + log.c_str());
    }
    Impl::Program p;
    p.id = prog;
    p.name = source.name;
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof name, &len, &size, &type, name);
        std::string n(name, static_cast<size_t>(len));
        // GL reports an array under the name of its first element, so k_Values[0] is stored as
        // k_Values and can be found by the plain property name. Members of a uniform block are
        // listed as well, with location -1, which the glUniform calls ignore.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        p.byName[n] = {glGetUniformLocation(prog, name), type};
    }
    uint32_t h = impl_->next++;
    impl_->programs[h] = std::move(p);
    return h;
}

void GlDevice::DestroyProgram(uint32_t program) {
    auto it = impl_->programs.find(program);
    if (it == impl_->programs.end()) return;
    // Forces the next Draw to call glUseProgram, even if a new program is given the same name.
    if (impl_->currentProgram == it->second.id) impl_->currentProgram = 0;
    glDeleteProgram(it->second.id);
    impl_->programs.erase(it);
}

// Binds the framebuffer for drawing and reading. GL keeps the viewport across this, so a target of
// another size needs a SetViewport as well.
void GlDevice::SetTarget(uint32_t target) {
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->Fbo(target));
}

void GlDevice::SetViewport(const RectInt& v) {
    glViewport(v.x, v.y, v.width, v.height);
    impl_->viewport = v;
}

void GlDevice::Clear(bool color, bool depth, Color c, float depthValue) {
    GLbitfield bits = 0;
    if (color) {
        // glClear obeys the colour and depth masks. After a draw with zWrite off, for instance,
        // the depth would not be cleared without opening the mask first.
        glColorMask(1, 1, 1, 1);
        glClearColor(c.r, c.g, c.b, c.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        glDepthMask(GL_TRUE);
        glClearDepth(depthValue);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // The masks may now differ from the cached state, so the next draw sends its state in full.
    impl_->stateKnown = false;
    if (!bits) return;
    // Only the viewport: a camera drawing into part of the target leaves the rest as it was.
    const RectInt& v = impl_->viewport;
    if (!impl_->scissorOn) glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.width, v.height);
    // The scissor test stays on after the clear. Draw turns it off, or sets its own rectangle,
    // before it issues anything.
    impl_->scissorOn = true;
    glClear(bits);
}

namespace {

/// How many of a uniform value's floats a uniform of this type takes; 0 for types a draw never sets.
size_t UniformFloats(GLenum type) {
    switch (type) {
        case GL_FLOAT:
        case GL_INT:
            return 1;
        case GL_FLOAT_VEC2:
            return 2;
        case GL_FLOAT_VEC3:
            return 3;
        case GL_FLOAT_VEC4:
            return 4;
        case GL_FLOAT_MAT4:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

// Gives the program one value unless it holds it already. A draw's own value over one that came with
// a view's shared values means the program no longer holds that view's values.
void GlDevice::Impl::SetUniform(Program& p, const UniformValue& u, bool fromView) {
    Uniform* slot = Find(p, u.id);
    if (!slot) return;
    // Suppose a view sets a colour and a draw then gives its own. The program still has the view's
    // revision but not its colour, so the revision goes to 0 and the next draw with view values
    // goes through them all again. The equality test below keeps that cheap. Both flags are
    // updated before that test, as an equal value changes hands too.
    if (slot->fromView && !fromView) p.viewRevision = 0;
    slot->fromView = fromView;

    const size_t floats = UniformFloats(slot->type);
    if (floats == 0) return;
    // Only the floats the type uses are compared, so a difference in the unused rest of a vec3
    // property, for example, sends nothing.
    if (slot->known &&
        std::equal(u.v.begin(), u.v.begin() + static_cast<std::ptrdiff_t>(floats), slot->value.begin()))
        return;
    std::copy(u.v.begin(), u.v.begin() + static_cast<std::ptrdiff_t>(floats), slot->value.begin());
    slot->known = true;
    switch (slot->type) {
        case GL_FLOAT:
            glUniform1f(slot->location, u.v[0]);
            break;
        case GL_FLOAT_VEC2:
            glUniform2f(slot->location, u.v[0], u.v[1]);
            break;
        case GL_FLOAT_VEC3:
            glUniform3f(slot->location, u.v[0], u.v[1], u.v[2]);
            break;
        case GL_FLOAT_VEC4:
            glUniform4fv(slot->location, 1, u.v.data());
            break;
        case GL_FLOAT_MAT4:
            // GL_FALSE means no transposition: the sixteen floats are taken column by column. The
            // count of 1 here and for vec4 sets just the first element of an array.
            glUniformMatrix4fv(slot->location, 1, GL_FALSE, u.v.data());
            break;
        case GL_INT:
            // Property values are floats throughout, so an integer uniform gets the value cut
            // towards zero: 2.9 arrives as 2.
            glUniform1i(slot->location, static_cast<GLint>(u.v[0]));
            break;
        default:
            break;
    }
}

// Drops what is remembered about the context, so the next draw sends everything again. The scissor
// test is really switched off, since its flag has no way to say unknown. The palette ring needs no
// reset, because BindBones binds its slot for each skinned draw.
void GlDevice::ForgetState() {
    Impl& d = *impl_;
    d.currentProgram = 0;
    d.currentVao = 0;
    d.stateKnown = false;
    glDisable(GL_SCISSOR_TEST);
    d.scissorOn = false;
    d.unitTexture.fill(0);
    for (auto& [id, program] : d.programs) {
        for (auto& u : program.uniforms)
            u.known = false;
        program.viewRevision = 0;
    }
}

// Draws into the framebuffer and viewport set earlier. The program is made current first because
// the glUniform calls act on the current program. Unknown program and mesh handles throw before GL
// state is touched.
void GlDevice::Draw(const GpuDraw& draw) {
    Impl& d = *impl_;
    auto pit = d.programs.find(draw.program);
    if (pit == d.programs.end()) throw GpuError("GlDevice: draw with an unknown program");
    auto mit = d.meshes.find(draw.mesh);
    if (mit == d.meshes.end()) throw GpuError("GlDevice: draw with an unknown mesh");
    Impl::Program& p = pit->second;
    if (d.currentProgram != p.id) {
        glUseProgram(p.id);
        d.currentProgram = p.id;
    }
    if (d.currentVao != mit->second.vao) {
        glBindVertexArray(mit->second.vao);
        d.currentVao = mit->second.vao;
    }
    d.ApplyState(draw.state);
    d.BindBones(draw.bones);
    if (draw.scissor) {
        if (!d.scissorOn) glEnable(GL_SCISSOR_TEST);
        glScissor(draw.scissorRect.x, draw.scissorRect.y, draw.scissorRect.width, draw.scissorRect.height);
        d.scissorOn = true;
    } else if (d.scissorOn) {
        glDisable(GL_SCISSOR_TEST);
        d.scissorOn = false;
    }
    // View values are skipped when the program already holds this revision. A caller therefore has
    // to use a new revision whenever the values change, and not 0, which a program has when it
    // holds none.
    if (draw.viewUniforms && p.viewRevision != draw.viewRevision) {
        for (const UniformValue& u : *draw.viewUniforms)
            d.SetUniform(p, u, true);
        p.viewRevision = draw.viewRevision;
    }
    // Follows the view values so that a draw's own value wins over a shared one of the same name.
    // It also has to follow the assignment above, since SetUniform may put the revision back to 0.
    for (const UniformValue& u : draw.uniforms)
        d.SetUniform(p, u, false);
    // Units are handed out in order to the textures the program really has. Of three bindings
    // whose second the program lacks, the first gets unit 0 and the third unit 1.
    GLint unit = 0;
    for (const TextureBinding& t : draw.textures) {
        Impl::Uniform* slot = d.Find(p, t.id);
        if (!slot) continue;
        auto tit = d.textures.find(t.texture);
        // An unknown or destroyed texture handle does not throw here. It binds 0, which empties
        // the unit instead of leaving an earlier draw's texture on it.
        const GLuint id = tit == d.textures.end() ? 0 : tit->second.id;
        const auto u = static_cast<size_t>(unit);
        // An id of 0 is bound each time, because a 0 in the record can also mean unknown. Units
        // beyond the 32 recorded ones are bound each time as well.
        if (u >= d.unitTexture.size() || d.unitTexture[u] != id || id == 0) {
            glBindTextureUnit(static_cast<GLuint>(unit), id);
            if (u < d.unitTexture.size()) d.unitTexture[u] = id;
        }
        // The sampler uniform remembers its unit in value[0]. It is sent again only when the
        // texture lands on a different unit than in this program's previous draw.
        if (!slot->known || slot->value[0] != static_cast<float>(unit)) {
            glUniform1i(slot->location, unit);
            slot->value[0] = static_cast<float>(unit);
            slot->known = true;
        }
        ++unit;
    }
    // The last argument is a byte offset into the element buffer: indexStart 6 becomes 24, as each
    // index takes 4 bytes. The range has to lie within the mesh's indices, which is not checked
    // here.
    glDrawElements(GL_TRIANGLES, draw.indexCount, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(draw.indexStart) * sizeof(uint32_t)));
}

// Copies the colour of one target into another, or into part of it, scaling where the sizes
// differ. Depth is not copied. Framebuffers are named in the blit, so the bound target stays as it
// was.
void GlDevice::CopyTarget(uint32_t source, uint32_t destination, const RectInt& into) {
    Impl& d = *impl_;
    auto size = [&](uint32_t target, int& w, int& h) {
        if (target == 0) {
            w = d.width;
            h = d.height;
            return;
        }
        GLuint fbo = d.Fbo(target);
        GLint tex = 0;
        glGetNamedFramebufferAttachmentParameteriv(fbo, GL_COLOR_ATTACHMENT0,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &tex);
        glGetTextureLevelParameteriv(static_cast<GLuint>(tex), 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(static_cast<GLuint>(tex), 0, GL_TEXTURE_HEIGHT, &h);
    };
    int sw, sh, dw, dh, dx = 0, dy = 0;
    size(source, sw, sh);
    size(destination, dw, dh);
    // An empty rectangle means the whole destination.
    if (into.width > 0 && into.height > 0) {
        dx = into.x;
        dy = into.y;
        dw = into.width;
        dh = into.height;
    }
    // The blit would be clipped to a leftover scissor rectangle.
    if (d.scissorOn) {
        glDisable(GL_SCISSOR_TEST);
        d.scissorOn = false;
    }
    GLuint from = source == 0 ? d.ResolveScreen() : d.Fbo(source);
    // GL cannot scale and resolve in one blit. The screen as source passes in any case, because
    // ResolveScreen has already given a single-sampled framebuffer; a multisampled target copied
    // at its own size is resolved by the blit.
    if ((sw != dw || sh != dh) && Impl::SamplesOf(from) > 0)
        throw GpuError("GlDevice: a multisampled target is copied only at its own size");
    // Equal sizes copy pixel for pixel with the nearest filter, and other sizes are smoothed with
    // the linear one.
    glBlitNamedFramebuffer(from, d.Fbo(destination), 0, 0, sw, sh, dx, dy, dx + dw, dy + dh,
                           GL_COLOR_BUFFER_BIT, sw == dw && sh == dh ? GL_NEAREST : GL_LINEAR);
}

// Waits for the GPU to finish the drawing it reads, then returns the pixels row by row from the
// bottom, as GL orders them. A rectangle without area gives an empty vector and touches nothing.
std::vector<Color32> GlDevice::ReadPixels(uint32_t target, const RectInt& r) {
    std::vector<Color32> out(static_cast<size_t>(std::max(r.width, 0)) *
                             static_cast<size_t>(std::max(r.height, 0)));
    if (out.empty()) return out;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint from = target == 0 ? impl_->ResolveScreen() : impl_->Fbo(target);
    if (target != 0 && Impl::SamplesOf(from) > 0)
        throw GpuError("GlDevice: a multisampled target is read after it is resolved");
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    // Framebuffer 0 is the window's, and its image before Present is in the back buffer. The
    // device's own framebuffers read from their colour attachment by default.
    if (from == 0) glReadBuffer(GL_BACK);
    glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    // Reading changes only the read binding, and it is put back so that the bound target remains
    // whole.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return out;
}

void GlDevice::Present() {
    Impl& d = *impl_;
    if (!d.window) {
        // Headless there is nothing to show, but the flush makes sure that queued commands get
        // started.
        glFlush();
        return;
    }
    if (d.samples > 1) d.ResolveScreen();  // into the window's back buffer
    SDL_GL_SwapWindow(d.window);           // the window's events are the input pump's to take
}

// Blocks until the GPU has carried out all commands given so far, unlike the flush in Present,
// which only submits them.
void GlDevice::Finish() {
    glFinish();
}

}  // namespace kestrel
