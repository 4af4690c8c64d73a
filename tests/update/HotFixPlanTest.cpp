// The version check on damaged data and hostile answers: device files that vanished or were cut
// since they were listed, a malformed server list, a too-old client, the informational lines with
// the log switch off, and the agreement panels of the packaged window.

#include "HotFixTestFixture.h"
#include "engine/core/Behaviour.h"
#include "scripthost/GameUtils.h"

using namespace hotfix_test;

namespace {

class HotFixPlanTest : public HotFixUpdateTest {};

TEST_F(HotFixPlanTest, DeviceFilesThatVanishedOrWereCutAreFetchedAgain) {
    // The device is current by its list: aa01 is the package's copy (never downloaded), the others
    // were downloaded. Since then dd04 was deleted (the package holds an older dd04) and cc03 cut.
    const Row d{"dd04", "downloaded fourth file"};
    PackageList(1001013, {a, {"dd04", "packaged, older fourth file"}});
    const std::string published = Publish(1001014, {a, b, c, d});
    DeviceHas(1001014, true, {b, c, d});
    device.Write(versionFile, published);
    fs::remove(device.path() / "dd04");
    device.Write("cc03", c.content.substr(0, 5));
    auto& nginx = Serve();

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_THAT(Requests(nginx, 3), testing::UnorderedElementsAre(ListUri(1001014), FileUri(c), FileUri(d)));
    EXPECT_EQ(device.Read("cc03"), c.content);
    EXPECT_EQ(device.Read("dd04"), d.content);
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_FALSE(fs::exists(device.path() / "aa01"));
    EXPECT_EQ(DeviceList(), published);
    EXPECT_THAT(Logged(kestrel::LogType::Warning),
                testing::IsSupersetOf({HasSubstr("dd04 is listed on the device but missing"),
                                       HasSubstr("cc03 holds 5 of its 25 bytes")}));

    // The next start finds everything in place and asks for nothing.
    KillProcess();
    const size_t asked = Requests(nginx).size();
    StartManager();
    Frames(3);
    EXPECT_TRUE(Launched());
    EXPECT_EQ(Requests(nginx).size(), asked);
}

/// Runs GameUtils::LoadABBytes on an object of its own, as the script host does.
struct BundleLoader : kestrel::Behaviour {};

TEST_F(HotFixPlanTest, ADownloadedScriptBundleThatCannotBeDecryptedIsFetchedOnTheNextStart) {
    const std::string name = GameUtils::HashedName(GameUtils::kConfigBundle);
    const Row bundle{name, std::string(400, 'z')};
    const std::string published = Publish(1001014, {a, bundle});
    device.Write(versionFile, published);
    device.Write(name, std::string(400, 'r'));  // the listed size, other bytes
    auto& nginx = Serve();
    AssetDataPath::IsScriptBundle = true;
    GameUtils::BundleKey = std::string(GameUtils::kKeyLength, 'k');

    auto host = kestrel::GameObject::Create("host");
    host->AddComponent<BundleLoader>()->StartCoroutine(GameUtils::LoadABBytes());
    Frames(3);
    EXPECT_THAT(Logged(kestrel::LogType::Exception), testing::Contains(HasSubstr("cannot be opened")));
    EXPECT_FALSE(fs::exists(device.path() / name));
    EXPECT_THAT(Logged(kestrel::LogType::Warning), testing::Contains(HasSubstr("removed the damaged")));

    KillProcess();
    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_THAT(Requests(nginx, 2), testing::ElementsAre(ListUri(1001014), FileUri(bundle)));
    EXPECT_EQ(device.Read(name), bundle.content);
    GameUtils::BundleKey.clear();
}

TEST_F(HotFixPlanTest, AMalformedServerListPromptsAsAFailedFetchAndTheNextStartUpdates) {
    const std::string md5 = Md5("x");
    const std::string lists[] = {
        "1001014,True\nbb02," + md5 + ",12a\n",                    // bad size
        "1001014,True\n../escaped," + md5 + ",1\n",                // a name leaving the data directory
        "1001014,True\nbb02," + md5 + ",1\nbb02," + md5 + ",1\n",  // a name listed twice
        std::string("<html>\0\x01\x02", 9),                        // not a list at all
    };
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        KillProcess();
        DeviceHas(1001013, false, {b});
        server.Write("res/" + versionFile + "_1001014", list);
        ServerConfig::ResVersion = 1001014;
        auto& nginx = Serve();
        log_.clear();

        StartManager();
        ASSERT_TRUE(FramesUntil([&] { return PromptShown("OneKeyPanel"); }));
        EXPECT_EQ(TextOf("OneKeyPanel/Content"), L::Language(6));
        EXPECT_THAT(Logged(kestrel::LogType::Error),
                    testing::Contains(HasSubstr("server file list is malformed")));
        EXPECT_FALSE(Launched());
        EXPECT_EQ(device.Read("bb02"), b.content);  // planning never began
        EXPECT_EQ(DeviceVersion(), List(1001013, false, {b}));
        EXPECT_FALSE(fs::exists(device.path().parent_path() / "escaped"));
        EXPECT_THAT(Requests(nginx, 1), testing::ElementsAre(ListUri(1001014)));
        Press("OneKeyPanel/CountersignBtn");
        EXPECT_EQ(sdk->quits, 1);
    }

    // The server's list repaired, here with "\r\n" line ends: the next start updates from it.
    KillProcess();
    std::string published = Publish(1001014, {a, b, c});
    std::string crlf;
    for (char ch : published)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    server.Write("res/" + versionFile + "_1001014", crlf);
    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_EQ(DeviceList(), crlf);  // stored as received
    EXPECT_EQ(device.Read("cc03"), c.content);
}

TEST_F(HotFixPlanTest, ATooOldClientDeletesOnlyTheUpdatesFiles) {
    const std::string hashed = HotFixFormat::GetMd5ByString("an older bundle");  // not in the list
    DeviceHas(1001014, false, {b, c});
    device.Write(versionFile + HotFixManager::kDamagedSuffix, "1001013,True\nx");
    device.Write(hashed, "left from an earlier update");
    const std::map<std::string, std::string> others = {
        {"prefs.json", R"({"UserAgreement":1,"UserID":"u-17"})"},
        {"crash-reports.jsonl", "{\"message\":\"boom\"}\n"},
        {"screenshot.png", "png bytes"},
        {"sub/kept", "inside a folder"},
    };
    for (const auto& [path, content] : others)
        device.Write(path, content);
    ServerConfig::ClientVersion = 4;
    Serve();

    StartManager();
    Frames(2);
    ASSERT_TRUE(PromptShown("OneKeyPanel"));
    EXPECT_EQ(TextOf("OneKeyPanel/Content"), L::Language(5));
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(device.path()))
        if (e.is_regular_file()) left.insert(fs::relative(e.path(), device.path()).string());
    EXPECT_EQ(left,
              (std::set<std::string>{"prefs.json", "crash-reports.jsonl", "screenshot.png", "sub/kept"}));
    for (const auto& [path, content] : others)
        EXPECT_EQ(device.Read(path), content) << path;
}

TEST_F(HotFixPlanTest, TheUpdatesOwnLinesAreWrittenWithTheLogSwitchOff) {
    AssetDataPath::IsLog = false;
    AssetDataPath::HotFixPlayAndDown = true;
    const Row local{"ee05", "needed before the game", true};
    Publish(1001014, {a, b, local});
    Serve();

    HotFixManager* manager = StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    manager->StartPlayAndDown(3);
    ASSERT_TRUE(FramesUntil([&] { return manager->IsHoxFixComplete(); }));
    const std::vector<std::string> own = {"ExtendPath: " + device.str(), "Start HitFix!", "End HitFix!",
                                          "Start HotFixPlayAndDown!", "End HotFixPlayAndDown!"};
    std::vector<std::string> logged;  // the update's own lines and "Check HitFix!", in order
    for (const std::string& line : Logged(kestrel::LogType::Log))
        if (line == "Check HitFix!" || std::find(own.begin(), own.end(), line) != own.end())
            logged.push_back(line);
    EXPECT_EQ(logged, own);
}

TEST_F(HotFixPlanTest, TheAgreementPanelsOfThePackagedWindowCarryTheirTexts) {
    HotFixWindow::ShowUserAgreementPanel(nullptr);
    for (const char* path :
         {"UserAgreementPanel/Content", "UserAgreementPanel/Btn1/Text", "UserAgreementPanel/Btn2/Text",
          "UserAgreementPanel/link1/Text", "UserAgreementPanel/link11/Text", "UserAgreementPanel/link2/Text",
          "UserAgreementPanel/link22/Text", "UserAgreementTipsPanel/Content",
          "UserAgreementTipsPanel/Btn1/Text", "UserAgreementTipsPanel/Btn2/Text"})
        EXPECT_NE(TextOf(path), "") << path;
}

}  // namespace
