// The grass in pixels on the headless GL device: the displacement brush's push; grass-cut marks
// that a top-down cutter camera keeps in its one-channel target while enabled and clears once after
// re-enabling; the combined grass removed where cut and swaying with the wind.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "render/environment/Displacement.h"
#include "render/environment/GrassCutter.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/ShaderID.h"

using namespace kestrel;
using ardenvale::GrassCutter;

namespace {

class GrassCameraPixelTest : public pipeline_test::PipelineTest<render_test::GlTest> {};

TEST_F(GrassCameraPixelTest, MarksAccumulateWhileEnabledAndAreClearedOnReEnabling) {
    auto cam = MakeCamera({0, 10, 0});
    cam->orthographic = true;
    cam->orthographicSize = 5;  // 10 world units across the 256-pixel target
    auto cutter = cam->gameObject()->AddComponent<GrassCutter>();
    cutter->textureSize = 256;
    auto mark = [&](float x) {
        return MakeObject("mark", Mesh::CreateCube(), "Prismwork/Nature/Grass Cutter Brush", {x, 0, 0})
            ->gameObject();
    };
    // World x maps to target x: 0.5 + x / 10 of the width; the marks sit on the middle row.
    auto red = [&](float x) {
        auto pixels = cutter->rt()->ReadPixels();
        int px = static_cast<int>((0.5f + x / 10) * 256);
        return static_cast<int>(pixels.at(128 * 256 + px).r);
    };

    auto left = mark(-2);
    Frames(1);
    ASSERT_TRUE(cutter->rt());
    left->SetActive(false);
    mark(2);
    Frames(1);
    EXPECT_GT(red(-2), 200) << "the first mark stays";
    EXPECT_GT(red(2), 200) << "the second mark is drawn over it";
    EXPECT_LT(red(0), 30) << "between the marks nothing is cut";

    cutter->SetEnabled(false);
    cutter->SetEnabled(true);
    Frames(1);
    EXPECT_LT(red(-2), 30) << "cleared once after enabling";
    EXPECT_GT(red(2), 200);
}

TEST_F(GrassCameraPixelTest, TheDisplacementBrushPushesOutwardsFromItsCentre) {
    auto cam = MakeCamera({0, 10, 0});
    cam->orthographic = true;
    cam->orthographicSize = 5;
    auto d = cam->gameObject()->AddComponent<ardenvale::Displacement>();
    d->textureSize = 256;
    auto brush = MakeObject("brush", Mesh::CreateCube(), "Prismwork/Nature/Displacement Brush");
    brush->transform()->SetLocalScale({4, 1, 4});  // radius 2
    Frames(1);
    ASSERT_TRUE(d->rt());
    auto pixels = d->rt()->ReadPixels();
    // Target x follows world x, target y world z; 25.6 pixels a unit. Negative pushes read as 0.
    auto at = [&](float x, float z) {
        return pixels.at(static_cast<int>((0.5f + z / 10) * 256) * 256 +
                         static_cast<int>((0.5f + x / 10) * 256));
    };
    Color32 right = at(1, 0), front = at(0, 1), centre = at(0, 0), outside = at(4, 0);
    EXPECT_NEAR(right.r, 128, 8) << "half the radius out along +x";
    EXPECT_LT(right.g, 8);
    EXPECT_NEAR(front.g, 128, 8) << "half the radius out along +z";
    EXPECT_LT(front.r, 8);
    EXPECT_LT(centre.r + centre.g, 8) << "no push at the centre";
    EXPECT_LT(outside.r + outside.g, 8) << "beyond the brush the background";
}

}  // namespace

namespace {

class GrassShaderPixelTest : public pipeline_test::PipelineTest<render_test::GlTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {64, 48}; }
    void TearDown() override {
        Shader::DisableKeyword("GRASSCUTTER");
        Shader::DisableKeyword("GRASS_WIND");
        PipelineTest::TearDown();
    }
};

TEST_F(GrassShaderPixelTest, CombinedGrassIsRemovedWhereCutAndSwaysWithTheWind) {
    MakeCamera({0, 0, -5}, {0, 0, 1, 1});
    auto mesh = Mesh::CreateCube();
    mesh->SetColors(std::vector<Color>(mesh->vertexCount(), Color{1, 1, 1, 1}));  // untinted
    MakeObject("grass", mesh, "Hidden/Prismwork/Nature/CombinedGrass (Transparent Cutout)");
    Frames(1);
    const Color32 drawn = render_test::ScreenPixel(32, 24);
    ASSERT_GT(drawn.r + drawn.g, 200) << "the grass is drawn";

    // A cut mark over the whole cutter area, which covers the grass.
    auto cut = std::make_shared<Texture2D>(1, 1);
    cut->SetPixel(0, 0, Color{1, 1, 1, 1});
    cut->Apply();
    Shader::SetGlobalTexture(ardenvale::ShaderID::GrassCutterTex, cut);
    Shader::SetGlobalVector(ardenvale::ShaderID::GrassCutterParam, {0, 10, 0, 5});
    Shader::EnableKeyword("GRASSCUTTER");
    Frames(1);
    Color32 c = render_test::ScreenPixel(32, 24);
    EXPECT_TRUE(c.r < 10 && c.b > 245) << "cut: the background shows";
    Shader::SetGlobalVector(ardenvale::ShaderID::GrassCutterParam, {100, 10, 0, 5});
    Frames(1);
    c = render_test::ScreenPixel(32, 24);
    EXPECT_GT(c.r + c.g, 200) << "outside the cutter's area the grass stays";
    Shader::DisableKeyword("GRASSCUTTER");

    // A strong wind carries the tips (v = 1) of the cube's faces far to the side: the picture changes.
    Frames(1);
    auto calm = device().ReadPixels(0, {0, 0, 64, 48});
    Shader::SetGlobalVector(ardenvale::ShaderID::Wind, {1, 0, 0, 50});
    Shader::EnableKeyword("GRASS_WIND");
    Frames(1);
    auto windy = device().ReadPixels(0, {0, 0, 64, 48});
    int moved = 0;
    for (size_t i = 0; i < calm.size(); ++i)
        moved += calm[i].r != windy[i].r;
    EXPECT_GT(moved, 64 * 48 / 20) << "the blades moved";
}

}  // namespace
