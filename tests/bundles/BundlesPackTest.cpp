// The real pack tool builds bundles from a content description; the client's manager reads them.

#include <cstdio>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION

#include "BundleFixture.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/audio/AudioAssets.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/SpriteAtlas.h"
#include "support/PackTool.h"
#include "support/Png.h"

using namespace bundles_test;
using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

using RunResult = testing_support::CommandResult;

using testing_support::RunPackTool;

// A 2 by 2 image needs 2 * 2 * 4 = 16 bytes, all 255, which gives opaque white. The width of 2 is
// checked again after packing.
std::string Png() {
    return testing_support::PngFromRgba(2, 2, std::vector<uint8_t>(2 * 2 * 4, 255));
}

class BundlesPackTest : public BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        src.Write("ui/Shop.json", R"({"format": 1, "root": {"name": "Shop"}})");
        src.Write("ui/shop-bg.png", Png());
        src.Write("ui/strings.txt", "buy");
        src.Write("common/Font.txt", "glyphs");
        src.Write("maps/Town.scene.json", R"({"format": 1, "scene": "Town", "roots": [{"name": "Well"}]})");
    }
    void Describe(const std::string& bundles) {
        src.Write("bundles.json", R"({"format": 1, "bundles": )" + bundles + "}");
    }
    RunResult PackInto(const testing_support::TempDir& out, const std::string& more = "") {
        return RunPackTool("bundles --src " + src.str() + " --out " + out.str() + more);
    }
    static std::vector<std::string> Files(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    /// Packing `description` fails with one line holding `problem` and writes nothing; the line.
    std::string ExpectRefused(const std::string& description, const std::string& problem) {
        SCOPED_TRACE(description);
        Describe(description);
        testing_support::TempDir out;
        RunResult r = PackInto(out);
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.output, HasSubstr(problem));
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1);
        EXPECT_TRUE(Files(out.path()).empty());
        return r.output;
    }
    testing_support::TempDir src;
};

// The shop is declared as UI/Shop.prefab but needed as ui/shop.prefab, so the tool must match
// bundle names whatever their case. One file is given its own asset name, Strings, instead of its
// path.
const char* kDescription = R"([
    {"name": "UI/Shop.prefab", "files": ["ui/Shop.json", "ui/shop-bg.png", {"path": "ui/strings.txt", "name": "Strings"}],
     "dependencies": ["common/font"]},
    {"name": "common/font", "files": ["common/Font.txt"]},
    {"name": "maps/town.kestrel", "files": ["maps/Town.scene.json"], "dependencies": ["ui/shop.prefab"]}
  ])";

TEST_F(BundlesPackTest, PackedBundlesLoadThroughTheManagerWithTheirDependencies) {
    Describe(kDescription);
    RunResult r = PackInto(package);
    ASSERT_EQ(r.code, 0) << r.output;
    std::vector<std::string> expected;
    // The manifest's bundle is not in the description; the tool adds it, which makes four files
    // for three described bundles.
    for (const char* name : {"ui/shop.prefab", "common/font", "maps/town.kestrel", "streamingassets"})
        expected.push_back(ardenvale::HotFixFormat::GetMd5ByString(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(package.path()), expected);
    // The first 8 bytes are a prefix before the container. The fixture writes a different one, and
    // the client loads both kinds.
    EXPECT_EQ(package.Read(expected[0]).substr(0, 8), "AVBUNDLE");

    Manager().WriteDependencies();
    // Breadth first from the town: the shop it names, then the font the shop names.
    EXPECT_THAT(Manager().GetDependencies("maps/town.kestrel", false),
                ElementsAre("ui/shop.prefab", "common/font"));
    auto shop =
        std::dynamic_pointer_cast<kestrel::ObjectTemplate>(Manager().GetAsset("ui/shop.prefab", "shop"));
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->name(), "Shop");
    auto bundle = Manager().DownLoader("ui/shop.prefab")->AssetBundle();
    // Assets keep the order and case of the description, and the renamed file appears under its
    // given name.
    EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAre("ui/Shop.json", "ui/shop-bg.png", "Strings"));
    // The short name, without folder and extension, is enough to find ui/shop-bg.png.
    EXPECT_EQ(bundle->LoadAsset<kestrel::Texture2D>("shop-bg")->width(), 2);
    EXPECT_EQ(TextOf(bundle->LoadAsset("Strings")), "buy");
    // The town depends on the shop, not the other way round, so it stays closed.
    EXPECT_THAT(OpenNames(), ElementsAre("common/font", "ui/shop.prefab"));

    // The scene bundle: its chain loads, and the scene comes from it by name.
    kestrel::AssetBundle::InstallSceneLoader();
    Manager().GetDownLoader("maps/town.kestrel", "town");
    EXPECT_THAT(OpenNames(), ElementsAre("common/font", "maps/town.kestrel", "ui/shop.prefab"));
    // The scene is asked for by its own name, Town, rather than by its bundle or file; its bundle
    // has to be open by then.
    kestrel::SceneManager::LoadSceneImmediate("Town");
    EXPECT_NE(kestrel::GameObject::Find("Well"), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BundlesPackTest, WaveFilesArePackedAsAudioClips) {
    // 16-bit mono at 8000 Hz, two frames.
    const char wav[] =
        "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0"
        "data\x04\0\0\0\0\x40\0\xc0";
    src.Write("sfx/Door.WAV", std::string(wav, sizeof wav - 1));
    Describe(R"([{"name": "sfx", "files": ["sfx/Door.WAV"]}])");
    RunResult r = PackInto(package);
    ASSERT_EQ(r.code, 0) << r.output;
    kestrel::AudioAssets::Register();
    auto clip = std::dynamic_pointer_cast<kestrel::AudioClip>(Manager().GetAsset("sfx", "Door"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 2);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BundlesPackTest, MeshFilesBakeIntoNavigationMeshes) {
    // An L of two floor rectangles: x 0..8, z 0..2 and x 6..8, z 2..8, drawn from above.
    src.Write("maps/Town.mesh", R"({"vertices": [0,0,0, 8,0,0, 8,0,2, 0,0,2, 6,0,2, 8,0,8, 6,0,8],
        "submeshes": [[0, 1, 2, 0, 2, 3, 4, 2, 5, 4, 5, 6]]})");
    Describe(R"([{"name": "maps", "files": [{"path": "maps/Town.mesh", "bake": "navmesh",
        "agent": {"radius": 0.3, "height": 1.8, "cellSize": 0.1, "cellHeight": 0.1}}]}])");
    RunResult r = PackInto(package);
    ASSERT_EQ(r.code, 0) << r.output;
    kestrel::NavMesh::Register();
    auto mesh = std::dynamic_pointer_cast<kestrel::NavMesh>(Manager().GetAsset("maps", "maps/Town.navmesh"));
    ASSERT_NE(mesh, nullptr);
    const kestrel::NavMeshPath path = mesh->CalculatePath({1, 0, 1}, {7, 0, 7});
    EXPECT_EQ(path.status, kestrel::NavMeshPathStatus::Complete);
    EXPECT_GE(path.corners.size(), 3u);
    EXPECT_TRUE(Errors().empty());

    const std::string bake = R"([{"name": "maps", "files": [{"path": "maps/Town.mesh", "bake": "navmesh", )";
    for (const auto& [entry, problem] : std::vector<std::pair<std::string, std::string>>{
             {R"("agent": {"radius": -1}}]}])", "agent radius must be above 0"},
             {R"("agent": {"speed": 3}}]}])", "agent.speed is not an agent setting"},
             {R"("agent": {"radius": 5}, "name": "x.navmesh"}]}])", "nothing is walkable"}}) {
        Describe(bake + entry);
        RunResult refused = PackInto(package);
        EXPECT_EQ(refused.code, 1) << entry;
        EXPECT_NE(refused.output.find(problem), std::string::npos) << entry << ": " << refused.output;
    }
}

// A unit floor tile drawn from above (top face at y = 0, x and z -0.5 .. 0.5), and a scene that lays
// it out as an L: x 0..20, z 0..4 as it is, and x 16..20, z 4..20 under a turned parent that is
// not static itself; a floor that is not static lies beside it.
const char* kTile = R"({"vertices": [-0.5,0,-0.5, 0.5,0,-0.5, 0.5,0,0.5, -0.5,0,0.5],
    "submeshes": [[0, 1, 2, 0, 2, 3]]})";

std::string YardScene(const std::string& eastStatic = "true",
                      const std::string& mesh = R"({"asset": "maps/Tile.mesh"})") {
    const std::string filter = R"("components": [{"type": "MeshFilter", "fields": {"mesh": )" + mesh + "}}]";
    return R"({"format": 1, "scene": "Yard", "navMesh": {"asset": "maps/Yard.navmesh"}, "roots": [
        {"name": "East", "static": )" +
           eastStatic + R"(, "transform": {"position": [10, 0, 2], "scale": [20, 1, 4]}, )" + filter + R"(},
        {"name": "Holder", "transform": {"position": [18, 0, 12], "rotation": [0, 90, 0]}, "children": [
          {"name": "North", "static": )" +
           eastStatic + R"(, "transform": {"scale": [16, 1, 4]}, )" + filter + R"(}]},
        {"name": "Loose", "transform": {"position": [35, 0, 2], "scale": [10, 1, 4]}, )" +
           filter + R"(}]})";
}

const char* kYardBake = R"({"path": "maps/Yard.scene.json", "bake": "navmesh",
    "agent": {"radius": 0.3, "height": 1.8, "cellSize": 0.1, "cellHeight": 0.1}})";

TEST_F(BundlesPackTest, ScenesBakeTheirStaticGeometryIntoANavigationMeshBesideThem) {
    src.Write("maps/Tile.mesh", kTile);
    src.Write("maps/Yard.scene.json", YardScene());
    // The scene bundle comes first: its bake waits for the meshes of the bundle it depends on.
    Describe(std::string(R"([{"name": "maps/yard.kestrel", "files": [)") + kYardBake +
             R"(], "dependencies": ["maps/floors"]}, {"name": "maps/floors", "files": ["maps/Tile.mesh"]}])");
    RunResult r = PackInto(package);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;

    kestrel::NavMesh::Register();
    kestrel::RenderAssets::Register();
    kestrel::AssetBundle::InstallSceneLoader();
    Manager().WriteDependencies();
    Manager().GetDownLoader("maps/yard.kestrel", "yard");
    auto scenes = Manager().DownLoader("maps/yard.kestrel")->AssetBundle();
    EXPECT_THAT(scenes->GetAllScenePaths(), ElementsAre("maps/Yard.scene.json"));
    kestrel::SceneManager::LoadSceneImmediate("Yard");
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    auto mesh = kestrel::NavMesh::active();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), "Yard");
    const kestrel::NavMeshPath path = mesh->CalculatePath({2, 0, 2}, {18, 0, 18});
    EXPECT_EQ(path.status, kestrel::NavMeshPathStatus::Complete);
    EXPECT_GE(path.corners.size(), 3u);
    EXPECT_GT(path.length(), 25.0f);                        // round the inner corner: straight across is 22.6
    EXPECT_FALSE(mesh->SamplePosition({35, 0, 2}, 1).hit);  // the floor that is not static
    kestrel::NavMesh::SetActive(nullptr);

    // The scene must say which mesh it walks: one that names another is packed, with a warning.
    std::string unnamed = YardScene();
    unnamed.replace(unnamed.find("maps/Yard.navmesh"), 17, "maps/Old.navmesh");
    src.Write("maps/Yard.scene.json", unnamed);
    testing_support::TempDir again;
    RunResult warned = PackInto(again);
    EXPECT_EQ(warned.code, 0) << warned.output;
    EXPECT_THAT(warned.output, HasSubstr("its \"navMesh\" does not name it"));
}

TEST_F(BundlesPackTest, SceneBakesWithoutGeometryOrMeshesOrSoundAgentsAreRefused) {
    src.Write("maps/Tile.mesh", kTile);
    const std::string floors = R"({"name": "maps/floors", "files": ["maps/Tile.mesh"]})";
    auto yard = [&](const std::string& entry, const std::string& deps = R"(["maps/floors"])") {
        return R"([{"name": "maps/yard.kestrel", "files": [)" + entry + R"(], "dependencies": )" + deps +
               "}, " + floors + "]";
    };
    src.Write("maps/Yard.scene.json", YardScene("false"));
    ExpectRefused(yard(kYardBake), "no active static object has a mesh");
    src.Write("maps/Yard.scene.json", YardScene());
    ExpectRefused(
        yard(kYardBake, "[]"),
        "the mesh \"maps/Tile.mesh\" is not packed in bundle \"maps/yard.kestrel\" (it has no dependencies)");
    ExpectRefused(yard(R"({"path": "maps/Yard.scene.json", "bake": "navmesh", "agent": {"radius": 0}})"),
                  "agent radius must be above 0");
    ExpectRefused(yard(R"({"path": "maps/Yard.scene.json", "bake": "navmesh", "agent": {"radius": 5}})"),
                  "nothing is walkable");
    ExpectRefused(yard(R"({"path": "maps/Yard.scene.json", "bake": "navmesh", "kind": "scene"})"),
                  "baked from a \".mesh\" file or a scene");
    src.Write("maps/Yard.scene.json", YardScene("true", R"("maps/Tile.mesh")"));
    ExpectRefused(yard(kYardBake), "$.roots[0].components[0].fields.mesh: expected an asset reference");
    // A mesh the bake cannot read names the object's field and the mesh.
    src.Write("maps/Bad.mesh", R"({"vertices": [0, 0]})");
    src.Write("maps/Yard.scene.json", YardScene("true", R"({"asset": "maps/Bad.mesh"})"));
    const std::string line = ExpectRefused(
        R"([{"name": "maps/yard.kestrel", "files": [)" + std::string(kYardBake) +
            R"(], "dependencies": ["maps/bad"]}, {"name": "maps/bad", "files": ["maps/Bad.mesh"]}])",
        "cannot bake a navigation mesh: $.roots[0].components[0].fields.mesh: ");
    EXPECT_THAT(line, HasSubstr("mesh \"maps/Bad.mesh\""));
}

TEST_F(BundlesPackTest, ASaltFromTheSettingsChangesEveryFileName) {
    Describe(kDescription);
    src.Write("settings.json", R"({"AssetDataPath": {"ResObscur": "pepper"}})");
    RunResult r = PackInto(package, " --settings " + src.str() + "/settings.json");
    ASSERT_EQ(r.code, 0) << r.output;
    // The client must hash with the same salt as the tool. It is set before the first lookup,
    // because both the manifest and the bundles are found by hashed name.
    ardenvale::AssetDataPath::ResObscur = "pepper";
    EXPECT_TRUE(fs::exists(package.path() / ardenvale::HotFixFormat::GetMd5ByString("streamingassets")));
    Manager().WriteDependencies();
    EXPECT_NE(Manager().GetAsset("ui/shop.prefab", "shop"), nullptr);
    // Static state that SetUp does not restore, so it is cleared for later tests.
    ardenvale::AssetDataPath::ResObscur = "";
}

TEST_F(BundlesPackTest, TextureSettingsOfAFileEntryReachTheLoadedTexture) {
    src.Write("ui/Ground.png", testing_support::PngFromRgba(8, 8, std::vector<uint8_t>(8 * 8 * 4, 90)));
    Describe(R"([{"name": "ui", "files": [
        {"path": "ui/Ground.png", "texture": {"mipmaps": true, "filter": "trilinear", "wrap": "mirroronce", "aniso": 4}},
        {"path": "ui/shop-bg.png", "texture": {"filter": "point"}}, "ui/strings.txt"]}])");
    RunResult r = PackInto(package);
    ASSERT_EQ(r.code, 0) << r.output;
    Manager().WriteDependencies();
    ASSERT_NE(Manager().GetAsset("ui", "strings"), nullptr);
    auto bundle = Manager().DownLoader("ui")->AssetBundle();
    auto ground = bundle->LoadAsset<kestrel::Texture2D>("Ground");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->mipmapCount(), 4);
    EXPECT_EQ(ground->filterMode, kestrel::FilterMode::Trilinear);
    EXPECT_EQ(ground->wrapMode, kestrel::TextureWrapMode::MirrorOnce);
    EXPECT_EQ(ground->anisoLevel, 4);
    auto bg = bundle->LoadAsset<kestrel::Texture2D>("shop-bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->mipmapCount(), 1);
    EXPECT_EQ(bg->filterMode, kestrel::FilterMode::Point);
    EXPECT_EQ(bg->wrapMode, kestrel::TextureWrapMode::Repeat);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BundlesPackTest, SpriteImagesArePackedIntoOneTextureAndAnAtlas) {
    // A half-transparent red 4 x 8 sword and an opaque blue 6 x 3 gem.
    std::vector<uint8_t> sword, gem;
    for (int i = 0; i < 4 * 8; ++i)
        sword.insert(sword.end(), {255, 0, 0, 128});
    for (int i = 0; i < 6 * 3; ++i)
        gem.insert(gem.end(), {0, 0, 255, 255});
    src.Write("ui/icons/sword.png", testing_support::PngFromRgba(4, 8, sword));
    src.Write("ui/icons/gem.png", testing_support::PngFromRgba(6, 3, gem));
    Describe(R"([{"name": "ui", "files": [{"path": "ui/icons.spriteatlas", "pack": ["ui/icons/sword.png",
        "ui/icons/gem.png"], "padding": 2, "texture": {"filter": "point"}}]}])");
    RunResult r = PackInto(package);
    ASSERT_EQ(r.code, 0) << r.output;
    kestrel::SpriteAtlas::Register();
    Manager().WriteDependencies();
    ASSERT_NE(Manager().GetAsset("ui", "icons"), nullptr);
    auto bundle = Manager().DownLoader("ui")->AssetBundle();
    auto atlas = bundle->LoadAsset<kestrel::SpriteAtlas>("ui/icons.spriteatlas");
    ASSERT_NE(atlas, nullptr);
    auto texture = bundle->LoadAsset<kestrel::Texture2D>("ui/icons.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->filterMode, kestrel::FilterMode::Point);
    ASSERT_EQ(atlas->spriteNames(), (std::vector<std::string>{"sword", "gem"}));
    const kestrel::Color32 colours[] = {{255, 0, 0, 128}, {0, 0, 255, 255}};
    const kestrel::Rect rects[] = {atlas->GetSprite("sword")->rect(), atlas->GetSprite("gem")->rect()};
    EXPECT_EQ(rects[0].size(), kestrel::Vector2(4, 8));
    EXPECT_EQ(rects[1].size(), kestrel::Vector2(6, 3));
    EXPECT_EQ(atlas->GetSprite("gem")->texture(), texture);
    // Each sprite's pixels are its image's, clear padding keeps them 4 pixels apart.
    const int w = texture->width();
    for (int s = 0; s < 2; ++s)
        for (int y = int(rects[s].y); y < int(rects[s].yMax()); ++y)
            for (int x = int(rects[s].x); x < int(rects[s].xMax()); ++x)
                ASSERT_EQ(texture->pixels()[size_t(y * w + x)], colours[s]) << s << " " << x << "," << y;
    const bool apart = rects[0].xMax() + 4 <= rects[1].x || rects[1].xMax() + 4 <= rects[0].x ||
                       rects[0].yMax() + 4 <= rects[1].y || rects[1].yMax() + 4 <= rects[0].y;
    EXPECT_TRUE(apart);
    EXPECT_EQ(texture->pixels()[0].a, 0);
    EXPECT_TRUE(Errors().empty());

    src.Write("ui/other/sword.png", testing_support::PngFromRgba(1, 1, {0, 0, 0, 255}));
    struct Case {
        const char* entry;
        const char* problem;
    } cases[] = {
        {R"({"path": "ui/icons.spriteatlas", "pack": ["ui/icons/sword.png", "ui/other/sword.png"]})",
         "used twice"},
        {R"({"path": "ui/icons.spriteatlas", "pack": ["ui/icons/axe.png"]})", "ui/icons/axe.png"},
        {R"({"path": "ui/icons.spriteatlas", "pack": ["ui/strings.txt"]})",
         "is not a \".png\" or \".jpg\" image"},
        {R"({"path": "ui/icons.spriteatlas", "pack": []})", "must list 1 to 4096 image paths"},
        {R"({"path": "ui/icons.spriteatlas", "pack": ["ui/icons/gem.png"], "padding": 17})",
         "\"padding\" must be"},
        {R"({"path": "ui/icons.json", "pack": ["ui/icons/gem.png"]})",
         "a packed sprite atlas is a \".spriteatlas\" path"},
        {R"({"path": "ui/icons.spriteatlas", "pack": ["../gem.png"]})", "may not have empty"},
        {R"({"path": "ui/Shop.json", "padding": 1})", "applies to packed sprite atlases only"},
    };
    for (const Case& c : cases)
        ExpectRefused(std::string(R"([{"name": "ui", "files": [)") + c.entry + "]}]", c.problem);
}

TEST_F(BundlesPackTest, BadTextureSettingsNameTheEntry) {
    src.Write("models/Box.gltf", "{}");
    auto entry = [](const std::string& file, const std::string& texture) {
        return R"([{"name": "a", "files": ["ui/strings.txt", {"path": ")" + file + R"(", "texture": )" +
               texture + "}]}]";
    };
    struct Case {
        std::string file, texture, problem;
    };
    const Case cases[] = {
        {"ui/shop-bg.png", R"({"mipmap": true})", "unknown member \"mipmap\""},
        {"ui/shop-bg.png", R"({"filter": "anisotropic"})", "texture.filter must be"},
        {"ui/shop-bg.png", R"({"filter": 1})", "texture.filter must be"},
        {"ui/shop-bg.png", R"({"wrap": "border"})", "texture.wrap must be"},
        {"ui/shop-bg.png", R"({"mipmaps": "yes"})", "texture.mipmaps must be true or false"},
        {"ui/shop-bg.png", R"({"aniso": 17})", "texture.aniso must be a whole number from 0 to 16"},
        {"ui/shop-bg.png", R"({"aniso": -1})", "texture.aniso must be"},
        {"ui/shop-bg.png", R"({"aniso": 2.5})", "texture.aniso must be"},
        {"ui/shop-bg.png", R"("trilinear")", "\"texture\" must be an object"},
        {"ui/Shop.json", R"({"mipmaps": true})", "applies to textures only, and this file is a template"},
        {"models/Box.gltf", R"({"mipmaps": true})", "take their settings from its samplers"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ExpectRefused(entry(c.file, c.texture), c.problem), HasSubstr("bundles[0].files[1]"));
}

TEST_F(BundlesPackTest, BadDescriptionsAndContentFailWithOneLineAndWriteNothing) {
    src.Write("ui/broken.png", "not a png");
    src.Write("ui/broken.json", "{\"format\": ");
    src.Write("sfx/broken.wav", "RIFF");
    src.Write("maps/broken.navmesh", "KNAV");
    src.Write("ui/broken.spriteatlas", "{\"sprites\": ");
    struct Case {
        const char* description;
        const char* problem;
    };
    const Case cases[] = {
        {R"([{"name": "a", "files": ["ui/strings.txt"], "dependencies": ["b"]}])",
         "depends on \"b\", which is not described"},
        {R"([{"name": "A", "files": []}, {"name": "a", "files": []}])", "described twice"},
        {R"([{"name": "streamingassets", "files": []}])", "is the manifest's bundle"},
        {R"([{"name": "a", "files": ["maps/Town.scene.json"]}])", "scenes go in bundles named"},
        {R"([{"name": "m.kestrel", "files": ["ui/strings.txt"]}])", "holds scenes (\".scene.json\") only"},
        {R"([{"name": "m.kestrel", "files": []}])", "a scene bundle needs a scene"},
        {R"([{"name": "a", "files": ["../outside.txt"]}])", "may not have empty, \".\" or \"..\" parts"},
        {R"([{"name": "a", "files": ["/etc/passwd"]}])", "must be a relative path"},
        {R"([{"name": "a", "files": ["ui/missing.txt"]}])", "ui/missing.txt"},
        {R"([{"name": "a", "files": ["ui/broken.png"]}])", "not a PNG or JPEG image"},
        {R"([{"name": "a", "files": ["ui/broken.json"]}])", "not JSON"},
        {R"([{"name": "a", "files": ["sfx/broken.wav"]}])", "not a playable WAVE file"},
        {R"([{"name": "a", "files": ["maps/broken.navmesh"]}])", "not a loadable navigation mesh"},
        {R"([{"name": "a", "files": ["ui/broken.spriteatlas"]}])", "not JSON"},
        {R"([{"name": "a", "files": ["ui/strings.txt", {"path": "ui/Shop.json", "name": "ui/strings.txt"}]}])",
         "used twice"},
        {R"([{"name": "a", "files": [{"path": "ui/strings.txt", "kind": "manifest"}]}])", "unknown kind"},
        {R"([{"name": "a", "files": ["ui/strings.txt"], "dependencies": ["a"]}])", "depends on itself"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.description, c.problem);
    fs::remove(src.path() / "bundles.json");
    EXPECT_EQ(RunPackTool("bundles --src " + src.str() + " --out " + src.str() + "/o").code, 1);
    EXPECT_EQ(RunPackTool("bundles --src " + src.str()).code, 2);
}

}  // namespace
