// The bundle manager: load orders from the manifest, one loader per name, and signs that keep
// bundles open and release them (counted as open bundles of the engine).

#include "BundleFixture.h"
#include "LoadOrderReference.h"
#include "bundles/ABTemporary.h"
#include "common/SingletonError.h"
#include "engine/io/File.h"

using namespace bundles_test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using ManagerTest = BundleTest;

// The manifest holds a chain (c, b, a), a shared dependency (font under atlas/common), a mutual
// pair (p, q) and a scene that joins two of these, so one table covers order, merging and cycles.
// Build also writes a bundle file for each name, though this test opens none.
TEST_F(ManagerTest, LoadOrdersPutEveryBundleAfterWhatItNeeds) {
    Build({{"c", {"b"}},
           {"b", {"a"}},
           {"a", {}},
           {"ui/x", {"atlas/common", "font"}},
           {"ui/y", {"atlas/common"}},
           {"atlas/common", {"font"}},
           {"font", {}},
           {"p", {"q"}},
           {"q", {"p"}},
           {"scene/town.kestrel", {"p", "c"}}});
    EXPECT_THAT(Manager().GetDependencies("c", false), ElementsAre("b", "a"));  // breadth first
    // With contain set, the requested paths appear in the result after what they need; without it,
    // a requested path stays only when another requested one depends on it.
    struct Case {
        std::vector<std::string> paths;
        bool contain;
        std::vector<std::string> order;
    };
    // The town case shows the rule: the breadth-first walk from the scene meets p, c, then q, b,
    // then a, and the expected list is that walk read backwards with the scene last. Repeated
    // requests collapse into one entry, and a name the manifest lacks simply stands for itself.
    const std::vector<Case> cases = {
        {{"c"}, true, {"a", "b", "c"}},
        {{"C"}, true, {"a", "b", "c"}},  // any case
        {{"ui/x", "ui/y"}, true, {"font", "atlas/common", "ui/x", "ui/y"}},
        {{"p"}, true, {"p", "q"}},  // a mutual pair ends; inside it the order is the walk's
        {{"q", "p"}, true, {"q", "p"}},
        {{"scene/town.kestrel"}, true, {"a", "b", "q", "c", "p", "scene/town.kestrel"}},
        {{"c", "c", "unknown"}, true, {"a", "b", "c", "unknown"}},
        {{"c"}, false, {"a", "b"}},
        {{"ui/x", "atlas/common"}, false, {"font", "atlas/common"}},  // a requested one others need stays
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.paths) + (c.contain ? " with" : " without"));
        EXPECT_EQ(Manager().GetDependencies(c.paths, c.contain), c.order);
    }
    // A name the manifest lacks has no dependencies; asking creates its (empty) entry.
    EXPECT_TRUE(Manager().GetDependencies("Nowhere/Else", false).empty());
    // The name comes back lower-cased, the same form under which the manager keeps it.
    EXPECT_THAT(Manager().GetDependencies("Nowhere/Else", true), ElementsAre("nowhere/else"));
}

TEST_F(ManagerTest, TheFastWalkGivesExactlyThePlainWalksOrder) {
    auto manifest = GenerateManifest("", 400, 7);
    Build(manifest);
    // A fixed seed repeats the same picks from run to run, so a failing round can be reproduced.
    std::mt19937 rng(11);
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> paths;
        // Picks are made with replacement, so a round may ask for fewer different bundles than it
        // drew.
        for (int k = std::uniform_int_distribution<int>(1, 12)(rng); k > 0; --k)
            paths.push_back(
                manifest[std::uniform_int_distribution<size_t>(0, manifest.size() - 1)(rng)].first);
        // std::unique drops only neighbouring duplicates, hence the sort; the shuffle then undoes
        // the sorted order, because the order of the request affects the result, as p and q show
        // in the test above.
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        std::shuffle(paths.begin(), paths.end(), rng);
        SCOPED_TRACE(testing::PrintToString(paths));
        // The reference builds its order from the manager's own single-name lists, so what is
        // compared here is how several lists are merged into one order. The first round that
        // differs ends the test, with its paths in the trace.
        ASSERT_EQ(Manager().GetDependencies(paths, true), ReferenceLoadOrder(paths, [](const std::string& n) {
                      return Manager().GetDependencies(n, false);
                  }));
    }
}

TEST_F(ManagerTest, OneLoaderPerNameWhateverTheCaseAndOneManager) {
    auto lower = Manager().DownLoader("ui/login.prefab");
    EXPECT_EQ(Manager().DownLoader("UI/Login.PREFAB"), lower);
    EXPECT_EQ(lower->Path(), "ui/login.prefab");
    // The hash is taken from the lower-cased name, so the spelling a caller uses cannot lead to a
    // different file.
    EXPECT_EQ(lower->Md5Path(), ardenvale::HotFixFormat::GetMd5ByString("ui/login.prefab"));
    try {
        // Manager() has already created the instance above, so this constructor must throw.
        // Another exception type would not be caught here and would fail the test as well.
        ABDLManager second;
        ADD_FAILURE() << "a second manager was made";
    } catch (const ardenvale::SingletonError& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
}

TEST_F(ManagerTest, SignsKeepBundlesOpenUntilTheLastOneIsReleased) {
    Build({{"scene/a.prefab", {"common/font", "fx/fire"}},
           {"ui/bag.prefab", {"common/font", "ui/atlas"}},
           {"common/font", {}},
           {"fx/fire", {}},
           {"ui/atlas", {}},
           {"common/shader", {}}});
    ASSERT_EQ(TextOf(Manager().GetAsset("scene/a.prefab", "scene1")), "content of scene/a.prefab");
    // The scene bundle, the font and the fire. The manifest's own bundle is not among them, so
    // reading it leaves nothing open.
    EXPECT_EQ(Open(), 3u);
    ASSERT_NE(Manager().GetAsset("ui/bag.prefab", "ui"), nullptr);
    // Two more rather than three, because the font is already open for the scene.
    EXPECT_EQ(Open(), 5u);
    // A dependency carries the sign of whoever asked for the bundle above it, in the order the
    // signs came.
    EXPECT_THAT(Manager().DownLoader("common/font")->Signs(), ElementsAre("scene1", "ui"));

    // Bundles held only by scene1 go; the shared font stays for ui.
    Manager().UnLoad({"scene1"});
    // Of the five open bundles, scene/a.prefab and fx/fire lose their last sign and close.
    EXPECT_THAT(OpenNames(), ElementsAre("common/font", "ui/atlas", "ui/bag.prefab"));
    EXPECT_EQ(Manager().DownLoader("scene/a.prefab")->State(), DownLoaderState::None);
    EXPECT_THAT(Logged(kestrel::LogType::Log), testing::Contains("UnLoad: scene/a.prefab"));

    // Only signs beginning with the prefix survive when no sign is named.
    ASSERT_NE(Manager().GetAsset("common/shader", "common.shaders"), nullptr);
    // The prefix is compared with signs, not bundle names: common/font closes here although its
    // name begins with "common", since its remaining sign is "ui".
    Manager().UnLoadUnnecessary({}, "common");
    EXPECT_THAT(OpenNames(), ElementsAre("common/shader"));
    Manager().UnLoadUnnecessary({"nothing"}, "");  // an empty prefix keeps nothing by prefix
    EXPECT_EQ(Open(), 0u);

    // Loaded again after a release: a loader is never removed and loads again.
    ASSERT_NE(Manager().GetAsset("scene/a.prefab", ""), nullptr);  // the bundle's own name signs it
    EXPECT_THAT(Manager().DownLoader("fx/fire")->Signs(), ElementsAre("scene/a.prefab"));
    Manager().UnLoadAsset("scene/a.prefab", "scene/a.prefab");
    EXPECT_EQ(Open(), 0u);

    ASSERT_NE(Manager().GetAsset("ui/bag.prefab", "ui"), nullptr);
    ASSERT_NE(Manager().GetAsset("scene/a.prefab", "scene2"), nullptr);
    // Five bundles are open before this call. The bag and its atlas close, while the font keeps
    // the sign scene2.
    Manager().UnLoadAsset(std::vector<std::string>{"ui/bag.prefab"}, "ui");
    EXPECT_THAT(OpenNames(), ElementsAre("common/font", "fx/fire", "scene/a.prefab"));
    // The sign scene2 is still held at this point; Dispose closes the bundles regardless of it.
    Manager().Dispose();
    EXPECT_EQ(Open(), 0u);
}

TEST_F(ManagerTest, ASecondHolderOfALoadedBundleHoldsItsDependenciesToo) {
    Build({{"hero.prefab", {"hero/skin"}}, {"hero/skin", {}}});
    ASSERT_NE(Manager().GetAsset("hero.prefab", "battle"), nullptr);
    // The bundle is already loaded, so the loader is complete at once and no load runs that could
    // pass the new sign on. The sign "town" must still reach hero/skin, or releasing "battle"
    // would close the skin under a visible hero.
    EXPECT_EQ(Manager().GetDownLoader("hero.prefab", "town")->State(), DownLoaderState::Complete);
    Manager().UnLoad({"battle"});
    // The town still shows the hero: its skin must stay open with it.
    EXPECT_THAT(OpenNames(), ElementsAre("hero.prefab", "hero/skin"));
    Manager().UnLoad({"town"});
    EXPECT_EQ(Open(), 0u);
}

TEST_F(ManagerTest, TemporaryHoldsTheChangingSetWithoutLoading) {
    Build({{"a", {"a/dep"}}, {"a/dep", {}}, {"b", {}}});
    ardenvale::ABTemporary temporary("preview");
    temporary.Temporary({"a"});
    // The list is in load order, with the dependency before the bundle that needs it.
    EXPECT_THAT(temporary.List(), ElementsAre("a/dep", "a"));
    EXPECT_EQ(Open(), 0u);
    EXPECT_THAT(Manager().DownLoader("a")->Signs(), ElementsAre("preview"));
    // A new set replaces the old one: a and a/dep lose the sign "preview" before anything was ever
    // loaded for them.
    temporary.Temporary({"b"});
    EXPECT_THAT(temporary.List(), ElementsAre("b"));
    EXPECT_TRUE(Manager().DownLoader("a")->Signs().empty());
    EXPECT_TRUE(Manager().DownLoader("a/dep")->Signs().empty());
    EXPECT_THAT(Manager().DownLoader("b")->Signs(), ElementsAre("preview"));
    EXPECT_EQ(Open(), 0u);

    // What it holds stays open after its loader's own owner leaves.
    ASSERT_NE(Manager().GetAsset("b", "shop"), nullptr);
    // The bundle b carried both "preview" and "shop"; dropping one sign leaves the other to keep
    // it open.
    Manager().UnLoad({"shop"});
    EXPECT_THAT(OpenNames(), ElementsAre("b"));
    temporary.Destroy();
    EXPECT_EQ(Open(), 0u);
    EXPECT_TRUE(temporary.List().empty());
}

TEST_F(ManagerTest, TheManifestIsReadOnceAndAMissingOneLeavesNoDependencies) {
    Bundle("solo.prefab");
    Manager().WriteDependencies();
    // The flag is set even though the read failed, and this is what keeps a later call from trying
    // again.
    EXPECT_TRUE(Manager().IsWrite());
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("AssetBundle: cannot open"),
                                      HasSubstr("ABDLManager.WriteDependencies: no manifest bundle")));
    EXPECT_TRUE(Manager().GetDependencies("solo.prefab", false).empty());
    EXPECT_EQ(TextOf(Manager().GetAsset("solo.prefab", "s")), "content of solo.prefab");
    // A manifest arriving later is not read: the table is made once.
    log_.clear();
    // Build calls WriteDependencies a second time, now with a valid manifest in the package. The
    // log was cleared first, so the check for errors below sees this call alone.
    Build({{"solo.prefab", {"x"}}, {"x", {}}});
    EXPECT_TRUE(Manager().GetDependencies("solo.prefab", false).empty());
    EXPECT_TRUE(Errors().empty());
    // This is solo.prefab, still held by "s" from before; x was never opened.
    EXPECT_EQ(Open(), 1u);
}

TEST_F(ManagerTest, BundleFilesComeFromTheDataDirectoryOnceTheUpdateBroughtThem) {
    const std::string hashed = ardenvale::HotFixFormat::GetMd5ByString("Maps/Town.kestrel");
    // The data directory has no such file yet, so the path falls back to the package.
    EXPECT_EQ(ABDLManager::GetFullPathByMd5("Maps/Town.kestrel", false), package.str() + "/" + hashed);
    // The flag appends the extension of the name, here .kestrel, after the hash.
    EXPECT_EQ(ABDLManager::GetFullPathByMd5("Maps/Town.kestrel", true),
              package.str() + "/" + hashed + ".kestrel");
    data.Write(hashed, "x");
    // The same file is found from a lower-case spelling, and it now wins over the package path.
    EXPECT_EQ(ABDLManager::GetFullPathByMd5("maps/town.kestrel", false), data.str() + "/" + hashed);

    // The loader reads the newer copy.
    Bundle("ui/a.prefab", {{"a.txt", "packaged"}});
    Bundle("ui/a.prefab", {{"a.txt", "updated"}}, &data);
    EXPECT_EQ(TextOf(Manager().GetAsset("ui/a.prefab", "s")), "updated");

    // With a salt, every hashed name changes.
    ardenvale::AssetDataPath::ResObscur = "salt";
    EXPECT_NE(ABDLManager::GetFullPathByMd5("maps/town.kestrel", false), data.str() + "/" + hashed);
    // The salt is static and BundleTest::SetUp does not set it, so it is put back here for the
    // tests that follow.
    ardenvale::AssetDataPath::ResObscur = "";
}

TEST_F(ManagerTest, WithBundlesOffNoManifestIsReadAndNamesArePackagedResources) {
    // SetUp turns bundles on again for the next test.
    ardenvale::AssetDataPath::IsAssetBundle = false;
    testing_support::TempDir resources;
    kestrel::Application::resourcesPath = resources.str();
    resources.Write("UI/Notice.txt", "packaged notice");
    Manager().WriteDependencies();
    EXPECT_FALSE(Manager().IsWrite());
    // The resource is found although the request differs from the file in case and extension.
    EXPECT_EQ(TextOf(Manager().GetAsset("ui/notice.prefab", "s")), "packaged notice");
    EXPECT_FALSE(Manager().DownLoader("ui/notice.prefab")->IsBundle());
    EXPECT_EQ(Open(), 0u);
}

}  // namespace
