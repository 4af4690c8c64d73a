#pragma once
// The update end to end: a real nginx serves a published resource directory, the device's data
// directory and the packaged assets are temporary folders, and the update manager runs its version
// check and downloads over frames. Shared by the update's download tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "UpdateWindowContent.h"
#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/io/File.h"
#include "engine/ui/Text.h"
#include "platform/SDKBase.h"
#include "platform/SDKManager.h"
#include "support/EngineFixture.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "ui/BriskButton.h"
#include "update/HotFixManager.h"
#include "update/HotFixVersion.h"
#include "update/HotFixWindow.h"
#include "update/HotFixWork.h"

using namespace ardenvale;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::NginxOptions;
using testing_support::NginxServer;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace hotfix_test {

/// The platform SDK as seen by the update: records events and quits instead of ending the process.
class RecordingSdk : public SDKBase {
public:
    void AfSdk_Event(const std::string& sNam) override { events.push_back(sNam); }
    void QuitNow() override { ++quits; }
    std::vector<std::string> events;
    int quits = 0;
};

struct Row {
    std::string name;
    std::string content;
    bool local = false;
};

class HotFixUpdateTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        frameWait_.dt = 0.25;  // manual time; the transfers themselves run in real time
        update_test::LoadUpdateWindowContent((testing_support::SourceDir() / "content").string());
        kestrel::Application::persistentDataPath = device.str();
        kestrel::Application::internetReachability =
            kestrel::NetworkReachability::ReachableViaLocalAreaNetwork;
        kestrel::Application::SetOpenUrlHandler([this](const std::string& url) { opened.push_back(url); });
        AssetDataPath::StreamingAssetsPath = "file://" + package.str() + "/";
        AssetDataPath::IsSDK = false;
        AssetDataPath::IsHotFix = true;
        AssetDataPath::HotFixPlayAndDown = false;
        AssetDataPath::IsHotfixNow = false;
        AssetDataPath::IsLogo = false;
        AssetDataPath::IsLog = true;
        AssetDataPath::ClientVersion = 3;
        ServerConfig::ClientVersion = 3;
        ServerConfig::Client = "https://store.example/ardenvale";
        HotFixManager::StartScriptHost = [this] { ++scriptHostStarts; };
        versionFile = HotFixFormat::VersionFileName();
        // The package as shipped: an older full list with one file.
        PackageList(1001013, {{"aa01", "packaged text"}});
    }

    void TearDown() override {
        HotFixManager::StartScriptHost = nullptr;
        kestrel::Application::SetOpenUrlHandler(nullptr);
        EngineTest::TearDown();
    }

    static std::string Md5(const std::string& s) {
        return HotFixFormat::Md5Hex(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    }
    static HotFixVersion List(int version, bool full, const std::vector<Row>& rows) {
        HotFixVersion v;
        v.ResVersion = version;
        v.IsResFull = full;
        for (const Row& r : rows)
            v.ResFileByName.Add({r.name, Md5(r.content), static_cast<int64_t>(r.content.size()), r.local});
        return v;
    }
    void PackageList(int version, const std::vector<Row>& rows) {
        package.Write(versionFile, HotFixFormat::Write(List(version, true, rows), HotFixListStyle::Server));
        for (const Row& r : rows)
            package.Write(r.name, r.content);
    }
    /// Lays out the resource server for `version`: the list at "<versionFile>_<version>" and each file
    /// at "<name>_<md5>". Returns the list's text.
    std::string Publish(int version, const std::vector<Row>& rows) {
        std::string text = HotFixFormat::Write(List(version, true, rows), HotFixListStyle::Server);
        server.Write("res/" + versionFile + "_" + std::to_string(version), text);
        for (const Row& r : rows)
            server.Write("res/" + r.name + "_" + Md5(r.content), r.content);
        ServerConfig::ResVersion = version;
        return text;
    }
    /// A device that holds `rows` and their full list.
    void DeviceHas(int version, bool full, const std::vector<Row>& rows) {
        device.Write(versionFile, HotFixFormat::Write(List(version, full, rows), HotFixListStyle::Server));
        for (const Row& r : rows)
            device.Write(r.name, r.content);
    }
    NginxServer& Serve(NginxOptions options = {}) {
        servers.push_back(std::make_unique<NginxServer>(server.path(), options));
        ServerConfig::Resource = servers.back()->Url("/res");
        return *servers.back();
    }

    /// A process start: the launch creates the manager; the SDK is replaced by the recording one.
    HotFixManager* StartManager() {
        sdk = std::make_shared<RecordingSdk>();
        SDKManager::GetInstance()->MsdkApi = sdk;
        return HotFixManager::GetInstance();
    }
    /// The process ends: every object and routine goes, transfers in flight are dropped.
    void KillProcess() {
        kestrel::Engine::Reset();
        HotFixWindow::OnDestroy();
    }

    bool Launched() {
        return !kestrel::IsNull(HotFixManager::GetInstance()) && HotFixManager::GetInstance()->launched();
    }
    bool PromptShown(const std::string& panel) { return HotFixWindow::SelectedPanel() == panel; }

    std::shared_ptr<kestrel::GameObject> ViewObject(const std::string& path) {
        auto* t = HotFixWindow::View()->transform()->Find(path);
        return t ? t->gameObject()->ref() : nullptr;
    }
    std::string TextOf(const std::string& path) {
        return ViewObject(path)->GetComponent<kestrel::Text>()->text();
    }
    void Press(const std::string& path) {
        auto button = ViewObject(path)->GetComponent<Brisk::UI::BriskButton>();
        button->OnClick()->Invoke(button);
    }

    /// The device's version file once the download's writes have landed (the server's list is
    /// written behind the flush of the files, after the hand-over).
    std::string DeviceList() {
        if (HotFixManager* manager = HotFixManager::Existing())
            if (const auto& work = manager->Work()) work->FinishWrites();
        return device.Read(versionFile);
    }
    HotFixVersion DeviceVersion() { return HotFixFormat::ReadHotFixVersion(DeviceList()); }
    /// The row names of a list, in its order.
    static std::vector<std::string> Names(const HotFixVersion& v) {
        std::vector<std::string> out;
        for (const HotFixFile& f : v.ResFileByName)
            out.push_back(f.Name);
        return out;
    }
    /// The request paths of a server's access log, in order. nginx logs a request just after answering
    /// it, so this waits (up to 5 s of real time) until at least `atLeast` requests are logged.
    static std::vector<std::string> Requests(const NginxServer& s, size_t atLeast = 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            std::vector<std::string> out;
            std::istringstream in(s.AccessLog());
            std::string method, uri, rest;
            while (in >> method >> uri && std::getline(in, rest))
                out.push_back(uri);
            if (out.size() >= atLeast || std::chrono::steady_clock::now() > deadline) return out;
            std::this_thread::yield();
        }
    }
    std::string FileUri(const Row& r) { return "/res/" + r.name + "_" + Md5(r.content); }
    std::string ListUri(int version) { return "/res/" + versionFile + "_" + std::to_string(version); }

    TempDir server;   // the published resource directory
    TempDir device;   // the device's writable data directory
    TempDir package;  // the packaged assets
    std::vector<std::unique_ptr<NginxServer>> servers;
    std::shared_ptr<RecordingSdk> sdk;
    std::vector<std::string> opened;
    int scriptHostStarts = 0;
    std::string versionFile;

    const Row a{"aa01", "packaged text"};
    const Row b{"bb02", std::string(3000, 'b')};
    const Row c{"cc03", "third file, changed later"};
};

}  // namespace hotfix_test
