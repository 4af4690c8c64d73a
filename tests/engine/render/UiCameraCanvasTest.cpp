// Canvases drawn by cameras (on a plane in front of a camera, or placed in the world) sorted among
// the camera's renderers, and the extra vertex channels a canvas passes to its shaders, through
// GlDevice. Pixels are compared within 3 levels a channel unless a case says otherwise.

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRendering.h"

using namespace kestrel;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

const Color32 kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

class CameraCanvasTest : public render_test::GlTest {
protected:
    void SetUp() override {
        render_test::GlTest::SetUp();
        UiRendering::Install();
    }

    // An orthographic camera at the origin looking along +z: 10 screen pixels a world unit, the
    // screen centre (80, 60) on the z axis.
    std::shared_ptr<Camera> OrthoCamera() {
        auto cam = MakeCamera({0, 0, 0});
        cam->orthographic = true;
        cam->orthographicSize = 6;
        return cam;
    }

    // A flat colour quad in the xy plane that neither writes depth nor is opaque-queued, so only
    // the transparent sort decides what covers it. Screen rectangle [x0, x1] x [y0, y1] under
    // OrthoCamera, at depth z.
    std::shared_ptr<MeshRenderer> TransparentQuad(const std::string& name, Color color, float x0, float x1,
                                                  float y0, float y1, float z, int order) {
        auto r = MakeObject(name, Mesh::CreateQuad(), "Prismwork/Unlit",
                            {((x0 + x1) / 2 - 80) / 10, ((y0 + y1) / 2 - 60) / 10, z});
        r->transform()->SetLocalScale({(x1 - x0) / 10, (y1 - y0) / 10, 1});
        auto m = r->sharedMaterial();
        m->SetColor(PropertyId::Get("_Color"), color);
        m->SetFloat("_ZWrite", 0);
        m->SetFloat("_Cull", 0);
        m->SetRenderQueue(RenderQueue::Transparent);
        r->sortingOrder = order;
        return r;
    }

    std::shared_ptr<Canvas> MakeCanvas(RenderMode mode, const std::shared_ptr<Camera>& cam = nullptr) {
        auto go = GameObject::CreateWith<RectTransform>("Canvas");
        auto canvas = go->AddComponent<Canvas>();
        canvas->SetRenderMode(mode);
        canvas->SetWorldCamera(cam);
        return canvas;
    }

    // An image over the rectangle [x0, x1] x [y0, y1] of its canvas (canvas units from its
    // lower-left corner).
    std::shared_ptr<Image> MakeImage(const std::shared_ptr<Canvas>& canvas, Color color, float x0, float x1,
                                     float y0, float y1) {
        auto go = GameObject::CreateWith<RectTransform>("Image");
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetParent(canvas->transform(), false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta({x1 - x0, y1 - y0});
        rt->SetAnchoredPosition({(x0 + x1) / 2, (y0 + y1) / 2});
        auto image = go->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }

    // An image stretched over its whole canvas.
    std::shared_ptr<Image> FullImage(const std::shared_ptr<Canvas>& canvas, Color color) {
        auto image = MakeImage(canvas, color, 0, 0, 0, 0);
        auto* rt = static_cast<RectTransform*>(image->transform());
        rt->SetAnchors({0, 0}, {1, 1});
        rt->SetSizeDelta({0, 0});
        rt->SetAnchoredPosition({0, 0});
        return image;
    }
};

// Red (order 0) is nearest the camera and blue (order 2) farthest, the camera canvas's plane between
// them: drawn by distance, red would cover everything; drawn by sorting layer and order, the canvas
// lies on red and under blue unless its order or layer says otherwise.
TEST_F(CameraCanvasTest, ACameraCanvasSortsBetweenRenderersByOrderNotDistance) {
    auto cam = OrthoCamera();
    TransparentQuad("Back", Color::red(), 20, 100, 40, 80, 3, 0);
    TransparentQuad("Front", Color::blue(), 60, 140, 40, 80, 10, 2);
    auto canvas = MakeCanvas(RenderMode::ScreenSpaceCamera, cam);
    canvas->SetPlaneDistance(6);
    MakeImage(canvas, Color::green(), 40, 120, 50, 70);
    int front = SortingLayer::Add("Front");

    struct Case {
        const char* what;
        int order;
        bool frontLayer;
        Color32 at50, at80, at110;  // on red only / red and blue / blue only, all under the image
    };
    const Case cases[] = {
        {"between", 1, false, kGreen, kBlue, kBlue},
        {"on top", 3, false, kGreen, kGreen, kGreen},
        {"at the bottom", -1, false, kRed, kBlue, kBlue},
        {"a later layer beats a higher order", -5, true, kGreen, kGreen, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas->SetSortingOrder(c.order);
        canvas->SetSortingLayerID(c.frontLayer ? front : 0);
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(30, 60), kRed));
        EXPECT_TRUE(Near(ScreenPixel(50, 60), c.at50));
        EXPECT_TRUE(Near(ScreenPixel(80, 60), c.at80));
        EXPECT_TRUE(Near(ScreenPixel(110, 60), c.at110));
        EXPECT_TRUE(Near(ScreenPixel(130, 60), kBlue));
        EXPECT_TRUE(Near(ScreenPixel(80, 45), kBlue));  // outside the image
    }
    EXPECT_EQ(UiRendering::lastBatchCount(), 0);  // not drawn again as an overlay
}

// The plane is depth tested against what the camera drew: an opaque quad nearer than the plane
// hides the canvas, one beyond it does not.
TEST_F(CameraCanvasTest, ACameraCanvasIsHiddenByNearerOpaqueGeometry) {
    auto cam = OrthoCamera();
    auto canvas = MakeCanvas(RenderMode::ScreenSpaceCamera, cam);
    canvas->SetPlaneDistance(5);
    FullImage(canvas, Color::green());
    auto near = MakeObject("Near", Mesh::CreateQuad(), "Prismwork/Unlit", {-4, 0, 4});
    near->transform()->SetLocalScale({4, 4, 1});
    near->sharedMaterial()->SetColor(PropertyId::Get("_Color"), Color::red());
    auto far = MakeObject("Far", Mesh::CreateQuad(), "Prismwork/Unlit", {4, 0, 6});
    far->transform()->SetLocalScale({4, 4, 1});
    far->sharedMaterial()->SetColor(PropertyId::Get("_Color"), Color::blue());
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(40, 60), kRed));     // in front of the plane
    EXPECT_TRUE(Near(ScreenPixel(120, 60), kGreen));  // behind it
    EXPECT_TRUE(Near(ScreenPixel(80, 10), kGreen));
}

TEST_F(CameraCanvasTest, AScreenSpaceCameraCanvasFollowsItsCamerasView) {
    auto cam = MakeCamera({0, 0, 0});    // perspective
    cam->rect = Rect(0.5f, 0, 0.5f, 1);  // the right half: pixels 80 .. 160
    auto canvas = MakeCanvas(RenderMode::ScreenSpaceCamera, cam);
    canvas->SetPlaneDistance(10);
    FullImage(canvas, Color::green());
    MakeImage(canvas, Color::red(), 0, 10, 0, 10);  // the lower-left corner of the view

    Frames(1);
    EXPECT_EQ(canvas->pixelRect(), Rect(80, 0, 80, 120));
    EXPECT_TRUE(Near(ScreenPixel(75, 60), kBlack));
    EXPECT_TRUE(Near(ScreenPixel(84, 60), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(156, 117), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(85, 5), kRed));
    EXPECT_TRUE(Near(ScreenPixel(92, 12), kGreen));

    // A new view and a scaler that fits a reference size to it (120 x 60 pixels: factor 2).
    cam->rect = Rect(0, 0, 0.75f, 0.5f);
    auto scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {60, 30};
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2);
    EXPECT_EQ(static_cast<RectTransform*>(canvas->transform())->rect().size(), Vector2(60, 30));
    EXPECT_TRUE(Near(ScreenPixel(116, 56), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(124, 60), kBlack));
    EXPECT_TRUE(Near(ScreenPixel(60, 64), kBlack));
    EXPECT_TRUE(Near(ScreenPixel(15, 15), kRed));  // 10 canvas units are 20 pixels now
    EXPECT_TRUE(Near(ScreenPixel(25, 25), kGreen));
}

// Without a usable camera the canvas is an overlay over the whole screen; it goes back to the
// camera when the camera does.
TEST_F(CameraCanvasTest, ACanvasWithoutAUsableCameraIsAnOverlay) {
    auto cam = MakeCamera({0, 0, 0});
    cam->rect = Rect(0.5f, 0, 0.5f, 1);
    auto canvas = MakeCanvas(RenderMode::ScreenSpaceCamera);
    FullImage(canvas, Color::green());
    auto onCamera = [&] {
        Frames(1);
        return Near(ScreenPixel(40, 60), kBlack) && Near(ScreenPixel(120, 60), kGreen);
    };
    auto overlay = [&] {
        Frames(1);
        return Near(ScreenPixel(40, 60), kGreen) && Near(ScreenPixel(120, 60), kGreen) &&
               UiRendering::lastBatchCount() == 1;
    };
    EXPECT_TRUE(overlay()) << "no camera set";
    canvas->SetWorldCamera(cam);
    EXPECT_TRUE(onCamera());
    cam->SetEnabled(false);
    EXPECT_TRUE(overlay()) << "camera disabled";
    cam->Render();  // a disabled camera rendered by hand does not draw it as well
    EXPECT_TRUE(Near(ScreenPixel(120, 60), kBlack));
    cam->SetEnabled(true);
    EXPECT_TRUE(onCamera());
    Object::DestroyImmediate(cam->gameObject()->ref());
    EXPECT_EQ(canvas->worldCamera(), nullptr);
    EXPECT_TRUE(overlay()) << "camera destroyed";
}

// A world-space canvas 4 x 4 units at the origin, seen by two cameras side by side: the one whose
// culling mask has the canvas's layer draws it, the other does not; no overlay draws it.
TEST_F(CameraCanvasTest, AWorldSpaceCanvasIsDrawnByCamerasThatSeeItsLayer) {
    auto left = MakeCamera({0, 0, -10});
    left->rect = Rect(0, 0, 0.5f, 1);
    auto right = MakeCamera({0, 0, -10});
    right->rect = Rect(0.5f, 0, 0.5f, 1);
    right->cullingMask = ~(1 << 5);
    auto canvas = MakeCanvas(RenderMode::WorldSpace);
    canvas->gameObject()->SetLayer(5);
    auto* rt = static_cast<RectTransform*>(canvas->transform());
    rt->SetSizeDelta({100, 100});
    rt->SetLocalScale({0.04f, 0.04f, 0.04f});
    rt->SetPosition({0, 0, 0});
    FullImage(canvas, Color::green());
    // Half of it is behind an opaque quad: world canvases are depth tested too.
    auto wall = MakeObject("Wall", Mesh::CreateQuad(), "Prismwork/Unlit", {1, 0, -1});
    wall->transform()->SetLocalScale({2, 2, 1});
    wall->sharedMaterial()->SetColor(PropertyId::Get("_Color"), Color::red());

    Frames(1);
    // Each camera sees the canvas centred in its half (40 and 120), about 21 pixels each way, the
    // wall from there 23 pixels right and 11 up and down.
    EXPECT_TRUE(Near(ScreenPixel(33, 60), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(46, 60), kRed));
    EXPECT_TRUE(Near(ScreenPixel(46, 76), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(40, 90), kBlack));
    EXPECT_TRUE(Near(ScreenPixel(113, 60), kBlack)) << "culled by the right camera's mask";
    EXPECT_TRUE(Near(ScreenPixel(126, 60), kRed));
    EXPECT_EQ(UiRendering::lastBatchCount(), 0);

    canvas->gameObject()->SetLayer(0);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(113, 60), kGreen));
}

// ---- vertex channels ----

// Writes one vertex value of each vertex into all of a graphic's vertices.
class SetChannels : public Behaviour, public IMeshModifier {
public:
    UIVertex value;
    void ModifyMesh(VertexHelper& vh) override {
        UIVertex v;
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            vh.PopulateUIVertex(v, i);
            v.uv1 = value.uv1;
            v.uv2 = value.uv2;
            v.uv3 = value.uv3;
            v.normal = value.normal;
            v.tangent = value.tangent;
            vh.SetUIVertex(v, i);
        }
    }
};

// Shows one vertex channel as colour: _Channel 1..3 the uv set (xy as red, green), 4 the normal
// and 5 the tangent (xyz * 0.5 + 0.5).
const char* kChannelShader = R"(shader "Test/UI/Channels"
property _Channel float 1
property _MainTex texture white
pass "Main"
cull off
zwrite off
ztest always
glsl
#ifdef VERTEX
uniform float _Channel;
out vec4 shown;
void main() {
    gl_Position = k_ObjectToClip(k_Position);
    int c = int(_Channel + 0.5);
    if (c == 1) shown = vec4(k_TexCoord1, 0, 1);
    else if (c == 2) shown = vec4(k_TexCoord2, 0, 1);
    else if (c == 3) shown = vec4(k_TexCoord3, 0, 1);
    else if (c == 4) shown = vec4(normalize(k_ObjectToWorldNormal(k_Normal)) * 0.5 + 0.5, 1);
    else shown = vec4(normalize(mat3(k_ObjectToWorld) * k_Tangent.xyz) * 0.5 + 0.5, 1);
}
#endif
#ifdef FRAGMENT
in vec4 shown;
out vec4 fragColor;
void main() { fragColor = shown; }
#endif
endglsl
)";

TEST_F(CameraCanvasTest, AdditionalShaderChannelsReachTheShader) {
    auto shader = Shader::Parse(kChannelShader, "channels.shader");
    auto material = std::make_shared<Material>(shader);
    auto canvas = MakeCanvas(RenderMode::ScreenSpaceOverlay);
    auto image = FullImage(canvas, Color::white());
    image->SetMaterial(material);
    auto set = image->gameObject()->AddComponent<SetChannels>();

    using Ch = AdditionalCanvasShaderChannels;
    struct Case {
        const char* what;
        Ch channels;
        int shown;
        Vector4 uv;  // into uv1, uv2 and uv3
        Vector3 normal;
        Vector4 tangent;
        Color32 expected;
    };
    const Case cases[] = {
        {"uv1 (1, 1)", Ch::TexCoord1, 1, {1, 1, 0, 0}, {0, 0, -1}, {1, 0, 0, 1}, {255, 255, 0, 255}},
        {"uv1 (0.25, 0.5)",
         Ch::TexCoord1,
         1,
         {0.25f, 0.5f, 0, 0},
         {0, 0, -1},
         {1, 0, 0, 1},
         {64, 128, 0, 255}},
        {"uv1 left out reads 0", Ch::TexCoord2, 1, {1, 1, 0, 0}, {0, 0, -1}, {1, 0, 0, 1}, {0, 0, 0, 255}},
        {"uv2",
         Ch::TexCoord2 | Ch::TexCoord3,
         2,
         {0.5f, 1, 0, 0},
         {0, 0, -1},
         {1, 0, 0, 1},
         {128, 255, 0, 255}},
        {"uv3", Ch::TexCoord3, 3, {1, 0.25f, 0, 0}, {0, 0, -1}, {1, 0, 0, 1}, {255, 64, 0, 255}},
        {"uv3 left out after it was drawn",
         Ch::None,
         3,
         {1, 1, 0, 0},
         {0, 0, -1},
         {1, 0, 0, 1},
         {0, 0, 0, 255}},
        {"normal", Ch::Normal, 4, {}, {1, 0, 0}, {1, 0, 0, 1}, {255, 128, 128, 255}},
        {"normal left out reads (0, 0, 1)", Ch::None, 4, {}, {1, 0, 0}, {1, 0, 0, 1}, {128, 128, 255, 255}},
        {"tangent", Ch::Tangent, 5, {}, {0, 0, -1}, {0, 1, 0, 1}, {128, 255, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas->SetAdditionalShaderChannels(c.channels);
        material->SetFloat("_Channel", static_cast<float>(c.shown));
        set->value.uv1 = set->value.uv2 = set->value.uv3 = c.uv;
        set->value.normal = c.normal;
        set->value.tangent = c.tangent;
        image->SetVerticesDirty();
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(80, 60), c.expected, 2));
    }
}

// A mesh whose third or fourth uv set does not match its vertices is refused like any stream.
TEST_F(CameraCanvasTest, MismatchedExtraUvSetsAreRefused) {
    Mesh mesh("Bad");
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.SetTriangles({0, 1, 2});
    mesh.SetUV3s({{0, 0}, {1, 1}, {0, 1}});
    EXPECT_NO_THROW(mesh.Upload(device()));
    mesh.SetUV4s({{0, 0}});
    EXPECT_THROW(mesh.Upload(device()), GpuError);
}

}  // namespace
