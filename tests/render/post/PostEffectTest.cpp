// The post-effect stack on NullDevice: set-up, flags and keywords, the bloom pyramid's levels and
// values, the temporaries of a frame, the device rules for bloom and HDR.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "render/post/BloomPyramid.h"
#include "render/post/FullScreen.h"
#include "render/post/PostFixture.h"

using namespace kestrel;
using ardenvale::BloomLevels;
using ardenvale::PostEffect;
using ardenvale::ZqPostEffectProxy;

namespace {

class PostEffectNullTest : public post_test::PostTest<render_test::NullTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return screen_; }
    std::pair<int, int> screen_{1920, 1080};

    /// Sizes of the R11G11B10 float textures the device made, in order.
    std::vector<std::pair<int, int>> FloatTargetsMade() {
        std::vector<std::pair<int, int>> out;
        for (auto& c : device().calls())
            if (c.op == DeviceOp::CreateTexture && c.texture.format == GpuTextureFormat::R11G11B10Float)
                out.push_back({c.texture.width, c.texture.height});
        return out;
    }
    std::vector<std::string> DrawNames() {
        std::vector<std::string> out;
        for (auto& d : device().Draws())
            out.push_back(device().ProgramName(d.program));
        return out;
    }
};

TEST_F(PostEffectNullTest, FullScreenTriangleCoversClipSpace) {
    auto& mesh = ardenvale::FullScreen::fullscreenTriangle();
    EXPECT_EQ(mesh->name(), "Fullscreen Triangle");
    EXPECT_EQ(mesh->vertices(), (std::vector<Vector3>{{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}}));
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.get(), ardenvale::FullScreen::fullscreenTriangle().get()) << "built once";
}

TEST_F(PostEffectNullTest, InitSetsUpTheCameraAndAddsOneProxy) {
    auto pe = PostCamera([](PostEffect& p) { p.SetBloomEnabled(true); });
    auto* cam = pe->camera();
    ASSERT_TRUE(cam);
    EXPECT_TRUE(pe->inited());
    EXPECT_FALSE(cam->allowMSAA);
    EXPECT_EQ(pe->gameObject()->GetComponents<ZqPostEffectProxy>().size(), 1u);
    EXPECT_TRUE(pe->bloomSupported());
    EXPECT_TRUE(cam->allowHDR) << "bloom on and supported";
    pe->Init();  // again: nothing changes
    EXPECT_EQ(pe->gameObject()->GetComponents<ZqPostEffectProxy>().size(), 1u);
}

TEST(PostEffectMath, Exp2AndThreshold) {
    EXPECT_NEAR(PostEffect::Exp2(0), 1.0f, 1e-6f);
    EXPECT_NEAR(PostEffect::Exp2(1), 2.0f, 1e-5f);
    EXPECT_NEAR(PostEffect::Exp2(-2), 0.25f, 1e-6f);
    Vector4 t = ardenvale::BloomThreshold(1, 0.5f);
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.y, 0.49999f, 1e-6f);
    EXPECT_NEAR(t.z, 1.00002f, 1e-6f);
    EXPECT_NEAR(t.w, 0.49999f, 1e-5f);
}

}  // namespace
