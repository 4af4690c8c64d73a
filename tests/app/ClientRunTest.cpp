// Runs the real client executable on the sample content and on broken set-ups.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "support/TempDir.h"

namespace {

using testing_support::SourceDir;
using testing_support::TempDir;

struct ClientResult {
    int code;
    std::string output;
};

ClientResult Client(const std::string& args) {
    std::string cmd = std::string(ARDENVALE_CLIENT_BIN) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class ClientRunTest : public testing::Test {
protected:
    std::string Content(const std::string& sub) const { return (SourceDir() / "content" / sub).string(); }
    // The persistent directory lies in the fixture's TempDir. Google Test builds a new fixture for
    // each test, so saved data does not carry over from one test to the next.
    std::string Sample() const {
        return "--streaming-assets " + Content("streaming-assets") + " --resources " + Content("resources") +
               " --persistent " + data.str() + "/data --fonts " + Content("fonts/fonts.json");
    }
    TempDir data;
};

TEST_F(ClientRunTest, BoundedRunOnTheSampleContentEndsCleanly) {
    ClientResult r = Client(Sample() + " --settings " + Content("settings/development.json") +
                            " --frames 180 --log " + data.str() + "/client.log");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_THAT(data.Read("client.log"),
                testing::HasSubstr("HotFixManager.OnLaunch: handing over to the script host"));
    EXPECT_THAT(data.Read("client.log"), testing::HasSubstr("stopped after 180 frames"));
}

TEST_F(ClientRunTest, TheSoundDeviceCanBeAskedForHeadless) {
    data.Write("device.json", R"({"Audio": {"Output": "device"}})");
    ClientResult r =
        Client("--no-render " + Sample() + " --settings " + data.str() + "/device.json --frames 5");
    EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(ClientRunTest, StartUpErrorsGiveOneLineAndFail) {
    data.Write("unknown-key.json", R"({"AssetDataPath": {"ChanelStatus": 1}})");
    data.Write("wrong-type.json", R"({"AssetDataPath": {"IsLog": 1}})");
    data.Write("unknown-section.json", R"({"Nobody": {}})");
    data.Write("broken.json", R"({"AssetDataPath": )");
    data.Write("negative-timeout.json", R"({"WebRequest": {"ConnectTimeout": -1, "LowSpeedTime": 20}})");
    data.Write("loud-audio.json", R"({"Audio": {"Output": "loud"}})");
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"--settings " + data.str() + "/unknown-key.json", "ChanelStatus"},
        {"--settings " + data.str() + "/wrong-type.json", "AssetDataPath.IsLog"},
        {"--settings " + data.str() + "/unknown-section.json", "Nobody"},
        {"--settings " + data.str() + "/broken.json", "broken.json"},
        {"--settings " + data.str() + "/negative-timeout.json",
         "WebRequest.ConnectTimeout must be a number of seconds"},
        {"--settings " + data.str() + "/missing.json", "missing.json"},
        {"--settings " + data.str() + "/loud-audio.json",
         R"(Audio.Output must be "auto", "device" or "silent")"},
        {"--scene NoSuchScene", "NoSuchScene"},
    };
    for (const auto& c : cases) {
        ClientResult r = Client(Sample() + " --frames 1 " + c.args);
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_THAT(r.output, testing::HasSubstr("ardenvale-client: ")) << c.args;
        EXPECT_THAT(r.output, testing::HasSubstr(c.says)) << c.args;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    ClientResult usage = Client("--frames nope");
    EXPECT_EQ(usage.code, 2);
    EXPECT_THAT(usage.output, testing::HasSubstr("--frames needs a positive number"));
}

}  // namespace
