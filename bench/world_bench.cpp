// The sample world (content/sample-world, packed by the pack tool and opened as the client opens
// `--scene World`) with 200 running, skinned characters (each with its sword) and 20 fires, on
// llvmpipe (headless GlDevice): whole engine frames (Engine::Step: animation, skin palettes,
// particles, culling and drawing) against the same work done plainly on the same context: the
// Run clip's keys sampled into bone matrices by a plain loop, the skin palettes multiplied out, the
// same particle counts simulated in plain arrays, and the same meshes drawn with direct OpenGL calls
// (same shader sources and values). Frame times are whole frames (glFinish). The medians and the
// ratio engine/plain over the repetitions are printed at the end (run with
// --benchmark_repetitions=5 or more).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Joints.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/RenderManager.h"
#include "render/post/PostEffect.h"
#include "support/DirectGl.h"
#include "support/Interleave.h"
#include "support/PackTool.h"
#include "support/RunSummary.h"
#include "support/SampleWorld.h"
#include "support/TempDir.h"

using namespace kestrel;

namespace {

// The placement formulas below and the bone buffer of the plain loop depend on these counts: 200
// characters fill ten rows of 20, and 20 fires fill one row.
constexpr int kCharacters = 200, kFires = 20;
constexpr int kWidth = 640, kHeight = 360;
// Both sides advance by this fixed step whatever a frame really takes, so a slow machine animates
// and emits exactly as much per frame as a fast one.
constexpr double kDt = 1.0 / 30;
// Also serves as the mark that the world is built: BuildWorld returns at once while it is set.
// main releases it after the engine and the shaders.
std::shared_ptr<GlDevice> g_device;
// Directories the sample world is opened from. They have to outlive the packaged scenes, so main
// removes them last.
std::unique_ptr<testing_support::TempDir> g_streaming, g_persistent;

// Filled once by BuildWorld and read by both benchmarks. Index i means the same character or fire
// on both sides, which is how start times and places are matched.
std::vector<std::shared_ptr<GameObject>> g_characters, g_fires;
std::shared_ptr<Camera> g_camera;

Vector3 CharacterPlace(int i) {
    return {-12.35f + 1.3f * static_cast<float>(i % 20), 0, -6.0f + 1.5f * static_cast<float>(i / 20)};
}
// In a row in front of the characters.
Vector3 FirePlace(int i) {
    // Twenty fires from x = -11.4 to x = 11.4, one unit beyond the last character row at z = 7.5
    // and so nearer to the camera at z = 19.
    return {-11.4f + 1.2f * static_cast<float>(i), 0.1f, 8.5f};
}
// Each character starts its run at another point of the clip.
float StartTime(int i) {
    // Wraps at 0.8 s: character 21 starts at 0.777, character 22 at 0.814 - 0.8 = 0.014. Both
    // benchmarks call this, so their poses match frame by frame from the start.
    return std::fmod(0.037f * static_cast<float>(i), 0.8f);
}

// Builds the shared scene on the first call; later calls return at once, so either benchmark may
// run first and repetitions reuse the same objects. Everything the plain side copies (matrices,
// clip, fire settings) is read from this scene, so a change here reaches both sides.
void BuildWorld() {
    if (g_device) return;
    g_device = bench_support::OpenBenchDevice(kWidth, kHeight);
    g_streaming = std::make_unique<testing_support::TempDir>();
    g_persistent = std::make_unique<testing_support::TempDir>();
    testing_support::OpenSampleWorld(g_streaming->str(), g_persistent->str());
    SceneManager::LoadSceneImmediate("World");

    // These three names come from the packed scene; without one of them there is nothing to
    // measure, so the run stops with an exception instead of timing an incomplete picture.
    auto character = GameObject::Find("Character");
    auto fire = GameObject::Find("Campfire");
    auto cameraGo = GameObject::Find("NormCamera");
    if (!character || !fire || !cameraGo)
        throw std::runtime_error("the world lacks its character, fire or camera");
    // Index 0 keeps the object that came with the scene and the rest are clones of it, so 199
    // instances are made for 200 characters. The fires below follow the same pattern.
    for (int i = 0; i < kCharacters; ++i) {
        auto c = i == 0 ? character : Instantiate(character);
        c->transform()->SetPosition(CharacterPlace(i));
        // Spreads the headings over whole degrees from -30 to 29: i = 1 gives 37 - 30 = 7, i = 2
        // gives 74 % 60 - 30 = -16.
        c->transform()->SetRotation(Quaternion::Euler(0, static_cast<float>((i * 37) % 60) - 30.0f, 0));
        g_characters.push_back(c);
    }
    for (int i = 0; i < kFires; ++i) {
        auto f = i == 0 ? fire : Instantiate(fire);
        f->transform()->SetPosition(FirePlace(i));
        g_fires.push_back(f);
    }
    // The camera stands above and in front of the rows and looks down at their middle. The plain
    // side takes its matrices from this camera, so moving it here keeps both pictures alike.
    const Vector3 eye{0, 11, 19}, target{0, 0, 0.5f};
    cameraGo->transform()->SetPosition(eye);
    cameraGo->transform()->SetRotation(Quaternion::LookRotation(target - eye));
    g_camera = cameraGo->GetComponent<Camera>();
    // The engine's own work only, as the plain loop does it: the framework's passes on this camera
    // (the shadows, the custom renderers' registrations) are measured against the plain engine by
    // frame_bench, its post-processing by post_bench, the bodies and joints of the characters'
    // ragdolls by physics_bench; the interface and its camera draw nothing the plain loop draws, and
    // the agents have nowhere to go.
    if (auto manager = cameraGo->GetComponent<ardenvale::RenderManager>()) manager->SetEnabled(false);
    if (auto post = cameraGo->GetComponent<ardenvale::PostEffect>()) post->SetEnabled(false);
    if (auto ui = GameObject::Find("Interface")) ui->SetActive(false);
    // Destroys the components of one type on an object and its children. The type travels as an
    // empty std::type_identity value because a generic lambda has no named template parameter here
    // to pass it through.
    auto strip = [](GameObject& o, auto type) {
        using T = typename decltype(type)::type;
        for (auto& c : o.GetComponentsInChildren<T>())
            Object::DestroyImmediate(c);
    };
    // Runs after the cloning, so the clones are stripped as well. The joints go before the rigid
    // bodies they connect.
    for (auto& root : SceneManager::GetActiveScene()->GetRootGameObjects()) {
        strip(*root, std::type_identity<CharacterJoint>{});
        strip(*root, std::type_identity<Rigidbody>{});
        strip(*root, std::type_identity<Collider>{});
        strip(*root, std::type_identity<NavMeshAgent>{});
        strip(*root, std::type_identity<ardenvale::CustomRenderer>{});
    }
    Engine::Get().Step(kDt);  // the clips start playing
}

// The last frame of each side, to show that both drew a similar picture.
std::vector<Color32> g_engineImage, g_plainImage;
// Living particles at the end of the last frame of each side, printed by main so that a difference
// in particle load can be seen next to the times.
double g_engineParticles = 0, g_plainParticles = 0;

// Reads back target 0, the one both sides draw to. It is called after the timed loops, so the read
// is not part of a frame time.
std::vector<Color32> ScreenImage() {
    return g_device->ReadPixels(0, {0, 0, kWidth, kHeight});
}

// Times whole engine steps on the shared world. The warm-up step comes first and the clip times
// are set after it, so that step does not push the characters ahead of the plain loop, which also
// starts from StartTime and adds one step before it samples.
void BM_EngineFrame(benchmark::State& state) {
    BuildWorld();
    g_device->ForgetState();  // the plain loop may have run before, on the same context
    Engine::Get().Step(kDt);  // compiles and uploads what is new
    // Waits for the warm-up's drawing, which would otherwise be paid for by the first timed frame.
    g_device->Finish();
    for (int i = 0; i < kCharacters; ++i)  // both sides run the same clip times
        g_characters[static_cast<size_t>(i)]->GetComponent<Animation>()->GetState("Run")->time = StartTime(i);
    // Clears the draw count of the warm-up step, so that dividing by the iterations below gives
    // the draws of the timed frames alone.
    Graphics::ResetStats();
    for (auto _ : state) {
        Engine::Get().Step(kDt);
        // Without this wait the step could return while drawing is still queued, and the time
        // would cover little more than issuing the commands.
        g_device->Finish();
    }
    state.counters["draws/frame"] =
        static_cast<double>(Graphics::drawCalls()) / static_cast<double>(state.iterations());
    double particles = 0;
    for (auto& f : g_fires)
        particles += f->GetComponent<ParticleSystem>()->particleCount();
    g_engineParticles = particles;
    state.counters["particles"] = particles;
    // Must follow the timed loop directly: it captures the last engine frame before the plain side
    // draws over the same target.
    g_engineImage = ScreenImage();
}

// ---------------------------------------------------------------------------------------------
// The plain side.

struct Program {
    // A linked program with the locations of its uniforms, looked up once. A location stays -1
    // when the program has no such active uniform, and OpenGL ignores a glUniform call on -1; that
    // is what lets setCommon send the same values to different shaders.
    GLuint id = 0;
    GLint model = -1, inverse = -1, v = -1, p = -1, vp = -1, color = -1, st = -1, lightDir = -1,
          lightColor = -1, ambient = -1, tex = -1, cameraPos = -1;
    GLint loc(const char* n) const { return glGetUniformLocation(id, n); }
};

// Builds a plain program from the shader the engine has registered under this name, so both sides
// run the same source. `defines` selects a variant, such as the skinned one. Throws when the name
// is unknown; the caller deletes the program.
Program MakeProgram(const std::string& shaderName, const std::string& defines) {
    auto shader = Shader::Find(shaderName);
    if (!shader) throw std::runtime_error("no shader " + shaderName);
    Program pr;
    pr.id = bench_support::DirectProgram(*shader, 0, defines);
    pr.model = pr.loc("k_ObjectToWorld");
    pr.inverse = pr.loc("k_WorldToObject");
    pr.v = pr.loc("k_MatrixV");
    pr.p = pr.loc("k_MatrixP");
    pr.vp = pr.loc("k_MatrixVP");
    pr.color = pr.loc("_Color");
    pr.st = pr.loc("_MainTex_ST");
    pr.lightDir = pr.loc("k_MainLightDir");
    pr.lightColor = pr.loc("k_MainLightColor");
    pr.ambient = pr.loc("k_AmbientColor");
    pr.tex = pr.loc("_MainTex");
    pr.cameraPos = pr.loc("k_WorldSpaceCameraPos");
    return pr;
}

// A mesh in the device's interleaved layout (position, normal, tangent, colour, uv0, uv1), with
// bone indices and weights in a second buffer when it has them.
struct GlMesh {
    // `skin` stays 0 for a mesh without bone weights. Copies of this struct share the same GL
    // objects, so just one of them may be passed to Free.
    GLuint vao = 0, vbo = 0, ebo = 0, skin = 0;
    std::vector<std::pair<GLintptr, GLsizei>> submeshes;  // byte offset, index count
};

// Copies a mesh into GL buffers and records one index range per submesh. The caller owns the
// result and gives it back with Free. The direct state access calls leave the current vertex array
// and buffer bindings untouched.
GlMesh Upload(const Mesh& mesh) {
    GlMesh g;
    const auto& p = mesh.vertices();
    const auto& n = mesh.normals();
    const auto& uv = mesh.uv();
    const auto& col = mesh.colors();
    std::vector<float> verts;
    for (size_t i = 0; i < p.size(); ++i) {
        // A mesh may lack normals, texture coordinates or colours; the vertex then gets an upward
        // normal, (0, 0) or white, so that each vertex has the full 18 floats. The tangent is a
        // constant and the second uv pair is zero.
        Vector3 nn = i < n.size() ? n[i] : Vector3{0, 1, 0};
        Vector2 t = i < uv.size() ? uv[i] : Vector2{0, 0};
        Color c = i < col.size() ? col[i] : Color::white();
        float v[18] = {p[i].x, p[i].y, p[i].z, nn.x, nn.y, nn.z, 1,   0, 0,
                       1,      c.r,    c.g,    c.b,  c.a,  t.x,  t.y, 0, 0};
        verts.insert(verts.end(), v, v + 18);
    }
    std::vector<uint32_t> indices;
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        auto tri = mesh.GetTriangles(s);
        // The offset has to be taken before the indices are appended. If the first submesh has 36
        // indices, the second starts at byte 36 * 4 = 144. Both submeshes share one index buffer.
        g.submeshes.push_back({static_cast<GLintptr>(indices.size() * 4), static_cast<GLsizei>(tri.size())});
        for (int i : tri)
            indices.push_back(static_cast<uint32_t>(i));
    }
    glCreateVertexArrays(1, &g.vao);
    glCreateBuffers(1, &g.vbo);
    glCreateBuffers(1, &g.ebo);
    glNamedBufferData(g.vbo, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(),
                      GL_STATIC_DRAW);
    glNamedBufferData(g.ebo, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    // The stride of 18 floats is the sum of the component counts in `sizes` below (3 + 3 + 4 + 4 +
    // 2 + 2); changing one of them means changing the others, the vertex array above and the
    // particle vertices in BM_PlainFrame.
    glVertexArrayVertexBuffer(g.vao, 0, g.vbo, 0, 18 * sizeof(float));
    glVertexArrayElementBuffer(g.vao, g.ebo);
    const int sizes[] = {3, 3, 4, 4, 2, 2};
    // Counted in floats and turned into bytes at the call: the six attributes start at floats 0,
    // 3, 6, 10, 14 and 16, that is at bytes 0, 12, 24, 40, 56 and 64.
    int off = 0;
    for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexArrayAttrib(g.vao, a);
        glVertexArrayAttribFormat(g.vao, a, sizes[a], GL_FLOAT, GL_FALSE,
                                  static_cast<GLuint>(off * sizeof(float)));
        glVertexArrayAttribBinding(g.vao, a, 0);
        off += sizes[a];
    }
    const auto& bw = mesh.boneWeights();
    if (!bw.empty()) {
        // Twenty bytes: four index bytes, then four floats. The weights therefore start at byte 4,
        // which is the offset given for attribute 7 below. One byte per index limits a skeleton to
        // 256 bones, the size of one slot in the bone buffer.
        struct SkinVertex {
            uint8_t index[4];
            float weight[4];
        };
        std::vector<SkinVertex> sv;
        for (const BoneWeight& b : bw)
            sv.push_back({{static_cast<uint8_t>(b.boneIndex0), static_cast<uint8_t>(b.boneIndex1),
                           static_cast<uint8_t>(b.boneIndex2), static_cast<uint8_t>(b.boneIndex3)},
                          {b.weight0, b.weight1, b.weight2, b.weight3}});
        glCreateBuffers(1, &g.skin);
        glNamedBufferData(g.skin, static_cast<GLsizeiptr>(sv.size() * sizeof(SkinVertex)), sv.data(),
                          GL_STATIC_DRAW);
        // The skin data is a second vertex stream on binding 1, read in step with binding 0, so
        // the weights must be in the order of the mesh's vertices.
        glVertexArrayVertexBuffer(g.vao, 1, g.skin, 0, sizeof(SkinVertex));
        glEnableVertexArrayAttrib(g.vao, 6);
        glVertexArrayAttribIFormat(g.vao, 6, 4, GL_UNSIGNED_BYTE, 0);
        glVertexArrayAttribBinding(g.vao, 6, 1);
        glEnableVertexArrayAttrib(g.vao, 7);
        glVertexArrayAttribFormat(g.vao, 7, 4, GL_FLOAT, GL_FALSE, 4);
        glVertexArrayAttribBinding(g.vao, 7, 1);
    }
    return g;
}

// Works for meshes without skin data too, since glDeleteBuffers ignores the name 0.
void Free(GlMesh& g) {
    glDeleteVertexArrays(1, &g.vao);
    GLuint b[] = {g.vbo, g.ebo, g.skin};
    glDeleteBuffers(3, b);
}

// Creates a texture with a single level and returns its name, which the caller deletes. A null
// pointer, a texture of another class or one of zero width becomes a single white pixel, so a
// material without a texture still has something to sample.
GLuint UploadTexture(const Texture* t) {
    const auto* tex = dynamic_cast<const Texture2D*>(t);
    const uint8_t white[4] = {255, 255, 255, 255};
    GLuint id;
    glCreateTextures(GL_TEXTURE_2D, 1, &id);
    if (!tex || tex->width() == 0) {
        glTextureStorage2D(id, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(id, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    } else {
        glTextureStorage2D(id, 1, GL_RGBA8, tex->width(), tex->height());
        // Reads four bytes for each pixel, so pixels() has to hold width * height RGBA values.
        glTextureSubImage2D(id, 0, 0, 0, tex->width(), tex->height(), GL_RGBA, GL_UNSIGNED_BYTE,
                            tex->pixels().data());
    }
    glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(id, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(id, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

// What one material sets for the plain draws.
struct PlainMaterial {
    Color color;
    // Tiling in x and y, offset in z and w, the order in which materialOf fills it for
    // _MainTex_ST.
    Vector4 st;
    // Borrowed from the texture table of BM_PlainFrame, where several materials can share one
    // name; it is deleted there, not here.
    GLuint texture = 0;
};

struct PlainDraw {  // a static mesh
    // Points into the mesh table of BM_PlainFrame. A std::map does not move its elements when more
    // are added, so the pointer holds until the table is gone.
    const GlMesh* mesh;
    Matrix4x4 model;
    std::vector<PlainMaterial> materials;
};

// One key track of the clip, bound to a bone of the plain skeleton.
struct PlainTrack {
    // Borrowed from the clip, whose tracks must stay in place while the plain loop runs.
    const TransformTrack* track;
    int node;
};

// One character: its skeleton as a flat array, parents first.
struct PlainCharacter {
    // The character's own place in the world, read once, as the characters run on the spot.
    Matrix4x4 root;
    float time = 0;
    // The local pose starts as a copy of the loaded one, and the tracks then overwrite what they
    // animate. A bone without a track keeps its loaded values.
    std::vector<Vector3> position, scale;
    std::vector<Quaternion> rotation;
    // Rebuilt in each frame from the local pose: `world` has one matrix per skeleton node,
    // `palette` one per bind pose of the skin. The two are numbered differently; boneNode leads
    // from one to the other.
    std::vector<Matrix4x4> world;
    std::vector<Matrix4x4> palette;
};

// What all characters share: the hierarchy, the loaded pose and the bound tracks. Each
// PlainCharacter adds its own time and pose.
struct PlainSkeleton {
    std::vector<int> parent;               // -1: below the character's root
    std::vector<Vector3> position, scale;  // the pose as loaded
    std::vector<Quaternion> rotation;
    std::vector<int> boneNode;  // per bind pose
    std::vector<PlainTrack> tracks;
    // The node that carries the sword; swordLocal places the sword relative to it.
    int handNode = -1;
    Matrix4x4 swordLocal;
    float length = 0;
};

// The clip's key values at `time`: linear keys, rotations normalised-lerped, as the clip says.
Vector4 SampleLinear(const TransformTrack& t, float time) {
    // Four values per key for rotations, three for the rest. The values lie one key after another,
    // so key i begins at i * w, and the missing fourth value reads as 0.
    const int w = t.width();
    const auto& k = t.times;
    const float* v = t.values.data();
    auto at = [&](size_t i) {
        return Vector4{v[i * w], v[i * w + 1], v[i * w + 2], w == 4 ? v[i * w + 3] : 0.0f};
    };
    // Times outside the keys hold the first or the last value. These two returns also guarantee
    // that the search below finds a key on either side; the track must have at least one key.
    if (time <= k.front()) return at(0);
    if (time >= k.back()) return at(k.size() - 1);
    // Finds the first key later than `time`. With keys at 0, 0.4 and 0.8 and a time of 0.5, hi is
    // 2, lo is 1 and f is 0.1 / 0.4 = 0.25. Keys sharing one time are stepped over together, so
    // the division is never by zero.
    size_t hi = static_cast<size_t>(std::upper_bound(k.begin(), k.end(), time) - k.begin());
    size_t lo = hi - 1;
    const float f = (time - k[lo]) / (k[hi] - k[lo]);
    Vector4 a = at(lo), b = at(hi);
    // q and -q are the same rotation. Turning b to the side of a makes the blend take the short
    // way round.
    if (w == 4 && a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
    Vector4 r{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
    if (w == 4) {
        // A straight blend between two unit quaternions is shorter than 1 (halfway between
        // perpendicular ones it is about 0.707), and a rotation of that length would scale the
        // bone.
        const float l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        r = {r.x / l, r.y / l, r.z / l, r.w / l};
    }
    return r;
}

// The particles of one fire, as plain arrays: the fire's emission settings, simulated in world
// space (the fires stand still, so their local space is the world's, moved).
struct PlainFire {
    // The five vectors below are parallel: index k is one particle in all of them, so adding or
    // removing must touch each one.
    Vector3 origin;
    // The fraction of a particle still owed, carried from step to step so that low rates are not
    // rounded away.
    float emitDebt = 0;
    uint32_t seed = 1;
    std::vector<Vector3> pos, vel;
    std::vector<float> age, life, size;
    // A linear congruential generator on wrapping 32-bit arithmetic. The upper 24 bits divided by
    // 2^24 give a value from 0 up to but not including 1, which a float holds exactly. Each call
    // advances the seed, so the order of calls decides what a particle gets.
    float Random() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }
};

// Does the frame's work by hand. The part before the loop is untimed: it copies meshes, textures,
// skeleton, clip tracks and fire settings from the shared scene into its own GL objects and flat
// arrays. Each timed frame then poses, simulates, builds vertices and draws. At the end it deletes
// its GL objects and has the device forget its cached state.
void BM_PlainFrame(benchmark::State& state) {
    BuildWorld();
    Program diffuse = MakeProgram("Prismwork/Diffuse", "");
    Program skinned = MakeProgram("Prismwork/Diffuse", "#define SKINNED 1\n");
    Program particles = MakeProgram("Prismwork/Particles/AlphaBlended", "");
    Program sky = MakeProgram("Prismwork/Skybox/Gradient", "");

    std::map<const Mesh*, GlMesh> meshes;
    std::map<const Texture*, GLuint> textures;
    // Uploads a mesh on first use and returns the same copy afterwards, so a mesh used by many
    // objects lies in GL memory once, and the later Free loop meets it once.
    auto meshOf = [&](const Mesh* m) -> const GlMesh* {
        auto it = meshes.find(m);
        if (it == meshes.end()) it = meshes.emplace(m, Upload(*m)).first;
        return &it->second;
    };
    auto materialOf = [&](const Material& m) {
        PlainMaterial pm;
        pm.color = m.GetColor("_Color");
        const Vector2 s = m.GetTextureScale("_MainTex"), o = m.GetTextureOffset("_MainTex");
        pm.st = {s.x, s.y, o.x, o.y};
        auto t = m.GetTexture("_MainTex");
        // A null texture is a key like any other here: materials without a texture share the one
        // white pixel made by UploadTexture.
        auto it = textures.find(t.get());
        if (it == textures.end()) it = textures.emplace(t.get(), UploadTexture(t.get())).first;
        pm.texture = it->second;
        return pm;
    };
    auto materialsOf = [&](const Renderer& r) {
        std::vector<PlainMaterial> out;
        for (auto& m : r.sharedMaterials())
            out.push_back(materialOf(*m));
        return out;
    };

    // Static meshes: everything drawn that is not a character's body or sword.
    auto isCharacterPart = [](const Transform* t) {
        // Starts at the object itself and climbs to the root; an Animation on the way marks a
        // character. Without this test the swords would be drawn twice, once here at a fixed place
        // and once with the hand.
        for (; t; t = t->parent())
            if (t->gameObject()->GetComponent<Animation>()) return true;
        return false;
    };
    std::vector<PlainDraw> statics;
    for (auto& root : SceneManager::GetActiveScene()->GetRootGameObjects())
        for (auto& r : root->GetComponentsInChildren<MeshRenderer>()) {
            if (isCharacterPart(r->transform())) continue;
            auto f = r->gameObject()->GetComponent<MeshFilter>();
            // The matrix is taken once, before the timing, so these objects are expected to stand
            // still.
            statics.push_back({meshOf(f->sharedMesh.get()), r->drawMatrix(), materialsOf(*r)});
        }

    // The skeleton of the first character, and its clip, body and sword.
    auto first = g_characters.front();
    auto body = first->GetComponentInChildren<SkinnedMeshRenderer>();
    auto swordRenderer = first->GetComponentInChildren<MeshRenderer>();
    auto clip = first->GetComponent<Animation>()->GetState("Run")->clip();
    PlainSkeleton skel;
    skel.length = clip->length;
    std::map<const Transform*, int> nodeOf;
    std::map<std::string, int> nodeByPath;
    // Numbers the bones depth first: a node takes its index before its children do, so a parent's
    // index is smaller than theirs, and the frame loop can compute world matrices in one forward
    // pass. The lambda receives itself as `self` because it cannot name itself. The path it builds
    // is what the clip's tracks are matched against.
    auto walk = [&](auto&& self, Transform* t, int parent, const std::string& path) -> void {
        const int i = static_cast<int>(skel.parent.size());
        nodeOf[t] = i;
        nodeByPath[path] = i;
        skel.parent.push_back(parent);
        skel.position.push_back(t->localPosition());
        skel.rotation.push_back(t->localRotation());
        skel.scale.push_back(t->localScale());
        for (int c = 0; c < t->childCount(); ++c) {
            Transform* child = t->GetChild(c);
            if (child->gameObject()->GetComponent<MeshRenderer>()) continue;  // the sword
            self(self, child, i, path + "/" + child->gameObject()->name());
        }
    };
    Transform* armature = first->transform()->Find("Armature");
    walk(walk, armature, -1, "Armature");
    // Translates the skin's bone order into node numbers. `at` throws for a bone outside the
    // armature, which would otherwise pick up a wrong matrix unnoticed.
    for (Transform* b : body->bones())
        skel.boneNode.push_back(nodeOf.at(b));
    skel.handNode = nodeOf.at(swordRenderer->transform()->parent());
    skel.swordLocal =
        Matrix4x4::TRS(swordRenderer->transform()->localPosition(),
                       swordRenderer->transform()->localRotation(), swordRenderer->transform()->localScale());
    // Tracks whose path names no node of the skeleton are left out, so the frame loop needs no
    // test for them.
    for (const TransformTrack& t : clip->tracks())
        if (auto it = nodeByPath.find(t.path); it != nodeByPath.end())
            skel.tracks.push_back({&t, it->second});
    const std::vector<Matrix4x4>& bindposes = body->sharedMesh->bindposes();
    const GlMesh* bodyMesh = meshOf(body->sharedMesh.get());
    const GlMesh* swordMesh = meshOf(swordRenderer->GetComponent<MeshFilter>()->sharedMesh.get());
    const auto bodyMaterials = materialsOf(*body);
    const auto swordMaterials = materialsOf(*swordRenderer);

    std::vector<PlainCharacter> characters(kCharacters);
    for (int i = 0; i < kCharacters; ++i) {
        PlainCharacter& c = characters[static_cast<size_t>(i)];
        // Multiplied in at nodes whose parent is -1. World matrices, and the palettes made from
        // them, therefore already include the character's place.
        c.root = g_characters[static_cast<size_t>(i)]->transform()->localToWorldMatrix();
        c.time = StartTime(i);
        c.position = skel.position;
        c.rotation = skel.rotation;
        c.scale = skel.scale;
        c.world.resize(skel.parent.size());
        c.palette.resize(skel.boneNode.size());
    }

    // The fires' settings as the scene gives them.
    auto ps = g_fires.front()->GetComponent<ParticleSystem>();
    const auto& main = ps->main;
    std::vector<PlainFire> fires(kFires);
    for (int i = 0; i < kFires; ++i) {
        fires[static_cast<size_t>(i)].origin = g_fires[static_cast<size_t>(i)]->transform()->position();
        // A separate fixed seed for each fire: the fires do not flicker in step, yet each
        // repetition simulates the same particles.
        fires[static_cast<size_t>(i)].seed = 1234u + static_cast<uint32_t>(i);
    }
    const float rate = ps->emission.rateOverTime;
    // For these three, x is the lower and y the upper end of the range a new particle draws from.
    const Vector2 lifetime{main.startLifetime.constantMin, main.startLifetime.constantMax};
    const Vector2 speed{main.startSpeed.constantMin, main.startSpeed.constantMax};
    const Vector2 size{main.startSize.constantMin, main.startSize.constantMax};
    const Color startColor = main.startColor;
    const float gravity = main.gravityModifier * 9.81f;
    // The cone's angle is converted from degrees to radians for the sines and cosines in
    // `simulate`.
    const float radius = ps->shape.radius, angle = ps->shape.angle * 3.14159265f / 180.0f;
    // The fires are turned so that their cone opens up the world y axis, as the particles here do.
    const auto fireMaterial =
        materialOf(*g_fires.front()->GetComponent<ParticleSystemRenderer>()->sharedMaterial());
    GLuint particleVao = 0, particleVbo = 0, particleEbo = 0;
    glCreateVertexArrays(1, &particleVao);
    glCreateBuffers(1, &particleVbo);
    glCreateBuffers(1, &particleEbo);
    {
        std::vector<uint32_t> quads;
        // A fixed index pattern for up to 4096 quads: quad 1 uses vertices 4, 5, 6 and 4, 6, 7.
        // The frame loop draws from it without a check, so the living particles of all fires
        // together must stay within that number.
        for (uint32_t q = 0; q < 4096; ++q)
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                quads.push_back(q * 4 + k);
        glNamedBufferData(particleEbo, static_cast<GLsizeiptr>(quads.size() * 4), quads.data(),
                          GL_STATIC_DRAW);
        glVertexArrayElementBuffer(particleVao, particleEbo);
        // The vertex buffer has no storage yet. The vertex array refers to it by name, so the new
        // storage it gets in each frame needs no rebinding. The attributes repeat the layout made
        // in Upload, as the shaders expect the same one.
        glVertexArrayVertexBuffer(particleVao, 0, particleVbo, 0, 18 * sizeof(float));
        const int sizes[] = {3, 3, 4, 4, 2, 2};
        int off = 0;
        for (GLuint a = 0; a < 6; ++a) {
            glEnableVertexArrayAttrib(particleVao, a);
            glVertexArrayAttribFormat(particleVao, a, sizes[a], GL_FLOAT, GL_FALSE,
                                      static_cast<GLuint>(off * sizeof(float)));
            glVertexArrayAttribBinding(particleVao, a, 0);
            off += sizes[a];
        }
    }
    // Prewarmed as the engine's fires are: one cycle run before the first frame.
    auto simulate = [&](PlainFire& f, float dt) {
        // No increment in the header: a dead particle is overwritten by the last one, and index k
        // must then be visited again, since the moved particle has not been aged yet. This keeps
        // the arrays dense at the cost of their order.
        for (size_t k = 0; k < f.pos.size();) {
            f.age[k] += dt;
            if (f.age[k] >= f.life[k]) {
                f.pos[k] = f.pos.back(), f.vel[k] = f.vel.back(), f.age[k] = f.age.back();
                f.life[k] = f.life.back(), f.size[k] = f.size.back();
                f.pos.pop_back(), f.vel.pop_back(), f.age.pop_back(), f.life.pop_back(), f.size.pop_back();
                continue;
            }
            // Velocity changes before position, so the new speed already counts in this step.
            f.vel[k].y -= gravity * dt;
            f.pos[k] = f.pos[k] + f.vel[k] * dt;
            ++k;
        }
        // At a rate of 20 a second and steps of 1/30 s the debt grows by 0.667: the first step
        // emits nothing, the second reaches 1.333, emits one and keeps 0.333. New particles are
        // added after the ageing loop, so they first move in the next step.
        f.emitDebt += rate * dt;
        while (f.emitDebt >= 1) {
            f.emitDebt -= 1;
            // The square root spreads the starting points evenly over the disc: a quarter of the
            // draws fall within half the radius, which is a quarter of the area. Without it they
            // would crowd at the centre.
            const float a = f.Random() * 6.2831853f, r = radius * std::sqrt(f.Random());
            const float tilt = angle * f.Random();
            // A unit vector that leans away from the world y axis by `tilt`, towards the side of
            // the disc the particle starts on; a tilt of 0 gives (0, 1, 0).
            Vector3 dir{std::sin(tilt) * std::cos(a), std::cos(tilt), std::sin(tilt) * std::sin(a)};
            f.pos.push_back(f.origin + Vector3{r * std::cos(a), 0, r * std::sin(a)});
            f.vel.push_back(dir * (speed.x + (speed.y - speed.x) * f.Random()));
            f.age.push_back(0);
            f.life.push_back(lifetime.x + (lifetime.y - lifetime.x) * f.Random());
            f.size.push_back(size.x + (size.y - size.x) * f.Random());
        }
    };
    // 60 steps of 1/30 s, two simulated seconds for each fire, all before the timing.
    for (auto& f : fires)
        for (int s = 0; s < 60; ++s)
            simulate(f, 1.0f / 30);

    // Camera, light and sky are read once, so nothing in the scene may move them between the
    // frames of this loop.
    const Matrix4x4 view = g_camera->worldToCameraMatrix(), proj = g_camera->projectionMatrix();
    const Matrix4x4 vp = proj * view;
    const Vector3 camPos = g_camera->transform()->position();
    const Vector3 camRight = g_camera->transform()->right(), camUp = g_camera->transform()->up();
    auto sun = Light::MainLight();
    const Vector3 ld = sun->transform()->forward();
    const Color lc = sun->color * sun->intensity;
    const Color amb = RenderSettings::ambientLight;
    const Material* skyMaterial = RenderSettings::skybox.get();
    const GlMesh* triangle = meshOf(Mesh::FullscreenTriangle().get());
    GLuint bonesUbo = 0;
    glCreateBuffers(1, &bonesUbo);
    // One slot holds 256 matrices, 16 KiB at 64 bytes each. That is a multiple of 256, the largest
    // offset alignment OpenGL lets an implementation demand for uniform buffers, so each slot can
    // be bound by its offset. A palette must not exceed the slot, or it would run into the next
    // character's.
    const GLsizeiptr kSlot = 256 * sizeof(Matrix4x4);
    glNamedBufferData(bonesUbo, kSlot * kCharacters, nullptr, GL_STREAM_DRAW);
    std::vector<float> particleVerts;
    const Matrix4x4 identity = Matrix4x4::identity();

    // Lets the device bind its own screen target and then asks OpenGL which framebuffer that is,
    // since it need not be framebuffer 0. The frames are drawn there, and ScreenImage reads the
    // same target.
    g_device->SetTarget(0);
    GLint screen = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);

    // Makes the program current and sends what stays the same for all its draws. It has to run
    // before drawMesh with the same program, because glUniform calls act on the current program.
    auto setCommon = [&](const Program& pr) {
        glUseProgram(pr.id);
        glUniformMatrix4fv(pr.v, 1, GL_FALSE, view.data());
        glUniformMatrix4fv(pr.p, 1, GL_FALSE, proj.data());
        glUniformMatrix4fv(pr.vp, 1, GL_FALSE, vp.data());
        // The sun's forward vector is the way its light travels; the shader gets the opposite, the
        // direction towards the light.
        glUniform4f(pr.lightDir, -ld.x, -ld.y, -ld.z, 0);
        glUniform4f(pr.lightColor, lc.r, lc.g, lc.b, lc.a);
        glUniform4f(pr.ambient, amb.r, amb.g, amb.b, amb.a);
        glUniform4f(pr.cameraPos, camPos.x, camPos.y, camPos.z, 1);
        glUniform1i(pr.tex, 0);
    };
    // Draws each submesh with the material of the same index. Submeshes without a material, and
    // materials without a submesh, are passed over.
    auto drawMesh = [&](const Program& pr, const GlMesh& m, const Matrix4x4& model,
                        const std::vector<PlainMaterial>& mats) {
        Matrix4x4 inv = model.inverse();
        glUniformMatrix4fv(pr.model, 1, GL_FALSE, model.data());
        glUniformMatrix4fv(pr.inverse, 1, GL_FALSE, inv.data());
        glBindVertexArray(m.vao);
        for (size_t s = 0; s < m.submeshes.size() && s < mats.size(); ++s) {
            const PlainMaterial& pm = mats[s];
            glUniform4f(pr.color, pm.color.r, pm.color.g, pm.color.b, pm.color.a);
            glUniform4f(pr.st, pm.st.x, pm.st.y, pm.st.z, pm.st.w);
            glBindTextureUnit(0, pm.texture);
            glDrawElements(GL_TRIANGLES, m.submeshes[s].second, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(m.submeshes[s].first));
        }
    };

    double particleCount = 0;
    for (auto _ : state) {
        // Animation and skin palettes.
        for (PlainCharacter& c : characters) {
            // The clip loops: in a clip of 0.8 s, a time of 0.79 goes to 0.823 and wraps to about
            // 0.023.
            c.time = std::fmod(c.time + static_cast<float>(kDt), skel.length);
            for (const PlainTrack& t : skel.tracks) {
                Vector4 v = SampleLinear(*t.track, c.time);
                if (t.track->property == TrackProperty::Rotation)
                    c.rotation[static_cast<size_t>(t.node)] = Quaternion{v.x, v.y, v.z, v.w};
                else if (t.track->property == TrackProperty::Position)
                    c.position[static_cast<size_t>(t.node)] = {v.x, v.y, v.z};
                else
                    c.scale[static_cast<size_t>(t.node)] = {v.x, v.y, v.z};
            }
            // Relies on the parents-first order from `walk`: world[p] was computed earlier in this
            // same pass and is not left over from the last frame.
            for (size_t n = 0; n < skel.parent.size(); ++n) {
                Matrix4x4 local = Matrix4x4::TRS(c.position[n], c.rotation[n], c.scale[n]);
                const int p = skel.parent[n];
                c.world[n] = (p < 0 ? c.root : c.world[static_cast<size_t>(p)]) * local;
            }
            // The bind pose takes a vertex from the mesh into the bone's space, and the bone's
            // world matrix takes it to its posed place in the world.
            for (size_t b = 0; b < skel.boneNode.size(); ++b)
                c.palette[b] = c.world[static_cast<size_t>(skel.boneNode[b])] * bindposes[b];
        }
        // Particles.
        particleVerts.clear();
        // Restarted in each frame, so what is reported after the loop is the count of the last
        // frame.
        particleCount = 0;
        for (PlainFire& f : fires) {
            simulate(f, static_cast<float>(kDt));
            particleCount += static_cast<double>(f.pos.size());
            for (size_t k = 0; k < f.pos.size(); ++k) {
                const float h = f.size[k] / 2;
                const Color& c = startColor;
                // Corners around the quad from the lower left, along the camera's right and up
                // vectors so that it faces the camera. The order must agree with `uvs` and with
                // the index pattern 0 1 2, 0 2 3.
                const Vector3 corners[4] = {
                    f.pos[k] - camRight * h - camUp * h, f.pos[k] + camRight * h - camUp * h,
                    f.pos[k] + camRight * h + camUp * h, f.pos[k] - camRight * h + camUp * h};
                const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int q = 0; q < 4; ++q) {
                    float v[18] = {
                        corners[q].x, corners[q].y, corners[q].z, 0,   0,         1,         1, 0, 0, 1,
                        c.r,          c.g,          c.b,          c.a, uvs[q][0], uvs[q][1], 0, 0};
                    particleVerts.insert(particleVerts.end(), v, v + 18);
                }
            }
        }
        // Drawing: opaque, the sky behind them, the fires over them.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_BLEND);
        // Has to come before glClear, which leaves the depth buffer alone while depth writes are
        // off.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        setCommon(diffuse);
        for (const PlainDraw& d : statics)
            drawMesh(diffuse, *d.mesh, d.model, d.materials);
        for (const PlainCharacter& c : characters)
            drawMesh(diffuse, *swordMesh, c.world[static_cast<size_t>(skel.handNode)] * skel.swordLocal,
                     swordMaterials);
        setCommon(skinned);
        for (size_t i = 0; i < characters.size(); ++i) {
            // Each character has its own slot, so an upload does not touch a palette that an
            // earlier draw of this frame may still be reading.
            const GLintptr at = static_cast<GLintptr>(i) * kSlot;
            glNamedBufferSubData(bonesUbo, at,
                                 static_cast<GLsizeiptr>(characters[i].palette.size() * sizeof(Matrix4x4)),
                                 characters[i].palette.data());
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, bonesUbo, at, kSlot);
            // The model matrix is the identity because the palette already leads to world space;
            // passing the character's matrix would apply its place twice.
            drawMesh(skinned, *bodyMesh, identity, bodyMaterials);
        }
        if (skyMaterial) {
            glUseProgram(sky.id);
            glUniformMatrix4fv(sky.vp, 1, GL_FALSE, vp.data());
            glUniform4f(sky.cameraPos, camPos.x, camPos.y, camPos.z, 1);
            for (const char* name : {"_SkyColor", "_HorizonColor", "_GroundColor"}) {
                Color c = skyMaterial->GetColor(name);
                glUniform4f(sky.loc(name), c.r, c.g, c.b, c.a);
            }
            glUniform1f(sky.loc("_Exponent"), skyMaterial->GetFloat("_Exponent"));
            glDisable(GL_CULL_FACE);
            // The sky writes no depth, so the fires drawn next are tested against the opaque
            // meshes alone.
            glDepthMask(GL_FALSE);
            glBindVertexArray(triangle->vao);
            glDrawElements(GL_TRIANGLES, triangle->submeshes[0].second, GL_UNSIGNED_INT, nullptr);
        }
        // Gives the buffer new storage in each frame, so the driver need not wait for draws that
        // still use the old one.
        glNamedBufferData(particleVbo, static_cast<GLsizeiptr>(particleVerts.size() * sizeof(float)),
                          particleVerts.data(), GL_STREAM_DRAW);
        setCommon(particles);
        glUniformMatrix4fv(particles.model, 1, GL_FALSE, identity.data());
        glUniform4f(particles.color, fireMaterial.color.r, fireMaterial.color.g, fireMaterial.color.b,
                    fireMaterial.color.a);
        glUniform4f(particles.st, fireMaterial.st.x, fireMaterial.st.y, fireMaterial.st.z, fireMaterial.st.w);
        glBindTextureUnit(0, fireMaterial.texture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glBindVertexArray(particleVao);
        // 18 floats make a vertex, 4 vertices a quad and 6 indices draw it: 100 particles are 7200
        // floats, 400 vertices and 600 indices. With no particles the count is 0 and nothing is
        // drawn.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(particleVerts.size() / 18 / 4 * 6), GL_UNSIGNED_INT,
                       nullptr);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        // Ends the frame in the same way as the engine side, so both times include the finished
        // drawing.
        g_device->Finish();
    }
    state.counters["particles"] = particleCount;
    g_plainParticles = particleCount;
    // Reads the picture while the last plain frame is still on the target.
    g_plainImage = ScreenImage();
    for (auto& [m, g] : meshes)
        Free(g);
    for (auto& [t, id] : textures)
        glDeleteTextures(1, &id);
    glDeleteVertexArrays(1, &particleVao);
    GLuint buffers[] = {particleVbo, particleEbo, bonesUbo};
    glDeleteBuffers(3, buffers);
    for (GLuint p : {diffuse.id, skinned.id, particles.id, sky.id})
        glDeleteProgram(p);
    // The direct calls changed bindings and state behind the device's back. Without this it could
    // skip a call because it believes the old value is still set.
    g_device->ForgetState();
}

/// Share of pixels of the two last frames that differ by more than `tolerance` in a channel.
double DifferingShare(int tolerance) {
    // With no engine picture the share counts as fully different, which also avoids dividing by
    // zero.
    if (g_engineImage.empty()) return 1.0;
    return static_cast<double>(bench_support::DifferingPixels(g_engineImage, g_plainImage, tolerance)) /
           static_cast<double>(g_engineImage.size());
}

}  // namespace

// The fixed count of 30 frames moves both sides through the same second of clip time, so their
// last frames can be compared. Real time is measured because llvmpipe draws on threads of its own,
// which the main thread's CPU time would miss. main looks the results up by these names.
BENCHMARK(BM_EngineFrame)->Name("Engine/world")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFrame)->Name("Plain/world")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    bench_support::RunSummary summary;
    if (!bench_support::RunInterleaved(argc, argv, summary, "world_bench")) return 1;
    // Empty when one of the two has no results, for instance because a filter left it out; the
    // summary line is then skipped.
    const bench_support::Spread ratio = summary.TimeRatio("Engine/world", "Plain/world");
    if (!ratio.empty())
        std::printf(
            "frame time of %d skinned characters and %d fires, medians (lowest–highest): engine %s ms, "
            "plain %s ms, ratio engine/plain %.2f (%s, %zu runs) (%s)\n",
            kCharacters, kFires, summary.Time("Engine/world").Text("%.3f").c_str(),
            summary.Time("Plain/world").Text("%.3f").c_str(), ratio.median, ratio.Range("%.2f").c_str(),
            ratio.count, g_device ? g_device->renderer().c_str() : "");
    // The exit code depends on the pictures, not on the speed: a slow engine still returns 0,
    // while differing images return 1.
    int status = 0;
    if (!g_engineImage.empty() && !g_plainImage.empty()) {
        // The same meshes, poses and shaders; the particles are random on both sides and the
        // characters' clip times drift apart by the frames each side ran, so only most pixels agree.
        const double share = DifferingShare(24);
        std::printf(
            "last frames: %.1f%% of %d pixels differ by more than 24 (allowed: 10%%); particles alive: "
            "engine %.0f, plain %.0f\n",
            share * 100, kWidth * kHeight, g_engineParticles, g_plainParticles);
        // Of the 640 * 360 = 230400 pixels, more than 23040 have to differ before the run fails.
        if (share > 0.10) {
            std::fprintf(stderr, "world_bench: the engine and the plain loop drew different pictures\n");
            status = 1;
        }
    }
    // The order of the teardown matters: first the references to scene objects, then the packaged
    // scenes and the engine, then the shaders. Graphics lets go of the device before the device
    // itself is destroyed, and the directories go last, when nothing opened from them is in use.
    g_characters.clear();
    g_fires.clear();
    g_camera.reset();
    ardenvale::ClosePackagedScenes();
    Engine::Reset();
    Shader::ClearRegistry();
    Graphics::SetDevice(nullptr);
    g_device.reset();
    g_streaming.reset();
    g_persistent.reset();
    return status;
}
