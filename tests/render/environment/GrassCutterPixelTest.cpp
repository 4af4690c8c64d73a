// Grass-cut marks in pixels: a top-down cutter camera drawing into its one-channel target on the
// headless GL device keeps earlier marks while enabled and starts clean after re-enabling.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "render/environment/GrassCutter.h"
#include "render/pipeline/PipelineFixture.h"

using namespace kestrel;
using ardenvale::GrassCutter;

namespace {

class GrassCutterPixelTest : public pipeline_test::PipelineTest<render_test::GlTest> {};

TEST_F(GrassCutterPixelTest, MarksAccumulateWhileEnabledAndAreClearedOnReEnabling) {
    auto cam = MakeCamera({0, 10, 0});
    cam->orthographic = true;
    cam->orthographicSize = 5;  // 10 world units across the 256-pixel target
    auto cutter = cam->gameObject()->AddComponent<GrassCutter>();
    cutter->textureSize = 256;
    auto mark = [&](float x) {
        auto r = MakeObject("mark", Mesh::CreateCube(), "Test/Opaque", {x, 0, 0});
        r->material()->SetColor("_Color", {1, 1, 1, 1});
        return r->gameObject();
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

}  // namespace
