// The UI render texture's picture through GlDevice: background art handed over as an interface
// image and the viewer's 3D model end up in one texture, which the raw image shows exactly where
// the art lies on screen; grey-scale and bloom change that picture. Pixels are compared within 3
// levels a channel unless a case says otherwise.

#include <gtest/gtest.h>

#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "render/post/UIRenderTextureFixture.h"

using namespace kestrel;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

const Color32 kRed{255, 0, 0, 255};

// Background art of 4 x 4 texels over the whole 160 x 120 screen: each texel 40 x 30 pixels, its
// colour telling its column and row apart.
Color32 Texel(int x, int y) {
    return {static_cast<uint8_t>(40 + 60 * x), static_cast<uint8_t>(40 + 60 * y), 200, 255};
}

class UiRenderTexturePixelTest : public uirt_test::UiRenderTextureTest<render_test::GlTest> {
protected:
    // The art over the whole canvas, the raw image over (30 .. 110) x (20 .. 80) above it, and a red
    // cube in the middle of the viewer's picture (about 12 pixels across). The canvas is an overlay,
    // or drawn by a perspective interface camera.
    void Build(RenderMode mode = RenderMode::ScreenSpaceOverlay) {
        std::shared_ptr<Camera> uiCamera;
        if (mode == RenderMode::ScreenSpaceCamera) {
            uiCamera = MakeCamera({50, 0, -100});
            uiCamera->depth = 1;  // after the viewer
        }
        canvas = MakeCanvas(mode, uiCamera);
        if (uiCamera) canvas->SetPlaneDistance(20);
        Canvas::ForceUpdateCanvases();
        art = Place<Image>(canvas, "Art", 0, 160, 0, 120);
        art->SetSprite(Sprite::Create(MakeTexture(4, 4, Texel)));
        raw = Place<RawImage>(canvas, "Raw", 30, 110, 20, 80);
        uirt = Viewer();
        cube = MakeObject("Model", Mesh::CreateCube(), "Prismwork/Unlit");
        cube->sharedMaterial()->SetColor(PropertyId::Get("_Color"), Color::red());
        Canvas::ForceUpdateCanvases();
        uirt->SetTarget(raw);
        uirt->AddImage(art);
    }

    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<Image> art;
    std::shared_ptr<RawImage> raw;
    std::shared_ptr<ardenvale::UIRenderTexture> uirt;
    std::shared_ptr<MeshRenderer> cube;
};

TEST_F(UiRenderTexturePixelTest, TheArtAndTheModelMakeOnePictureWhereTheRawImageSits) {
    for (RenderMode mode : {RenderMode::ScreenSpaceOverlay, RenderMode::ScreenSpaceCamera}) {
        SCOPED_TRACE(mode == RenderMode::ScreenSpaceOverlay ? "overlay" : "camera canvas");
        Build(mode);
        Frames(1);
        // Inside the raw image, art texels of three columns and three rows, as the art lies on screen.
        struct Probe {
            int x, y, col, row;
        };
        for (Probe p :
             {Probe{35, 25, 0, 0}, {50, 35, 1, 1}, {95, 70, 2, 2}, {100, 25, 2, 0}, {35, 75, 0, 2}}) {
            SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
            EXPECT_TRUE(Near(ScreenPixel(p.x, p.y), Texel(p.col, p.row)));
        }
        EXPECT_TRUE(Near(ScreenPixel(70, 50), kRed)) << "the model in the middle of the element";
        EXPECT_TRUE(Near(ScreenPixel(20, 50), Texel(0, 1))) << "the art itself, left of the element";
        EXPECT_TRUE(Near(ScreenPixel(130, 100), Texel(3, 3))) << "the art itself, above right";

        // The texture itself holds the same picture.
        auto pixels = uirt->renderTexture()->ReadPixels({40, 30, 1, 1});  // screen (70, 50)
        EXPECT_TRUE(Near(pixels.at(0), kRed));
        pixels = uirt->renderTexture()->ReadPixels({5, 5, 1, 1});  // screen (35, 25)
        EXPECT_TRUE(Near(pixels.at(0), Texel(0, 0)));

        for (auto* o : {static_cast<Component*>(uirt.get()), static_cast<Component*>(canvas.get()),
                        static_cast<Component*>(cube.get())})
            Object::DestroyImmediate(o->gameObjectRef());
        for (Camera* c : Camera::allCameras())
            Object::DestroyImmediate(c->gameObjectRef());
    }
}

TEST_F(UiRenderTexturePixelTest, GreyScaleGreysThePictureOnly) {
    Build();
    uirt->SetGrayEnabled(true);
    Frames(1);
    auto grey = [](Color32 c) {
        auto v = static_cast<uint8_t>(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
        return Color32{v, v, v, 255};
    };
    EXPECT_TRUE(Near(ScreenPixel(70, 50), grey(kRed)));
    EXPECT_TRUE(Near(ScreenPixel(50, 35), grey(Texel(1, 1))));
    EXPECT_TRUE(Near(ScreenPixel(20, 50), Texel(0, 1))) << "outside the element";
    uirt->SetGrayEnabled(false);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(70, 50), kRed));
}

// A model brighter than the threshold spreads light around it once post-processing with bloom is
// on; the pooled high-range target goes back to the pool every frame.
TEST_F(UiRenderTexturePixelTest, ABrightModelBloomsWithPostProcessing) {
    Build();
    cube->sharedMaterial()->SetColor(PropertyId::Get("_Color"), Color(16, 0.2f, 0.2f, 1));
    ASSERT_TRUE(uirt->postProcess.support());
    Frames(1);
    Color32 plain = ScreenPixel(82, 50);  // art, a few pixels right of the model
    EXPECT_TRUE(Near(plain, Texel(2, 1)));

    uirt->postProcess.enabled = true;
    uirt->postProcess.SetBloomEnabled(true);
    uirt->postProcess.intensity = 20;
    uirt->postProcess.threshhold = 1.5f;  // above every texel of the art
    uirt->postProcess.softKnee = 0.1f;
    Frames(1);
    Color32 bloomed = ScreenPixel(82, 50);
    EXPECT_GT(bloomed.r, plain.r + 20) << "the model's light reaches beyond it";
    EXPECT_TRUE(Near(ScreenPixel(35, 75), Texel(0, 2))) << "far from the model the art stays";
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);
    EXPECT_EQ(uirt->postProcess.heldLevels(), 0);
    EXPECT_EQ(uirt->camera()->targetTexture, nullptr);
}

}  // namespace
