// Mesh, material and shader payloads of asset bundles.

#include <gtest/gtest.h>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"

using namespace kestrel;
using render_test::NullTest;

namespace {

// Runs one payload through the decoder registered for its kind, under fixed bundle and asset names
// that the error checks below look for. The result comes back as a plain Object, so callers cast
// it to the type they expect and assert that the cast worked.
std::shared_ptr<Object> Decode(AssetKind kind, const std::string& text) {
    RenderAssets::Register();
    const AssetDecoder* d = AssetDecoders::Find(kind);
    // This is not an AssetError, so the handler in the rejection test does not mistake a missing
    // decoder for a rejected payload.
    if (!d) throw std::logic_error("no decoder");
    AssetPayload p;
    p.bundle = "scene.ab";
    p.name = "Assets/Thing";
    p.shortName = "Thing";
    p.kind = kind;
    // The span borrows the characters of text instead of copying them, so it is valid only while
    // text lives. A literal passed by a caller becomes a temporary string that lasts until the
    // calling expression ends.
    p.bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return (*d)(p);
}

}  // namespace

TEST_F(NullTest, DecodersBuildMeshesMaterialsAndShaders) {
    // Twelve numbers make four vertices, the corners of a unit square, and each submesh holds one
    // of its two triangles.
    auto mesh = std::dynamic_pointer_cast<Mesh>(Decode(AssetKind::Mesh, R"({
        "vertices": [0,0,0, 1,0,0, 1,1,0, 0,1,0],
        "uv": [0,0, 1,0, 1,1, 0,1],
        "submeshes": [[0,1,2], [0,2,3]]})"));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name(), "Thing");
    EXPECT_EQ(mesh->vertexCount(), 4);
    EXPECT_EQ(mesh->subMeshCount(), 2);
    EXPECT_EQ(mesh->GetTriangles(1), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(mesh->bounds().max(), Vector3(1, 1, 0));

    // The xy of _MainTex_ST is the texture scale, so [2, 2, 0, 0] must read back as a scale of (2,
    // 2).
    auto mat = std::dynamic_pointer_cast<Material>(Decode(AssetKind::Material, R"({
        "shader": "Prismwork/Diffuse", "renderQueue": 2450, "keywords": ["FOG_ON"],
        "floats": {"_Cutoff": 0.5}, "colors": {"_Color": [1, 0, 0, 1]}, "vectors": {"_MainTex_ST": [2, 2, 0, 0]}})"));
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->shader(), Shader::Find("Prismwork/Diffuse"));
    EXPECT_EQ(mat->renderQueue(), 2450);
    EXPECT_TRUE(mat->IsKeywordEnabled("FOG_ON"));
    EXPECT_EQ(mat->GetFloat("_Cutoff"), 0.5f);
    EXPECT_EQ(mat->color(), Color::red());
    EXPECT_EQ(mat->GetTextureScale("_MainTex"), Vector2(2, 2));

    // A shader payload is shader source, not JSON, and its name comes from the shader line instead
    // of the payload's short name, which the mesh took.
    auto shader = std::dynamic_pointer_cast<Shader>(
        Decode(AssetKind::Shader, "shader \"Bundled/Flat\"\npass\nglsl\nvoid main() {}\nendglsl\n"));
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name(), "Bundled/Flat");
}

// Index 5 fails because three numbers make a single vertex, and four uv numbers make two entries
// for that one vertex.
TEST_F(NullTest, DecodersRejectBadPayloadsNamingTheField) {
    struct Case {
        AssetKind kind;
        const char* text;
        const char* says;
    } cases[] = {
        {AssetKind::Mesh, "[1, 2]", "expected a JSON object"},
        {AssetKind::Mesh, "{\"vertices\": [0,0]}", "vertices: needs a multiple of 3 numbers"},
        {AssetKind::Mesh, "{\"vertices\": [0,0,0], \"submeshes\": [[0,0,5]]}",
         "submeshes[0]: Mesh::SetTriangles: index 5"},
        {AssetKind::Mesh, "{\"vertices\": [0,0,0], \"uv\": [0,0,1,1], \"submeshes\": [[]]}",
         "uv: has 2 entries for 1 vertices"},
        {AssetKind::Mesh, "{\"vertices\": [0,0,0], \"submeshes\": [[-1]]}",
         "submeshes[0][0]: expected an index"},
        {AssetKind::Mesh, "{\"vertices\": [0,0,\"x\"], \"submeshes\": [[]]}",
         "vertices[2]: expected a number"},
        {AssetKind::Material, "{\"shader\": \"No/Such\"}", "shader: no shader named \"No/Such\""},
        {AssetKind::Material, "{\"shader\": \"Prismwork/Unlit\", \"colors\": {\"_Color\": [1, 0]}}",
         "colors._Color: expected 4 numbers"},
        {AssetKind::Material, "{\"shader\": \"Prismwork/Unlit\", \"renderQueue\": 9000}",
         "renderQueue: expected -1 or a queue"},
        {AssetKind::Material, "{\"shader\": ", "not JSON (line 1"},
        {AssetKind::Shader, "shader \"A\"\n", "no pass"},
    };
    for (auto& c : cases) {
        try {
            Decode(c.kind, c.text);
            // A non-fatal failure lets the remaining rows run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bundle scene.ab, asset Assets/Thing"), std::string::npos)
                << e.what();
        }
    }
}
