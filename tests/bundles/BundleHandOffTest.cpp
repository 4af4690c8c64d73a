// Bundles that the update has not brought yet: a load asks the background download for them first,
// served by a real nginx, and reads the arrived copy.

#include "BundleFixture.h"
#include "update/HotFixPlayAndDown.h"
#include "update/HotFixTestFixture.h"

using namespace hotfix_test;
using bundles_test::BundleTest;
using testing::ElementsAre;

namespace {

// Joins the update tests' server and device with a package of bundles. The package holds the
// manifest and an outdated shop but no atlas, fire or smoke, so those can come only from a
// download.
class BundleHandOffTest : public HotFixUpdateTest {
protected:
    // The base SetUp runs first, and the settings bundles need are then laid over what it
    // prepared.
    void SetUp() override {
        HotFixUpdateTest::SetUp();
        AssetDataPath::HotFixPlayAndDown = true;
        AssetDataPath::IsAssetBundle = true;
        AssetDataPath::SandPath = package.str();
        // The package carries the manifest and an old copy of the shop.
        kestrel::AssetBundleBuilder b("streamingassets");
        b.Add(kestrel::AssetKind::Manifest, "AssetBundleManifest",
              kestrel::AssetBundleManifest::Write(
                  {{"ui/shop.prefab", {"ui/atlas"}}, {"ui/atlas", {}}, {"fx/fire", {}}, {"fx/smoke", {}}}));
        auto manifest = b.Build();
        package.Write(HotFixFormat::GetMd5ByString("streamingassets"),
                      "ABCDEFGH" + std::string(manifest.begin(), manifest.end()));
        package.Write(HotFixFormat::GetMd5ByString("ui/shop.prefab"), Shop("old shop"));
    }
    // The old and the new shop share a name and differ in text, so they have the same hashed file
    // name but different content, which is what marks the packaged copy as outdated.
    static std::string Shop(const std::string& text) { return Bytes("ui/shop.prefab", text); }
    static std::string Bytes(const std::string& name, const std::string& text) {
        kestrel::AssetBundleBuilder b(name);
        b.Add(kestrel::AssetKind::Text, "main.txt", text);
        auto bytes = b.Build();
        return "ABCDEFGH" + std::string(bytes.begin(), bytes.end());
    }
    // A published row is named by the bundle's hashed name, the same name the loader later looks
    // for on the device.
    static Row BundleRow(const std::string& name, const std::string& content) {
        return {HotFixFormat::GetMd5ByString(name), content};
    }
    // The order matters: the launch has to finish before bundles are asked for, and the listener
    // is attached before a test can start a download. EXPECT is used because ASSERT cannot return
    // from a function that returns a value.
    HotFixManager* Launch() {
        HotFixManager* manager = StartManager();
        EXPECT_TRUE(FramesUntil([&] { return Launched(); }));
        manager->LuaPlayAndDownEvent([this](int code) { codes.push_back(code); });
        ardenvale::ABDLManager::GetInstance()->WriteDependencies();
        return manager;
    }
    static std::string TextOf(const ardenvale::DownLoader::Asset& a) {
        auto t = std::dynamic_pointer_cast<kestrel::TextAsset>(a);
        return t ? std::string(t->text()) : "<none>";
    }
    // Codes reported by the background download, in order of arrival; empty as long as nothing was
    // reported.
    std::vector<int> codes;
    const Row shop = BundleRow("ui/shop.prefab", Shop("new shop"));
    const Row atlas = BundleRow("ui/atlas", Bytes("ui/atlas", "atlas"));
    const Row fire = BundleRow("fx/fire", Bytes("fx/fire", "fire"));
    const Row smoke = BundleRow("fx/smoke", Bytes("fx/smoke", "smoke"));
};

TEST_F(BundleHandOffTest, ABundleNotYetArrivedIsFetchedFirstThenLoadedFromTheDevice) {
    Publish(1001014, {a, shop, atlas, fire, smoke});
    auto& nginx = Serve();
    HotFixManager* manager = Launch();
    auto& bundles = *ardenvale::ABDLManager::GetInstance();
    // An old copy in the package does not count as arrived; the shop is still waiting for its
    // update.
    ASSERT_TRUE(bundles.IsHotFixFile("ui/shop.prefab"));
    EXPECT_TRUE(bundles.IsHotFixFile("UI/Atlas"));
    auto shopLoader = bundles.DownLoader("ui/shop.prefab");
    EXPECT_EQ(shopLoader->BundlePath(), package.str() + "/" + shop.name);  // only the old copy so far

    // Pending: the synchronous get returns nothing and the chain waits for the downloads.
    EXPECT_EQ(bundles.GetAsset("ui/shop.prefab", "shop"), nullptr);
    EXPECT_TRUE(manager->IsHoxFixPlayAndDown());
    ASSERT_TRUE(FramesUntil([&] { return shopLoader->State() == ardenvale::DownLoaderState::Complete; }));
    EXPECT_EQ(TextOf(shopLoader->MainAsset()), "new shop");
    // The same loader object now points at the device copy, so its path is not fixed when the
    // loader is made.
    EXPECT_EQ(shopLoader->BundlePath(), device.str() + "/" + shop.name);
    EXPECT_EQ(device.Read(atlas.name), atlas.content);
    EXPECT_FALSE(bundles.IsHotFixFile("ui/shop.prefab"));
    // The atlas is fetched before the shop that needs it. The fire and the smoke were published
    // too but are not requested, since no load asked for them.
    EXPECT_THAT(Requests(nginx, 3), ElementsAre(ListUri(1001014), FileUri(atlas), FileUri(shop)));
    EXPECT_EQ(kestrel::AssetBundle::openCount(), 2u);
    EXPECT_TRUE(codes.empty());

    // Flagged quietly, a bundle comes at level 2; the one nobody asked for does not.
    ASSERT_TRUE(FramesUntil([&] { return !manager->IsHoxFixPlayAndDown(); }));
    bundles.OnSequenceHoxFixFile({"fx/fire"}, false);
    manager->StartPlayAndDown(2);
    ASSERT_TRUE(FramesUntil([&] { return !manager->IsHoxFixPlayAndDown(); }));
    EXPECT_FALSE(bundles.IsHotFixFile("fx/fire"));
    EXPECT_TRUE(bundles.IsHotFixFile("fx/smoke"));
    EXPECT_EQ(kestrel::AssetBundle::openCount(), 2u);  // flagging loads nothing
}

TEST_F(BundleHandOffTest, AFailedDownloadLeavesTheLoadWaitingUntilALaterRunBringsTheBundle) {
    Publish(1001014, {a, shop, atlas, fire, smoke});
    // The published list still names the fire but its file is gone, so the download of this one
    // bundle must fail.
    std::filesystem::remove(server.path() / ("res/" + fire.name + "_" + Md5(fire.content)));
    Serve();
    HotFixManager* manager = Launch();
    auto& bundles = *ardenvale::ABDLManager::GetInstance();
    auto loader = bundles.DownLoader("fx/fire");
    int calls = 0;
    // The callback counts only when the asset has the expected text, so a count of 1 shows both
    // that it ran and that the right content arrived.
    loader->Load([&](ardenvale::DownLoader& l) { calls += TextOf(l.MainAsset()) == "fire"; }, true, "battle");
    ASSERT_TRUE(FramesUntil([&] { return !codes.empty(); }));
    EXPECT_THAT(codes, ElementsAre(2));
    // The failure does not end the load: the loader stays running and keeps its callback for a
    // later run.
    EXPECT_EQ(loader->State(), ardenvale::DownLoaderState::Running);
    EXPECT_EQ(calls, 0);

    // The file returns under the same name and content the list promised. Load is not called
    // again; the new run alone must finish the waiting load.
    server.Write("res/" + fire.name + "_" + Md5(fire.content), fire.content);
    manager->StartPlayAndDown(1);
    ASSERT_TRUE(FramesUntil([&] { return calls == 1; }));
    EXPECT_EQ(loader->State(), ardenvale::DownLoaderState::Complete);
}

}  // namespace
