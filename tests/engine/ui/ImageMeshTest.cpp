// Vertex generation of images: simple, sliced, tiled and filled, and mesh modifiers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/RawImage.h"

namespace ui_test {
namespace {

// The lower-left and upper-right corners of an axis-aligned rectangle.
struct Box {
    float x0, y0, x1, y1;
};

Box Bounds(const UIMesh& m) {
    // Starts inside out so that the first vertex replaces all four sides. A mesh without vertices
    // keeps these values and fails a comparison with a real rectangle.
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (auto& v : m.vertices) {
        b.x0 = std::min(b.x0, v.position.x);
        b.y0 = std::min(b.y0, v.position.y);
        b.x1 = std::max(b.x1, v.position.x);
        b.y1 = std::max(b.y1, v.position.y);
    }
    return b;
}

void ExpectBox(const Box& b, float x0, float y0, float x1, float y1) {
    EXPECT_NEAR(b.x0, x0, 1e-3f);
    EXPECT_NEAR(b.y0, y0, 1e-3f);
    EXPECT_NEAR(b.x1, x1, 1e-3f);
    EXPECT_NEAR(b.y1, y1, 1e-3f);
}

// Sums half the absolute cross product of each triangle, so winding does not matter. For (0, 0),
// (200, 0), (200, 100) that is 200 * 100 / 2 = 10000. Overlapping triangles count twice, which is
// how the area gives away quads that cover each other.
float Area(const UIMesh& m) {
    float a = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector3 p = m.vertices[m.indices[i]].position, q = m.vertices[m.indices[i + 1]].position,
                r = m.vertices[m.indices[i + 2]].position;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}

// Collects the grid lines of a mesh along one axis in rising order. Quads repeat the vertices they
// share, so coordinates closer than 1e-3 count as one.
std::vector<float> Distinct(const UIMesh& m, bool xs) {
    std::vector<float> out;
    for (auto& v : m.vertices) {
        float c = xs ? v.position.x : v.position.y;
        if (std::none_of(out.begin(), out.end(), [&](float o) { return std::fabs(o - c) < 1e-3f; }))
            out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::shared_ptr<Texture2D> Texture(int w, int h) {
    return std::make_shared<Texture2D>(w, h);
}

class ImageMeshTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        image = ImageAt("Image", 0, 0, 200, 100);  // local rectangle (0, 0) to (200, 100)
    }
    // Rebuilds at once, without a frame. The result refers to the mesh of the image itself, so
    // read what you need from it before the next call.
    const UIMesh& Built() {
        image->Rebuild();
        return image->mesh();
    }
    std::shared_ptr<Image> image;
};

TEST_F(ImageMeshTest, WithoutSpriteAQuadInTheColour) {
    image->SetColor({1, 0, 0, 0.5f});
    const UIMesh& m = Built();
    ASSERT_EQ(m.vertices.size(), 4u);
    // Two triangles that share the diagonal from vertex 0, the lower-left corner, to vertex 2, the
    // upper-right one.
    EXPECT_EQ(m.indices, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(m.vertices[0].position, Vector3(0, 0, 0));
    EXPECT_EQ(m.vertices[2].position, Vector3(200, 100, 0));
    EXPECT_EQ(m.vertices[2].uv0, Vector4(1, 1, 0, 0));
    // Half alpha is 127.5 in bytes and rounds up to 128.
    EXPECT_EQ(m.vertices[1].color, (Color32{255, 0, 0, 128}));
}

TEST_F(ImageMeshTest, SimpleSpriteUsesItsTextureRectangleAndCanKeepItsAspect) {
    image->SetSprite(Sprite::Create(Texture(200, 100), {50, 0, 100, 100}));
    const UIMesh& m = Built();
    ASSERT_EQ(m.vertices.size(), 4u);
    // The sprite covers pixels 50 to 150 of a texture 200 wide, so u runs from 0.25 to 0.75, while
    // its full height gives v from 0 to 1.
    EXPECT_EQ(m.vertices[0].uv0, Vector4(0.25f, 0, 0, 0));
    EXPECT_EQ(m.vertices[2].uv0, Vector4(0.75f, 1, 0, 0));
    ExpectBox(Bounds(m), 0, 0, 200, 100);

    // A square sprite in a 200 x 100 rectangle keeps 100 x 100, placed by the pivot.
    image->SetPreserveAspect(true);
    ExpectBox(Bounds(Built()), 0, 0, 100, 100);
    RT(image->gameObject()->ref())->SetPivot({1, 0});
    // With the pivot at the right end, local x runs from -200 to 0, and the square moves to that
    // end: -100 to 0.
    ExpectBox(Bounds(Built()), -100, 0, 0, 100);
}

TEST_F(ImageMeshTest, SlicedKeepsTheCornersAndStretchesTheRest) {
    image->SetSprite(Sprite::Create(Texture(30, 30), {0, 0, 30, 30}, {0.5f, 0.5f}, 100, {10, 10, 10, 10}));
    image->SetType(Image::Type::Sliced);
    const UIMesh& m = Built();
    // Nine quads with four vertices of their own each, and two triangles per quad.
    EXPECT_EQ(m.vertices.size(), 36u);
    EXPECT_EQ(m.triangleCount(), 18);
    // The 10 pixel borders keep their size at both ends, and the middle takes the remaining 180.
    EXPECT_EQ(Distinct(m, true), (std::vector<float>{0, 10, 190, 200}));
    EXPECT_EQ(Distinct(m, false), (std::vector<float>{0, 10, 90, 100}));
    EXPECT_NEAR(Area(m), 200 * 100, 1e-2f);
    // The centre quad samples the centre third of the sprite.
    bool centre = false;
    for (auto& v : m.vertices)
        if (v.position == Vector3(190, 90, 0)) {
            // (190, 90) is the inner upper-right corner, where the border begins at pixel 20 of
            // 30. The quads that meet there all have to agree on it.
            EXPECT_NEAR(v.uv0.x, 2.0f / 3, 1e-5f);
            EXPECT_NEAR(v.uv0.y, 2.0f / 3, 1e-5f);
            centre = true;
        }
    EXPECT_TRUE(centre);

    image->SetFillCenter(false);
    EXPECT_EQ(Built().triangleCount(), 16);
    // Leaving out the centre removes one quad, 180 by 80, and keeps the frame around it.
    EXPECT_NEAR(Area(image->mesh()), 200 * 100 - 180 * 80, 1e-2f);

    // A rectangle smaller than both borders shrinks them alike.
    RT(image->gameObject()->ref())->SetSizeDelta({10, 100});
    // Two borders of 10 need 20 but only 10 is there, so both are halved to 5 and the middle
    // column has no width left.
    EXPECT_EQ(Distinct(Built(), true), (std::vector<float>{0, 5, 10}));
}

TEST_F(ImageMeshTest, SlicedWithoutBorderIsSimple) {
    image->SetSprite(Sprite::Create(Texture(30, 30)));
    image->SetType(Image::Type::Sliced);
    // With no border there is nothing to keep apart, so one quad does instead of nine.
    EXPECT_EQ(Built().vertices.size(), 4u);
}

TEST_F(ImageMeshTest, TiledRepeatsTheSpriteAndCutsTheLastTile) {
    image->SetSprite(Sprite::Create(Texture(50, 50)));
    image->SetType(Image::Type::Tiled);
    const UIMesh& m = Built();
    EXPECT_EQ(m.triangleCount(), 2 * 8);  // 4 x 2 tiles
    EXPECT_NEAR(Area(m), 200 * 100, 1e-2f);

    RT(image->gameObject()->ref())->SetSizeDelta({120, 100});
    const UIMesh& cut = Built();
    EXPECT_EQ(cut.triangleCount(), 2 * 6);  // 3 x 2, the last column 20 wide
    float maxU = 0;
    for (auto& v : cut.vertices)
        if (v.position.x == 120) maxU = std::max(maxU, v.uv0.x);
    // 120 is two tiles of 50 and a rest of 20, so the last column shows 20 / 50 = 0.4 of the
    // sprite instead of squeezing the whole of it in.
    EXPECT_NEAR(maxU, 0.4f, 1e-5f);
}

TEST_F(ImageMeshTest, HorizontalAndVerticalFills) {
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(Image::FillMethod::Horizontal);
    image->SetFillAmount(0.5f);
    const UIMesh& m = Built();
    ASSERT_EQ(m.vertices.size(), 4u);
    ExpectBox(Bounds(m), 0, 0, 100, 100);
    // The texture is cut along with the rectangle: half the width ends at u = 0.5, so the picture
    // is uncovered and not squashed.
    EXPECT_EQ(m.vertices[2].uv0, Vector4(0.5f, 1, 0, 0));

    image->SetFillOrigin(static_cast<int>(Image::OriginHorizontal::Right));
    // Filling from the right keeps the right half, so its left edge now starts at u = 0.5.
    ExpectBox(Bounds(Built()), 100, 0, 200, 100);
    EXPECT_EQ(image->mesh().vertices[0].uv0, Vector4(0.5f, 0, 0, 0));

    image->SetFillMethod(Image::FillMethod::Vertical);
    image->SetFillOrigin(static_cast<int>(Image::OriginVertical::Top));
    image->SetFillAmount(0.25f);
    // A quarter of the height of 100 hangs from the top: 75 to 100.
    ExpectBox(Bounds(Built()), 0, 75, 200, 100);

    image->SetFillAmount(0);
    // An empty fill gives no vertices at all rather than a quad without area.
    EXPECT_TRUE(Built().vertices.empty());
    EXPECT_THROW(image->SetFillOrigin(2), std::invalid_argument);
}

TEST_F(ImageMeshTest, Radial360FillsQuartersInTurn) {
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(Image::FillMethod::Radial360);
    image->SetFillOrigin(static_cast<int>(Image::Origin360::Bottom));

    // A quarter clockwise from the bottom is the lower-left quarter: one quad.
    image->SetFillAmount(0.25f);
    const UIMesh& quarter = Built();
    EXPECT_EQ(quarter.vertices.size(), 4u);
    EXPECT_EQ(quarter.triangleCount(), 2);
    ExpectBox(Bounds(quarter), 0, 0, 100, 50);
    EXPECT_NEAR(Area(quarter), 100 * 50, 1e-2f);

    // Counter-clockwise the sweep goes right first.
    image->SetFillClockwise(false);
    ExpectBox(Bounds(Built()), 100, 0, 200, 50);

    // An eighth is the triangle from the centre down to the bottom edge and over to the corner.
    image->SetFillClockwise(true);
    image->SetFillAmount(0.125f);
    const UIMesh& eighth = Built();
    EXPECT_EQ(eighth.triangleCount(), 2);
    // Half of the 100 by 50 quarter. The cut runs along its diagonal, so the bounds still span the
    // whole quarter.
    EXPECT_NEAR(Area(eighth), 100 * 50 / 2.0f, 1e-2f);
    ExpectBox(Bounds(eighth), 0, 0, 100, 50);

    // 0.6 spans two full quarters and 0.4 of the third (upper-right), which the sweep from the
    // top edge reaches as far as the line at 54 degrees from the vertical in box proportions.
    image->SetFillAmount(0.6f);
    const UIMesh& more = Built();
    // Three quarters are touched, the cut one included, at two triangles each.
    EXPECT_EQ(more.triangleCount(), 6);
    // 1 / tan(54 degrees) is about 0.727, so the third quarter is covered as far as x = 172.7
    // along the top.
    ExpectBox(Bounds(more), 0, 0, 100 + 100 / std::tan(54 * Mathf::Deg2Rad), 100);

    image->SetFillAmount(1);
    EXPECT_NEAR(Area(Built()), 200 * 100, 1e-2f);

    // From the top, a quarter clockwise is the upper-right quarter.
    image->SetFillOrigin(static_cast<int>(Image::Origin360::Top));
    image->SetFillAmount(0.25f);
    ExpectBox(Bounds(Built()), 100, 50, 200, 100);
}

TEST_F(ImageMeshTest, Radial90And180) {
    image->SetType(Image::Type::Filled);
    image->SetFillMethod(Image::FillMethod::Radial90);
    image->SetFillOrigin(static_cast<int>(Image::Origin90::BottomLeft));
    image->SetFillAmount(0.5f);
    const UIMesh& half = Built();
    // The sweep is measured in proportion to the box: half of it ends on the diagonal even though
    // 200 by 100 is not square, which splits the area evenly.
    EXPECT_NEAR(Area(half), 200 * 100 / 2.0f, 1e-2f);
    // Clockwise about the lower-left corner starts along the left edge: the upper-left half.
    bool hasTopLeft = false;
    for (auto& v : half.vertices)
        hasTopLeft |= v.position == Vector3(0, 100, 0);
    EXPECT_TRUE(hasTopLeft);

    image->SetFillMethod(Image::FillMethod::Radial180);
    image->SetFillOrigin(static_cast<int>(Image::Origin180::Bottom));
    image->SetFillAmount(0.5f);
    const UIMesh& left = Built();
    EXPECT_EQ(left.triangleCount(), 2);
    // The sweep turns about the middle of the bottom edge, and its first half, clockwise, is the
    // left half at full height.
    ExpectBox(Bounds(left), 0, 0, 100, 100);
}

// Moves every vertex 5 to the right, as the smallest change that shows whether modifiers ran.
class Shift : public Behaviour, public IMeshModifier {
public:
    void ModifyMesh(VertexHelper& vh) override {
        UIVertex v;
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            vh.PopulateUIVertex(v, i);
            v.position.x += 5;
            // Populating fills a local vertex, so the change has to be written back to reach the
            // mesh.
            vh.SetUIVertex(v, i);
        }
    }
};

TEST_F(ImageMeshTest, MeshModifiersRewriteTheMeshWhenEnabled) {
    auto shift = image->gameObject()->AddComponent<Shift>();
    // Modifiers work on newly generated vertices at each rebuild, so the shift does not add up,
    // and once disabled it leaves no trace in the next one.
    EXPECT_EQ(Built().vertices[0].position, Vector3(5, 0, 0));
    shift->SetEnabled(false);
    EXPECT_EQ(Built().vertices[0].position, Vector3(0, 0, 0));
}

TEST_F(ImageMeshTest, DirtyGraphicsRebuildOnceAfterLateUpdate) {
    // The first frame clears the dirty mark left by the setup, so that the checks below see just
    // their own change.
    Frames(1);
    EXPECT_FALSE(image->verticesDirty());
    image->SetColor(Color::blue());
    // Setting the colour only marks the image; the mesh follows during the next frame.
    EXPECT_TRUE(image->verticesDirty());
    Frames(1);
    EXPECT_FALSE(image->verticesDirty());
    EXPECT_EQ(image->mesh().vertices[0].color, (Color32{0, 0, 255, 255}));
    // A resized rectangle rebuilds too.
    RT(image->gameObject()->ref())->SetSizeDelta({50, 50});
    Frames(1);
    ExpectBox(Bounds(image->mesh()), 0, 0, 50, 50);
}

TEST_F(ImageMeshTest, RawImageShowsItsUvRect) {
    auto raw = MakeRect("Raw", root(), {0, 0}, {0, 0}, {0, 0}, {10, 10}, {0, 0})->AddComponent<RawImage>();
    raw->SetTexture(Texture(128, 64));
    raw->SetUVRect({0.5f, 0, 0.5f, 0.5f});
    raw->Rebuild();
    EXPECT_EQ(raw->mesh().vertices[0].uv0, Vector4(0.5f, 0, 0, 0));
    // The rectangle is an origin and a size, so the far corner is (0.5 + 0.5, 0 + 0.5).
    EXPECT_EQ(raw->mesh().vertices[2].uv0, Vector4(1, 0.5f, 0, 0));
    raw->SetNativeSize();
    // The native size counts the part of the texture that is shown: 128 * 0.5 by 64 * 0.5.
    EXPECT_EQ(RT(raw->gameObject()->ref())->sizeDelta(), Vector2(64, 32));
}

TEST_F(ImageMeshTest, SpritesAreChecked) {
    auto tex = Texture(32, 32);
    EXPECT_THROW(Sprite::Create(nullptr, {0, 0, 1, 1}), std::invalid_argument);
    // Starting at 16 with a width of 32 would reach pixel 48 of a texture 32 wide.
    EXPECT_THROW(Sprite::Create(tex, {16, 0, 32, 32}), std::invalid_argument);
    EXPECT_THROW(Sprite::Create(tex, {0, 0, 32, 32}, {0.5f, 0.5f}, 0), std::invalid_argument);
    // Opposite borders of 20 each add up to 40, more than the 32 pixels between them.
    EXPECT_THROW(Sprite::Create(tex, {0, 0, 32, 32}, {0.5f, 0.5f}, 100, {20, 0, 20, 0}),
                 std::invalid_argument);
    auto s = Sprite::Create(tex, {0, 0, 32, 16}, {0.5f, 0.25f}, 100, {4, 4, 4, 4});
    // The pivot goes in as a fraction of the sprite and comes out in pixels: 0.5 * 32 and 0.25 *
    // 16.
    EXPECT_EQ(s->pivot(), Vector2(16, 4));
    // The inner rectangle in texture units, lower corner first: the top border starts at 16 - 4 =
    // 12, and both axes are divided by the texture size of 32, not by the sprite size.
    EXPECT_EQ(s->innerUV(), Vector4(4 / 32.0f, 4 / 32.0f, 28 / 32.0f, 12 / 32.0f));
}

TEST(VertexHelperTest, TriangleStreamsNeedWholeTrianglesAndABadOneChangesNothing) {
    VertexHelper vh;
    std::vector<UIVertex> three(3), four(4);
    vh.AddUIVertexTriangleStream(three);
    vh.AddUIVertexTriangleStream(three);
    EXPECT_EQ(vh.currentVertCount(), 6);
    // A stream shares no vertices between triangles, so there are as many indices as vertices. Add
    // appends to what is there, while Set replaces it.
    EXPECT_EQ(vh.currentIndexCount(), 6);
    EXPECT_THROW(vh.AddUIVertexTriangleStream(four), std::invalid_argument);
    // The length has to be checked before the old content is cleared, or a rejected stream would
    // leave the helper empty.
    EXPECT_THROW(vh.SetUIVertexTriangleStream(four), std::invalid_argument);
    EXPECT_EQ(vh.currentVertCount(), 6);  // the failed replacement kept the mesh
    vh.SetUIVertexTriangleStream(three);
    EXPECT_EQ(vh.currentVertCount(), 3);
    EXPECT_EQ(vh.currentIndexCount(), 3);
}

}  // namespace
}  // namespace ui_test
