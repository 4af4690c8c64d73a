// Cameras, renderers and command buffers on NullDevice: the order of callbacks and events, what
// culling lets through, and what command buffers record and issue.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

using namespace kestrel;
using render_test::NullTest;

namespace {

// Components have no access to the fixture, so they write through this pointer. It is valid
// between SetUp and TearDown of CameraOrderTest, and the callbacks don't check it for null, so
// they belong in that fixture's tests.
std::vector<std::string>* journal = nullptr;

// Sits on a camera's object and journals the per-camera callbacks, so that their order can be
// compared with the static callbacks writing to the same log.
class CameraHooks : public Behaviour, public ICameraListener, public IRenderImage {
public:
    void OnPreCull() override { journal->push_back("OnPreCull current=" + Who()); }
    void OnPreRender() override { journal->push_back("OnPreRender"); }
    void OnPostRender() override { journal->push_back("OnPostRender"); }
    void OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                       const std::shared_ptr<RenderTexture>& dst) override {
        // A null destination is written as the screen, which is what the last image effect is
        // expected to receive.
        journal->push_back(std::string("OnRenderImage ") + (src ? "texture" : "null") + "->" +
                           (dst ? "texture" : "screen"));
        // The effect has to pass the picture on itself. This draw carries no _Marker, so it does
        // not show in DrawnMaterials.
        Graphics::Blit(src, dst);
    }
    // Reads the current camera at the moment of the callback, and gives "none" when no camera is
    // rendering.
    static std::string Who() { return Camera::current ? Camera::current->gameObject()->name() : "none"; }
};

class WillRender : public Behaviour, public IWillRenderObject {
public:
    void OnWillRenderObject() override {
        // The tests set the name on the component they add, so entries of several renderers can be
        // told apart.
        journal->push_back(name() + ".OnWillRenderObject current=" + CameraHooks::Who());
    }
};

}  // namespace

class CameraOrderTest : public NullTest {
protected:
    void SetUp() override {
        NullTest::SetUp();
        journal = &log;
    }
    void TearDown() override {
        journal = nullptr;
        NullTest::TearDown();
    }
    // Names of the programs of the recorded draws, in order.
    std::vector<std::string> DrawnMaterials() {
        // The result holds _Marker values as text, not shader names, because several draws share
        // one shader. A draw without that uniform adds nothing.
        std::vector<std::string> out;
        for (auto& d : device().Draws()) {
            for (auto& u : d.uniforms)
                if (u.id == Shader::PropertyToID("_Marker"))
                    out.push_back(std::to_string(static_cast<int>(u.v[0])));
        }
        return out;
    }
    // Makes a new material on each call, so giving one draw a marker cannot change another. The
    // small integers used here are exact as floats and survive the cast back.
    std::shared_ptr<Material> Marked(const std::string& shader, int marker) {
        auto m = std::make_shared<Material>(Shader::Find(shader));
        m->SetFloat("_Marker", static_cast<float>(marker));
        return m;
    }
    std::vector<std::string> log;
};

TEST_F(CameraOrderTest, CallbacksEventsAndDrawsRunInFrameOrder) {
    auto cam = MakeCamera();
    cam->gameObject()->SetName("Main");
    cam->gameObject()->AddComponent<CameraHooks>();
    // The returned ids are needed at the end: the lambdas write to this fixture's log, so they
    // must be unregistered before it goes away.
    int pre =
        Camera::AddPreCull([&](Camera& c) { log.push_back("static pre-cull " + c.gameObject()->name()); });
    int post = Camera::AddPostRender([&](Camera&) { log.push_back("static post-render"); });

    auto opaque = MakeObject("Opaque", Mesh::CreateCube(), "Prismwork/Unlit");
    // The renderers take markers 1 and 3, leaving 0, 2 and 4 for the buffers around the opaque and
    // alpha stages.
    opaque->SetSharedMaterial(Marked("Prismwork/Unlit", 1));
    opaque->gameObject()->AddComponent<WillRender>()->SetName("Opaque");
    auto alpha = MakeObject("Alpha", Mesh::CreateQuad(), "Prismwork/UI/Default");
    alpha->SetSharedMaterial(Marked("Prismwork/UI/Default", 3));

    // One command buffer per stage, each drawing a marked quad.
    const std::pair<CameraEvent, int> stages[] = {
        {CameraEvent::BeforeForwardOpaque, 0}, {CameraEvent::AfterForwardOpaque, 2},
        {CameraEvent::BeforeForwardAlpha, 2},  {CameraEvent::AfterForwardAlpha, 4},
        {CameraEvent::BeforeImageEffects, 5},  {CameraEvent::AfterImageEffects, 6},
        {CameraEvent::AfterEverything, 7}};
    auto quad = Mesh::CreateQuad();
    // AfterForwardOpaque and BeforeForwardAlpha share marker 2, so the test does not fix which of
    // those two runs first.
    for (auto& [evt, marker] : stages) {
        auto cb = std::make_shared<CommandBuffer>(CameraEventName(evt));
        cb->DrawMesh(quad, Matrix4x4::identity(), Marked("Prismwork/Unlit", marker));
        cam->AddCommandBuffer(evt, cb);
    }
    EXPECT_EQ(cam->commandBufferCount(), 7);

    Frames(1);
    // The static callback comes before the component's own at both ends. OnWillRenderObject falls
    // between culling and OnPreRender, and Alpha is absent because it has no WillRender.
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "static pre-cull Main", "OnPreCull current=Main", "Opaque.OnWillRenderObject current=Main",
                  "OnPreRender", "static post-render", "OnPostRender", "OnRenderImage texture->screen"}));
    // Nine draws: seven from the buffers and two from the renderers. Ascending numbers mean that
    // every stage ran in its place.
    EXPECT_EQ(DrawnMaterials(), (std::vector<std::string>{"0", "1", "2", "2", "3", "4", "5", "6", "7"}));
    // The current camera must be cleared after the frame, so that code outside rendering does not
    // see an old one.
    EXPECT_EQ(Camera::current, nullptr);
    Camera::RemoveCallback(pre);
    Camera::RemoveCallback(post);
}

TEST_F(CameraOrderTest, CamerasRenderInDepthOrderAndDisabledOnesOnlyByHand) {
    auto a = MakeCamera();
    a->gameObject()->SetName("A");
    // The camera made first gets the higher depth, so creation order alone would give A, B and
    // fail the check.
    a->depth = 5;
    auto b = MakeCamera();
    b->gameObject()->SetName("B");
    b->depth = -1;
    auto byHand = MakeCamera();
    byHand->gameObject()->SetName("ByHand");
    byHand->SetEnabled(false);
    // The tag goes to the second camera, so main() has to look for it rather than take the first
    // camera.
    b->gameObject()->SetTag("MainCamera");
    int id = Camera::AddPreCull([&](Camera& c) { log.push_back(c.gameObject()->name()); });
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Camera::main(), b.get());
    log.clear();
    // Rendering by hand works at once, without a frame, although the camera is disabled and was
    // absent from the log above.
    byHand->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"ByHand"}));
    Camera::RemoveCallback(id);
}

TEST_F(CameraOrderTest, CullingHonoursMaskFrustumAndLayerDistances) {
    auto cam = MakeCamera({0, 0, 0});
    cam->farClipPlane = 100;
    cam->cullingMask = ~(1 << 3);
    // Much shorter than the far plane at 100. The object at z = 30 on layer 4 can therefore be
    // dropped by this distance alone, while the one at 15 stays.
    cam->layerCullDistances[4] = 20;
    // The camera sits at the origin and looks along +z. Each rejected row fails for one reason;
    // the object at x = 60, z = 10, for example, is about 80 degrees off the view axis.
    struct Case {
        const char* name;
        Vector3 position;
        int layer;
        bool drawn;
    } cases[] = {
        {"ahead", {0, 0, 10}, 0, true},
        {"behind", {0, 0, -10}, 0, false},
        {"far side", {60, 0, 10}, 0, false},
        {"beyond far plane", {0, 0, 150}, 0, false},
        {"masked layer", {0, 0, 10}, 3, false},
        {"near on short layer", {0, 0, 15}, 4, true},
        {"far on short layer", {0, 0, 30}, 4, false},
        {"straddling the near plane", {0, 0, 0.2f}, 0, true},
    };
    for (auto& c : cases) {
        auto r = MakeObject(c.name, Mesh::CreateCube(), "Prismwork/Unlit", c.position);
        r->gameObject()->SetLayer(c.layer);
        r->gameObject()->AddComponent<WillRender>()->SetName(c.name);
    }
    Frames(1);
    for (auto& c : cases) {
        // The search covers the whole entry, including the camera's default name, so a callback
        // made with no current camera would not count.
        bool seen = std::find(log.begin(), log.end(),
                              std::string(c.name) + ".OnWillRenderObject current=Camera") != log.end();
        EXPECT_EQ(seen, c.drawn) << c.name;
    }
    // The three are the one ahead, the near one on layer 4 and the one across the near plane.
    EXPECT_EQ(device().Draws().size(), 3u);
}

TEST_F(CameraOrderTest, ReplacementShaderPicksPassesByTag) {
    auto replacement = Shader::Parse(R"(
shader "Test/Replace"
pass "opaque"
tag "RenderType" "Opaque"
glsl
void main() {}
endglsl
pass "ui"
tag "RenderType" "Transparent"
glsl
void main() {}
endglsl
)",
                                     "replace.shader");
    auto cam = MakeCamera();
    MakeObject("Cube", Mesh::CreateCube(), "Prismwork/Unlit", {0, 0, 2});       // RenderType Opaque
    MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/UI/Default", {0, 0, 3});  // RenderType Transparent
    // This shader declares no RenderType, so nothing in the replacement can match it.
    auto untagged =
        Shader::Parse("shader \"Test/Plain\"\npass\nglsl\nvoid main() {}\nendglsl\n", "plain.shader");
    MakeObject("Plain", Mesh::CreateCube(), "Prismwork/Unlit", {0, 0, 4})
        ->sharedMaterial()
        ->SetShader(untagged);
    // Disabled so that drawing happens just through the explicit calls below.
    cam->SetEnabled(false);

    // Returns the programs drawn since the last call and then clears the record, so each render is
    // checked on its own.
    auto programs = [&] {
        std::vector<std::string> names;
        for (auto& d : device().Draws())
            names.push_back(device().ProgramName(d.program));
        device().ClearCalls();
        return names;
    };
    // The cube's tag picks the pass "opaque" and the quad's picks "ui". The plain object has no
    // value to match and is not drawn, which leaves two programs for three objects.
    cam->RenderWithShader(replacement, "RenderType");
    EXPECT_EQ(programs(), (std::vector<std::string>{"Test/Replace pass opaque", "Test/Replace pass ui"}));
    cam->RenderWithShader(replacement, "");
    EXPECT_EQ(programs().size(), 3u);  // everything, with pass 0
    // A normal render must draw all three again, so the tag filter must not linger on the camera.
    cam->Render();
    EXPECT_EQ(programs().size(), 3u);
}

TEST_F(NullTest, CommandBufferRecordsPlainDataAndIssuesIt) {
    auto cam = MakeCamera();
    auto target = MakeObject("Target", Mesh::CreateCube(), "Prismwork/Unlit", {0, 0, 2});
    auto effect = std::make_shared<Material>(Shader::Find("Prismwork/Unlit"));
    int half = Shader::PropertyToID("_HalfTex");

    auto cb = std::make_shared<CommandBuffer>("Effects");
    // Negative sizes are divisors of the camera's size. The -2 is recorded as it stands and
    // resolved when the buffer is issued, giving 80 by 60 here, so the camera measures 160 by 120.
    cb->GetTemporaryRT(half, -2, -2, 0, FilterMode::Bilinear, RenderTextureFormat::RGB111110Float);
    cb->SetRenderTarget(RenderTargetIdentifier::Temporary(half));
    // Colour is cleared and depth is not, which the recorded Clear call is checked for further
    // down.
    cb->ClearRenderTarget(false, true, Color::clear());
    cb->DrawRenderer(target, effect, 0, 0);
    // Publishing the texture under a global name lets the test get hold of it after the buffer has
    // released it.
    cb->SetGlobalTexture(Shader::PropertyToID("_Result"), RenderTargetIdentifier::Temporary(half));
    cb->Blit(RenderTargetIdentifier::Temporary(half), RenderTargetIdentifier::CameraTarget());
    cb->ReleaseTemporaryRT(half);

    std::vector<CommandType> types;
    // No frame has run yet, so this shows that the calls above were stored in order.
    for (auto& c : cb->commands())
        types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<CommandType>{CommandType::GetTemporaryRT, CommandType::SetRenderTarget,
                                               CommandType::ClearRenderTarget, CommandType::DrawRenderer,
                                               CommandType::SetGlobalTexture, CommandType::Blit,
                                               CommandType::ReleaseTemporaryRT}));
    EXPECT_EQ(cb->commands()[0].width, -2);
    EXPECT_EQ(cb->commands()[0].format, RenderTextureFormat::RGB111110Float);
    EXPECT_EQ(cb->commands()[3].renderer, target);

    cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, cb);
    Frames(1);
    // The temporary was half the camera's size, drawn into, published, and returned to the pool.
    auto result =
        std::dynamic_pointer_cast<RenderTexture>(Shader::GetGlobalTexture(Shader::PropertyToID("_Result")));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 80);
    EXPECT_EQ(result->height(), 60);
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);
    auto& calls = device().calls();
    // The target is matched by the temporary's own device handle. The Clear is then searched from
    // that point on, so an earlier clear of the camera's target is not mistaken for it.
    auto setTarget = std::find_if(calls.begin(), calls.end(), [&](const DeviceCall& c) {
        return c.op == DeviceOp::SetTarget && c.handle == result->Target(device());
    });
    ASSERT_NE(setTarget, calls.end());
    auto clear =
        std::find_if(setTarget, calls.end(), [](const DeviceCall& c) { return c.op == DeviceOp::Clear; });
    ASSERT_NE(clear, calls.end());
    EXPECT_TRUE(clear->clearColor);
    EXPECT_FALSE(clear->clearDepth);
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const DeviceCall& c) { return c.op == DeviceOp::Draw; }),
        3);  // the cube, its effect draw, the blit

    // Clearing the buffer leaves the camera drawing only its renderers.
    cb->Clear();
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(device().Draws().size(), 1u);
}

TEST_F(NullTest, TemporaryPoolReusesMatchingTexturesAndDropsIdleOnes) {
    auto a = RenderTexture::GetTemporary(64, 32, 16, RenderTextureFormat::ARGBHalf);
    RenderTexture::ReleaseTemporary(a);
    auto b = RenderTexture::GetTemporary(64, 32, 16, RenderTextureFormat::ARGBHalf);
    // The variable a still holds the first texture, so equality means the pool returned the same
    // object and not a new one at a reused address.
    EXPECT_EQ(a, b);
    auto c = RenderTexture::GetTemporary(64, 32, 0, RenderTextureFormat::ARGBHalf);  // other depth: new
    EXPECT_NE(b, c);
    EXPECT_EQ(RenderTexture::temporariesInUse(), 2u);
    RenderTexture::ReleaseTemporary(b);
    RenderTexture::ReleaseTemporary(c);
    // Creates the device target explicitly, so that dropping the texture from the pool has
    // something to free that liveTargets can show.
    ASSERT_TRUE(c->Create());
    size_t targets = device().liveTargets();
    Frames(5);  // idle for more than three frames
    EXPECT_EQ(RenderTexture::temporaryPoolSize(), 0u);
    // The test still holds c, so the target must have been freed by the pool and not by the
    // texture's destruction.
    EXPECT_EQ(device().liveTargets(), targets - 1);

    // Returning what was never taken is reported, not fatal.
    RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(4, 4, 0));
    EXPECT_EQ(Logged(LogType::Error).size(), 1u);
}

// What the device is told about a texture's mip chain and anisotropy, as recorded calls.
TEST_F(NullTest, TexturesTellTheDeviceTheirMipChainAndAnisotropy) {
    MakeCamera({0, 0, -1});
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    auto tex = std::make_shared<Texture2D>(64, 64, true);
    tex->SetName("Mipped");
    tex->anisoLevel = 4;
    quad->sharedMaterial()->SetMainTexture(tex);
    uint32_t handle = 0;
    // Runs one frame and returns what the device was told about the texture. The handle is learnt
    // from the CreateTexture call in the first frame and kept for later calls, in which the
    // texture is not created again.
    auto ops = [&] {  // the calls about this texture in a frame
        device().ClearCalls();
        Frames(1);
        std::vector<DeviceCall> out;
        for (auto& c : device().calls()) {
            if (c.op == DeviceOp::CreateTexture && c.text == "Mipped") handle = c.handle;
            // SetTarget is left out because its handle names a render target, not a texture, so an
            // equal number would mean nothing. Draws are left out as well.
            if (handle && c.handle == handle && c.op != DeviceOp::Draw && c.op != DeviceOp::SetTarget)
                out.push_back(c);
        }
        return out;
    };
    auto first = ops();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].op, DeviceOp::CreateTexture);
    EXPECT_TRUE(first[0].texture.mipmaps);
    EXPECT_EQ(first[0].texture.anisoLevel, 4);
    EXPECT_EQ(first[1].op, DeviceOp::UploadTexture);
    EXPECT_EQ(first[2].op, DeviceOp::GenerateMipmaps);

    // The global setting overrides the texture's own level of 4. Just the sampling state may
    // change, with no new upload.
    QualitySettings::anisotropicFiltering = AnisotropicFiltering::Disable;
    auto off = ops();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].op, DeviceOp::SetSampling);
    EXPECT_EQ(off[0].texture.anisoLevel, 1);
    QualitySettings::anisotropicFiltering = AnisotropicFiltering::ForceEnable;
    auto forced = ops();
    ASSERT_EQ(forced.size(), 1u);
    // Forcing raises the level to 9, above the 4 that the texture asks for.
    EXPECT_EQ(forced[0].texture.anisoLevel, 9);

    tex->SetPixel(0, 0, Color::red());
    tex->Apply(false);  // only the top level
    auto top = ops();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].op, DeviceOp::UploadTexture);
    // There is no Apply here: the changed pixel must reach the device at the next frame by itself,
    // as an upload followed by mipmap generation.
    tex->SetPixel(1, 0, Color::red());  // a later change makes the levels again
    EXPECT_EQ(ops().size(), 2u);
}

TEST_F(NullTest, ScreenSamplesFollowTheQualitySettingAtTheNextFrame) {
    struct Case {
        // The count is rounded down to a power of two between 1 and 8: 3 becomes 2, 16 becomes 8,
        // and 0 becomes 1.
        int asked, samples;
    } cases[] = {{4, 4}, {3, 2}, {16, 8}, {0, 1}, {1, 1}};
    for (auto& c : cases) {
        QualitySettings::antiAliasing = c.asked;
        device().ClearCalls();
        Frames(2);
        EXPECT_EQ(device().screenSamples(), c.samples) << c.asked;
    }
    // Only a change reaches the device.
    QualitySettings::antiAliasing = 2;
    device().ClearCalls();
    Frames(3);
    EXPECT_EQ(std::count_if(device().calls().begin(), device().calls().end(),
                            [](const DeviceCall& d) { return d.op == DeviceOp::SetScreenSamples; }),
              1);
}

TEST_F(NullTest, RendererMaterialsAreCopiesAndBlocksOverrideWithoutCopying) {
    auto r = MakeObject("R", Mesh::CreateCube(), "Prismwork/Unlit");
    auto shared = r->sharedMaterial();
    shared->SetColor(Color::red());
    auto other = MakeObject("Other", Mesh::CreateCube(), "Prismwork/Unlit", {0, 0, 2});
    // Both renderers now share one material, so a change that leaked into it from either side
    // would show on the other.
    other->SetSharedMaterial(shared);

    // Asking for material() gives this renderer a private copy, which later calls must return
    // again. Turning it green must leave the shared one red.
    auto own = r->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(r->material(), own);  // made once
    own->SetColor(Color::green());
    EXPECT_EQ(shared->color(), Color::red());

    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::blue());
    other->SetPropertyBlock(block);
    MakeCamera({0, 0, -5});
    Frames(1);
    std::vector<Vector4> colors;
    for (auto& d : device().Draws())
        for (auto& u : d.uniforms)
            if (u.id == Shader::PropertyToID("_Color")) colors.push_back({u.v[0], u.v[1], u.v[2], u.v[3]});
    ASSERT_EQ(colors.size(), 2u);
    // There are exactly two colours, so finding green from the private copy and blue from the
    // block also shows that neither draw used the shared red.
    EXPECT_NE(std::find(colors.begin(), colors.end(), Vector4(0, 1, 0, 1)), colors.end());
    EXPECT_NE(std::find(colors.begin(), colors.end(), Vector4(0, 0, 1, 1)), colors.end());
    EXPECT_EQ(shared->color(), Color::red());
}

TEST_F(NullTest, InvertedCullingAndUnreadableMeshes) {
    MakeCamera();
    auto mesh = Mesh::CreateCube();
    auto r = MakeObject("Cube", mesh, "Prismwork/Unlit", {0, 0, 2});
    // Passing true gives up the mesh's readable data after the upload, which is why the vertex
    // list is empty from here on.
    mesh->UploadMeshData(true);
    EXPECT_FALSE(mesh->isReadable());
    EXPECT_TRUE(mesh->vertices().empty());
    Frames(1);
    ASSERT_EQ(device().Draws().size(), 1u);
    EXPECT_EQ(device().Draws()[0].state.cull, CullMode::Back);
    // A cube has 6 faces of 2 triangles with 3 indices each, which makes 36.
    EXPECT_EQ(device().Draws()[0].indexCount, 36);  // drawn from the device copy

    // The material is untouched; the swap from Back to Front has to happen when the draw state is
    // set.
    GL::invertCulling = true;  // a mirrored view: the faces that were front are now back
    device().ClearCalls();
    Frames(1);
    ASSERT_EQ(device().Draws().size(), 1u);
    EXPECT_EQ(device().Draws()[0].state.cull, CullMode::Front);
}

TEST_F(NullTest, AnInconsistentMeshIsReportedOnceAndSkipped) {
    MakeCamera();
    auto bad = std::make_shared<Mesh>("Bad");
    bad->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    bad->SetUVs({{0, 0}, {1, 0}});  // one short
    bad->SetTriangles({0, 1, 2});
    MakeObject("Bad", bad, "Prismwork/Unlit", {0, 0, 2});
    MakeObject("Good", Mesh::CreateCube(), "Prismwork/Unlit", {0, 0, 3});
    // Two frames are needed to tell one report per mesh from one report per frame, which would log
    // two errors.
    Frames(2);
    EXPECT_EQ(device().Draws().size(), 2u);  // the good cube, in both frames
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The message must name the mesh and both counts, so that the faulty asset can be found from
    // the log alone.
    EXPECT_NE(errors[0].find("Mesh \"Bad\": 2 uvs for 3 vertices"), std::string::npos) << errors[0];
}
