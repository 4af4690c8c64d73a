// The UI render texture on NullDevice: where the raw image's rectangle puts the cropped projection
// and the texture, the interface images' mesh and draws, the camera's target around its rendering
// and what clearing and destruction release.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "render/post/RenderPostComponents.h"
#include "render/post/UIMesh.h"
#include "render/post/UIRenderTextureFixture.h"

using namespace kestrel;
using ardenvale::UIRenderTexture;

namespace {

using UIMesh = ardenvale::UIMesh;  // not the engine's mesh of a graphic

class UiRenderTextureNullTest : public uirt_test::UiRenderTextureTest<render_test::NullTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {1280, 720}; }
};

// Where a world point lands in normalized device coordinates through the component's matrices.
Vector3 ThroughTexture(const UIRenderTexture& uirt, Vector3 world) {
    Vector4 clip = uirt.projectionMatrix() * uirt.viewMatrix() * Vector4(world.x, world.y, world.z, 1);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

void ExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
}

TEST_F(UiRenderTextureNullTest, TheProjectionIsCroppedToTheRawImageAndTheTextureHasItsSize) {
    auto canvas = MakeCanvas();
    auto raw = Place<RawImage>(canvas, "Raw", 440, 840, 210, 510);  // 400 x 300, centred
    auto uirt = Viewer();
    Canvas::ForceUpdateCanvases();
    uirt->SetTarget(raw);

    EXPECT_EQ(uirt->width(), 400);
    EXPECT_EQ(uirt->height(), 300);
    EXPECT_EQ(uirt->pixelWidth(), 1280);
    EXPECT_EQ(uirt->pixelHeight(), 720);
    // The projection is S x T x P: P the overlay's projection, T no move, S (3.2, 2.4).
    Matrix4x4 p = Matrix4x4::Ortho(0, 1280, 0, 720, -10000, 10000);
    Matrix4x4 st = uirt->projectionMatrix() * p.inverse();
    EXPECT_NEAR(st(0, 0), 3.2f, 1e-4f);
    EXPECT_NEAR(st(1, 1), 2.4f, 1e-4f);
    EXPECT_NEAR(st(2, 2), 1.0f, 1e-4f);
    EXPECT_NEAR(st(0, 3), 0.0f, 1e-4f);
    EXPECT_NEAR(st(1, 3), 0.0f, 1e-4f);
    ExpectNear(ThroughTexture(*uirt, {440, 210, 0}), {-1, -1, 0}, "lower-left corner");
    ExpectNear(ThroughTexture(*uirt, {840, 510, 0}), {1, 1, 0}, "upper-right corner");

    auto tex = uirt->renderTexture();
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 400);
    EXPECT_EQ(tex->height(), 300);
    EXPECT_EQ(tex->depth(), 16);
    EXPECT_EQ(tex->filterMode, FilterMode::Point);
    EXPECT_EQ(tex->name(), "UIRenderTexture");
    EXPECT_EQ(raw->material(), uirt->material());
    EXPECT_EQ(uirt->material()->shader()->name(), "Prismwork/UI/Opaque");
    EXPECT_EQ(raw->drawTexture(), tex) << "the element shows the material's texture";

    // Off-centre and half off the screen: the crop follows the centre, the texture keeps the size.
    auto* rt = static_cast<RectTransform*>(raw->transform());
    rt->SetAnchoredPosition({0, 360});
    uirt->SetTarget(raw);
    EXPECT_EQ(uirt->width(), 400);
    EXPECT_EQ(uirt->height(), 300);
    EXPECT_NE(uirt->renderTexture(), nullptr);
    EXPECT_EQ(uirt->renderTexture()->width(), 400);
    st = uirt->projectionMatrix() * p.inverse();
    EXPECT_NEAR(st(0, 3), 3.2f * 1.0f, 1e-4f) << "T moves x by 1 - 2 * 0 / 1280";
    ExpectNear(ThroughTexture(*uirt, {-200, 210, 0}), {-1, -1, 0}, "off-screen corner");
    ExpectNear(ThroughTexture(*uirt, {200, 510, 0}), {1, 1, 0}, "on-screen corner");
}

// On a canvas drawn by a perspective interface camera the crop goes through that camera's view of
// its canvas plane.
TEST_F(UiRenderTextureNullTest, ACameraCanvasIsCroppedThroughItsCamerasView) {
    auto uiCam = MakeCamera({3, 1, -20});
    uiCam->rect = Rect(0.5f, 0, 0.5f, 1);  // the right half: 640 x 720 pixels from x 640
    uiCam->depth = 5;
    auto canvas = MakeCanvas(RenderMode::ScreenSpaceCamera, uiCam);
    canvas->SetPlaneDistance(50);
    Canvas::ForceUpdateCanvases();
    auto raw = Place<RawImage>(canvas, "Raw", 100, 300, 400, 500);
    auto uirt = Viewer();
    uirt->SetTarget(raw);

    EXPECT_EQ(uirt->pixelWidth(), 640);
    EXPECT_EQ(uirt->pixelHeight(), 720);
    EXPECT_EQ(uirt->width(), 200);
    EXPECT_EQ(uirt->height(), 100);
    auto corners = static_cast<RectTransform*>(raw->transform())->GetWorldCorners();
    ExpectNear(ThroughTexture(*uirt, corners[0]), {-1, -1, 0}, "lower-left corner");
    ExpectNear(ThroughTexture(*uirt, corners[2]), {1, 1, 0}, "upper-right corner");
}

TEST_F(UiRenderTextureNullTest, AnElementOfNoSizeGetsNoTextureAndTheCameraDrawsToTheScreen) {
    auto canvas = MakeCanvas();
    auto raw = Place<RawImage>(canvas, "Raw", 100, 100, 100, 300);
    auto uirt = Viewer();
    Canvas::ForceUpdateCanvases();
    uirt->SetTarget(raw);
    EXPECT_EQ(uirt->renderTexture(), nullptr);

    std::vector<std::shared_ptr<RenderTexture>> seen;
    int id = Camera::AddPreRender([&](Camera& c) { seen.push_back(c.targetTexture); });
    Frames(1);
    Camera::RemoveCallback(id);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], nullptr);
    EXPECT_TRUE(uirt->commandBuffer()->commands().empty()) << "no images drawn without a texture";
}

// A simple image's quad: its drawing rectangle (here narrowed to a 2:1 sprite inside a square,
// aligned by a top pivot) with the sprite's part of the texture.
TEST_F(UiRenderTextureNullTest, AnImageAddsTheQuadOfItsDrawingRectangleWithItsSpritesTexture) {
    auto canvas = MakeCanvas();
    auto tex = MakeTexture(400, 100, [](int, int) { return Color32{255, 255, 255, 255}; });
    auto image = Place<Image>(canvas, "Image", 100, 200, 100, 200, 3);
    image->SetSprite(Sprite::Create(tex, Rect(0, 0, 200, 100)));
    image->SetPreserveAspect(true);
    image->SetColor({0.5f, 0.25f, 1, 1});
    static_cast<RectTransform*>(image->transform())->SetPivot({0.5f, 1});
    Canvas::ForceUpdateCanvases();

    UIMesh mesh;
    mesh.AddImage(*image);
    ASSERT_EQ(mesh.renderDatas().size(), 1u);
    // Local rectangle (-50, -100) .. (50, 0); height 50 kept at the top.
    EXPECT_THAT(mesh.vertices(), testing::ElementsAre(Vector3(-50, -50, 0), Vector3(-50, 0, 0),
                                                      Vector3(50, 0, 0), Vector3(50, -50, 0)));
    EXPECT_THAT(mesh.uvs(),
                testing::ElementsAre(Vector2(0, 0), Vector2(0, 1), Vector2(0.5f, 1), Vector2(0.5f, 0)));
    const auto& data = mesh.renderDatas()[0];
    EXPECT_THAT(data.triangles, testing::ElementsAre(0u, 1u, 2u, 2u, 3u, 0u));
    EXPECT_EQ(data.matrix, image->transform()->localToWorldMatrix());
    EXPECT_EQ(data.properties.values().GetTexture(PropertyId::Get("_MainTex")), tex);
    EXPECT_EQ(data.properties.GetVector("_Color"), Vector4(0.5f, 0.25f, 1, 1));
    EXPECT_TRUE(mesh.needRebuild());
}

TEST_F(UiRenderTextureNullTest, ImagesThatAreNotSimpleAreRefused) {
    auto canvas = MakeCanvas();
    UIMesh mesh;
    for (auto [type, name] : {std::pair{Image::Type::Sliced, "Sliced"},
                              {Image::Type::Tiled, "Tiled"},
                              {Image::Type::Filled, "Filled"}}) {
        auto image = Place<Image>(canvas, name, 0, 10, 0, 10);
        image->SetType(type);
        mesh.AddImage(*image);
    }
    EXPECT_TRUE(mesh.renderDatas().empty());
    EXPECT_TRUE(mesh.vertices().empty());
    EXPECT_THAT(Logged(LogType::Error),
                testing::ElementsAre("Sliced not realized yet!!!", "Tiled not realized yet!!!",
                                     "Filled not realized yet!!!"));
}

// Draws go farthest first; images added after a draw get quads of their own, and every draw keeps
// its image's quad, matrix and texture together however the sorting reordered the records.
TEST_F(UiRenderTextureNullTest, DrawsGoFarthestFirstAndKeepEachImagesQuadMatrixAndTexture) {
    auto canvas = MakeCanvas();
    Canvas::ForceUpdateCanvases();
    struct Piece {
        float size, z;
        std::shared_ptr<Texture2D> texture;
        std::shared_ptr<Image> image;
    };
    std::vector<Piece> pieces;
    auto add = [&](UIMesh& mesh, float size, float z) {
        Piece p{size, z, MakeTexture(1, 1, [](int, int) { return Color32{255, 255, 255, 255}; }), nullptr};
        p.image = Place<Image>(canvas, "Image", 0, size, 0, size, z);
        p.image->SetSprite(Sprite::Create(p.texture));
        mesh.AddImage(*p.image);
        pieces.push_back(p);
    };
    // The draws of one Render: the quad's width, the matrix's z and the texture of each, in order.
    auto draws = [&](UIMesh& mesh) {
        CommandBuffer buffer;
        mesh.Render(buffer);
        std::vector<std::tuple<float, float, std::shared_ptr<Texture>>> out;
        for (const RenderCommand& c : buffer.commands()) {
            EXPECT_EQ(c.type, CommandType::DrawMesh);
            EXPECT_EQ(c.pass, 0);
            EXPECT_EQ(c.material, mesh.material());
            const auto& tris = c.mesh->GetTriangles(c.subMesh);
            EXPECT_EQ(tris.size(), 6u);
            float width = c.mesh->vertices().at(tris[2]).x - c.mesh->vertices().at(tris[0]).x;
            out.emplace_back(width, c.matrix(2, 3),
                             c.properties.values().GetTexture(PropertyId::Get("_MainTex")));
        }
        return out;
    };
    auto expected = [&](std::initializer_list<int> order) {
        std::vector<std::tuple<float, float, std::shared_ptr<Texture>>> out;
        for (int i : order)
            out.emplace_back(pieces[i].size, pieces[i].z, pieces[i].texture);
        return out;
    };

    UIMesh mesh;
    add(mesh, 10, 2);
    add(mesh, 20, 5);
    EXPECT_EQ(draws(mesh), expected({1, 0})) << "z 5 before z 2";
    EXPECT_FALSE(mesh.needRebuild());
    add(mesh, 30, 3);
    add(mesh, 40, 8);
    EXPECT_TRUE(mesh.needRebuild());
    EXPECT_EQ(draws(mesh), expected({3, 1, 2, 0}));
    EXPECT_EQ(mesh.mesh()->subMeshCount(), 4);
    EXPECT_EQ(mesh.mesh()->vertexCount(), 16);
    EXPECT_EQ(draws(mesh), expected({3, 1, 2, 0})) << "drawn again without a rebuild";

    mesh.Clear();
    EXPECT_TRUE(draws(mesh).empty());
    EXPECT_EQ(mesh.mesh()->vertexCount(), 0);
}

// Around each rendering the camera draws into the texture with the images' draws at its
// BeforeForwardOpaque event under the cropped matrices; afterwards its target is none again and the
// buffer empty.
TEST_F(UiRenderTextureNullTest, EachRenderingDrawsIntoTheTextureWithTheImagesFirst) {
    auto canvas = MakeCanvas();
    auto raw = Place<RawImage>(canvas, "Raw", 440, 840, 210, 510);
    auto back = Place<Image>(canvas, "Back", 0, 1280, 0, 720);
    auto uirt = Viewer();
    Canvas::ForceUpdateCanvases();
    uirt->SetTarget(raw);
    uirt->AddImage(back);
    auto* cam = uirt->camera();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_FALSE(cam->allowHDR);
    EXPECT_FALSE(cam->allowMSAA);
    EXPECT_FALSE(cam->useOcclusionCulling);
    EXPECT_THAT(cam->GetCommandBuffers(CameraEvent::BeforeForwardOpaque),
                testing::ElementsAre(uirt->commandBuffer()));

    std::shared_ptr<RenderTexture> target;
    std::vector<CommandType> recorded;
    int id = Camera::AddPreRender([&](Camera& c) {
        target = c.targetTexture;
        for (auto& cmd : uirt->commandBuffer()->commands()) {
            recorded.push_back(cmd.type);
            if (cmd.type == CommandType::SetViewProjectionMatrices) {
                EXPECT_EQ(cmd.matrix, uirt->viewMatrix());
                EXPECT_EQ(cmd.projection, uirt->projectionMatrix());
            }
        }
    });
    Frames(1);
    Camera::RemoveCallback(id);
    EXPECT_EQ(target, uirt->renderTexture());
    EXPECT_THAT(recorded,
                testing::ElementsAre(CommandType::SetViewProjectionMatrices, CommandType::DrawMesh));
    EXPECT_EQ(cam->targetTexture, nullptr);
    EXPECT_TRUE(uirt->commandBuffer()->commands().empty());
}

TEST_F(UiRenderTextureNullTest, GrayWrittenTwiceChangesNothing) {
    auto uirt = Viewer();
    auto material = uirt->material();
    ASSERT_TRUE(material);
    uirt->SetGrayEnabled(true);
    EXPECT_TRUE(material->IsKeywordEnabled("GRAY_ON"));
    uint64_t revision = material->keywordRevision();
    uirt->SetGrayEnabled(true);
    EXPECT_EQ(material->keywordRevision(), revision);
    EXPECT_TRUE(uirt->GrayEnabled());
    uirt->SetGrayEnabled(false);
    EXPECT_FALSE(material->IsKeywordEnabled("GRAY_ON"));
}

// Clear forgets images and target (which gets its own material back) and destroys the texture;
// disabling clears; destruction releases the mesh, the materials and the command buffer.
TEST_F(UiRenderTextureNullTest, ClearDisableAndDestroyReleaseWhatTheComponentMade) {
    auto canvas = MakeCanvas();
    auto raw = Place<RawImage>(canvas, "Raw", 0, 100, 0, 100);
    auto own = std::make_shared<Material>(Shader::Find("Prismwork/UI/Default"));
    raw->SetMaterial(own);
    auto back = Place<Image>(canvas, "Back", 0, 100, 0, 100);
    auto uirt = Viewer();
    Canvas::ForceUpdateCanvases();
    uirt->SetTarget(raw);
    uirt->AddImage(back);
    auto tex = uirt->renderTexture();
    ASSERT_TRUE(tex);

    uirt->Clear();
    EXPECT_TRUE(tex->IsDestroyed());
    EXPECT_EQ(uirt->renderTexture(), nullptr);
    EXPECT_EQ(uirt->target(), nullptr);
    EXPECT_EQ(raw->material(), own);
    EXPECT_TRUE(uirt->uiMesh()->renderDatas().empty());

    uirt->SetTarget(raw);
    tex = uirt->renderTexture();
    uirt->SetEnabled(false);
    EXPECT_TRUE(tex->IsDestroyed());
    EXPECT_EQ(raw->material(), own);
    uirt->SetEnabled(true);

    uirt->SetTarget(raw);
    auto material = uirt->material();
    auto mesh = uirt->uiMesh()->mesh();
    auto imageMaterial = uirt->uiMesh()->material();
    auto* cam = uirt->camera();
    Object::DestroyImmediate(uirt);
    for (auto* o : {static_cast<Object*>(material.get()), static_cast<Object*>(mesh.get()),
                    static_cast<Object*>(imageMaterial.get())})
        EXPECT_TRUE(o->IsDestroyed()) << o->name();
    EXPECT_EQ(cam->commandBufferCount(), 0);
    EXPECT_EQ(raw->material(), own);
}

// The post-processing settings come from templates; the material made on waking (the bloom shader
// is there and the device renders R11G11B10 targets) takes the keywords of the flags read, and later
// writes switch them; a "vivo V3M A" device never gets post-processing.
TEST_F(UiRenderTextureNullTest, PostProcessingSettingsComeFromTemplatesAndSupportIsChecked) {
    ardenvale::RegisterRenderPostComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Viewer", "components": [
        {"type": "Camera"},
        {"type": "UIRenderTexture", "fields": {"postProcess": {"enabled": true, "intensity": 12,
            "threshhold": 0.8, "softKnee": 0.4, "diffusion": 6, "bloomEnabled": true}}}]}})",
                                   "viewer");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto uirt = root->GetComponent<UIRenderTexture>();
    ASSERT_TRUE(uirt);
    const auto& pp = uirt->postProcess;
    EXPECT_TRUE(pp.enabled);
    EXPECT_FLOAT_EQ(pp.intensity, 12);
    EXPECT_FLOAT_EQ(pp.threshhold, 0.8f);
    EXPECT_FLOAT_EQ(pp.softKnee, 0.4f);
    EXPECT_FLOAT_EQ(pp.diffusion, 6);
    EXPECT_TRUE(pp.BloomEnabled());
    EXPECT_FALSE(pp.ToneEnabled());
    ASSERT_TRUE(pp.support());
    ASSERT_TRUE(pp.material());
    EXPECT_EQ(pp.material()->shader()->name(), "Hidden/Prismwork/Image Effects/Bloom");
    EXPECT_TRUE(pp.material()->IsKeywordEnabled("BLOOM_ON"));
    EXPECT_FALSE(pp.material()->IsKeywordEnabled("TONEMAP_ON"));
    uint64_t revision = pp.material()->keywordRevision();
    uirt->postProcess.SetBloomEnabled(true);
    EXPECT_EQ(pp.material()->keywordRevision(), revision) << "the same value changes nothing";
    uirt->postProcess.SetToneEnabled(true);
    EXPECT_TRUE(pp.material()->IsKeywordEnabled("TONEMAP_ON"));
    EXPECT_FLOAT_EQ(ardenvale::UIPostProcess::Exp2(3), 8);

    SystemInfo::deviceModel = "vivo V3M A (2016)";
    auto other = Viewer();
    EXPECT_FALSE(other->postProcess.support());
    EXPECT_EQ(other->postProcess.material(), nullptr);
    other->postProcess.SetBloomEnabled(true);  // stored without a material
    EXPECT_TRUE(other->postProcess.BloomEnabled());
    SystemInfo::deviceModel = "Desktop";
}

}  // namespace
