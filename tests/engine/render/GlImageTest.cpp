// Pixels of the render state, clearing, sampling and multisampling choices (GlDevice, headless).

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

using namespace kestrel;
using render_test::GlTest;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

constexpr int kCx = 80, kCy = 60;  // screen centre

}  // namespace

// A script makes an opaque material transparent by setting its state floats and render queue.
TEST_F(GlTest, MaterialFloatsTurnAnOpaqueQuadBlended) {
    MakeCamera({0, 0, -2}, Color(0, 1, 0, 1));
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    auto mat = quad->sharedMaterial();
    mat->SetColor(Color(1, 0, 0, 0.5f));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 128}));

    mat->SetRenderQueue(RenderQueue::Transparent);
    mat->SetInt("_SrcBlend", static_cast<int>(BlendMode::SrcAlpha));
    mat->SetInt("_DstBlend", static_cast<int>(BlendMode::OneMinusSrcAlpha));
    mat->SetInt("_ZWrite", 0);
    Frames(1);
    // Half red over the green background (alpha blends the same way: 0.5 * 0.5 + 0.5 * 1).
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {128, 128, 0, 191}, 2));
    EXPECT_TRUE(Near(ScreenPixel(2, 2), {0, 255, 0, 255}));

    // Back to opaque: one, zero.
    mat->SetInt("_SrcBlend", static_cast<int>(BlendMode::One));
    mat->SetInt("_DstBlend", static_cast<int>(BlendMode::Zero));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {255, 0, 0, 128}));
}

// Depth test and culling from floats: a quad behind a wall shows through with "Always"; a quad
// culled by its front faces disappears.
TEST_F(GlTest, MaterialFloatsChooseDepthTestAndCulling) {
    MakeCamera({0, 0, -2});
    auto wall = MakeObject("Wall", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 0});
    wall->transform()->SetLocalScale({4, 4, 1});
    wall->sharedMaterial()->SetColor(Color::blue());
    auto hidden = MakeObject("Hidden", Mesh::CreateQuad(), "Prismwork/Unlit", {0, 0, 1});
    auto mat = hidden->sharedMaterial();
    mat->SetColor(Color::red());
    mat->SetRenderQueue(RenderQueue::Geometry + 1);  // after the wall
    struct Case {
        int zTest, cull;
        Color32 centre;
    } cases[] = {
        {static_cast<int>(CompareFunction::LessEqual), static_cast<int>(CullMode::Back), {0, 0, 255, 255}},
        {static_cast<int>(CompareFunction::Always), static_cast<int>(CullMode::Back), {255, 0, 0, 255}},
        {static_cast<int>(CompareFunction::Disabled), static_cast<int>(CullMode::Off), {255, 0, 0, 255}},
        {static_cast<int>(CompareFunction::Always), static_cast<int>(CullMode::Front), {0, 0, 255, 255}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ztest " << c.zTest << " cull " << c.cull);
        mat->SetInt("_ZTest", c.zTest);
        mat->SetInt("_Cull", c.cull);
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), c.centre));
    }
}
