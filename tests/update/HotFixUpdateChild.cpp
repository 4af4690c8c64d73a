// One client start that only runs the hot update, for tests that end it at arbitrary moments.
//
//   hotfix_update_child <streaming-assets dir> <persistent dir> <resource URL> <server res version>
//                       <requests in flight> [recover]
//
// Sets the engine up as a real start does (real clock, real files, real HTTP), answers every
// two-button prompt with "yes" (IsHotfixNow) and downloads everything in the foreground, then runs
// frames until the update hands over to the script host.
//
// Exit status: 0 handed over; 2 bad arguments or set-up; 3 the damaged-local-resources prompt was
// shown, or (without "recover") a file list was logged as unreadable or damaged; 4 any other
// one-button prompt or a quit request; 5 no hand-over within 20 s. With "recover" a damaged list is
// expected: the start goes on and must end as any other.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "UpdateWindowContent.h"
#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "platform/SDKBase.h"
#include "platform/SDKManager.h"
#include "update/HotFixManager.h"
#include "update/HotFixWindow.h"
#include "update/HotFixWork.h"

using namespace ardenvale;

namespace {

[[noreturn]] void Exit(int code, const std::string& why) {
    std::fprintf(stderr, "hotfix_update_child: exit %d: %s\n", code, why.c_str());
    std::fflush(stderr);
    std::_Exit(code);
}

class ChildSdk : public SDKBase {
public:
    void QuitNow() override { Exit(4, "the update asked to quit"); }
};

bool NamesUnreadableList(const std::string& message) {
    for (const char* word : {"malformed", "unreadable", "damaged"})
        if (message.find(word) != std::string::npos) return true;
    return false;
}

std::string PromptText() {
    auto view = HotFixWindow::View();
    if (!view) return {};
    auto* t = view->transform()->Find("OneKeyPanel/Content");
    if (!t) return {};
    auto text = t->gameObject()->GetComponent<kestrel::Text>();
    return text ? text->text() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const bool recover = argc == 7 && std::string(argv[6]) == "recover";
    if (argc != 6 && !recover) {
        std::fprintf(stderr,
                     "usage: %s <streaming-assets dir> <persistent dir> <resource URL> <res version> "
                     "<requests in flight> [recover]\n",
                     argv[0]);
        return 2;
    }
    try {
        kestrel::Debug::MarkMainThread();
        kestrel::Debug::SetConsole(true);
        kestrel::Debug::AddReceiver([recover](const std::string& m, const std::string&, kestrel::LogType t) {
            if (!recover && t != kestrel::LogType::Log && NamesUnreadableList(m)) Exit(3, "logged: " + m);
        });

        update_test::LoadUpdateWindowContent(ARDENVALE_CONTENT_DIR);

        kestrel::Application::persistentDataPath = argv[2];
        kestrel::Application::internetReachability =
            kestrel::NetworkReachability::ReachableViaLocalAreaNetwork;
        AssetDataPath::StreamingAssetsPath = std::string("file://") + argv[1] + "/";
        AssetDataPath::IsSDK = false;
        AssetDataPath::IsHotFix = true;
        AssetDataPath::HotFixPlayAndDown = false;
        AssetDataPath::IsHotfixNow = true;
        AssetDataPath::IsLogo = false;
        AssetDataPath::IsLog = true;
        AssetDataPath::ClientVersion = 3;
        ServerConfig::ClientVersion = 3;
        ServerConfig::Client = "https://store.example/ardenvale";
        ServerConfig::Resource = argv[3];
        ServerConfig::ResVersion = std::stoi(argv[4]);
        HotFixWork::RequestsInFlight = std::stoi(argv[5]);
        // The version file after every frame that saved files, so kills find many interim lists.
        HotFixWork::ListInterval = 0;
        // A phone network's pace (about two of the test's files a frame): the local server would
        // deliver the 50 files within a few milliseconds, before any kill could land inside them.
        HotFixWork::MaxBytesPerSecond = 480 * 1024;

        bool handedOver = false;
        HotFixManager::StartScriptHost = [&handedOver] { handedOver = true; };
        SDKManager::GetInstance()->MsdkApi = std::make_shared<ChildSdk>();

        kestrel::Engine& engine = kestrel::Engine::Get();
        engine.SetClock(std::make_shared<kestrel::SteadyClock>());
        HotFixManager* manager = HotFixManager::GetInstance();
        // Frames paced like the client's default 60 per second.
        const auto frame = std::chrono::microseconds(16667);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto nextFrame = std::chrono::steady_clock::now();
        while (!handedOver && !manager->launched()) {
            if (std::chrono::steady_clock::now() > deadline) Exit(5, "no hand-over within 20 s");
            engine.Step();
            if (HotFixWindow::SelectedPanel() == "OneKeyPanel") {
                const std::string text = PromptText();
                if (text == L::Language(7)) Exit(3, "the damaged-local-resources prompt: " + text);
                Exit(4, "prompt: " + text);
            }
            nextFrame += frame;
            std::this_thread::sleep_until(nextFrame);
        }
        // The game runs on after the hand-over; the server's list lands behind the last flush.
        if (HotFixManager* m = HotFixManager::Existing())
            if (const auto& work = m->Work()) work->FinishWrites();
    } catch (const std::exception& e) {
        Exit(2, e.what());
    }
    std::fflush(stderr);
    std::_Exit(0);  // like a process that is ended: nothing is torn down
}
