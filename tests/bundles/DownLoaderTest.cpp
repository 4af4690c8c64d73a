// Loading one bundle and chains of bundles: owners waiting on one load, completion at once for a
// loaded bundle, owners leaving during a load, main-asset rules, damaged files, per-frame limits.

#include "BundleFixture.h"
#include "bundles/AssetsList.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTemplate.h"

using namespace bundles_test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The two helpers watch a load from outside: decodes tells when payloads are really turned into
// assets, and the filtered log tells how many loads were started.
class DownLoaderTest : public BundleTest {
protected:
    /// Counts every text payload decoded, to see when assets are read.
    void CountDecodes() {
        // The lambda still builds a full TextAsset from the payload's bytes, so content checks
        // keep working while the count runs. It captures this, so it must not be called after the
        // fixture is gone.
        kestrel::AssetDecoders::Register(kestrel::AssetKind::Text, [this](const kestrel::AssetPayload& p) {
            ++decodes;
            return std::make_shared<kestrel::TextAsset>(p.shortName,
                                                        std::string(p.bytes.begin(), p.bytes.end()));
        });
    }
    // Looking backwards from position 0 can only match at the very start, so rfind acts here as a
    // starts-with test and keeps lines that merely contain the prefix out of the result.
    std::vector<std::string> LoggedLines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : Logged(kestrel::LogType::Log))
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    int decodes = 0;
};

TEST_F(DownLoaderTest, NamesDecideWhatLoadsAtCompletion) {
    struct Case {
        const char* name;
        bool level, loadAll, synchro, mainAsset, bundle;
    };
    // Several rows differ in one detail. "atlas/dynamic/heads.prefab" ends like a main-asset name,
    // yet its folder decides; "ui/bag.prefab.bak" has ".prefab" inside but not at its end, so no
    // flag but bundle is set; the last row is a main-asset name that is not a bundle.
    const Case cases[] = {
        {"maps/town.kestrel", true, false, false, false, true},
        {"newatlas/dynamic/icons", false, true, true, false, true},
        {"atlas/dynamic/heads.prefab", false, true, true, false, true},  // the first rule that fits wins
        {"atlasasync/items", false, true, false, false, true},
        {"ui/bag.prefab", false, false, false, true, true},
        {"role/run.anim", false, false, false, true, true},
        {"sound/hit.ogg", false, false, false, true, true},
        {"ui/bag.png", false, false, false, false, true},
        {"ui/bag.prefab.bak", false, false, false, false, true},
        {"cswindow/prefabs/hotfixview.prefab", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loader is built directly, without the manager or any file, because the flags must
        // follow from the name alone.
        DownLoader d(c.name);
        EXPECT_EQ(d.IsLevel(), c.level);
        EXPECT_EQ(d.IsLoadAll(), c.loadAll);
        EXPECT_EQ(d.IsSynchro(), c.synchro);
        EXPECT_EQ(d.IsLoadMainAsset(), c.mainAsset);
        EXPECT_EQ(d.IsBundle(), c.bundle);
        EXPECT_EQ(d.State(), DownLoaderState::None);
    }
}

TEST_F(DownLoaderTest, TwoOwnersOfOneAsynchronousLoadShareOneOpenAndAreBothCalledBack) {
    Bundle("ui/bag.prefab", {{"Bag.txt", "bag"}});
    auto loader = Manager().DownLoader("ui/bag.prefab");
    std::vector<std::string> calls;
    // Each callback writes its owner together with the main asset's text, so one list checks the
    // calling order and that the asset was ready when the owner was called.
    loader->Load([&](DownLoader& l) { calls.push_back("ui:" + TextOf(l.MainAsset())); }, true, "ui");
    loader->Load([&](DownLoader& l) { calls.push_back("shop:" + TextOf(l.MainAsset())); }, true, "shop");
    EXPECT_EQ(loader->State(), DownLoaderState::Running);
    EXPECT_TRUE(calls.empty());
    // The limit of ten frames turns a load that never finishes into a failed assertion below
    // instead of an endless loop.
    for (int i = 0; i < 10 && loader->State() == DownLoaderState::Running; ++i)
        Frames(1);
    ASSERT_EQ(loader->State(), DownLoaderState::Complete);
    EXPECT_THAT(calls, ElementsAre("ui:bag", "shop:bag"));
    EXPECT_EQ(Open(), 1u);
    EXPECT_THAT(LoggedLines("DownLoader: "), ElementsAre("DownLoader: ui/bag.prefab"));  // one load

    // Loaded: a further owner is called back at once, inside Load.
    bool called = false;
    // This Load asks for an asynchronous load as well, but no frame runs before the check, so the
    // callback can only have come from within the call.
    loader->Load([&](DownLoader&) { called = true; }, true, "bag");
    EXPECT_TRUE(called);
    EXPECT_THAT(loader->Signs(), ElementsAre("ui", "shop", "bag"));
    // The bundle is held by its signs: with "ui" and "shop" gone, "bag" alone keeps it open, and
    // removing that last sign closes it and clears state and main asset.
    loader->UnLoad(std::vector<std::string>{"ui", "shop"});
    EXPECT_EQ(Open(), 1u);
    loader->UnLoad("bag");
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(loader->State(), DownLoaderState::None);
    EXPECT_EQ(loader->MainAsset(), nullptr);
}

TEST_F(DownLoaderTest, WhenEveryOwnerLeavesDuringALoadItUnloadsAtCompletionWithoutCallingBack) {
    Bundle("fx/fire.prefab");
    auto loader = Manager().DownLoader("fx/fire.prefab");
    int calls = 0;
    loader->Load([&](DownLoader&) { ++calls; }, true, "battle");
    // Leaving does not abort a read under way. The loader stays Running and settles the matter at
    // completion, when it finds no owner, closes the bundle and returns to None instead of
    // Complete.
    loader->UnLoad("battle");
    EXPECT_EQ(loader->State(), DownLoaderState::Running);  // the read goes on
    Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(loader->State(), DownLoaderState::None);
    EXPECT_EQ(Open(), 0u);

    // An owner coming back during the load keeps it.
    loader->Load([&](DownLoader&) { ++calls; }, true, "battle");
    // Dispose takes away "battle" together with its waiting callback. That is why the count below
    // is 1 and not 2, although two callbacks were handed over during this load.
    loader->Dispose();
    loader->Load([&](DownLoader&) { ++calls; }, true, "town");
    Frames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loader->State(), DownLoaderState::Complete);
    EXPECT_THAT(loader->Signs(), ElementsAre("town"));
}

TEST_F(DownLoaderTest, MainAssetsLoadAtCompletionOnlyForTheirNames) {
    // The counting decoder has to be in place before the first load, or the decodes of that load
    // would be missed.
    CountDecodes();
    Bundle("ui/bag.prefab", {{"Bag.txt", "bag"}, {"Extra.txt", "extra"}});
    Bundle("ui/bag.png", {{"Icon.txt", "icon"}});
    auto prefab = Manager().DownLoader("ui/bag.prefab");
    // With false for the asynchronous flag the load finishes inside the call, so the checks follow
    // without running a frame. Of the two payloads only the first, the main asset, is decoded.
    prefab->Load(nullptr, false, "s");
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(TextOf(prefab->MainAsset()), "bag");

    auto png = Manager().DownLoader("ui/bag.png");
    png->Load(nullptr, false, "s");
    // A ".png" name has no main-asset rule, so the loader is Complete as soon as the bundle is
    // open. The first MainAsset call then decodes on demand, taking the count from 1 to 2.
    EXPECT_EQ(png->State(), DownLoaderState::Complete);
    EXPECT_EQ(decodes, 1);  // nothing read yet
    EXPECT_EQ(TextOf(png->MainAsset()), "icon");
    EXPECT_EQ(decodes, 2);
    EXPECT_EQ(png->AssetByName("Icon"), nullptr);  // names only for bundles that load everything
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DownLoaderTest, LoadAllBundlesKeepEveryAssetAndAnEmptyOneHasNoMainAsset) {
    // Two assets in different folders share the short name "Sword". Both stay in AllAssets, which
    // gives 3, while a lookup by name can return only one of them.
    Bundle("atlasasync/items",
           {{"a/Sword.txt", "first sword"}, {"b/Sword.txt", "second sword"}, {"Shield.txt", "s"}});
    Bundle("atlasasync/empty", {});
    auto items = Manager().DownLoader("atlasasync/items");
    items->Load(nullptr, true, "bag");
    Frames(3);
    ASSERT_EQ(items->State(), DownLoaderState::Complete);
    EXPECT_EQ(items->AllAssets().size(), 3u);
    EXPECT_EQ(TextOf(items->MainAsset()), "first sword");
    EXPECT_EQ(TextOf(items->AssetByName("Sword")), "first sword");  // the first of a name wins
    EXPECT_EQ(TextOf(items->AssetByName("Shield")), "s");
    EXPECT_EQ(items->AssetByName("Bow"), nullptr);
    // A different owner, "shop", gets its asset straight from the call because the bundle is
    // already loaded.
    EXPECT_EQ(TextOf(Manager().GetAssetByName("atlasasync/items", "Shield", "shop")), "s");

    auto empty = Manager().DownLoader("atlasasync/empty");
    int calls = 0;
    // A bundle without assets is a valid one: its owner is called back once, the main asset is
    // null, and no error is logged, unlike for the bad files in the next test.
    empty->Load([&](DownLoader&) { ++calls; }, false, "bag");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(empty->MainAsset(), nullptr);
    EXPECT_TRUE(empty->AllAssets().empty());
    EXPECT_TRUE(Errors().empty());
}

// Bundle files are stored under the MD5 of their name, so the damaged content has to be written
// under that hash for the loader to find it. Nothing is written for "ui/missing.prefab".
TEST_F(DownLoaderTest, ABadOrMissingFileCompletesWithoutAssetsAndOwnersAreStillCalledBack) {
    package.Write(ardenvale::HotFixFormat::GetMd5ByString("ui/broken.prefab"), "ABCDEFGHKBDL\x01");
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "over frames" : "at once");
        // Both passes must produce the same four errors, and the exact match below would fail if
        // those of the first pass were still in the log.
        log_.clear();
        for (const std::string name : {"ui/broken.prefab", "ui/missing.prefab"}) {
            auto loader = Manager().DownLoader(name);
            int calls = 0;
            // The callback adds 1 only if the main asset is null, so a final count of 1 proves
            // both that it ran once and that it saw no asset.
            loader->Load([&](DownLoader& l) { calls += l.MainAsset() == nullptr; }, async, "s");
            Frames(3);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(loader->State(), DownLoaderState::Complete);
            // A failed load also ends in Complete. Without this UnLoad the second pass would be
            // answered at once by the finished loader and would not read the file again.
            loader->UnLoad("s");
        }
        // Each bad file logs two errors, first the cause and then the "DownLoaderError:" line with
        // the bundle's name.
        EXPECT_THAT(Errors(),
                    ElementsAre(HasSubstr("truncated"), "DownLoaderError:ui/broken.prefab",
                                HasSubstr("cannot read the file"), "DownLoaderError:ui/missing.prefab"));
    }
    EXPECT_EQ(Open(), 0u);
}

TEST_F(DownLoaderTest, ADamagedDownloadIsRemovedSoThatTheNextUpdateFetchesItAgain) {
    const std::string hashed = ardenvale::HotFixFormat::GetMd5ByString("ui/broken.prefab");
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "over frames" : "at once");
        log_.clear();
        data.Write(hashed, "ABCDEFGHKBDL\x01");  // cut after its first bytes
        auto loader = Manager().DownLoader("ui/broken.prefab");
        loader->Load(nullptr, async, "s");
        Frames(3);
        EXPECT_EQ(loader->State(), DownLoaderState::Complete);
        EXPECT_FALSE(std::filesystem::exists(data.path() / hashed));
        EXPECT_THAT(Errors(),
                    testing::Contains(HasSubstr("removed the damaged download of ui/broken.prefab")));
        loader->UnLoad("s");
    }
}

TEST_F(DownLoaderTest, ChainsLoadDependenciesFirstWithProgressAndCompleteAtOnceWhenLoaded) {
    Build({{"ui/shop.prefab", {"ui/atlas", "common/font"}},
           {"ui/atlas", {"common/font"}},
           {"common/font", {}}});
    auto chain = ABDownLoader::Create("ui/shop.prefab", "shop", true);
    // "common/font" is needed by both other bundles but is listed once, ahead of "ui/atlas", which
    // in turn comes before the shop that uses it.
    EXPECT_THAT(chain->LoadPath(), ElementsAre("common/font", "ui/atlas", "ui/shop.prefab"));
    std::vector<std::string> events;
    // Progress arrives as a fraction of three bundles. Multiplying by 3 and adding 0.5 before the
    // cast rounds to whole steps, so 1/3, 2/3 and 1 become "1", "2" and "3" whatever the float
    // error.
    chain->Load([&] { events.push_back("complete"); },
                [&](float f) { events.push_back(testing::PrintToString(static_cast<int>(f * 3 + 0.5f))); });
    EXPECT_EQ(chain->State(), DownLoaderState::Running);
    EXPECT_EQ(chain->Progress(), 0.0f);
    for (int i = 0; i < 20 && chain->State() != DownLoaderState::Complete; ++i)
        Frames(1);
    EXPECT_THAT(events, ElementsAre("1", "2", "3", "complete"));
    EXPECT_EQ(Open(), 3u);
    // The requested bundle is the last loader of the chain, since its dependencies are placed
    // before it.
    EXPECT_EQ(TextOf(chain->Loaders().back()->MainAsset()), "content of ui/shop.prefab");

    events.clear();
    // Loading a finished chain again replays no single steps: it reports full progress once and
    // then completes, all before Load returns.
    chain->Load([&] { events.push_back("complete"); }, [&](float f) { events.push_back(std::to_string(f)); });
    EXPECT_THAT(events, ElementsAre("1.000000", "complete"));

    // No other owner holds these three bundles, so giving up the chain's sign closes all of them.
    chain->UnLoad();
    EXPECT_EQ(chain->State(), DownLoaderState::None);
    EXPECT_EQ(chain->Progress(), 0.0f);
    EXPECT_EQ(Open(), 0u);
}

TEST_F(DownLoaderTest, APerFrameLimitStartsThatManyLoadsEachFrame) {
    Build({{"hud.prefab", {"d1", "d2", "d3", "d4"}}, {"d1", {}}, {"d2", {}}, {"d3", {}}, {"d4", {}}});
    auto chain = ABDownLoader::Create("hud.prefab", "hud", false);
    chain->FpsNum = 2;
    bool complete = false;
    chain->Load([&] { complete = true; }, nullptr);
    // The first sample is taken before any frame runs and shows that Load itself already starts
    // the first two bundles.
    std::vector<size_t> open{Open()};
    while (!complete && open.size() < 10) {
        Frames(1);
        open.push_back(Open());
    }
    // Five bundles at two per start give 2, then 4, then the single one left, 5. The loop stops at
    // the frame in which the chain completes.
    EXPECT_THAT(open, ElementsAre(2u, 4u, 5u));
    EXPECT_TRUE(complete);

    // Unloading while a deferred start waits cancels it.
    chain->UnLoad();
    chain->Load(nullptr, nullptr);
    EXPECT_EQ(Open(), 2u);
    // Three bundles have not been started at this point. The frames that follow would open them if
    // the waiting start were still alive.
    chain->UnLoad();
    Frames(3);
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(chain->State(), DownLoaderState::None);
}

TEST_F(DownLoaderTest, ASynchronousGetWaitsForADependencyLoadingOverFramesForAnotherOwner) {
    Build({{"ui/bag.prefab", {"ui/atlas"}}, {"ui/atlas", {}}});
    // The dependency is put into an unfinished load by another owner first, which stops the
    // synchronous request below from finishing inside its call.
    Manager().DownLoader("ui/atlas")->Load(nullptr, true, "prefetch");
    EXPECT_EQ(Manager().GetAsset("ui/bag.prefab", "bag"), nullptr);  // the chain waits
    // The bag's own loader has not even started, because the chain holds it back until "ui/atlas"
    // is complete. Afterwards the frames alone carry the chain on, without a second request.
    EXPECT_EQ(Manager().DownLoader("ui/bag.prefab")->State(), DownLoaderState::None);
    Frames(5);
    EXPECT_EQ(Manager().DownLoader("ui/bag.prefab")->State(), DownLoaderState::Complete);
    EXPECT_EQ(TextOf(Manager().GetAsset("ui/bag.prefab", "bag")), "content of ui/bag.prefab");
    // "bag" asked twice through GetAsset but appears once among the signs, next to the owner that
    // started the load.
    EXPECT_THAT(Manager().DownLoader("ui/atlas")->Signs(), ElementsAre("prefetch", "bag"));
}

TEST_F(DownLoaderTest, PackagedResourcesLoadByTheirPathUpToTheFirstDot) {
    testing_support::TempDir resources;
    kestrel::Application::resourcesPath = resources.str();
    // The file ends in ".json" while the request ends in ".prefab": only the part before the first
    // dot, "CSWindow/Prefabs/HotFixView", is used to find it.
    resources.Write("CSWindow/Prefabs/HotFixView.json", R"({"format": 1, "root": {"name": "HotFixView"}})");
    auto view = Manager().DownLoader("CSWindow/Prefabs/HotFixView.prefab");
    EXPECT_FALSE(view->IsBundle());
    view->Load(nullptr, true, "launch");
    Frames(2);
    auto asset = std::dynamic_pointer_cast<kestrel::ObjectTemplate>(view->MainAsset());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name(), "HotFixView");

    // Without a dot there is no path to cut out, so nothing can be loaded. The owner is still
    // called back, and the error names the resource.
    auto nameless = Manager().DownLoader("csnodot");
    int calls = 0;
    nameless->Load([&](DownLoader&) { ++calls; }, false, "launch");
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("\"csnodot\" has no \".\"")));
}

}  // namespace

namespace {

TEST_F(DownLoaderTest, AFailingCallbackIsLoggedAndTheOtherOwnersAreStillCalledBack) {
    Bundle("ui/bag.prefab");
    auto loader = Manager().DownLoader("ui/bag.prefab");
    int calls = 0;
    // The first owner's callback throws. The exception must stay inside the completion step,
    // otherwise "second" would never be called and the error would escape into the frame.
    loader->Load([](DownLoader&) { throw std::runtime_error("script error"); }, true, "first");
    loader->Load([&](DownLoader&) { ++calls; }, true, "second");
    Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(Errors(),
                ElementsAre(HasSubstr("a completion callback of ui/bag.prefab failed: script error")));
}

TEST_F(DownLoaderTest, AnAssetsListComesFromATemplateAndCarriesWhatCodePutsInIt) {
    // The component type has to be registered before the template is instantiated, so that the
    // name "AssetsList" in the JSON can become a component.
    ardenvale::RegisterBundleComponents();
    auto view = kestrel::ObjectTemplate::Parse(
        R"({"format": 1, "root": {"name": "Bag", "components": [{"type": "AssetsList"}]}})", "bag");
    auto bag = kestrel::Instantiate(view);
    auto list = bag->GetComponent<ardenvale::AssetsList>();
    ASSERT_NE(list, nullptr);
    Bundle("ui/icons.prefab", {{"Sword.txt", "sword"}});
    // The template gives the list no content, so the asset found at index 0 can only be the one
    // added here.
    list->Assets.push_back(Manager().GetAsset("ui/icons.prefab", "bag"));
    EXPECT_EQ(TextOf(list->Assets.at(0)), "sword");
}

}  // namespace
