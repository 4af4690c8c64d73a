// Packaged resources by path: templates (cached), text, bytes and textures; paths that would
// leave the resources directory are refused.

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION

#include "TestComponents.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "support/EngineFixture.h"
#include "support/Png.h"
#include "support/TempDir.h"

using namespace kestrel;
using namespace assets_test;

namespace {

// Builds a single-colour image: all pixels are (r, 20, 30, 255). At four bytes a pixel, a 3 by 2
// image gives a 24-byte buffer, and the loop fills its six pixels. With a uniform colour, a pixel
// check does not depend on row order.
std::string Png(int w, int h, uint8_t r) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = 20;
        rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    return testing_support::PngFromRgba(w, h, rgba);
}

// Each test gets its own resource tree in a temporary directory, with the secret files one level
// above "res". A path that escaped would therefore find a real file, so the refusal tests cannot
// pass merely because nothing was there.
class ResourcesTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterTestComponents();
        Application::resourcesPath = (dir_.path() / "res").string();
        dir_.Write("res/CSWindow/Prefabs/HotFixView.json",
                   R"({"format": 1, "root": {"name": "HotFixView", "children": [{"name": "Logo",
                       "components": [{"type": "Marker", "fields": {"id": 8}}]}]}})");
        // The layer is a string where a number belongs, so the file is valid JSON but fails as a
        // template at $.root.layer.
        dir_.Write("res/Broken.json", R"({"format": 1, "root": {"name": "B", "layer": "x"}})");
        dir_.Write("res/Texts/notice.txt", "hello\nworld");
        // The explicit length is needed because the data starts with a zero byte. Built from the
        // literal alone, the string would be empty.
        dir_.Write("res/Data/blob.bin", std::string("\x00\x01\xff", 3));
        dir_.Write("res/Images/Logo.png", Png(3, 2, 200));
        dir_.Write("res/Images/fake.png", "not an image");
        dir_.Write("secret.txt", "outside");
        dir_.Write("secret.json", R"({"format": 1, "root": {"name": "Secret"}})");
    }
    void TearDown() override {
        // The cache is static and would outlive the test, so it is emptied before the engine
        // fixture goes down.
        Resources::ClearCache();
        EngineTest::TearDown();
    }
    bool LoggedErrorContaining(const std::string& part) const {
        for (auto& m : Logged(LogType::Error))
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
    testing_support::TempDir dir_;
};

TEST_F(ResourcesTest, TemplatesLoadByPathAndAreShared) {
    auto a = Resources::Load<ObjectTemplate>("CSWindow/Prefabs/HotFixView");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "HotFixView");
    EXPECT_EQ(a->source(), (dir_.path() / "res/CSWindow/Prefabs/HotFixView.json").string());
    // The second load returns the same pointer, which shows that the template came from the cache
    // and was not parsed again into a new object.
    EXPECT_EQ(Resources::Load<ObjectTemplate>("CSWindow/Prefabs/HotFixView"), a);

    auto view = Instantiate(a);
    EXPECT_EQ(view->transform()->Find("Logo")->gameObject()->GetComponent<Marker>()->id, 8);

    // A weak pointer watches the template without owning it. After the reset the cache is the
    // remaining owner, although the instance in view is still alive, so unloading must free the
    // template.
    std::weak_ptr<ObjectTemplate> weak = a;
    a.reset();
    Resources::UnloadUnusedAssets();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ResourcesTest, MissingResourcesAreNullWithALoggedError) {
    EXPECT_EQ(Resources::Load<ObjectTemplate>("CSWindow/Prefabs/Nope"), nullptr);
    // The message quotes the path as the caller gave it, without the .json extension.
    EXPECT_TRUE(LoggedErrorContaining("no resource \"CSWindow/Prefabs/Nope\""));
    EXPECT_FALSE(Resources::LoadText("Texts/none.txt"));
    EXPECT_FALSE(Resources::LoadBytes("Data/none.bin"));
    EXPECT_EQ(Resources::LoadTexture("Images/None"), nullptr);
    // Four failed loads give exactly four errors, so a loader that logged twice or stayed silent
    // would be noticed.
    EXPECT_EQ(Logged(LogType::Error).size(), 4u);
}

TEST_F(ResourcesTest, BrokenTemplateThrowsNamingTheFile) {
    try {
        Resources::Load<ObjectTemplate>("Broken");
        FAIL() << "expected AssetError";
    } catch (const AssetError& e) {
        EXPECT_EQ(e.source(), (dir_.path() / "res/Broken.json").string());
        EXPECT_EQ(e.jsonPath(), "$.root.layer");
    }
    // The failed load must leave nothing behind in the active scene.
    EXPECT_TRUE(SceneManager::GetActiveScene()->GetRootGameObjects().empty());
}

TEST_F(ResourcesTest, TextBytesAndTextures) {
    EXPECT_EQ(Resources::LoadText("Texts/notice.txt"), "hello\nworld");
    EXPECT_EQ(Resources::LoadBytes("Data/blob.bin"), (std::vector<uint8_t>{0x00, 0x01, 0xff}));

    // The extension is optional for textures, and the name comes out as "Logo" in both forms.
    for (const char* path : {"Images/Logo", "Images/Logo.png"}) {
        SCOPED_TRACE(path);
        auto tex = Resources::LoadTexture(path);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->width(), 3);
        EXPECT_EQ(tex->height(), 2);
        EXPECT_EQ(tex->GetPixel32(1, 1), (Color32{200, 20, 30, 255}));
        EXPECT_EQ(tex->name(), "Logo");
    }
    // Textures are not shared as templates are: two loads give two objects. Both results live
    // until the end of the statement, so their addresses cannot coincide by reuse.
    EXPECT_NE(Resources::LoadTexture("Images/Logo"), Resources::LoadTexture("Images/Logo"));
    // A file that exists but cannot be decoded gives null and a logged error, whereas a broken
    // template throws.
    EXPECT_EQ(Resources::Load<Texture2D>("Images/fake"), nullptr);
    EXPECT_TRUE(LoggedErrorContaining("is not a readable image"));
}

TEST_F(ResourcesTest, PathsCannotLeaveTheResourcesDirectory) {
    // Each of these names an existing file outside the resources directory (or nothing at all).
    const std::vector<std::string> bad = {
        "../secret.txt",           "Texts/../../secret.txt", "..", "/etc/passwd", "..\\secret.txt", "",
        dir_.str() + "/secret.txt"};
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // Clearing the log for each path keeps the count of four below tied to this path's four
        // loads.
        log_.clear();
        EXPECT_FALSE(Resources::IsSafePath(path));
        EXPECT_FALSE(Resources::LoadText(path));
        EXPECT_FALSE(Resources::LoadBytes(path));
        EXPECT_EQ(Resources::LoadTexture(path), nullptr);
        // Templates are named without .json, so "../secret" would reach the valid secret.json
        // beside "res". Asking for "../secret.txt" would not test that file.
        EXPECT_EQ(Resources::Load<ObjectTemplate>(path == "../secret.txt" ? "../secret" : path), nullptr);
        EXPECT_EQ(Logged(LogType::Error).size(), 4u);
        EXPECT_TRUE(LoggedErrorContaining("rejected resource path"));
    }
    // Names that merely contain dots stay allowed.
    dir_.Write("res/a..b/c.txt", "ok");
    // Here the two dots are part of a directory name and not a whole path segment, so they do not
    // climb out.
    EXPECT_EQ(Resources::LoadText("a..b/c.txt"), "ok");
}

}  // namespace
