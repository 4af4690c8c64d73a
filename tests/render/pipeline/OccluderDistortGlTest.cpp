// The occluder fader and the distortion copy in real pixels (GlDevice): a wall before the player
// fades to the target alpha over what it hid, and a distorting surface sees the scene behind it
// through "_SceneTex".

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Lighting.h"
#include "render/pipeline/DistortRenderer.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/PipelineFixture.h"

using namespace kestrel;
using ardenvale::GraphicsManager;
using ardenvale::RenderManager;
using render_test::ScreenPixel;

namespace {

// Shows the scene copy under the surface with its channels turned (r, g, b) -> (g, b, r).
const char* kTurnScene = R"(shader "Test/TurnScene"
tag "Queue" "Transparent"
pass
cull off
zwrite off
glsl
#ifdef VERTEX
void main() { gl_Position = k_ObjectToClip(k_Position); }
#endif
#ifdef FRAGMENT
uniform sampler2D _SceneTex;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_SceneTex, gl_FragCoord.xy / k_ScreenParams.xy).gbr, 1.0); }
#endif
endglsl
)";

::testing::AssertionResult NearRgb(Color32 a, Color32 b, int tolerance) {
    a.a = b.a = 255;
    return render_test::Near(a, b, tolerance);
}

}  // namespace

class OccluderDistortGlTest : public pipeline_test::PipelineTest<render_test::GlTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {160, 120}; }
    void TearDown() override {
        GraphicsManager::SetRolePosition({0, 0, 0});
        RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1};
        PipelineTest::TearDown();
    }
    std::shared_ptr<MeshRenderer> Flat(const std::string& name, Color c, Vector3 at, float scale) {
        auto r = MakeObject(name, Mesh::CreateQuad(), "Prismwork/Unlit", at);
        r->transform()->SetLocalScale({scale, scale, 1});
        r->sharedMaterial()->SetColor(c);
        return r;
    }
};

TEST_F(OccluderDistortGlTest, ABlockingWallFadesOverThePlayer) {
    RenderSettings::ambientLight = {1, 1, 1, 1};
    GraphicsManager::SetRolePosition({0, 0, 0});
    auto cam = ManagedCamera("NormCamera", {0, 1, -5});
    RenderManager::Of(cam.get())->sceneBlockEnabled = true;
    Flat("Player", {1, 0, 0, 1}, {0, 1, 0.5f}, 6);
    auto wall = MakeObject("Wall", Mesh::CreateCube(), "Prismwork/Diffuse", {0, 1, -2});
    wall->gameObject()->AddComponent<BoxCollider>();
    Frames(1, 0);
    // The first frame starts the fade: still opaque white.
    EXPECT_TRUE(NearRgb(ScreenPixel(80, 60), {255, 255, 255, 255}, 4));
    Frames(12, 0.1);
    // At 0.2: a fifth of the wall over the red player.
    EXPECT_TRUE(NearRgb(ScreenPixel(80, 60), {255, 51, 51, 255}, 8));
}

TEST_F(OccluderDistortGlTest, ADistortingSurfaceSeesTheSceneBehindIt) {
    Shader::Register(Shader::Parse(kTurnScene, "turn-scene"));
    auto cam = ManagedCamera("NormCamera", {0, 0, -5});
    cam->backgroundColor = {0, 1, 0, 1};
    Flat("Behind", {1, 0, 0, 1}, {-1, 0, 1}, 2);
    auto surface = MakeObject("Surface", Mesh::CreateQuad(), "Test/TurnScene", {0, 0, 0});
    surface->transform()->SetLocalScale({2.5f, 2.5f, 1});
    surface->gameObject()->AddComponent<ardenvale::DistortRenderer>();
    Frames(1, 0);
    // Under the surface: the red object shows as blue, the green background as red.
    Vector3 onRed = cam->WorldToScreenPoint({-0.5f, 0, 0});
    Vector3 onGreen = cam->WorldToScreenPoint({0.9f, 0, 0});
    EXPECT_TRUE(
        NearRgb(ScreenPixel(static_cast<int>(onRed.x), static_cast<int>(onRed.y)), {0, 0, 255, 255}, 8));
    EXPECT_TRUE(
        NearRgb(ScreenPixel(static_cast<int>(onGreen.x), static_cast<int>(onGreen.y)), {255, 0, 0, 255}, 8));
    // Beside it the scene as it is.
    Vector3 left = cam->WorldToScreenPoint({-1.8f, 0, 1});
    EXPECT_TRUE(
        NearRgb(ScreenPixel(static_cast<int>(left.x), static_cast<int>(left.y)), {255, 0, 0, 255}, 4));
}
