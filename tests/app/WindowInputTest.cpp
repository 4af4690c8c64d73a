// Windowed runs take the player's input from the window: the update window's prompt answered by
// mouse clicks pushed into a real SDL window, and the client executable stopping when the window
// system asks it to quit.

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ClientApp.h"
#include "engine/core/Application.h"
#include "engine/device/InputPump.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/Shader.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRendering.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"
#include "update/HotFixWindow.h"

extern char** environ;

namespace {

using namespace ardenvale;
using testing_support::SourceDir;

class WindowInputTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto content = SourceDir() / "content";
        kestrel::Application::resourcesPath = (content / "resources").string();
        kestrel::FontLibrary::Load((content / "fonts" / "fonts.json").string());
        RegisterFrameworkComponents();
        bindings::InstallScriptHost();
        kestrel::Screen::SetResolution(640, 360);
        kestrel::GlDevice::Options o;
        o.width = 640;
        o.height = 360;
        o.window = true;
        kestrel::Graphics::SetDevice(std::make_shared<kestrel::GlDevice>(o));
        ASSERT_GT(kestrel::Shader::LoadDirectory((content / "shaders").string()), 0);
        kestrel::UiRendering::Install();
        pump = std::make_unique<kestrel::InputPump>();
        kestrel::GameObject::Create("EventSystem")->AddComponent<kestrel::EventSystem>();
    }
    void TearDown() override {
        HotFixWindow::OnDestroy();
        pump.reset();
        EngineTest::TearDown();
        kestrel::Shader::ClearRegistry();
        kestrel::Graphics::SetDevice(nullptr);
    }

    /// Frames as the client's loop runs them: a step, then the window shows it.
    void WindowFrames(int n) {
        for (int i = 0; i < n; ++i) {
            engine().Step(0.05);
            kestrel::Graphics::device().Present();
        }
    }

    /// A left click as the window system reports it, over the centre of the view object at `path`.
    void ClickInWindow(const std::string& path) {
        auto* t = HotFixWindow::View()->transform()->Find(path);
        ASSERT_TRUE(t) << path;
        auto c = static_cast<kestrel::RectTransform*>(t)->GetWorldCorners();  // screen pixels
        int x = static_cast<int>((c[0].x + c[2].x) / 2);
        int y = kestrel::Graphics::device().screenHeight() - 1 - static_cast<int>((c[0].y + c[2].y) / 2);
        for (uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.x = x;
                e.motion.y = y;
            } else {
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.x = x;
                e.button.y = y;
            }
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            WindowFrames(1);
        }
        WindowFrames(4);  // past the button's click cool-down
    }

    std::unique_ptr<kestrel::InputPump> pump;
};

TEST_F(WindowInputTest, ClicksInTheWindowAnswerTheUpdateWindowsPrompt) {
    struct Case {
        const char* button;
        bool answer;
    };
    for (const Case& c : {Case{"TwoKeyPanel/CountersignBtn", true}, Case{"TwoKeyPanel/CancelBtn", false}}) {
        std::vector<bool> answers;
        HotFixWindow::ShowTipsTwoKeyPanel(
            "Download the update?", [&](bool b) { answers.push_back(b); }, true);
        WindowFrames(2);
        ASSERT_EQ(HotFixWindow::SelectedPanel(), "TwoKeyPanel");
        ClickInWindow(c.button);
        EXPECT_EQ(answers, std::vector<bool>{c.answer}) << c.button;
    }
}

TEST(WindowedClient, StopsCleanlyWhenTheWindowSystemAsksItToQuit) {
    testing_support::TempDir data;
    auto content = SourceDir() / "content";
    std::string log = data.str() + "/client.log";
    std::vector<std::string> args = {ARDENVALE_CLIENT_BIN,
                                     "--streaming-assets",
                                     (content / "streaming-assets").string(),
                                     "--resources",
                                     (content / "resources").string(),
                                     "--persistent",
                                     data.str() + "/data",
                                     "--fonts",
                                     (content / "fonts" / "fonts.json").string(),
                                     "--settings",
                                     (content / "settings" / "development.json").string(),
                                     "--window",
                                     "--log",
                                     log};  // no frame limit: only quitting ends it
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);

    // Once the launch is running, SIGTERM reaches the window system, which queues a quit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false, signalled = false;
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        if (!signalled && data.Read("client.log").find("Reading ServerConfig!") != std::string::npos) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(signalled) << data.Read("client.log");
    ASSERT_TRUE(exited) << "the client did not stop";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_THAT(data.Read("client.log"), testing::HasSubstr("ardenvale-client: stopped after"));
}

}  // namespace
