// Bundle containers: every kind of payload round-trips through a file or memory, damaged files are
// refused with one clear error, asynchronous opens and loads finish on later frames, and unloading
// decides what happens to loaded assets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION

#include <cstring>
#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SceneAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture2D.h"
#include "support/EngineFixture.h"
#include "support/Png.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

// Every channel of every pixel is 200, alpha included, so two images differ only in size, which is
// all the tests check on a loaded texture.
std::string Png(int w, int h) {
    return testing_support::PngFromRgba(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 200));
}

// The order of the Add calls matters. The damage cases patch the first table entry, the template,
// and other tests expect the assets listed in this order, with the text at index 1. The manifest
// entry has no folder or extension, so its full name is also its short name.
std::vector<uint8_t> Ui() {
    AssetBundleBuilder b("ui/login.prefab");
    b.Add(AssetKind::ObjectTemplate, "ui/Login.json", R"({"format": 1, "root": {"name": "Login"}})");
    b.Add(AssetKind::Text, "ui/strings.txt", "welcome");
    b.Add(AssetKind::Texture, "ui/Background.png", Png(4, 2));
    b.Add(AssetKind::Manifest, "AssetBundleManifest",
          AssetBundleManifest::Write({{"ui/login.prefab", {"atlas/common"}}, {"atlas/common", {}}}));
    return b.Build();
}

// Overwrites four bytes in place, lowest byte first, whatever the host's byte order: 0x7FFFFFFF at
// 12 becomes FF FF FF 7F in bytes 12 to 15. There is no bounds check, so the vector must already
// reach at + 4.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// The value must stay 64 bits wide here, because the last byte is taken with a shift of 56.
void Put64(std::vector<uint8_t>& v, size_t at, uint64_t x) {
    for (int i = 0; i < 8; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

class AssetBundleTest : public testing_support::EngineTest {
protected:
    // Puts the prefix ahead of the bundle, so the bundle starts at offset prefix.size(); both
    // prefixes used with complete bundles are 8 characters, to match the offset 8 passed when
    // opening. Copying by iterators keeps the zero bytes, which a C string would cut at. Writing
    // the same name again replaces what the caller opens next.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes,
                          const std::string& prefix = "") {
        std::string content = prefix + std::string(bytes.begin(), bytes.end());
        return dir.Write(name, content).string();
    }
    // The errors pile up for the whole test, so a test that counts them per step has to call
    // log_.clear() first.
    std::vector<std::string> Errors() const { return Logged(LogType::Error); }
    testing_support::TempDir dir;
};

TEST_F(AssetBundleTest, EveryBuiltInKindLoadsFromAFileAtAnOffset) {
    const std::string path = WriteFile("ui", Ui(), "8 bytes!");
    auto bundle = AssetBundle::LoadFromFile(path, 8);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->name(), "ui/login.prefab");
    EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());
    EXPECT_THAT(bundle->GetAllAssetNames(), testing::ElementsAre("ui/Login.json", "ui/strings.txt",
                                                                 "ui/Background.png", "AssetBundleManifest"));

    auto login = bundle->LoadAsset<ObjectTemplate>("ui/Login.json");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->name(), "Login");
    EXPECT_EQ(bundle->LoadAsset("LOGIN"), login);  // short names, any case; the same object again
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("strings")->text(), "welcome");
    auto texture = bundle->LoadAsset<Texture2D>("Background");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->name(), "Background");
    auto manifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_NE(manifest, nullptr);
    EXPECT_THAT(manifest->GetAllDependencies("ui/login.prefab"), testing::ElementsAre("atlas/common"));
    // A name the bundle does not hold gives null without logging; the check for an empty error
    // list below depends on that.
    EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);
    // The four include the ones already loaded one by one above.
    EXPECT_EQ(bundle->LoadAllAssets().size(), 4u);
    EXPECT_TRUE(Errors().empty());

    // The same bytes from memory, with the prefix left off.
    bundle->Unload(false);
    // This open works only because the first bundle was unloaded: both are called ui/login.prefab,
    // and two open bundles may not share a name.
    auto again = AssetBundle::LoadFromMemory(Ui());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->LoadAsset<TextAsset>("ui/strings.txt")->text(), "welcome");
}

TEST_F(AssetBundleTest, DamagedFilesOpenAsNullWithOneErrorNamingTheProblem) {
    const std::vector<uint8_t> good = Ui();
    // Each case starts from a fresh copy of the good bytes, so it carries exactly one kind of
    // damage and the expected message can have only one cause.
    auto with = [&](auto change) {
        std::vector<uint8_t> v = good;
        change(v);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    // The table begins right after the header and the bundle name, here 15 characters. In an
    // entry, byte 0 is the kind, the name length sits at 4 and the payload offset at 8.
    const size_t tableOffset = AssetBundleFormat::kHeaderSize + std::strlen("ui/login.prefab");
    // The header fields patched here are the version at 4, flags at 6, asset count at 8, name
    // length at 12, table offset at 16 and table size at 24. The values near 2^64 are chosen to
    // wrap: a payload offset of 2^64 - 5 plus a size of 40 is 35, which a plain check of offset +
    // size against the file length would accept. Cutting 10 bytes off the end leaves header and
    // table whole, so only a payload range is wrong.
    const std::vector<Case> cases = {
        {"empty", {}, "truncated: 0 bytes"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "truncated: 20 bytes"},
        {"cut in the payloads", std::vector<uint8_t>(good.begin(), good.end() - 10), "points past the end"},
        {"wrong magic", with([](auto& v) { v[0] = 'X'; }), "wrong magic"},
        {"unknown version", with([](auto& v) { v[4] = 9; }), "version 9 is not supported"},
        {"unknown flags", with([](auto& v) { v[6] = 0x80; }), "unknown header flags"},
        {"table past the end", with([](auto& v) { Put64(v, 16, 1u << 30); }), "lies outside"},
        {"table size past the end", with([](auto& v) { Put64(v, 24, ~0ull); }), "lies outside"},
        {"huge asset count", with([](auto& v) { Put32(v, 8, 0xFFFFFFFF); }), "cannot hold"},
        {"name past the end", with([](auto& v) { Put32(v, 12, 0x7FFFFFFF); }),
         "bundle name runs past the end"},
        {"payload offset past the end", with([&](auto& v) { Put64(v, tableOffset + 8, ~0ull - 4); }),
         "points past the end"},
        {"unknown kind", with([&](auto& v) { v[tableOffset] = 77; }), "unknown kind 77"},
        {"entry name past the table", with([&](auto& v) { Put32(v, tableOffset + 4, 5000); }),
         "runs past the table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count of exactly one error would include those of earlier cases.
        log_.clear();
        const std::string path = WriteFile("bad", c.bytes, "prefix!!");
        EXPECT_EQ(AssetBundle::LoadFromFile(path, 8), nullptr);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_THAT(Errors()[0], HasSubstr("AssetBundle: cannot open " + path));
        EXPECT_THAT(Errors()[0], HasSubstr(c.problem));
        // A refused bundle must not stay registered as open, or its name would block later opens.
        EXPECT_EQ(AssetBundle::openCount(), 0u);
    }
    log_.clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.str() + "/none", 8), nullptr);
    EXPECT_THAT(Errors(), testing::ElementsAre(HasSubstr("cannot read the file")));
    log_.clear();
    // Here the file ends before the offset, at 3 bytes. The \"empty\" case above differs: its file
    // is exactly 8 bytes long, so the offset is valid and the bundle itself has 0 bytes.
    EXPECT_EQ(AssetBundle::LoadFromFile(WriteFile("short", {}, "abc"), 8), nullptr);
    EXPECT_THAT(Errors(), testing::ElementsAre(HasSubstr("fewer than the offset 8")));
}

// A texture's settings live in bytes 1 and 2 of its table entry; the loaded texture gets them.
TEST_F(AssetBundleTest, TextureSettingsRoundTripThroughTheTableIntoTheLoadedTexture) {
    auto make = [](bool mipmaps, FilterMode filter, TextureWrapMode wrap, int aniso) {
        TextureImportSettings s;
        s.mipmaps = mipmaps;
        s.filter = filter;
        s.wrap = wrap;
        s.anisoLevel = aniso;
        return s;
    };
    // The flags and aniso fields are the raw table bytes expected for these settings.
    struct Case {
        TextureImportSettings settings;
        uint8_t flags, aniso;
    };
    // Bit 0 of the flags is mipmaps, bits 1-2 the filter and bits 3-4 the wrap mode. Bilinear and
    // Repeat are 0, so default settings write 0x00. For example, 0x0D is binary 01101: wrap 1
    // (Clamp), filter 2 (Trilinear), mipmaps on. 0x1B is 11011: wrap 3 (MirrorOnce), filter 1
    // (Point), mipmaps on.
    const Case cases[] = {
        {{}, 0x00, 0},
        {make(true, FilterMode::Bilinear, TextureWrapMode::Repeat, 0), 0x01, 0},
        {make(false, FilterMode::Point, TextureWrapMode::Repeat, 0), 0x02, 0},
        {make(true, FilterMode::Trilinear, TextureWrapMode::Clamp, 4), 0x0D, 4},
        {make(false, FilterMode::Bilinear, TextureWrapMode::Mirror, 16), 0x10, 16},
        {make(true, FilterMode::Point, TextureWrapMode::MirrorOnce, 1), 0x1B, 1},
    };
    const std::string text = "a";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        AssetBundleBuilder b("textures");
        b.Add(AssetKind::Texture, "t.png", Png(8, 4), c.settings);
        b.Add(AssetKind::Text, "a", text);
        const std::vector<uint8_t> bytes = b.Build();
        const size_t entry = AssetBundleFormat::kHeaderSize + std::strlen("textures");
        EXPECT_EQ(bytes[entry + 1], c.flags);
        EXPECT_EQ(bytes[entry + 2], c.aniso);
        EXPECT_EQ(bytes[entry + 3], 0);
        // Entries vary in length: a fixed part followed by the name. The 5 is the length of
        // \"t.png\", so changing that name means changing this number.
        const size_t textEntry = entry + AssetBundleFormat::kEntryFixedSize + 5;
        EXPECT_EQ(bytes[textEntry + 1] | bytes[textEntry + 2] | bytes[textEntry + 3], 0);  // other kinds: 0
        // Reading the layout back checks the table by itself, before any decoder is involved.
        const AssetBundleLayout layout = ReadAssetBundleLayout(bytes, "test");
        EXPECT_TRUE(layout.entries[0].texture == c.settings);

        auto bundle = AssetBundle::LoadFromMemory(bytes);
        ASSERT_NE(bundle, nullptr);
        auto tex = bundle->LoadAsset<Texture2D>("t");
        ASSERT_NE(tex, nullptr);
        // A full chain for 8x4 is 8x4, 4x2, 2x1 and 1x1, hence 4 levels.
        EXPECT_EQ(tex->mipmapCount(), c.settings.mipmaps ? 4 : 1);
        EXPECT_EQ(tex->filterMode, c.settings.filter);
        EXPECT_EQ(tex->wrapMode, c.settings.wrap);
        // A stored level of 0 means not set, so the texture keeps the level a new Texture2D has.
        EXPECT_EQ(tex->anisoLevel,
                  c.settings.anisoLevel == 0 ? Texture2D().anisoLevel : c.settings.anisoLevel);
        // The next pass opens another bundle named \"textures\", which would be refused while this
        // one is open.
        bundle->Unload(true);
    }
}

// What a newer writer may put there is read without failing: unknown bits, an unknown filter and the
// last reserved byte are ignored, a level above 16 reads as 16, and other kinds' bytes stay unread.
TEST_F(AssetBundleTest, UnknownTextureSettingBitsAreIgnored) {
    AssetBundleBuilder b("textures");
    b.Add(AssetKind::Texture, "t.png", Png(8, 4));
    b.Add(AssetKind::Text, "a", std::string("x"));
    std::vector<uint8_t> bytes = b.Build();
    const size_t entry = AssetBundleFormat::kHeaderSize + std::strlen("textures");
    // The byte comes to 0xE7. Filter 3 has no mode assigned and falls back to Bilinear, while the
    // mipmap bit beside it must still count.
    bytes[entry + 1] = 0xE0 | (3 << 1) | 1;  // bits 5-7, filter 3, mipmaps
    bytes[entry + 2] = 200;
    bytes[entry + 3] = 0xFF;
    const size_t textEntry = entry + AssetBundleFormat::kEntryFixedSize + 5;
    bytes[textEntry + 1] = bytes[textEntry + 2] = bytes[textEntry + 3] = 0xFF;
    auto bundle = AssetBundle::LoadFromMemory(bytes);
    ASSERT_NE(bundle, nullptr);
    auto tex = bundle->LoadAsset<Texture2D>("t");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->mipmapCount(), 4);
    EXPECT_EQ(tex->filterMode, FilterMode::Bilinear);
    EXPECT_EQ(tex->anisoLevel, 16);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("a")->text(), "x");
    EXPECT_TRUE(Errors().empty());
    bundle->Unload(true);

    // The builder is strict where the reader is lenient: texture settings on another kind, or a
    // level above 16, throw when added.
    TextureImportSettings mipmapped;
    mipmapped.mipmaps = true;
    EXPECT_THROW(b.Add(AssetKind::Text, "b", std::string("x"), mipmapped), std::invalid_argument);
    TextureImportSettings tooSharp;
    tooSharp.anisoLevel = 17;
    EXPECT_THROW(b.Add(AssetKind::Texture, "u.png", Png(2, 2), tooSharp), std::invalid_argument);
    // Still the two assets from the start, so an Add that throws leaves nothing behind in the
    // builder.
    EXPECT_EQ(b.size(), 2u);
}

TEST_F(AssetBundleTest, BadPayloadsAndKindsWithoutADecoderFailAloneWithAnError) {
    // Registering null leaves the kind without a decoder, whatever was registered before.
    AssetDecoders::Register(AssetKind::Mesh, nullptr);  // the render module's; not linked here
    AssetBundleBuilder b("mixed");
    b.Add(AssetKind::Mesh, "hero.mesh", "vertices");
    b.Add(AssetKind::Texture, "broken.png", "not an image");
    b.Add(AssetKind::ObjectTemplate, "broken.json", R"({"format": 1, "root": )");
    b.Add(AssetKind::Text, "fine.txt", "ok");
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset("hero"), nullptr);
    EXPECT_THAT(Errors(), testing::ElementsAre(HasSubstr("no decoder is registered for mesh assets")));
    // One bad asset does not stop the rest: the three that fail are left out of the result instead
    // of appearing as null.
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "fine");
    // Mesh appears twice, first from the single load and then from LoadAllAssets, because a failed
    // load is tried again. The last three follow table order.
    EXPECT_THAT(Errors(), testing::ElementsAre(HasSubstr("mesh"), HasSubstr("bundle mixed, asset hero.mesh"),
                                               HasSubstr("bundle mixed, asset broken.png"),
                                               HasSubstr("bundle mixed, asset broken.json")));

    // A decoder registered later (as the render module does) serves the same bundle.
    AssetDecoders::Register(AssetKind::Mesh, [](const AssetPayload& p) {
        // A text asset stands in for a mesh, so the test can read back the exact bytes the decoder
        // was given.
        return std::make_shared<TextAsset>(p.shortName, std::string(p.bytes.begin(), p.bytes.end()));
    });
    // The two earlier failures for this asset were not remembered, so the new decoder gets its
    // turn.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("hero")->text(), "vertices");
}

TEST_F(AssetBundleTest, UnloadDestroysLoadedAssetsOnlyWhenAsked) {
    auto first = AssetBundle::LoadFromMemory(Ui());
    auto text = first->LoadAsset("strings");
    EXPECT_EQ(AssetBundle::openCount(), 1u);
    // A second bundle of the same name is refused while the first is open.
    EXPECT_EQ(AssetBundle::LoadFromMemory(Ui()), nullptr);
    EXPECT_THAT(Errors(),
                testing::ElementsAre(HasSubstr("another open bundle has the name \"ui/login.prefab\"")));

    first->Unload(false);
    EXPECT_FALSE(IsNull(text));
    EXPECT_EQ(AssetBundle::openCount(), 0u);
    // The test still holds the bundle object after unloading, so calling it is valid; it answers
    // null and logs an error.
    EXPECT_EQ(first->LoadAsset("strings"), nullptr);
    EXPECT_THAT(Errors().back(), HasSubstr("is unloaded"));

    auto second = AssetBundle::LoadFromMemory(Ui());
    auto texture = second->LoadAsset("Background");
    auto login = second->LoadAsset("Login");
    second->Unload(true);
    // The test's own pointers still hold these objects, so IsNull reports that the asset was
    // destroyed, not that the pointer is empty.
    EXPECT_TRUE(IsNull(texture));
    EXPECT_TRUE(IsNull(login));
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, AsynchronousOpensAndLoadsFinishOnLaterFrames) {
    AssetBundle::asyncReadBytesPerFrame = 64;  // the file takes several frames
    const std::string path = WriteFile("ui", Ui(), "8 bytes!");
    auto open = AssetBundle::LoadFromFileAsync(path, 8);
    EXPECT_FALSE(open->isDone());
    int frames = 0;
    float lastProgress = 0;
    // The limit of 1000 frames turns an open that never finishes into a failed check instead of a
    // hang.
    while (!open->isDone() && frames < 1000) {
        Frames(1);
        ++frames;
        EXPECT_GE(open->progress(), lastProgress);
        lastProgress = open->progress();
    }
    const size_t size = Ui().size();
    // Rounds up to whole frames: 300 bytes at 64 a frame would take (300 + 63) / 64 = 5. Only the
    // bundle's own bytes count; the 8 byte prefix is skipped, not read.
    EXPECT_EQ(frames, static_cast<int>((size + 63) / 64));
    auto bundle = open->assetBundle();
    ASSERT_NE(bundle, nullptr);

    auto one = bundle->LoadAssetAsync("strings");
    auto all = bundle->LoadAllAssetsAsync();
    EXPECT_FALSE(one->isDone());
    EXPECT_EQ(one->asset(), nullptr);
    Frames(1);
    ASSERT_TRUE(one->isDone() && all->isDone());
    EXPECT_EQ(std::static_pointer_cast<TextAsset>(one->asset())->text(), "welcome");
    EXPECT_EQ(all->allAssets().size(), 4u);
    // Index 1 is the text, the second asset added in Ui(). Both requests were pending at once and
    // still share one object.
    EXPECT_EQ(all->allAssets()[1], one->asset());

    // A load asked for just before the bundle goes finishes empty.
    auto late = bundle->LoadAssetAsync("strings");
    bundle->Unload(true);
    Frames(1);
    EXPECT_TRUE(late->isDone());
    EXPECT_EQ(late->asset(), nullptr);

    // A damaged file, asynchronously: done, null, one error.
    log_.clear();
    // Two bytes fit in a single frame's allowance, so one frame is enough to reach the error.
    auto bad = AssetBundle::LoadFromFileAsync(WriteFile("bad", {'K', 'B'}, "8 bytes!"), 8);
    Frames(1);
    EXPECT_TRUE(bad->isDone());
    EXPECT_EQ(bad->assetBundle(), nullptr);
    EXPECT_EQ(Errors().size(), 1u);

    // A bundle from memory finishes in one frame although it is larger than the 64 bytes a frame
    // set above, which limits file reads. The name is free again because the first bundle was
    // unloaded.
    auto memory = AssetBundle::LoadFromMemoryAsync(Ui());
    Frames(1);
    ASSERT_NE(memory->assetBundle(), nullptr);
}

TEST_F(AssetBundleTest, SceneBundlesLoadTheirScenesByNameThroughTheSceneManager) {
    AssetBundleBuilder b("maps/town.kestrel");
    b.Add(AssetKind::Scene, "maps/Town.scene.json",
          R"({"format": 1, "scene": "Town", "roots": [{"name": "Well"}, {"name": "Gate"}]})");
    // A bundle holds either scenes or other assets. The refused text leaves the builder usable,
    // and Build below still gives the scene alone.
    EXPECT_THROW(b.Add(AssetKind::Text, "notes.txt", "x"), std::invalid_argument);
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
    EXPECT_THAT(bundle->GetAllScenePaths(), testing::ElementsAre("maps/Town.scene.json"));
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    EXPECT_EQ(bundle->LoadAsset("Town"), nullptr);  // scenes are not assets
    EXPECT_THAT(Errors(), testing::ElementsAre(HasSubstr("is a scene bundle")));

    // Must run before the load below, since it lets the scene manager look in open bundles.
    AssetBundle::InstallSceneLoader();
    // The scene is active when the call returns; no frame has to pass before the checks.
    SceneManager::LoadSceneImmediate("Town");
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Town");
    EXPECT_NE(GameObject::Find("Well"), nullptr);
    EXPECT_NE(GameObject::Find("Gate"), nullptr);

    // Once the bundle is gone, the scene falls back to the packaged scene files, which lack it.
    bundle->Unload(true);
    EXPECT_THROW(SceneManager::LoadSceneImmediate("Town"), AssetError);
}

TEST_F(AssetBundleTest, ManifestPayloadsAreChecked) {
    // The span only points into the text, and for the first manifest that string is gone once the
    // call returns, so the manifest must keep its own copies.
    auto parse = [](const std::string& text) {
        return AssetBundleManifest::Parse(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "m");
    };
    // The graph is c to b and d, b to a, and a back to c. A cycle through several bundles is
    // accepted, whereas a bundle that names itself is refused below.
    auto m = parse(R"({"format": 1, "bundles": [{"name": "c", "dependencies": ["b", "d"]},
        {"name": "b", "dependencies": ["a"]}, {"name": "a", "dependencies": ["c"]}, {"name": "d"}]})");
    EXPECT_THAT(m->GetAllAssetBundles(), testing::ElementsAre("c", "b", "a", "d"));
    EXPECT_THAT(m->GetDirectDependencies("c"), testing::ElementsAre("b", "d"));
    // From c come b and d, then a through b. The step from a leads back to c, which is left out of
    // its own list.
    EXPECT_THAT(m->GetAllDependencies("c"),
                testing::ElementsAre("b", "d", "a"));  // breadth first, cycle ends
    // An unlisted name gives an empty list and does not throw.
    EXPECT_TRUE(m->GetAllDependencies("zz").empty());

    const std::vector<std::pair<std::string, std::string>> bad = {
        {"{", "not JSON"},
        {R"({"format": 2, "bundles": []})", "format 2 is not supported"},
        {R"({"format": 1})", "$.bundles"},
        {R"({"format": 1, "bundles": [{"name": "a"}, {"name": "a"}]})", "listed twice"},
        {R"({"format": 1, "bundles": [{"name": "a", "dependencies": ["x"]}]})", "not listed"},
        {R"({"format": 1, "bundles": [{"name": "a", "dependencies": ["a"]}]})", "depends on itself"},
        {R"({"format": 1, "bundles": [{"name": "a", "dependencies": [3]}]})", "not a string"},
    };
    for (const auto& [text, problem] : bad) {
        SCOPED_TRACE(text);
        try {
            parse(text);
            // Reached only if Parse did not throw. The failure is recorded and the loop goes on,
            // so one run shows every bad text that was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            EXPECT_THAT(e.what(), HasSubstr(problem));
        }
    }
}

}  // namespace
