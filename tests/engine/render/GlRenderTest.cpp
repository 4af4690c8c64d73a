// Pixels through OpenGL (EGL on Mesa, headless): what the player would see.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/StaticBatching.h"
#include "engine/render/Texture2D.h"

using namespace kestrel;
using render_test::GlTest;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

constexpr int kCx = 80, kCy = 60;  // screen centre

// Mesa hands out the names of deleted GL objects again only when asked to; other drivers do it
// anyway. These tests ask, so that a device keeping a deleted name bound would show it.
const bool kReuseGlNames = setenv("force_gl_names_reuse", "true", 1) == 0;

std::shared_ptr<Light> MakeLight(Quaternion rotation) {
    auto go = GameObject::Create("Light");
    go->transform()->SetRotation(rotation);
    auto light = go->AddComponent<Light>();
    return light;
}

std::shared_ptr<Texture2D> Solid(Color32 c) {
    auto t = std::make_shared<Texture2D>(2, 2);
    t->SetPixels32(std::vector<Color32>(4, c));
    return t;
}

}  // namespace

TEST_F(GlTest, DeviceIsMesaHeadless) {
    EXPECT_NE(device().renderer().find("llvmpipe"), std::string::npos) << device().renderer();
}

TEST_F(GlTest, LitCubeShowsEachFaceAtItsAngleToTheLight) {
    RenderSettings::ambientLight = Color(0, 0, 0, 1);
    MakeCamera({0, 0, -3});
    MakeLight(Quaternion::identity());  // shines along +z, onto the faces the camera sees
    auto cube = MakeObject("Cube", Mesh::CreateCube(), "Prismwork/Diffuse");
    cube->sharedMaterial()->SetColor(Color::red());
    cube->transform()->SetRotation(Quaternion::Euler(0, 30, 0));
    // A bigger blue cube behind it must stay hidden where they overlap (depth test).
    auto back = MakeObject("Back", Mesh::CreateCube(), "Prismwork/Diffuse", {0, 0, 3});
    back->transform()->SetLocalScale({3, 3, 3});
    back->sharedMaterial()->SetColor(Color::blue());

    Frames(1);
    // The two visible faces are turned 30 and 60 degrees from the light: cos 30 and cos 60.
    Color32 left = ScreenPixel(kCx - 8, kCy), right = ScreenPixel(kCx + 8, kCy);
    int lit[2] = {left.r, right.r};
    std::sort(lit, lit + 2);
    EXPECT_NEAR(lit[0], 128, 4);
    EXPECT_NEAR(lit[1], 221, 4);
    EXPECT_EQ(left.g + left.b + right.g + right.b, 0);
    EXPECT_TRUE(Near(ScreenPixel(2, 2), {0, 0, 0, 255}));  // background
    EXPECT_GT(ScreenPixel(kCx + 30, kCy).b, 100);          // the back cube beside the red one

    // Without the light only the ambient colour lights it.
    RenderSettings::ambientLight = Color(0.25f, 0.25f, 0.25f, 1);
    GameObject::Find("Light")->SetActive(false);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx - 8, kCy), {64, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(kCx + 8, kCy), {64, 0, 0, 255}));
}

TEST_F(GlTest, RenderTextureRoundTrip) {
    // Camera A paints a render texture green; camera B shows it on a quad in the same frame.
    auto rt = std::make_shared<RenderTexture>(32, 32, 16);
    auto a = MakeCamera({0, 0, -5}, Color(0, 1, 0, 1));
    a->targetTexture = rt;
    a->cullingMask = 0;
    a->depth = -1;
    auto b = MakeCamera({0, 0, -1}, Color(0, 0, 0, 1));
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    quad->sharedMaterial()->SetMainTexture(rt);

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(2, 2), {0, 0, 0, 255}));
    for (Color32 p : rt->ReadPixels())
        ASSERT_TRUE(Near(p, {0, 255, 0, 255}));
}

TEST_F(GlTest, RenderTextureFormatsKeepTheirChannels) {
    struct Case {
        RenderTextureFormat format;
        Color32 expected;
    } cases[] = {
        {RenderTextureFormat::ARGB32, {64, 128, 191, 255}},
        {RenderTextureFormat::ARGBHalf, {64, 128, 191, 255}},
        {RenderTextureFormat::RGB111110Float, {64, 128, 191, 255}},
        {RenderTextureFormat::RGHalf, {64, 128, 0, 255}},
        {RenderTextureFormat::R8, {64, 0, 0, 255}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto rt = std::make_shared<RenderTexture>(4, 4, 0, c.format);
        ASSERT_TRUE(rt->Create());
        Graphics::SetRenderTarget(rt);
        GL::Clear(false, true, Color(0.25f, 0.5f, 0.75f, 1));
        EXPECT_TRUE(Near(rt->ReadPixels({1, 1, 1, 1}).at(0), c.expected, 2));
    }
    // Depth-only textures have nothing to read as colour.
    auto depth = std::make_shared<RenderTexture>(4, 4, 24, RenderTextureFormat::Depth);
    EXPECT_THROW(depth->ReadPixels(), GpuError);
}

TEST_F(GlTest, KeywordVariantChangesTheColour) {
    MakeCamera({0, 0, -1});
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/UI/Default");
    auto mat = quad->sharedMaterial();
    mat->SetColor(Color::red());
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 255}));

    mat->EnableKeyword("GRAY_ON");
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {76, 76, 76, 255}));
    EXPECT_EQ(mat->shader()->compiledVariantCount(), 2u);

    // The same variant through a global keyword.
    mat->DisableKeyword("GRAY_ON");
    Shader::EnableKeyword("GRAY_ON");
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {76, 76, 76, 255}));
    EXPECT_EQ(mat->shader()->compiledVariantCount(), 2u);

    // Only the global keyword changes: the material's last choice does not stick.
    Shader::DisableKeyword("GRAY_ON");
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 255}));
}

// Materials keep what a draw takes from them; a change after a frame shows in the next one.
TEST_F(GlTest, MaterialChangesBetweenFramesShowInTheNextFrame) {
    MakeCamera({0, 0, -1});
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    auto mat = quad->sharedMaterial();
    mat->SetColor(Color::red());
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 255}));

    mat->SetColor(Color(1, 1, 1, 1));
    auto green = Solid({0, 255, 0, 255});
    mat->SetTexture("_MainTex", green);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 255, 0, 255}));

    Object::DestroyImmediate(green);  // a destroyed texture reads as white
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 255, 255, 255}));

    mat->SetFloat("_Cull", 1);  // front faces culled: the quad faces the camera
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 0, 0, 255}));
    mat->SetFloat("_Cull", 2);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 255, 255, 255}));
}

TEST_F(GlTest, LightMapAndFogReplaceTheLighting) {
    RenderSettings::ambientLight = Color(0, 0, 0, 1);
    MakeCamera({0, 0, -1});
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Diffuse");
    LightmapSettings::lightmaps = {{Solid({0, 0, 255, 255})}};
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 0, 0, 255}));  // no light, no light map: black

    quad->lightmapIndex = 0;
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 0, 255, 255}));

    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogStartDistance = 0;
    RenderSettings::fogEndDistance = 0.5f;  // the quad is 1 unit away: all fog
    RenderSettings::fogColor = Color(1, 1, 0, 1);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 255, 0, 255}));
}

namespace {
// Turns the camera image grey through a material pass.
class GreyEffect : public Behaviour, public IRenderImage {
public:
    std::shared_ptr<Material> material;
    int calls = 0;
    void OnRenderImage(const std::shared_ptr<RenderTexture>& src,
                       const std::shared_ptr<RenderTexture>& dst) override {
        ++calls;
        Graphics::Blit(src, dst, material.get(), 0);
    }
};
}  // namespace

TEST_F(GlTest, RenderedImageChainAndCommandBufferBlits) {
    auto cam = MakeCamera({0, 0, -1}, Color(1, 0, 0, 1));
    auto grey = std::make_shared<Material>(Shader::Find("Prismwork/UI/Default"));
    grey->EnableKeyword("GRAY_ON");

    // A command buffer copies the image through a half-size temporary and back, tinted blue.
    auto blue = std::make_shared<Material>(Shader::Find("Prismwork/UI/Default"));
    blue->SetColor(Color(0, 0, 1, 1));
    auto cb = std::make_shared<CommandBuffer>("Tint");
    int tmp = Shader::PropertyToID("_TintTemp");
    cb->GetTemporaryRT(tmp, -2, -2);
    cb->Blit(RenderTargetIdentifier::CameraTarget(), RenderTargetIdentifier::Temporary(tmp));
    cb->Blit(RenderTargetIdentifier::Temporary(tmp), RenderTargetIdentifier::CameraTarget(), blue, 0);
    cb->ReleaseTemporaryRT(tmp);
    cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, cb);
    Frames(1);
    // Blending the blue-tinted copy (red * blue = black, alpha 1) over red leaves black.
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 0, 0, 255}));
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);

    cam->RemoveAllCommandBuffers();
    auto effect = cam->gameObject()->AddComponent<GreyEffect>();
    effect->material = grey;
    Frames(1);
    EXPECT_EQ(effect->calls, 1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {76, 76, 76, 255}));
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);
}

TEST_F(GlTest, ImmediateDrawingAndStaticBatchMatchRenderers) {
    // Immediate: a green quad drawn now with the GL matrices into a render texture.
    auto rt = std::make_shared<RenderTexture>(16, 16, 16);
    auto mat = std::make_shared<Material>(Shader::Find("Prismwork/Unlit"));
    mat->SetColor(Color::green());
    Graphics::SetRenderTarget(rt);
    GL::Clear(true, true, Color::black());
    GL::PushMatrix();
    GL::LoadOrtho();
    ASSERT_TRUE(mat->SetPass(0));
    auto quad = Mesh::CreateQuad();
    // The quad spans -0.5..0.5; move it to cover the left half of the 0..1 ortho view.
    Graphics::DrawMeshNow(*quad, Matrix4x4::TRS({0.25f, 0.5f, 0}, Quaternion::identity(), {0.5f, 1, 1}));
    GL::PopMatrix();
    EXPECT_TRUE(Near(rt->ReadPixels({2, 8, 1, 1}).at(0), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(rt->ReadPixels({13, 8, 1, 1}).at(0), {0, 0, 0, 255}));

    // Static batching draws the same picture from the combined mesh.
    MakeCamera({0, 0, -5});
    auto left = MakeObject("L", Mesh::CreateCube(), "Prismwork/Unlit", {-1.5f, 0, 0});
    auto right = MakeObject("R", Mesh::CreateCube(), "Prismwork/Unlit", {1.5f, 0, 0});
    right->sharedMaterial()->SetColor(Color::blue());
    Frames(1);
    auto before = Graphics::device().ReadPixels(0, {0, 0, 160, 120});
    auto batch =
        StaticBatchingUtility::Combine(std::vector{left->gameObject()->ref(), right->gameObject()->ref()});
    ASSERT_TRUE(batch);
    EXPECT_TRUE(left->isPartOfStaticBatch());
    Frames(1);
    EXPECT_EQ(Graphics::device().ReadPixels(0, {0, 0, 160, 120}), before);
}

TEST_F(GlTest, ShadowMapRenderedByHandIsSampledWithComparison) {
    // Depth of a caster, rendered by hand into a shadow-map texture with a depth-only replacement.
    auto depthOnly = Shader::Parse(R"(
shader "Test/Depth"
pass
tag "RenderType" "Opaque"
colormask 0
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
void main() {}
#endif
endglsl
)",
                                   "depth.shader");
    // Receivers compare their own depth in the light's clip space against the map.
    auto receiver = Shader::Parse(R"(
shader "Test/Receiver"
pass
glsl
#ifdef VERTEX
uniform mat4 _LightVP;
out vec4 lightPos;
void main() {
    vec4 world = k_ObjectToWorld * vec4(k_Position, 1.0);
    gl_Position = k_MatrixVP * world;
    lightPos = _LightVP * world;
}
#endif
#ifdef FRAGMENT
in vec4 lightPos;
uniform sampler2DShadow _ShadowTex;
out vec4 fragColor;
void main() {
    vec3 p = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    float lit = texture(_ShadowTex, vec3(p.xy, p.z - 0.002));
    fragColor = vec4(lit, lit, lit, 1.0);
}
#endif
endglsl
)",
                                  "receiver.shader");

    auto shadowMap = std::make_shared<RenderTexture>(64, 64, 16, RenderTextureFormat::Shadowmap);
    shadowMap->filterMode = FilterMode::Point;
    auto lightCam = MakeCamera({0, 0, -10});
    lightCam->SetEnabled(false);
    lightCam->orthographic = true;
    lightCam->orthographicSize = 3;
    lightCam->SetAspect(1);
    lightCam->targetTexture = shadowMap;
    lightCam->clearFlags = CameraClearFlags::Depth;

    // A small caster in front of a wall; the wall receives.
    auto caster = MakeObject("Caster", Mesh::CreateCube(), "Prismwork/Unlit", {0, 0, -2});
    caster->gameObject()->SetLayer(1);
    lightCam->cullingMask = 1 << 1;
    lightCam->RenderWithShader(depthOnly, "RenderType");
    caster->gameObject()->SetActive(false);

    Shader::SetGlobalTexture("_ShadowTex", shadowMap);
    Shader::SetGlobalMatrix("_LightVP", lightCam->projectionMatrix() * lightCam->worldToCameraMatrix());
    auto wall = MakeObject("Wall", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 0});
    wall->transform()->SetLocalScale({6, 6, 1});
    wall->sharedMaterial()->SetShader(receiver);
    auto eye = MakeCamera({0, 0, -6}, Color(1, 0, 0, 1));
    eye->cullingMask = 1 << 0;

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 0, 0, 255}));             // behind the caster: shadowed
    EXPECT_TRUE(Near(ScreenPixel(kCx + 40, kCy), {255, 255, 255, 255}));  // beside it: lit
}

TEST_F(GlTest, UniformsAndTexturesSetAgainAfterAChangeOrAReplacedTexture) {
    // The device uploads a uniform or binds a texture only when it differs from what the program or
    // unit holds: a colour set back, and a texture destroyed and made again (GL may hand out the same
    // name), must still reach the pixels.
    MakeCamera({0, 0, -3});
    auto quad = MakeObject("Quad", Mesh::CreateCube(), "Prismwork/Unlit");
    auto red = Solid({255, 0, 0, 255});
    quad->sharedMaterial()->SetTexture("_MainTex", red);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 255}));

    quad->sharedMaterial()->SetColor(Color(0, 0, 0, 1));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {0, 0, 0, 255}));
    quad->sharedMaterial()->SetColor(Color::white());
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 255}));

    for (Color32 c : {Color32{0, 255, 0, 255}, Color32{0, 0, 255, 255}}) {
        auto previous = quad->sharedMaterial()->GetTexture("_MainTex");
        quad->sharedMaterial()->SetTexture("_MainTex", nullptr);
        Object::DestroyImmediate(previous);
        previous.reset();
        red.reset();
        quad->sharedMaterial()->SetTexture("_MainTex", Solid(c));
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), c));
    }
}
