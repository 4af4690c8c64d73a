// A glTF model packed by the tool and drawn through OpenGL: its front faces the viewer the file
// says it faces, and it is not mirrored, after the change from glTF's right-handed axes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/assets/AssetBundle.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "support/PackTool.h"
#include "update/HotFixVersion.h"

using namespace kestrel;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

constexpr int kCx = 80, kCy = 60;  // the middle of the fixture's 160 x 120 screen

class GltfRenderTest : public render_test::GlTest {
protected:
    testing_support::TempDir src, out;
};

TEST_F(GltfRenderTest, ImportedQuadShowsItsFrontUnmirroredToAViewerInFront) {
    // A quad right of the y axis (x from 0.2 to 1.2), counter-clockwise seen from +z: its front,
    // by glTF's rules, faces +z, and a viewer there sees it on the right.
    const float pos[] = {0.2f, -0.5f, 0, 1.2f, -0.5f, 0, 1.2f, 0.5f, 0, 0.2f, 0.5f, 0};
    const uint16_t idx[] = {0, 1, 2, 0, 2, 3};
    std::string bin(reinterpret_cast<const char*>(pos), sizeof pos);
    bin.append(reinterpret_cast<const char*>(idx), sizeof idx);
    src.Write("models/Quad.bin", bin);
    src.Write("models/Quad.gltf", R"({"asset":{"version":"2.0"},"nodes":[{"name":"Quad","mesh":0}],
      "meshes":[{"name":"Quad","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"},
                   {"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],
      "buffers":[{"byteLength":60,"uri":"Quad.bin"}]})");
    src.Write("bundles.json",
              R"({"format": 1, "bundles": [{"name": "quad", "files": ["models/Quad.gltf"]}]})");
    auto r = testing_support::RunPackTool("bundles --src " + src.str() + " --out " + out.str());
    ASSERT_EQ(r.code, 0) << r.output;
    RenderAssets::Register();
    auto bundle =
        AssetBundle::LoadFromFile((out.path() / ardenvale::HotFixFormat::GetMd5ByString("quad")).string(), 8);
    ASSERT_TRUE(bundle);
    auto mesh = bundle->LoadAsset<Mesh>("models/Quad/Quad.mesh");
    ASSERT_TRUE(mesh);
    MakeObject("Quad", mesh, "Prismwork/Unlit")->sharedMaterial()->SetColor(Color::red());

    // In front (+z), looking back along -z: the front face, on the viewer's right.
    auto camera = MakeCamera({0, 0, 5});
    camera->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx + 15, kCy), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(kCx - 15, kCy), {0, 0, 0, 255}));

    // Behind it, looking along +z: the back face, culled.
    camera->transform()->SetPosition({0, 0, -5});
    camera->transform()->SetRotation(Quaternion::identity());
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx + 15, kCy), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(kCx - 15, kCy), {0, 0, 0, 255}));
    bundle->Unload(true);
}

}  // namespace
