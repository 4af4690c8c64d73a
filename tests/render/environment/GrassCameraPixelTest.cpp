// The grass cameras in pixels: the displacement brush's push and grass-cut marks: a top-down cutter camera
// drawing into its one-channel target on the headless GL device keeps earlier marks while enabled and starts
// clean after re-enabling.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "render/environment/Displacement.h"
#include "render/environment/GrassCutter.h"
#include "render/pipeline/PipelineFixture.h"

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
