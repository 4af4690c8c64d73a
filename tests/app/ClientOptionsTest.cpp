#include <gtest/gtest.h>

#include "ClientOptions.h"

using namespace ardenvale;

namespace {

TEST(ClientOptionsTest, ParsesEveryOption) {
    auto o = ParseClientOptions({"--streaming-assets", "sa", "--persistent", "pd", "--resources", "res",
                                 "--settings", "s.json", "--platform", "android", "--frames", "12", "--log",
                                 "c.log", "--scene", "Town"});
    EXPECT_EQ(o.streamingAssets, "sa");
    EXPECT_EQ(o.persistent, "pd");
    EXPECT_EQ(o.resources, "res");
    EXPECT_EQ(o.settings, "s.json");
    EXPECT_EQ(o.platform, kestrel::RuntimePlatform::Android);
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.logFile, "c.log");
    EXPECT_EQ(o.firstScene, "Town");
    EXPECT_EQ(ParseClientOptions({"--seconds", "1.5"}).seconds, 1.5);
    EXPECT_EQ(ParseClientOptions({"--platform", "editor"}).platform, kestrel::RuntimePlatform::LinuxEditor);
    EXPECT_EQ(ParseClientOptions({"--platform", "ios"}).platform, kestrel::RuntimePlatform::IPhonePlayer);
}

TEST(ClientOptionsTest, BadArgumentsGiveAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},          {"--frames", "0"}, {"--frames", "ten"}, {"--seconds", "-1"},
        {"--platform", "wii"}, {"--bogus"},       {"--settings", ""},  {"--frames", "3", "--seconds", "1"},
    };
    for (const auto& args : bad) {
        try {
            ParseClientOptions(args);
            ADD_FAILURE() << "accepted " << args[0];
        } catch (const UsageError& e) {
            EXPECT_GT(std::string(e.what()).size(), 5u);
        }
    }
}

}  // namespace
