// The framework's passes in real pixels (GlDevice): what the custom depth texture holds and the
// character effects drawn over their characters.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RoleEffect.h"

using namespace kestrel;
using ardenvale::RenderManager;
using ardenvale::RoleEffect;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

// Shows a depth texture as grey: window depth 0 black .. 1 white.
const char* kShowDepth = R"(shader "Test/ShowDepth"
property _MainTex texture white
pass
cull off
zwrite off
ztest always
glsl
#ifdef VERTEX
out vec2 uv;
void main() {
    gl_Position = vec4(k_Position.xy, 0.0, 1.0);
    uv = k_Position.xy * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = vec4(vec3(texture(_MainTex, uv).r), 1.0); }
#endif
endglsl
)";

// A scene shader of the given render type whose draws are plain green.
std::string Typed(const std::string& name, const std::string& renderType) {
    // The pass itself uses neither _MainTex nor _Cutoff. They are declared so that a material of
    // this shader can carry the values the replacement depth shader cuts out by, and the green
    // would show up in a pixel if the replacement did not happen.
    return "shader \"" + name + "\"\ntag \"RenderType\" \"" + renderType +
           "\"\nproperty _MainTex texture white\nproperty _Cutoff float 0.5\npass\ncull off\nglsl\n"
           "#ifdef VERTEX\nvoid main() { gl_Position = k_ObjectToClip(k_Position); }\n#endif\n"
           "#ifdef FRAGMENT\nout vec4 fragColor;\nvoid main() { fragColor = vec4(0, 1, 0, 1); }\n#endif\n"
           "endglsl\n";
}

}  // namespace

class PipelineGlTest : public pipeline_test::PipelineTest<render_test::GlTest> {
protected:
    // The custom depth texture is expected at a third of this size, 100 x 50, and pixel (150, 75)
    // is the middle of the screen.
    std::pair<int, int> ScreenSize() const override { return {300, 150}; }
};

TEST_F(PipelineGlTest, TheCustomDepthTextureHoldsTheSelectedMeshesOnly) {
    // Near 1 and far 20 keep the cube's depth well away from the cleared value; with the near
    // plane very close, almost every distance would end up near white.
    auto cam = ManagedCamera("NormCamera", {0, 0, -5});
    cam->nearClipPlane = 1;
    cam->farClipPlane = 20;
    auto selected = Piece("Selected", {-1.5f, 0, 0}, true, true);
    auto unselected = MakeObject("Unselected", Mesh::CreateCube(), "Test/Opaque", {1.5f, 0, 0});
    Frames(1);

    auto depth = RenderManager::Of(cam.get())->depthPass().depthTexture();
    ASSERT_TRUE(depth);
    ASSERT_EQ(depth->width(), 100);
    ASSERT_EQ(depth->height(), 50);
    // The depth is drawn as grey into a colour target without a depth buffer of its own, so that
    // it can be read back as bytes.
    auto shown = std::make_shared<RenderTexture>(depth->width(), depth->height(), 0);
    auto show = std::make_shared<Material>(Shader::Parse(kShowDepth, "show-depth"));
    Graphics::Blit(depth, shown, show.get());
    auto pixels = shown->ReadPixels();
    // Maps a world point to its texel: viewport 0..1 times the size, cut to whole texels, rows
    // stored one after another. The point has to be in view, or the index lands in another row or
    // outside the image.
    auto at = [&](Vector3 world) {
        Vector3 v = cam->WorldToViewportPoint(world);
        int x = static_cast<int>(v.x * static_cast<float>(depth->width()));
        int y = static_cast<int>(v.y * static_cast<float>(depth->height()));
        return pixels.at(static_cast<size_t>(y * depth->width() + x)).r;
    };
    // The front face of the selected cube, half a unit before its centre, as the camera's
    // projection puts it into window depth.
    Vector4 clip = cam->projectionMatrix() * Vector4(0, 0, -4.5f, 1);
    // The face is 4.5 before the camera: 20 * (4.5 - 1) / (4.5 * (20 - 1)) = 0.819, which makes
    // 209 of 255.
    int expected = static_cast<int>(std::lround((clip.z / clip.w * 0.5f + 0.5f) * 255.0f));
    EXPECT_NEAR(at({-1.5f, 0, -0.5f}), expected, 3);
    // Guards the check above: if the expected value were close to 255, an empty depth texture
    // would pass as well.
    EXPECT_LT(expected, 240) << "distinguishable from the cleared far depth";
    EXPECT_EQ(at({1.5f, 0, -0.5f}), 255) << "the unselected mesh is not in it";
    EXPECT_EQ(at({0, 1.2f, 0}), 255) << "empty: cleared";
    EXPECT_EQ(at({-1.5f, 1.2f, 0}), 255) << "beside the selected mesh";
}

// The effect's material adds its colour (blend one one), so red under blue gives magenta. An
// effect that replaced the body's own draw would give plain blue instead.
TEST_F(PipelineGlTest, ARoleEffectShowsOverItsCharacterOnly) {
    ManagedCamera("NormCamera", {0, 0, -3});
    auto body = MakeObject("Body", Mesh::CreateCube(), "Prismwork/Unlit");
    body->sharedMaterial()->SetColor(Color(1, 0, 0, 1));
    auto effect = body->gameObject()->AddComponent<RoleEffect>();
    auto glow = std::make_shared<Material>(Shader::Find("Test/Effect"));  // added onto what is there
    glow->SetColor(Color(0, 0, 1, 1));
    effect->SetMaterial(glow);
    effect->Init(body, 1);

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(150, 75), {255, 0, 255, 255})) << "the character with the effect over it";
    EXPECT_TRUE(Near(ScreenPixel(10, 10), {0, 0, 0, 255})) << "no effect beside the character";

    // With the effect off the body is plain red again, so the effect left the body's own material
    // alone.
    effect->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(150, 75), {255, 0, 0, 255}));
}

// Renders by hand with a replacement shader, which is matched to each object through its
// "RenderType" tag. The background is white, the same as the farthest depth, so 255 means that
// nothing was drawn at a pixel.
TEST_F(PipelineGlTest, TheDepthShaderReplacesSceneShadersByRenderTypeAndCutsOutByAlpha) {
    Shader::Register(Shader::Parse(Typed("Test/Cutout", "TransparentCutout"), "cutout"));
    Shader::Register(Shader::Parse(Typed("Test/Glass", "Transparent"), "glass"));
    auto cam = MakeCamera({0, 0, -3}, {1, 1, 1, 1});
    // Switched off, the camera draws only through the explicit RenderWithShader call below.
    cam->SetEnabled(false);
    cam->nearClipPlane = 1;
    cam->farClipPlane = 10;
    cam->targetTexture = std::make_shared<RenderTexture>(90, 60, 24);
    // Left: a cutout quad whose texture is opaque on its left half only; right: glass.
    auto leaf = MakeObject("Leaf", Mesh::CreateQuad(), "Test/Cutout", {-0.6f, 0, 0});
    // Two texels: alpha 255 on the left, 0 on the right. Point filtering keeps a hard step in the
    // middle of the quad, which spans x -1.1 to -0.1, so the samples at -0.75 and -0.45 fall on
    // either side of it.
    auto mask = std::make_shared<Texture2D>(2, 1);
    mask->SetPixels32({{255, 255, 255, 255}, {255, 255, 255, 0}});
    mask->filterMode = FilterMode::Point;
    leaf->sharedMaterial()->SetTexture("_MainTex", mask);
    leaf->sharedMaterial()->SetFloat("_Cutoff", 0.5f);
    MakeObject("Glass", Mesh::CreateQuad(), "Test/Glass", {0.6f, 0, 0});
    MakeObject("Wall", Mesh::CreateCube(), "Test/Opaque", {0, 1.2f, 1.5f});  // front face 4 away

    cam->RenderWithShader(ardenvale::ShaderCache::Find("Hidden/Prismwork/Render Depth"), "RenderType");
    auto pixels = cam->targetTexture->ReadPixels();
    auto at = [&](Vector3 world) {
        Vector3 v = cam->WorldToViewportPoint(world);
        return pixels.at(static_cast<size_t>(static_cast<int>(v.y * 60) * 90 + static_cast<int>(v.x * 90)));
    };
    // Window depth depends only on the distance along the view axis, so a point on the axis serves
    // for samples anywhere on a plane facing the camera.
    auto windowDepth = [&](float distance) {
        Vector4 clip = cam->projectionMatrix() * Vector4(0, 0, -distance, 1);
        return static_cast<uint8_t>(std::lround((clip.z / clip.w * 0.5f + 0.5f) * 255.0f));
    };
    // With near 1 and far 10, distance 3 gives 10 * 2 / (3 * 9) = 0.741, or 189 of 255; distance 4
    // gives 0.833, or about 212.
    uint8_t depth = windowDepth(3), wall = windowDepth(4);
    EXPECT_TRUE(Near(at({0, 1.2f, 1}), {wall, wall, wall, wall})) << "an opaque object writes its depth";
    EXPECT_TRUE(Near(at({-0.75f, 0, 0}), {depth, depth, depth, depth})) << "the opaque texels write depth";
    EXPECT_TRUE(Near(at({-0.45f, 0, 0}), {255, 255, 255, 255})) << "the clear texels are cut out";
    EXPECT_TRUE(Near(at({0.6f, 0, 0}), {255, 255, 255, 255})) << "no depth pass for the glass";
}
