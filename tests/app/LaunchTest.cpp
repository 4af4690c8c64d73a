// The launch path end to end in-process: the first scene's launch component, the update window
// built from the packaged template, and a real configuration server over HTTP(S).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "ClientApp.h"
#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/android/AndroidBridge.h"
#include "engine/android/DesktopActivity.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/Settings.h"
#include "engine/net/WebRequest.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "launch/LaunchMono.h"
#include "platform/SDKManager.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestTls.h"
#include "update/HotFixWindow.h"

using namespace ardenvale;
namespace fs = std::filesystem;
using testing_support::LocalHttpServer;

namespace {

constexpr const char* kHostKey = "Qa7#kR2qLw9@Zx4!Mp8$Tn3^Hs6&Jc1*Y";
// The numbers are sent as strings, and the first test expects ResVersion to arrive as the integer
// 1001020.
constexpr const char* kConfig =
    R"({"ResVersion":"1001020","ClientVersion":"3","Resource":"http:\/\/127.0.0.1\/res","Client":"","flags":"0"})";

class LaunchTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Frames of 50 ms of manual time, with real time passing between them for network transfers.
        frameWait_.dt = 0.05;
        frameWait_.pause = std::chrono::milliseconds(1);
        auto content = testing_support::SourceDir() / "content";
        fs::copy(content / "streaming-assets", dir.path() / "assets", fs::copy_options::recursive);
        kestrel::Application::platform = kestrel::RuntimePlatform::LinuxPlayer;
        kestrel::Application::streamingAssetsPath = (dir.path() / "assets").string();
        kestrel::Application::persistentDataPath = (dir.path() / "data").string();
        kestrel::Application::resourcesPath = (content / "resources").string();
        fs::create_directories(dir.path() / "data");
        kestrel::PlayerPrefs::Open((dir.path() / "data").string());
        kestrel::FontLibrary::Load((content / "fonts" / "fonts.json").string());
        RegisterFrameworkComponents();
        bindings::InstallScriptHost();
        host = std::make_shared<kestrel::DesktopActivity>();
        kestrel::AndroidBridge::SetHost(host);
        AssetDataPath::IsLogo = false;
        AssetDataPath::IsLog = true;
    }

    /// Points channel 1's host table at a local server.
    void UseChannel1(const LocalHttpServer& server) {
        std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
        std::string table = "[";
        ApplyServerConfig(R"({"ServerConfig": {"HostKey": ")" + std::string(kHostKey) + R"("}})");
        for (int i = 0; i < 15; ++i)
            table += std::string(i ? "," : "") + "\"" + Escape(ServerConfig::Scramble(hostPort)) + "\"";
        ApplyServerConfig(R"({"ServerConfig": {"SubDomainPrefix": "", "ScrambledHosts": )" + table + "]}}");
        AssetDataPath::ChannelStatus = 1;
    }
    static std::string Escape(const std::string& utf8) {
        std::string out;
        for (char c : utf8)
            out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return out;
    }
    static void ApplyServerConfig(const std::string& json) {
        auto f = kestrel::SettingsFile::Parse(json, "test.json");
        ServerConfig::ApplySettings(*f.Section("ServerConfig"));
    }

    // Click needs the event system created here, so a test has to call this before its first
    // click, even when it is not interested in the launch itself.
    void StartLaunch() {
        kestrel::GameObject::Create("EventSystem")->AddComponent<kestrel::EventSystem>();
        kestrel::GameObject::Create("Launch")->AddComponent<LaunchMono>();
    }

    std::shared_ptr<kestrel::GameObject> ViewObject(const std::string& path) {
        auto view = HotFixWindow::View();
        if (!view) return nullptr;
        auto* t = view->transform()->Find(path);
        return t ? t->gameObject()->ref() : nullptr;
    }
    std::string TextOf(const std::string& path) {
        return ViewObject(path)->GetComponent<kestrel::Text>()->text();
    }

    /// Presses and releases the pointer over the centre of the view object at `path`.
    void Click(const std::string& path) {
        auto rt = std::dynamic_pointer_cast<kestrel::RectTransform>(ViewObject(path)->transformRef());
        // A fatal assertion leaves just this helper; the calling test goes on after a failed
        // click.
        ASSERT_TRUE(rt) << path;
        auto c = rt->GetWorldCorners();
        // Corners 0 and 2 lie diagonally opposite, so their average is the centre: (100, 40) and
        // (300, 100) give (200, 70).
        kestrel::Vector2 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
        auto* events = kestrel::EventSystem::current();
        events->InjectPointerDown(centre);
        // The press gets a frame of its own before the release, so the two reach the event system
        // as separate steps.
        Frames(1, 0.05);
        events->InjectPointerUp(centre);
        Frames(4, 0.05);  // past the button's click cool-down
    }

    size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    bool HandedOver() { return kestrel::GameObject::Find("HitFixManager") != nullptr; }

    testing_support::TempDir dir;
    std::shared_ptr<kestrel::DesktopActivity> host;
};

TEST_F(LaunchTest, UnreachableThreeTimesThenReachable) {
    testing_support::TestCertificateAuthority ca;
    auto certs = dir.path() / "certs";
    fs::create_directories(certs);
    kestrel::WebRequest::SetTrustedCaFile(ca.WriteRoot(certs).string());
    LocalHttpServer server(ca.IssueServer({"127.0.0.1"}));
    std::atomic<int> calls{0};
    server.Get("/login/getLoginParams", [&](const httplib::Request&, httplib::Response& res) {
        if (++calls <= 3) {
            res.status = 503;
            return;
        }
        res.set_content(kConfig, "application/json");
    });
    server.Start();
    UseChannel1(server);
    StartLaunch();

    int prompts = 0;
    auto failures = [&] {
        return Count(Logged(kestrel::LogType::Error), "Read ServerConfig Failure:https://127.0.0.1:");
    };
    for (size_t k = 1; k <= 3; ++k) {
        ASSERT_TRUE(FramesUntil([&] { return failures() == k; }));
        ASSERT_EQ(HotFixWindow::SelectedPanel(), "OneKeyPanel");
        EXPECT_EQ(TextOf("OneKeyPanel/Content"), L::Language(2));
        ++prompts;
        Click("OneKeyPanel/CountersignBtn");  // retry
    }
    ASSERT_TRUE(FramesUntil([&] { return HandedOver(); }));
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(failures(), 3u);
    Frames(5);
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(ServerConfig::ResVersion, 1001020);
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_THAT(requests.back().target, testing::HasSubstr("plat_id=1001&ditch_id=2002&host=127.0.0.1"));
    EXPECT_THAT(host->commands(), testing::Contains("Init"));
}

TEST_F(LaunchTest, CertificateThatFailsVerificationTakesTheRequestErrorPath) {
    LocalHttpServer server(testing_support::MakeSelfSignedServer({"127.0.0.1"}));
    server.Get("/login/getLoginParams", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kConfig, "application/json");
    });
    server.Start();
    UseChannel1(server);
    StartLaunch();
    ASSERT_TRUE(FramesUntil([&] { return HotFixWindow::SelectedPanel() == "OneKeyPanel"; }));
    EXPECT_EQ(Count(Logged(kestrel::LogType::Error), "Read ServerConfig Failure:"), 1u);
    EXPECT_FALSE(HandedOver());
}

TEST_F(LaunchTest, MalformedResVersionStopsTheLaunch) {
    testing_support::TestCertificateAuthority ca;
    fs::create_directories(dir.path() / "certs");
    kestrel::WebRequest::SetTrustedCaFile(ca.WriteRoot(dir.path() / "certs").string());
    LocalHttpServer server(ca.IssueServer({"127.0.0.1"}));
    server.Get("/login/getLoginParams", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ResVersion":"10x","ClientVersion":"3"})", "application/json");
    });
    server.Start();
    UseChannel1(server);
    StartLaunch();
    ASSERT_TRUE(FramesUntil([&] { return !Logged(kestrel::LogType::Exception).empty(); }));
    auto failures = Logged(kestrel::LogType::Exception);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], testing::StartsWith("LaunchMono.OnConnectSeverConfig:"));
    EXPECT_THAT(failures[0], testing::HasSubstr("ResVersion"));
    EXPECT_THAT(failures[0], testing::HasSubstr("\n>https://127.0.0.1:"));
    EXPECT_THAT(failures[0],
                testing::EndsWith(std::string("\n>") + R"({"ResVersion":"10x","ClientVersion":"3"})"));
    Frames(5);
    EXPECT_FALSE(HandedOver());
    EXPECT_EQ(HotFixWindow::SelectedPanel(), "MessagePanel");  // stopped on the status line
}

TEST_F(LaunchTest, TestPlatformAndAgreementPanelsComeInOrder) {
    // The presence of a file called "platform" among the packaged assets brings up the panel for
    // typing the ids; its content is empty. It is written to the copy made in SetUp.
    std::ofstream(dir.path() / "assets" / "platform") << "";
    AssetDataPath::isUserAgreement = true;
    AssetDataPath::ChannelStatus = 0;
    StartLaunch();
    ASSERT_TRUE(FramesUntil([&] { return HotFixWindow::SelectedPanel() == "SettPlatPanel"; }));
    auto plat = ViewObject("SettPlatPanel/PlatBar/PlatBarInput")->GetComponent<kestrel::InputField>();
    auto ditch = ViewObject("SettPlatPanel/DitchBar/DitchInput")->GetComponent<kestrel::InputField>();
    plat->SetText("7001");
    Click("SettPlatPanel/StarGame");  // one input empty: ignored
    EXPECT_EQ(HotFixWindow::SelectedPanel(), "SettPlatPanel");
    ditch->SetText("8002");
    Click("SettPlatPanel/StarGame");
    EXPECT_EQ(AssetDataPath::Plat, "7001");
    EXPECT_EQ(AssetDataPath::Ditch, "8002");
    EXPECT_EQ(HotFixWindow::SelectedPanel(), "UserAgreementPanel");
    EXPECT_THAT(host->commands(), testing::Not(testing::Contains("Init")));  // images wait for the agreement
    Click("UserAgreementPanel/Btn1");
    // The answer is stored, which is what lets a later start skip the panel; the test for an
    // agreement given earlier sets this same key.
    EXPECT_EQ(kestrel::PlayerPrefs::GetInt("UserAgreement"), 1);
    ASSERT_TRUE(FramesUntil([&] { return HandedOver(); }));
    EXPECT_THAT(host->commands(), testing::Contains("Init"));
    EXPECT_EQ(ServerConfig::PlatId, "7001");  // typed ids win over the packaged ones
    EXPECT_EQ(ServerConfig::DitchId, "8002");
}

TEST_F(LaunchTest, LogoWaitsTwoSecondsAndSdkIdsOverrideThePackage) {
    AssetDataPath::IsLogo = true;
    AssetDataPath::ChannelStatus = 0;
    // The host answers "Init" with this line. Its last part is split at the first dash only:
    // "1001-2002-3" gives platform id "1001" and ditch id "2002-3".
    host->SetCommandReplies("Init", {"SetDic,AppConfig,1001-2002-3"});
    StartLaunch();
    ASSERT_TRUE(FramesUntil([&] { return HotFixWindow::SelectedPanel() == "Logo"; }));
    double shown = engine().clock()->Now();
    ASSERT_TRUE(FramesUntil([&] { return HandedOver(); }));
    // Allows one frame of 0.05 less than two seconds, because the start time is read after the
    // frame in which the logo appeared. It uses the engine's clock, as real time passes at a
    // different rate here.
    EXPECT_GE(engine().clock()->Now() - shown, 1.95);
    EXPECT_EQ(ServerConfig::PlatId, "1001");
    EXPECT_EQ(ServerConfig::DitchId, "2002-3");
    EXPECT_TRUE(LaunchMono::DynamicLogo);
    EXPECT_TRUE(LaunchMono::DynamicTexture);
}

TEST_F(LaunchTest, WithoutLogoTheStatusLineFollowsTheBackgroundAtOnce) {
    AssetDataPath::ChannelStatus = 0;
    StartLaunch();
    ASSERT_TRUE(FramesUntil([&] { return HandedOver(); }));
    // The engine's clock stands for the whole launch here, so any two-second wait would push it
    // past 1.0.
    EXPECT_LT(engine().clock()->Now(), 1.0);  // no two-second pause
    EXPECT_EQ(TextOf("MessagePanel/Text"), L::Language(1));
    EXPECT_FALSE(LaunchMono::DynamicLogo);
    // A second launch component in the same process starts nothing.
    auto before = host->commands();
    // Compares with the count taken before the second component, so the test does not depend on
    // how many times the first launch sends "Init".
    size_t inits = std::count(before.begin(), before.end(), "Init");
    kestrel::GameObject::Create("Launch2")->AddComponent<LaunchMono>();
    Frames(10);
    auto after = host->commands();
    EXPECT_EQ(static_cast<size_t>(std::count(after.begin(), after.end(), "Init")), inits);
}

TEST_F(LaunchTest, AgreementGivenEarlierShowsNoPanelAndChannel5ShowsNoStatusLine) {
    kestrel::PlayerPrefs::SetInt("UserAgreement", 1);
    AssetDataPath::isUserAgreement = true;
    AssetDataPath::ChannelStatus = 5;  // the alternate configuration host: nothing listens here
    ApplyServerConfig(R"({"ServerConfig": {"AlternateConfigHost": "127.0.0.1"}})");
    StartLaunch();
    ASSERT_TRUE(FramesUntil([&] { return HotFixWindow::SelectedPanel() == "OneKeyPanel"; }));
    EXPECT_THAT(host->commands(), testing::Contains("Init"));  // straight to the images
    EXPECT_EQ(TextOf("MessagePanel/Text"), "");                // text 1 never shown on channel 5
    EXPECT_EQ(Count(Logged(kestrel::LogType::Error), "Read ServerConfig Failure:http://127.0.0.1:83/"), 1u);
}

TEST_F(LaunchTest, PauseAndResumeReachTheScriptsListener) {
    StartLaunch();
    std::vector<std::string> heard;
    // Lets the launch component run for a frame before the listener is attached and the pause is
    // sent.
    Frames(1);
    SDKManager::GetInstance()->Listen([&](const std::string& s) { heard.push_back(s); });
    engine().SetApplicationPaused(true);
    engine().SetApplicationPaused(false);
    // ElementsAre demands these two messages in this order and no others, so a repeated notice
    // would fail the test too.
    EXPECT_THAT(heard, testing::ElementsAre("OnApplicationPause,1", "OnApplicationPause,0"));
}

// Uses the launch fixture unchanged; the separate name groups the window's tests in the output and
// in filters.
class HotFixWindowTest : public LaunchTest {};

TEST_F(HotFixWindowTest, VersionLabelsQuietModeAndPrompts) {
    HotFixWindow::SetVersionValue(1001013, 1001020);
    EXPECT_EQ(TextOf("LocalVersions"), L::Language(10) + "1.0.01013");
    EXPECT_EQ(TextOf("NewVersions"), L::Language(11) + "1.0.01020");
    EXPECT_EQ(HotFixWindow::VersionText(12), "0.0.00012");
    EXPECT_EQ(HotFixWindow::VersionText(123456789), "1.2.34567");

    // Two-button questions are answered yes at once while IsHotfixNow is on.
    std::vector<bool> answers;
    HotFixWindow::ShowTipsTwoKey(
        "download?", [&](bool b) { answers.push_back(b); }, false);
    EXPECT_THAT(answers, testing::ElementsAre(true));
    EXPECT_FALSE(ViewObject("TwoKeyPanel")->activeSelf());
    AssetDataPath::IsHotfixNow = false;
    HotFixWindow::ShowTipsTwoKey(
        "download?", [&](bool b) { answers.push_back(b); }, false);
    EXPECT_TRUE(ViewObject("TwoKeyPanel")->activeSelf());
    EXPECT_EQ(TextOf("TwoKeyPanel/CountersignBtn/Text"), L::Language(17));
    StartLaunch();  // an event system for the clicks
    Frames(1);
    Click("TwoKeyPanel/CancelBtn");
    EXPECT_THAT(answers, testing::ElementsAre(true, false));

    // The one-button prompt calls back on every press.
    int pressed = 0;
    HotFixWindow::ShowTipsOneKey(
        "retry", [&](bool) { ++pressed; }, false);
    Click("OneKeyPanel/CountersignBtn");
    Click("OneKeyPanel/CountersignBtn");
    EXPECT_EQ(pressed, 2);

    // Quiet mode: channel 5 with matching server flags hides the status panel, progress still runs.
    AssetDataPath::ChannelStatus = 5;
    ServerConfig::Flags = true;
    HotFixWindow::OnResLoading(0.5f, "loading");
    EXPECT_FALSE(ViewObject("MessagePanel")->activeSelf());
    EXPECT_EQ(TextOf("MessagePanel/Text"), "loading");
    EXPECT_EQ(HotFixWindow::SelectedPanel(), "MessagePanel");

    // The agreement panel's other buttons.
    std::vector<std::string> opened;
    kestrel::Application::SetOpenUrlHandler([&](const std::string& u) { opened.push_back(u); });
    HotFixWindow::UserAgreementUrl = "https://pages.test/user_protocol2.html";
    HotFixWindow::PrivacyPolicyUrl = "https://pages.test/privacy_normal.html";
    HotFixWindow::ShowUserAgreementPanel([](bool) {});
    Click("UserAgreementPanel/link11");
    Click("UserAgreementPanel/link2");
    EXPECT_THAT(opened, testing::ElementsAre(HotFixWindow::UserAgreementUrl, HotFixWindow::PrivacyPolicyUrl));
    Click("UserAgreementPanel/Btn2");
    EXPECT_TRUE(ViewObject("UserAgreementTipsPanel")->activeSelf());
    EXPECT_EQ(HotFixWindow::SelectedPanel(), "UserAgreementPanel");  // shown over it, no new selection
    Click("UserAgreementTipsPanel/Btn1");
    EXPECT_FALSE(ViewObject("UserAgreementTipsPanel")->activeSelf());
    EXPECT_FALSE(kestrel::Application::quitRequested());
    Click("UserAgreementPanel/Btn2");
    Click("UserAgreementTipsPanel/Btn2");
    EXPECT_TRUE(kestrel::Application::quitRequested());

    HotFixWindow::OnDestroy();
    Frames(1);
    EXPECT_EQ(HotFixWindow::View(), nullptr);
    EXPECT_EQ(HotFixWindow::SelectedPanel(), "");
}

}  // namespace
