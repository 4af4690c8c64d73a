#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/AssetDataPath.h"
#include "common/SingletonError.h"
#include "engine/android/AndroidBridge.h"
#include "engine/android/DesktopActivity.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/Settings.h"
#include "engine/sdk/CrashReporter.h"
#include "platform/SDKManager.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace ardenvale;
using kestrel::Application;
using kestrel::RuntimePlatform;
using OS = AssetDataPath::OperatingSystem;

namespace {

class AssetDataPathTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AssetDataPath::StartPlatform = [] { SDKManager::GetInstance(); };  // as the launch sequence does
        Application::persistentDataPath = dir.str() + "/data";
        Application::streamingAssetsPath = "/opt/ardenvale/assets";
        kestrel::PlayerPrefs::Open(dir.str());
        reporter = std::make_shared<kestrel::FileCrashReporter>(dir.str() + "/crash.jsonl");
        kestrel::CrashReport::Set(reporter);
        kestrel::AndroidBridge::SetHost(std::make_shared<kestrel::DesktopActivity>());
    }
    std::vector<kestrel::CrashReportRecord> Reports() const { return reporter->Reports(); }

    testing_support::TempDir dir;
    std::shared_ptr<kestrel::FileCrashReporter> reporter;
};

struct PlatformCase {
    RuntimePlatform platform;
    const char* location;  // what the platform reports as its packaged-assets location
    const char* streaming;
    const char* persistent;
    const char* sand;
    OS os;
};

class PlatformTable : public AssetDataPathTest, public testing::WithParamInterface<PlatformCase> {};

TEST_P(PlatformTable, PathsAndOperatingSystem) {
    const PlatformCase& c = GetParam();
    Application::platform = c.platform;
    Application::streamingAssetsPath = c.location;
    AssetDataPath::GetInstance();
    std::string data = "file://" + Application::persistentDataPath + "/";
    EXPECT_EQ(AssetDataPath::StreamingAssetsPath, c.streaming);
    EXPECT_EQ(AssetDataPath::PersistentDataPath, c.persistent[0] ? std::string(c.persistent) : data);
    EXPECT_EQ(AssetDataPath::SandPath, c.sand);
    EXPECT_EQ(AssetDataPath::OS, c.os);
    EXPECT_EQ(kestrel::Screen::sleepTimeout, static_cast<int>(kestrel::SleepTimeout::NeverSleep));
    EXPECT_NE(kestrel::GameObject::Find("SDKManager"), nullptr);  // the SDK bridge exists now
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, PlatformTable,
    testing::Values(
        PlatformCase{RuntimePlatform::LinuxEditor, "/opt/a", "file:///opt/a/", "", "/opt/a", OS::Editor},
        PlatformCase{RuntimePlatform::OSXEditor, "/opt/a/", "file:///opt/a/", "", "/opt/a", OS::Editor},
        PlatformCase{RuntimePlatform::LinuxPlayer, "/opt/a", "file:///opt/a/", "", "/opt/a", OS::WINDOWS},
        PlatformCase{RuntimePlatform::WindowsPlayer, "/opt/a", "file:///opt/a/", "", "/opt/a", OS::WINDOWS},
        // Android: the packaged location is used as it is, with no added scheme.
        PlatformCase{RuntimePlatform::Android, "/data/app/base.apk!/assets", "/data/app/base.apk!/assets/",
                     "", "/data/app/base.apk!/assets", OS::ANDROID},
        // iPhone: rebuilt from the plain location; a scheme or trailing separator never reaches SandPath.
        PlatformCase{RuntimePlatform::IPhonePlayer, "file:///var/app/Data/Raw/", "file:///var/app/Data/Raw/",
                     "", "/var/app/Data/Raw", OS::IOS}));

TEST_F(AssetDataPathTest, SecondConstructionFails) {
    AssetDataPath::GetInstance();
    try {
        AssetDataPath second;
        FAIL() << "a second instance was made";
    } catch (const SingletonError& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
    EXPECT_EQ(AssetDataPath::GetInstance(), AssetDataPath::GetInstance());
}

TEST_F(AssetDataPathTest, EachDistinctErrorWithItsStackIsReportedOnce) {
    AssetDataPath::GetInstance();
    size_t before = Reports().size();  // set-up may have reported already
    AssetDataPath::HandleLog("socket closed", "at A\nat B", kestrel::LogType::Error);
    AssetDataPath::HandleLog("socket closed", "at A\nat B", kestrel::LogType::Error);
    AssetDataPath::HandleLog("socket closed", "at C", kestrel::LogType::Exception);
    for (int i = 0; i < 5; ++i) {
        AssetDataPath::HandleLog("slow frame", "at A", kestrel::LogType::Warning);
        AssetDataPath::HandleLog("hello", "", kestrel::LogType::Log);
    }
    AssetDataPath::HandleLog("assert", "at D", kestrel::LogType::Assert);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), before + 3);
    EXPECT_EQ(reports[before].name, "socket closed");
    EXPECT_EQ(reports[before].message, "socket closed");
    EXPECT_EQ(reports[before].stack, "at A\nat B");
    EXPECT_EQ(reports[before + 1].stack, "at C");
    EXPECT_EQ(reports[before + 2].name, "assert");

    // The hook is registered with the engine log: a logged error arrives by itself.
    kestrel::Debug::LogError("through the log");
    EXPECT_EQ(Reports().back().name, "through the log");
}

TEST_F(AssetDataPathTest, SettingsOverrideSwitchesByName) {
    auto file = kestrel::SettingsFile::Parse(
        R"({"AssetDataPath": {"ChannelStatus": 0, "IsLog": true, "ResObscur": "x_", "ResVersion": 7}})",
        "dev.json");
    AssetDataPath::ApplySettings(*file.Section("AssetDataPath"));
    EXPECT_EQ(AssetDataPath::ChannelStatus, 0);
    EXPECT_TRUE(AssetDataPath::IsLog);
    EXPECT_EQ(AssetDataPath::ResObscur, "x_");
    EXPECT_EQ(AssetDataPath::ResVersion, 7);
    EXPECT_EQ(AssetDataPath::ClientVersion, 3);  // untouched

    const char* bad[] = {
        R"({"AssetDataPath": {"ChannelStatus": 5, "NoSuchSwitch": 1}})",
        R"({"AssetDataPath": {"ChannelStatus": 5, "IsLog": "yes"}})",
        R"({"AssetDataPath": {"ChannelStatus": 5, "PersistentDataPath": "/tmp"}})",  // set at start-up only
    };
    for (const char* text : bad) {
        auto f = kestrel::SettingsFile::Parse(text, "bad.json");
        EXPECT_THROW(AssetDataPath::ApplySettings(*f.Section("AssetDataPath")), std::runtime_error) << text;
        EXPECT_EQ(AssetDataPath::ChannelStatus, 0) << "a failed section changed a value: " << text;
    }
}

}  // namespace
