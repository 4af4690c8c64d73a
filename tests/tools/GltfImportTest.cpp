// glTF models packed by the real pack tool: a skinned two-bone strip with two clips, written here as
// a GLB file, comes out as bundle assets that the engine's decoders read; damaged files stop the run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION

#include "engine/anim/AnimComponents.h"
#include "engine/anim/AnimationClip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/io/File.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "support/EngineFixture.h"
#include "support/PackTool.h"
#include "support/Png.h"
#include "support/TempDir.h"
#include "update/HotFixVersion.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

/// The model: a strip of 6 vertices in 3 rows (y = 0, 1, 2) skinned to the joints Root (y = 0) and
/// Tip (child of Root at (0.25, 1, 0)); clip "Bend" turns Tip about z, clip "Lift" steps Root along x
/// and also has a morph-weights channel. The material's texture is moved and scaled by
/// KHR_texture_transform. The fields below damage it on purpose.
struct Strip {
    // The count given for accessor 0, the positions. Bin() writes 6 vertices whatever this says,
    // so 7 asks for 7 * 12 = 84 bytes of a 72-byte view.
    int positionCount = 6;
    // The last of the 12 indices. Vertices run from 0 to 5, so 6 is the smallest value out of
    // range.
    int lastIndex = 4;
    // The node used as the skin's second joint. Only nodes 0, 1 and 2 exist.
    int tipJoint = 2;
    // Raw JSON for Tip's "children", left out when empty. "[1]" makes Root a child of its own
    // child.
    std::string tipChildren = "";
    std::string bufferUri = "";  // empty: the GLB's binary chunk
    // The x of vertex 0 alone. NaN makes that element unreadable as a position, and another finite
    // value makes the bounds lopsided.
    float firstX = -0.5f;
    // Applied in order by Json(), each to the first match in the text as the earlier edits left
    // it. They change the JSON only, never the bytes of Bin().
    std::vector<std::pair<std::string, std::string>> edits;  // replacements in the JSON text

    // Lays out the binary buffer by hand. The number in each comment is the block's byte offset,
    // and the views table in PlainJson() repeats those offsets and lengths, so a block that grows
    // or moves must be changed in both places.
    std::string Bin() const {
        std::string b;
        auto f = [&](std::initializer_list<float> v) {
            for (float x : v)
                b.append(reinterpret_cast<const char*>(&x), 4);
        };
        // Six vertices of 12 bytes, two to a row: even ones at x = -0.5, odd ones at 0.5. 6 * 12 =
        // 72 is where the normals start.
        f({firstX, 0, 0, 0.5f, 0, 0, -0.5f, 1, 0, 0.5f, 1, 0, -0.5f, 2, 0, 0.5f, 2, 0});  // 0: positions
        for (int i = 0; i < 6; ++i)
            f({0, 0, 1});                               // 72: normals
        // The v of each row grows with y: 0, 0.5, 1. Only the first and last rows can show a
        // vertical flip, as 0.5 maps to itself.
        f({0, 0, 1, 0, 0, 0.5f, 1, 0.5f, 0, 1, 1, 1});  // 144: uv
        // Four joint slots per vertex. The values count positions in the skin's joints list, not
        // nodes: 0 is Root and 1 is Tip. The bottom row follows Root, the middle row both by
        // halves, the top row Tip.
        const uint8_t joints[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        b.append(reinterpret_cast<const char*>(joints), 24);  // 192: joints
        f({1,    0,    0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0,
           0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1,    0,    0, 0});  // 216: weights
        // Four triangles of 16-bit indices, two for each square of the strip. Only the last index
        // can be changed from outside, which is why messages about it speak of index 11.
        const uint16_t idx[12] = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, uint16_t(lastIndex)};
        b.append(reinterpret_cast<const char*>(idx), 24);     // 312: indices
        // Column by column, so a translation sits in the last four numbers. Root's matrix is the
        // identity, and Tip's on the next line undoes its place at (0.25, 1, 0).
        f({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});  // 336: inverse bind matrices
        f({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.25f, -1, 0, 1});
        // Shared by both clips as their key times, so each clip is one second long.
        f({0, 1});                                        // 464: key times
        // Quaternions as x, y, z, w: no turn, then sin and cos of 22.5 degrees, which is a turn of
        // 45 degrees about z.
        f({0, 0, 0, 1, 0, 0, 0.38268343f, 0.92387953f});  // 472: rotations
        f({0, 0, 0, 0.5f, 0, 0});                         // 504: translations
        f({0, 1});                                        // 528: morph weights
        b += Png();                                       // 536: the image
        // A GLB chunk's length must be a multiple of 4, and the PNG may have any length. The zeros
        // lie after the image's view but count in the buffer's byteLength, which is taken from
        // this string's size.
        while (b.size() % 4)
            b += '\0';
        return b;
    }

    // Four different colours, so a flipped or mirrored image would show. The first pixel, red, is
    // the one looked up after loading.
    static std::string Png() {
        return testing_support::PngFromRgba(
            2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    }

    // The text after the edits. Both Glb() and the text-format test go through here, so edits work
    // for either form of the file.
    std::string Json() const {
        std::string json = PlainJson();
        for (const auto& [from, to] : edits) {
            const size_t at = json.find(from);
            // EXPECT and not ASSERT, since GoogleTest's ASSERT macros return nothing and cannot
            // stand in a function with a result. An edit that no longer matches PlainJson()
            // therefore fails the test instead of quietly leaving the model whole.
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) json.replace(at, from.size(), to);
        }
        return json;
    }

    // Builds the glTF text around the layout of Bin(). Accessor i reads view i for 0 to 10, and
    // view 11 is the image, which needs no accessor. Many edits in the tests search for exact
    // pieces of this text, so a change of spacing or key order here can stop them from matching.
    std::string PlainJson() const {
        const size_t png = Png().size();
        // Byte offset and length of each block of Bin(), in order; each offset is the sum of the
        // lengths before it, as in 72 + 72 = 144. The image's length comes from the PNG itself,
        // without the padding behind it.
        const std::string views[][2] = {{"0", "72"},    {"72", "72"},  {"144", "48"},
                                        {"192", "24"},  {"216", "96"}, {"312", "24"},
                                        {"336", "128"}, {"464", "8"},  {"472", "32"},
                                        {"504", "24"},  {"528", "8"},  {"536", std::to_string(png)}};
        std::string bv;
        for (const auto& v : views)
            bv += std::string(bv.empty() ? "" : ",") + R"({"buffer":0,"byteOffset":)" + v[0] +
                  R"(,"byteLength":)" + v[1] + "}";
        return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],
  "nodes":[{"name":"Strip","mesh":0,"skin":0},{"name":"Root","children":[2]},
           {"name":"Tip","translation":[0.25,1,0])" +
               (tipChildren.empty() ? "" : R"(,"children":)" + tipChildren) + R"(}],
  "skins":[{"joints":[1,)" +
               std::to_string(tipJoint) + R"(],"inverseBindMatrices":6,"skeleton":1}],
  "meshes":[{"name":"Strip","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,
      "JOINTS_0":3,"WEIGHTS_0":4},"indices":5,"material":0}]}],
  "materials":[{"name":"Skin","pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1],
      "baseColorTexture":{"index":0,
      "extensions":{"KHR_texture_transform":{"offset":[0.25,0.5],"scale":[2,0.25]}}},"metallicFactor":0.2,"roughnessFactor":0.7}}],
  "textures":[{"source":0}],"images":[{"name":"Checker","bufferView":11,"mimeType":"image/png"}],
  "animations":[
    {"name":"Bend","channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}}],
     "samplers":[{"input":7,"output":8}]},
    {"name":"Lift","channels":[{"sampler":0,"target":{"node":1,"path":"translation"}},
                               {"sampler":1,"target":{"node":0,"path":"weights"}}],
     "samplers":[{"input":7,"output":9,"interpolation":"STEP"},{"input":7,"output":10}]}],
  "accessors":[
    {"bufferView":0,"componentType":5126,"count":)" +
               std::to_string(positionCount) + R"(,"type":"VEC3"},
    {"bufferView":1,"componentType":5126,"count":6,"type":"VEC3"},
    {"bufferView":2,"componentType":5126,"count":6,"type":"VEC2"},
    {"bufferView":3,"componentType":5121,"count":6,"type":"VEC4"},
    {"bufferView":4,"componentType":5126,"count":6,"type":"VEC4"},
    {"bufferView":5,"componentType":5123,"count":12,"type":"SCALAR"},
    {"bufferView":6,"componentType":5126,"count":2,"type":"MAT4"},
    {"bufferView":7,"componentType":5126,"count":2,"type":"SCALAR"},
    {"bufferView":8,"componentType":5126,"count":2,"type":"VEC4"},
    {"bufferView":9,"componentType":5126,"count":2,"type":"VEC3"},
    {"bufferView":10,"componentType":5126,"count":2,"type":"SCALAR"}],
  "bufferViews":[)" +
               bv +
               R"(],
  "buffers":[{"byteLength":)" +
               std::to_string(Bin().size()) + (bufferUri.empty() ? "" : R"(,"uri":")" + bufferUri + "\"") +
               "}]}";
    }

    // Wraps the text and the buffer as a GLB: a 12-byte header, then a JSON chunk and a binary
    // chunk, each with 8 bytes of length and type in front. The numbers are copied from memory as
    // they are, so the host has to be little-endian, as the format is.
    std::string Glb() const {
        std::string json = Json(), bin = Bin();
        // The JSON chunk must also fill a multiple of 4 bytes. Spaces are used since they are
        // still valid JSON, unlike the zeros that pad the binary chunk.
        while (json.size() % 4)
            json += ' ';
        std::string out = "glTF";
        auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(2);
        // The length of the whole file, header included. The truncated-file case depends on this
        // being right for the uncut file.
        u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        u32(uint32_t(json.size()));
        out += "JSON";
        out += json;
        u32(uint32_t(bin.size()));
        // The length is given because the type ends in a zero byte, which a plain string literal
        // would lose.
        out += std::string("BIN\0", 4);
        out += bin;
        return out;
    }
};

// Reads a JSON array of numbers for comparing. Whole numbers written without a decimal point are
// converted too; a value that is not an array trips rapidjson's own assertion.
std::vector<float> Floats(const rapidjson::Value& v) {
    std::vector<float> out;
    for (const auto& x : v.GetArray())
        out.push_back(x.GetFloat());
    return out;
}

// Each test writes a model and a bundles.json into src, runs the pack tool with Pack(), and then
// looks at the exit code, the output text and the bundle file under out. GoogleTest builds a new
// fixture for each test, so the folders are not shared between tests, only between runs within
// one.
class GltfImportTest : public testing_support::EngineTest {
protected:
    // Writes a description with one bundle holding one file. The extra text goes in right after
    // the path's closing quote, so it has to start with a comma, as in `, "optimize": true`.
    void Describe(const std::string& file, const std::string& extra = "") {
        src.Write("bundles.json",
                  R"({"format": 1, "bundles": [{"name": "models/strip", "files": [{"path": ")" + file + "\"" +
                      extra + "}]}]}");
    }
    // The tool gets a "bundles" folder inside out and not out itself, so a test can tell from that
    // folder's absence that a failed run wrote nothing.
    testing_support::CommandResult Pack() {
        return testing_support::RunPackTool("bundles --src " + src.str() + " --out " + out.str() +
                                            "/bundles");
    }
    // The bundle is stored under the MD5 of its name, so the name hashed here must be the one
    // Describe() writes.
    fs::path BundleFile() const {
        return out.path() / "bundles" / ardenvale::HotFixFormat::GetMd5ByString("models/strip");
    }
    /// Every stored asset's name, kind and payload, read from the container directly.
    std::vector<std::tuple<std::string, kestrel::AssetKind, std::string>> Assets() const {
        const std::vector<uint8_t> bytes = kestrel::File::ReadAllBytes(BundleFile().string());
        // The container starts 8 bytes into the file, the same 8 that the tests pass to
        // LoadFromFile. The entries' offsets count from there, not from the start of the file.
        // Call this only after Pack() has succeeded.
        const std::span<const uint8_t> container(bytes.data() + 8, bytes.size() - 8);
        std::vector<std::tuple<std::string, kestrel::AssetKind, std::string>> assets;
        // Payloads are copied into strings because the file's bytes are gone once this function
        // returns.
        for (const auto& e : kestrel::ReadAssetBundleLayout(container, "strip").entries)
            assets.emplace_back(
                e.name, e.kind,
                std::string(reinterpret_cast<const char*>(container.data() + e.offset), e.size));
        return assets;
    }
    // Reads the bundle file anew on each call, so it shows the result of the latest Pack(). A
    // missing asset is recorded as a failure, and "{}" is returned so that Parse() does not report
    // a second one.
    std::string Payload(const std::string& name) const {
        for (const auto& [n, kind, payload] : Assets())
            if (n == name) return payload;
        ADD_FAILURE() << "no asset " << name;
        return "{}";
    }
    // References taken into the result are valid only while the document lives, so callers that
    // hold on to parts of it keep it in a named variable.
    static rapidjson::Document Parse(const std::string& json) {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError()) << json;
        return doc;
    }
    testing_support::TempDir src, out;
};

TEST_F(GltfImportTest, SkinnedStripBecomesMeshMaterialTextureClipsAndTemplate) {
    // An undamaged model: every number expected below can be worked out from Bin() and
    // PlainJson().
    src.Write("models/Strip.glb", Strip().Glb());
    Describe("models/Strip.glb");
    auto r = Pack();
    ASSERT_EQ(r.code, 0) << r.output;
    // The morph-weights channel is left out, with a warning naming it.
    EXPECT_THAT(r.output,
                HasSubstr("warning: bundle \"models/strip\": models/Strip.glb: animations[1].channels[1]"));

    std::vector<std::pair<std::string, kestrel::AssetKind>> kinds;
    for (const auto& [name, kind, payload] : Assets())
        kinds.emplace_back(name, kind);
    using K = kestrel::AssetKind;
    // ElementsAre fixes the order as well as the contents. Names are the model's path without its
    // extension, then the glTF name of each part. The template alone is named after the file.
    EXPECT_THAT(kinds, ElementsAre(std::pair{"models/Strip/Strip.json", K::ObjectTemplate},
                                   std::pair{"models/Strip/Checker.png", K::Texture},
                                   std::pair{"models/Strip/Skin.mat", K::Material},
                                   std::pair{"models/Strip/Strip.mesh", K::Mesh},
                                   std::pair{"models/Strip/Bend.anim", K::AnimationClip},
                                   std::pair{"models/Strip/Lift.anim", K::AnimationClip}));

    // Mesh, material and texture as the engine loads them from the bundle.
    ASSERT_GE(kestrel::Shader::LoadDirectory((testing_support::SourceDir() / "content" / "shaders").string()),
              1);
    // Shaders and asset types have to be in place before the bundle is opened, as the material
    // below is loaded with its shader resolved.
    kestrel::RenderAssets::Register();
    auto bundle = kestrel::AssetBundle::LoadFromFile(BundleFile().string(), 8);
    ASSERT_TRUE(bundle);

    // The mesh: x mirrored into the left-handed world, v flipped to the bottom-up texture rows,
    // triangles in their order.
    auto mesh = bundle->LoadAsset<kestrel::Mesh>("models/Strip/Strip.mesh");
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertices().size(), 6u);
    // Vertex 0 was at x = -0.5 and vertex 5 at 0.5; only the sign of x changes.
    EXPECT_EQ(mesh->vertices()[0], kestrel::Vector3(0.5f, 0, 0));
    EXPECT_EQ(mesh->vertices()[5], kestrel::Vector3(-0.5f, 2, 0));
    EXPECT_EQ(mesh->normals()[0], kestrel::Vector3(0, 0, 1));
    // v becomes 1 - v: 0 turns into 1 for vertex 0, while vertex 2 keeps its 0.5.
    EXPECT_EQ(mesh->uv()[0], kestrel::Vector2(0, 1));
    EXPECT_EQ(mesh->uv()[2], kestrel::Vector2(0, 0.5f));
    // Mirroring x already reverses the winding: triangle 0, 1, 3 runs counter-clockwise in the x-y
    // plane before and clockwise after. Reordering the indices as well would turn it back.
    EXPECT_THAT(mesh->GetTriangles(0), ElementsAre(0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4));
    // The skin fields, read from the payload (the mesh decoder here does not read them yet).
    auto m = Parse(Payload("models/Strip/Strip.mesh"));
    std::vector<int> bones;
    for (const auto& b : m["boneIndices"].GetArray())
        bones.push_back(b.GetInt());
    // The joint numbers pass through unchanged, so they stay right only while the renderer's
    // bones, checked further down, keep the order of the skin's joints.
    EXPECT_THAT(bones,
                ElementsAreArray({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Floats(m["boneWeights"]), (std::vector<float>{1,   0,   0, 0, 1, 0, 0, 0, 0.5, 0.5, 0, 0,
                                                            0.5, 0.5, 0, 0, 1, 0, 0, 0, 1,   0,   0, 0}));
    // Tip's bindpose, translate(-0.25, -1, 0) in glTF, mirrored.
    EXPECT_EQ(Floats(m["bindposes"]),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,    0,  0, 1,  //
                                  1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, -1, 0, 1}));

    // The material on the lit shader, naming its texture by asset name.
    auto mat = bundle->LoadAsset<kestrel::Material>("models/Strip/Skin.mat");
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->shader()->name(), "Prismwork/Diffuse");
    EXPECT_EQ(mat->GetColor("_Color"), kestrel::Color(1, 0.5f, 0.25f, 1));
    EXPECT_FLOAT_EQ(mat->GetFloat("_Metallic"), 0.2f);
    // Glossiness is the opposite of glTF's roughness: 1 - 0.7 = 0.3.
    EXPECT_FLOAT_EQ(mat->GetFloat("_Glossiness"), 0.3f);
    // The whole material as JSON, read raw to see how it refers to the texture and what transform
    // it stores.
    auto mainTex = Parse(Payload("models/Strip/Skin.mat"));
    EXPECT_STREQ(mainTex["textures"]["_MainTex"]["asset"].GetString(), "models/Strip/Checker.png");
    // The texture transform, carried over to bottom-up rows: offset.y = 1 - 0.5 - 0.25.
    EXPECT_THAT(Floats(mainTex["textures"]["_MainTex"]["scale"]), ElementsAre(2, 0.25f));
    // With V = 1 - v, glTF's v' = 0.5 + 0.25 * v becomes V' = 1 - 0.5 - 0.25 * (1 - V) = 0.25 +
    // 0.25 * V. The scale is the same and x needs no change.
    EXPECT_THAT(Floats(mainTex["textures"]["_MainTex"]["offset"]), ElementsAre(0.25f, 0.25f));

    auto texture = bundle->LoadAsset<kestrel::Texture2D>("models/Strip/Checker.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 2);
    // The image's top-left pixel (red) is at the top: the last row of the engine's bottom-up rows.
    EXPECT_EQ(texture->GetPixel(0, 1), kestrel::Color(1, 0, 0, 1));
    // What follows decodes payloads read straight from the file, so the loaded bundle is no longer
    // needed.
    bundle->Unload(true);

    // Clips: tracks by path from the template root, values mirrored like the transforms; the anim
    // facility's decoder reads them.
    for (const char* clip : {"models/Strip/Bend.anim", "models/Strip/Lift.anim"}) {
        auto decoded = kestrel::AnimationClip::Decode(Payload(clip), clip);
        // Lift has two channels in the model but only one track here, because the morph-weights
        // channel was dropped. The length is the last key's time.
        EXPECT_EQ(decoded->tracks().size(), 1u) << clip;
        EXPECT_FLOAT_EQ(decoded->length, 1) << clip;
    }
    // Halfway between the keys a stepped track still holds the first value, 0. Linear blending
    // would give -0.25.
    EXPECT_FLOAT_EQ(
        kestrel::AnimationClip::Decode(Payload("models/Strip/Lift.anim"), "Lift")->tracks()[0].Sample(0.5f).x,
        0);
    auto bend = Parse(Payload("models/Strip/Bend.anim"));
    EXPECT_EQ(bend["format"].GetInt(), 1);
    EXPECT_STREQ(bend["name"].GetString(), "Bend");
    EXPECT_FLOAT_EQ(bend["length"].GetFloat(), 1);
    ASSERT_EQ(bend["tracks"].Size(), 1u);
    const auto& turn = bend["tracks"][0];
    // The path names the nodes from below the template's root down to the target, so the root's
    // own name is not part of it.
    EXPECT_STREQ(turn["path"].GetString(), "Root/Tip");
    EXPECT_STREQ(turn["property"].GetString(), "rotation");
    EXPECT_STREQ(turn["interpolation"].GetString(), "linear");
    EXPECT_THAT(Floats(turn["times"]), ElementsAre(0, 1));
    // Mirroring x reverses a turn about z, so the second key's z changes sign and 45 degrees
    // become -45. The comparison is exact, but a negated zero still equals 0.
    EXPECT_THAT(Floats(turn["values"]), ElementsAre(0, 0, 0, 1, 0, 0, -0.38268343f, 0.92387953f));
    auto lift = Parse(Payload("models/Strip/Lift.anim"));
    ASSERT_EQ(lift["tracks"].Size(), 1u);
    EXPECT_STREQ(lift["tracks"][0]["path"].GetString(), "Root");
    // glTF's "translation" is called "position" in the engine's tracks.
    EXPECT_STREQ(lift["tracks"][0]["property"].GetString(), "position");
    EXPECT_STREQ(lift["tracks"][0]["interpolation"].GetString(), "step");
    // The step along x goes the other way after mirroring: 0.5 becomes -0.5.
    EXPECT_THAT(Floats(lift["tracks"][0]["values"]), ElementsAre(0, 0, 0, -0.5f, 0, 0));

    // The template: the node tree under a root named after the file, with the renderer and clips.
    auto t = Parse(Payload("models/Strip/Strip.json"));
    const auto& root = t["root"];
    EXPECT_STREQ(root["name"].GetString(), "Strip");
    // The Animation component sits on the root because the tracks' paths start there. Its default
    // clip is the first in the file, and the clips list holds both.
    const auto& animation = root["components"][0];
    EXPECT_STREQ(animation["type"].GetString(), "Animation");
    EXPECT_STREQ(animation["fields"]["clip"]["asset"].GetString(), "models/Strip/Bend.anim");
    ASSERT_EQ(animation["fields"]["clips"].Size(), 2u);
    EXPECT_STREQ(animation["fields"]["clips"][1]["asset"].GetString(), "models/Strip/Lift.anim");
    EXPECT_TRUE(animation["fields"]["playAutomatically"].GetBool());
    // The two nodes of the scene, in the scene's order: the mesh node, then Root with Tip below
    // it.
    ASSERT_EQ(root["children"].Size(), 2u);
    const auto& strip = root["children"][0];
    // The same name as the root but another object: this one comes from the node, the root's from
    // the file.
    EXPECT_STREQ(strip["name"].GetString(), "Strip");
    const auto& skinned = strip["components"][0];
    EXPECT_STREQ(skinned["type"].GetString(), "SkinnedMeshRenderer");
    EXPECT_STREQ(skinned["fields"]["mesh"]["asset"].GetString(), "models/Strip/Strip.mesh");
    EXPECT_STREQ(skinned["fields"]["materials"][0]["asset"].GetString(), "models/Strip/Skin.mat");
    // One path per joint, in the order of the skin's joints list, which is what the mesh's bone
    // indices count by.
    ASSERT_EQ(skinned["fields"]["bones"].Size(), 2u);
    EXPECT_STREQ(skinned["fields"]["bones"][0]["object"].GetString(), "Root");
    EXPECT_STREQ(skinned["fields"]["bones"][1]["object"].GetString(), "Root/Tip");
    EXPECT_STREQ(skinned["fields"]["rootBone"]["object"].GetString(), "Root");
    const auto& tip = root["children"][1]["children"][0];
    EXPECT_STREQ(tip["name"].GetString(), "Tip");
    // Tip's local position, mirrored like the vertices and in agreement with its bindpose, whose x
    // is 0.25.
    EXPECT_THAT(Floats(tip["transform"]["position"]), ElementsAre(-0.25f, 1, 0));
}

TEST_F(GltfImportTest, NodeNamesArePlainAndDistinctAmongSiblingsInReferencesAndTracks) {
    Strip s;
    // The first edit gives the mesh node the name of its sibling Root. The second puts a slash
    // into Tip's name, which could not be told from the separator in a path such as "Root/Tip".
    s.edits = {{R"("name":"Strip","mesh")", R"("name":"Root","mesh")"},
               {R"("name":"Tip")", R"("name":"T/i[p]")"}};
    src.Write("models/Strip.glb", s.Glb());
    Describe("models/Strip.glb");
    auto r = Pack();
    ASSERT_EQ(r.code, 0) << r.output;
    auto t = Parse(Payload("models/Strip/Strip.json"));
    const auto& roots = t["root"]["children"];
    EXPECT_STREQ(roots[0]["name"].GetString(), "Root");
    // The first sibling keeps the name and the second gets a number. The slash and both brackets
    // in Tip's name each become an underscore, so "T/i[p]" ends as "T_i_p_".
    EXPECT_STREQ(roots[1]["name"].GetString(), "Root_2");
    EXPECT_STREQ(roots[1]["children"][0]["name"].GetString(), "T_i_p_");
    const auto& bones = roots[0]["components"][0]["fields"]["bones"];
    // References must use the changed names, or they would lead to the mesh node, or to nothing.
    EXPECT_STREQ(bones[1]["object"].GetString(), "Root_2/T_i_p_");
    // The temporary document lives until the whole comparison is done, so the pointer into it
    // holds that long.
    EXPECT_STREQ(Parse(Payload("models/Strip/Bend.anim"))["tracks"][0]["path"].GetString(), "Root_2/T_i_p_");
}

TEST_F(GltfImportTest, DamagedModelsStopTheRunNamingTheFileAndThePlaceWithNoBundleWritten) {
    // One damaged file: a label for failure traces, a function that builds its bytes, and the
    // message expected after the bundle's and the file's names.
    struct Case {
        const char* name;
        std::function<std::string()> file;
        const char* message;
    };
    // Turns a change to a Strip into a function that builds the GLB. It is generic because each
    // lambda has its own type, and it captures the change by copy since the function outlives this
    // call.
    auto with = [](auto change) {
        return [change] {
            Strip s;
            change(s);
            return s.Glb();
        };
    };
    // Each case damages one thing, so that the message can name one place. The text names the
    // accessor's user, not just the accessor, as in `meshes[0].primitives[0].indices`.
    const Case cases[] = {
        {"truncated",
         [] {
             const std::string g = Strip().Glb();
             // The header still states the full length, so the cut shows before any chunk is
             // looked at.
             return g.substr(0, g.size() - 100);
         },
         "glb header: the header gives a length of"},
        {"chunk past the end",
         [] {
             std::string g = Strip().Glb();
             const uint32_t huge = 1u << 30;
             // Byte 12 follows the magic, the version and the total length. The total stays right,
             // so the header passes and the chunk's own length of 1 << 30 = 1073741824 is what
             // fails.
             std::memcpy(&g[12], &huge, 4);  // the JSON chunk's length
             return g;
         },
         "glb chunk 0: the chunk of 1073741824 bytes at byte 12 runs past the end"},
        {"accessor longer than its view", with([](Strip& s) { s.positionCount = 7; }),
         "meshes[0].primitives[0].attributes.POSITION: accessor 0 ends at byte 84 of buffer view 0, which is "
         "72 bytes "
         "long"},
        {"index past the vertices", with([](Strip& s) { s.lastIndex = 6; }),
         "meshes[0].primitives[0].indices: index 11 is 6, past the last of 6 vertices"},
        {"joints as floats", with([](Strip& s) {
             // Only the declared type changes. The view number is part of the search text because
             // other accessors share the same component types.
             s.edits = {{R"("bufferView":3,"componentType":5121)", R"("bufferView":3,"componentType":5126)"}};
         }),
         "meshes[0].primitives[0].attributes.JOINTS_0: accessor 3 holds FLOAT, expected UNSIGNED_BYTE, "
         "UNSIGNED_SHORT"},
        {"sparse accessor", with([](Strip& s) {
             // Accessors 0 and 1 both contain this text; the first match is accessor 0, so the
             // message speaks of POSITION.
             s.edits = {
                 {R"("count":6,"type":"VEC3"})",
                  R"("count":6,"type":"VEC3","sparse":{"count":1,"indices":{"bufferView":5,"componentType":5123},"values":{"bufferView":1}}})"}};
         }),
         "meshes[0].primitives[0].attributes.POSITION: accessor 0 is sparse; sparse accessors are not "
         "supported"},
        {"not a number", with([](Strip& s) { s.firstX = std::nanf(""); }),
         "meshes[0].primitives[0].attributes.POSITION: element 0 of accessor 0 is not a finite number"},
        {"too many joints", with([](Strip& s) {
             // One joint plus 256 more makes 257, one over the limit. All name node 1, which
             // exists, so only their number is at fault.
             std::string joints = "1";
             for (int i = 0; i < 256; ++i)
                 joints += ",1";
             s.edits = {{R"("joints":[1,2])", R"("joints":[)" + joints + "]"}};
         }),
         "skins[0].joints: 257 joints, more than 256"},
        {"joint without a node", with([](Strip& s) { s.tipJoint = 7; }),
         "skins[0].joints[1]: node 7 does not exist"},
        {"node cycle", with([](Strip& s) { s.tipChildren = "[1]"; }),
         "nodes[1]: the node hierarchy has a cycle through this node"},
        {"not glTF", [] { return std::string("{\"asset\": 3"); }, "not a glTF file tinygltf can read"},
    };
    // Written once: the description stays the same while the model is replaced on each pass.
    Describe("models/Strip.glb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.Write("models/Strip.glb", c.file());
        auto r = Pack();
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_THAT(r.output,
                    HasSubstr("bundle \"models/strip\": models/Strip.glb: " + std::string(c.message)));
        // No run in this test succeeds, so the folder could come only from a run that wrote
        // something before it failed.
        EXPECT_FALSE(fs::exists(out.path() / "bundles"));
    }
}

// A texture's glTF sampler becomes its settings in the bundle: minFilter says mip chain and filter
// (magFilter when minFilter is absent), wrapS the wrap mode, with warnings where magFilter or wrapT
// say something the engine cannot follow.
TEST_F(GltfImportTest, SamplersBecomeTheTexturesSettings) {
    using kestrel::FilterMode;
    using kestrel::TextureWrapMode;
    // A sampler as JSON text with the settings expected from it. Mip chain, filter and wrap mode
    // are compared with the texture's entry in the bundle's layout.
    struct Case {
        const char* sampler;  // empty: the texture has none
        bool mipmaps;
        FilterMode filter;
        TextureWrapMode wrap;
        const char* warning;  // empty: none about the sampler
    };
    // Read down the table: minFilter values 9984 to 9987 ask for a mip chain and 9728 and 9729 do
    // not; 9986 and 9987 give trilinear filtering. With no sampler, the texture is bilinear,
    // repeating and without mips. The last two rows are the conflicts that bring a warning.
    const Case cases[] = {
        {"", false, FilterMode::Bilinear, TextureWrapMode::Repeat, ""},
        {R"({"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":10497})", true, FilterMode::Trilinear,
         TextureWrapMode::Repeat, ""},
        {R"({"minFilter":9986})", true, FilterMode::Trilinear, TextureWrapMode::Repeat, ""},
        {R"({"minFilter":9985})", true, FilterMode::Bilinear, TextureWrapMode::Repeat, ""},
        {R"({"magFilter":9728,"minFilter":9984})", true, FilterMode::Point, TextureWrapMode::Repeat, ""},
        {R"({"magFilter":9728,"minFilter":9728})", false, FilterMode::Point, TextureWrapMode::Repeat, ""},
        {R"({"magFilter":9728})", false, FilterMode::Point, TextureWrapMode::Repeat, ""},
        {R"({"minFilter":9729,"wrapS":33071,"wrapT":33071})", false, FilterMode::Bilinear,
         TextureWrapMode::Clamp, ""},
        {R"({"wrapS":33648,"wrapT":33071})", false, FilterMode::Bilinear, TextureWrapMode::Mirror,
         "samplers[0].wrapT: the texture wraps both ways as wrapS says"},
        {R"({"magFilter":9728,"minFilter":9987})", true, FilterMode::Trilinear, TextureWrapMode::Repeat,
         "samplers[0].magFilter: the texture is magnified with linear filtering"},
    };
    // The file is given as a plain string here, the short form of the object that Describe()
    // writes.
    src.Write("bundles.json",
              R"({"format": 1, "bundles": [{"name": "models/strip", "files": ["models/Strip.glb"]}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampler);
        Strip strip;
        // With an empty sampler the model is left alone, so its texture has no sampler key at all.
        if (*c.sampler)
            strip.edits = {
                {R"("textures":[{"source":0}])",
                 std::string(R"("samplers":[)") + c.sampler + R"(],"textures":[{"source":0,"sampler":0}])"}};
        src.Write("models/Strip.glb", strip.Glb());
        auto r = Pack();
        ASSERT_EQ(r.code, 0) << r.output;
        // The morph-weights warning appears in every run of this model, so the quiet cases look
        // for the absence of "samplers[" and not of warnings in general.
        if (*c.warning)
            EXPECT_THAT(r.output, HasSubstr(c.warning));
        else
            EXPECT_THAT(r.output, testing::Not(HasSubstr("samplers[")));
        const std::vector<uint8_t> bytes = kestrel::File::ReadAllBytes(BundleFile().string());
        // The texture's settings are kept in the layout entry beside the payload, so the layout is
        // read instead of the image.
        const auto layout = kestrel::ReadAssetBundleLayout(std::span(bytes).subspan(8), "strip");
        kestrel::TextureImportSettings expected;
        expected.mipmaps = c.mipmaps;
        expected.filter = c.filter;
        expected.wrap = c.wrap;
        // Counted because the checks inside the loop would pass without a word if the bundle held
        // no texture.
        int textures = 0;
        for (const auto& e : layout.entries) {
            if (e.kind != kestrel::AssetKind::Texture) continue;
            ++textures;
            EXPECT_EQ(e.texture.mipmaps, expected.mipmaps);
            EXPECT_EQ(e.texture.filter, expected.filter);
            EXPECT_EQ(e.texture.wrap, expected.wrap);
            EXPECT_EQ(e.texture.anisoLevel, 0);
        }
        EXPECT_EQ(textures, 1);
    }

    // One image sampled two ways is stored once for each way.
    Strip twice;
    // Two textures share image 0 but name different samplers. The second edit has the material use
    // texture 1 as its normal map, next to texture 0 as its base colour.
    twice.edits = {
        {R"("textures":[{"source":0}])",
         R"("samplers":[{"minFilter":9987},{"magFilter":9728,"minFilter":9728}],"textures":[{"source":0,"sampler":0},{"source":0,"sampler":1}])"},
        {R"("materials":[{"name":"Skin",)", R"("materials":[{"name":"Skin","normalTexture":{"index":1},)"}};
    src.Write("models/Strip.glb", twice.Glb());
    auto r = Pack();
    ASSERT_EQ(r.code, 0) << r.output;
    const std::vector<uint8_t> bytes = kestrel::File::ReadAllBytes(BundleFile().string());
    std::vector<std::pair<bool, FilterMode>> stored;
    for (const auto& e : kestrel::ReadAssetBundleLayout(std::span(bytes).subspan(8), "strip").entries)
        if (e.kind == kestrel::AssetKind::Texture) stored.emplace_back(e.texture.mipmaps, e.texture.filter);
    // Which of the two copies is stored first does not matter here, only that there is one of
    // each.
    EXPECT_THAT(stored, testing::UnorderedElementsAre(std::pair(true, FilterMode::Trilinear),
                                                      std::pair(false, FilterMode::Point)));

    // Values glTF does not have, and a sampler that is not there.
    const std::pair<std::string, std::string> bad[] = {
        {R"("samplers":[{"minFilter":1234}],"textures":[{"source":0,"sampler":0}])",
         "samplers[0].minFilter: unknown filter 1234"},
        {R"("samplers":[{"magFilter":9987}],"textures":[{"source":0,"sampler":0}])",
         "samplers[0].magFilter: unknown filter 9987"},
        {R"("samplers":[{"wrapS":5}],"textures":[{"source":0,"sampler":0}])",
         "samplers[0].wrapS: unknown wrap mode 5"},
        {R"("samplers":[{"wrapT":10}],"textures":[{"source":0,"sampler":0}])",
         "samplers[0].wrapT: unknown wrap mode 10"},
        {R"("textures":[{"source":0,"sampler":3}])", "textures[0].sampler: sampler 3 does not exist"},
    };
    for (const auto& [textures, message] : bad) {
        SCOPED_TRACE(message);
        Strip s;
        s.edits = {{R"("textures":[{"source":0}])", textures}};
        src.Write("models/Strip.glb", s.Glb());
        // The successful runs above left this folder behind. Without removing it, the check at the
        // end of the loop would fail for a reason that has nothing to do with this run.
        fs::remove_all(out.path() / "bundles");
        auto failed = Pack();
        EXPECT_EQ(failed.code, 1);
        EXPECT_THAT(failed.output, HasSubstr("models/Strip.glb: " + message));
        EXPECT_FALSE(fs::exists(out.path() / "bundles"));
    }
}

// Every case has its model or image present on disk, so a refusal can come only from the keys. The
// messages point at the entry in the description and not at a place inside the model.
TEST_F(GltfImportTest, DescriptionKeysThatDoNotFitTheFileAreRefused) {
    src.Write("models/Strip.glb", Strip().Glb());
    src.Write("models/Strip.png", Strip::Png());
    // Each first string is the inside of a file entry, put between its braces as it is. Wrong
    // types are tried as well as wrong values: 1 is not a boolean for "optimize", and true is not
    // a collider kind.
    const std::pair<std::string, std::string> cases[] = {
        {R"("path": "models/Strip.glb", "kind": "mesh")",
         "a glTF file expands into assets of their own kinds"},
        {R"("path": "models/Strip.glb", "optimize": 1)", "\"optimize\" must be true or false"},
        {R"("path": "models/Strip.png", "optimize": true)", "\"optimize\" applies to glTF files only"},
        {R"("path": "models/Strip.glb", "colliders": "sphere")",
         "\"colliders\" must be \"box\", \"convex\" or \"mesh\""},
        {R"("path": "models/Strip.glb", "colliders": true)",
         "\"colliders\" must be \"box\", \"convex\" or \"mesh\""},
        {R"("path": "models/Strip.png", "colliders": "box")", "\"colliders\" applies to glTF files only"},
    };
    for (const auto& [entry, message] : cases) {
        SCOPED_TRACE(entry);
        src.Write("bundles.json",
                  R"({"format": 1, "bundles": [{"name": "models/strip", "files": [{)" + entry + "}]}]}");
        auto r = Pack();
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_THAT(r.output, HasSubstr("bundles[0].files[0]: " + message));
        EXPECT_FALSE(fs::exists(out.path() / "bundles"));
    }
}

TEST_F(GltfImportTest, TextGltfReadsBuffersBesideItButNothingOutsideTheSourceFolder) {
    Strip s;
    // The uri is relative to the folder of the .gltf file, so this means models/Strip.bin. Json()
    // is written as the file itself, with no GLB wrapping.
    s.bufferUri = "Strip.bin";
    src.Write("models/Strip.gltf", s.Json());
    src.Write("models/Strip.bin", s.Bin());
    Describe("models/Strip.gltf");
    auto r = Pack();
    ASSERT_EQ(r.code, 0) << r.output;
    // Decoded straight from the payload, which needs neither a loaded bundle nor shaders.
    auto mesh = kestrel::RenderAssets::DecodeMesh(Payload("models/Strip/Strip.mesh"), "Strip.mesh");
    // Vertex 1 was at x = 0.5, so a mirrored position here proves that the buffer beside the model
    // was read.
    EXPECT_EQ(mesh->vertices()[1], kestrel::Vector3(-0.5f, 0, 0));
    // Clears the good result so that the check after the second run is about that run alone.
    fs::remove_all(out.path() / "bundles");

    // The same file, its buffer one folder above the source folder.
    s.bufferUri = "../../Strip.bin";
    src.Write("models/Strip.gltf", s.Json());
    // The buffer really is put there, so the refusal is about where it lies and not about a
    // missing file.
    fs::copy_file(src.path() / "models/Strip.bin", src.path().parent_path() / "Strip.bin",
                  fs::copy_options::overwrite_existing);
    r = Pack();
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("models/Strip.gltf: not a glTF file tinygltf can read"));
    EXPECT_FALSE(fs::exists(out.path() / "bundles"));
    // Outside the temporary folder, so it is removed by hand. The checks above are EXPECTs, which
    // let the test go on to this line when they fail.
    fs::remove(src.path().parent_path() / "Strip.bin");
}

// Optimizing may renumber vertices and reorder triangles, so the index lists cannot be compared
// directly. The model is packed twice, with and without the option, and the two meshes are
// compared as sorted sets of triangles.
TEST_F(GltfImportTest, OptimizedMeshKeepsEveryTriangle) {
    src.Write("models/Strip.glb", Strip().Glb());
    Describe("models/Strip.glb", R"(, "optimize": true)");
    auto r = Pack();
    ASSERT_EQ(r.code, 0) << r.output;
    auto mesh = kestrel::RenderAssets::DecodeMesh(Payload("models/Strip/Strip.mesh"), "Strip.mesh");
    // Triangles as corner positions, starting at their smallest corner (rotation keeps the winding).
    auto corners = [&](const kestrel::Mesh& m) {
        std::vector<std::array<std::pair<float, float>, 3>> tris;
        const auto& t = m.GetTriangles(0);
        for (size_t i = 0; i < t.size(); i += 3) {
            std::array<std::pair<float, float>, 3> c;
            for (size_t k = 0; k < 3; ++k)
                c[k] = {m.vertices()[t[i + k]].x, m.vertices()[t[i + k]].y};
            // Triangle 0, 1, 3 is (0.5, 0), (-0.5, 0), (-0.5, 1) after mirroring. Its smallest
            // corner is (-0.5, 0), so it becomes (-0.5, 0), (-0.5, 1), (0.5, 0). A triangle turned
            // over would give another sequence and be noticed.
            std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
            tris.push_back(c);
        }
        // Removes the order of the triangles from the comparison, while a lost or doubled one
        // still shows.
        std::sort(tris.begin(), tris.end());
        return tris;
    };
    // Taken before the second run, because Payload() would afterwards read the new bundle.
    const auto optimized = corners(*mesh);
    src.Write("bundles.json", "");
    Describe("models/Strip.glb");
    fs::remove_all(out.path() / "bundles");
    ASSERT_EQ(Pack().code, 0);
    EXPECT_EQ(optimized,
              corners(*kestrel::RenderAssets::DecodeMesh(Payload("models/Strip/Strip.mesh"), "Strip.mesh")));
}

}  // namespace

TEST_F(GltfImportTest, CollidersGoOnEveryNodeWithAMesh) {
    Strip s;
    // The lopsided strip makes a box centred on the node's origin give the wrong answer.
    s.firstX = -0.75f;  // mirrored, the bounds reach x = 0.75 on one side and -0.5 on the other
    src.Write("models/Strip.glb", s.Glb());
    ASSERT_GE(kestrel::Shader::LoadDirectory((testing_support::SourceDir() / "content" / "shaders").string()),
              1);
    kestrel::RenderAssets::Register();
    // The template names components such as Animation and the colliders, so their types are
    // registered before anything is instantiated.
    kestrel::RegisterAnimComponents();
    kestrel::RegisterPhysicsComponents();
    for (const char* kind : {"box", "convex", "mesh"}) {
        SCOPED_TRACE(kind);
        // On the first pass there is nothing to remove, which remove_all accepts.
        fs::remove_all(out.path() / "bundles");
        Describe("models/Strip.glb", std::string(R"(, "colliders": ")") + kind + "\"");
        auto r = Pack();
        ASSERT_EQ(r.code, 0) << r.output;
        auto bundle = kestrel::AssetBundle::LoadFromFile(BundleFile().string(), 8);
        ASSERT_TRUE(bundle);
        auto model =
            kestrel::Instantiate(bundle->LoadAsset<kestrel::ObjectTemplate>("models/Strip/Strip.json"));
        ASSERT_TRUE(model);
        // Looks below the root, so this is the mesh node and not the root of the same name.
        auto strip = model->transform()->Find("Strip");
        ASSERT_TRUE(strip);
        // Searches the whole model: Root and Tip carry no mesh and must have no collider.
        auto colliders = model->GetComponentsInChildren<kestrel::Collider>();
        ASSERT_EQ(colliders.size(), 1u) << "only the node with the mesh has one";
        EXPECT_EQ(colliders[0]->gameObject(), strip->gameObject());
        if (std::string(kind) == "box") {
            auto box = strip->GetComponent<kestrel::BoxCollider>();
            ASSERT_TRUE(box);
            // Bounds after mirroring: x from -0.5 to 0.75, y from 0 to 2, z flat. The centre is
            // (0.75 - 0.5) / 2 = 0.125 and the size 0.75 + 0.5 = 1.25.
            EXPECT_EQ(box->center(), kestrel::Vector3(0.125f, 1, 0));
            EXPECT_EQ(box->size(), kestrel::Vector3(1.25f, 2, 0));
        } else {
            auto mesh = strip->GetComponent<kestrel::MeshCollider>();
            ASSERT_TRUE(mesh);
            EXPECT_EQ(mesh->sharedMesh(), bundle->LoadAsset<kestrel::Mesh>("models/Strip/Strip.mesh"));
            // "convex" and "mesh" give the same component and differ only in this flag.
            EXPECT_EQ(mesh->convex(), std::string(kind) == "convex");
            EXPECT_EQ(mesh->center(), kestrel::Vector3(0, 0, 0));
        }
        // The model goes first, since its components refer to assets that belong to the bundle.
        // Both are gone before the next kind is packed.
        kestrel::Object::DestroyImmediate(model);
        bundle->Unload(true);
    }
}
