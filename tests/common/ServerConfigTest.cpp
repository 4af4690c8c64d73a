#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "engine/io/Settings.h"
#include "support/EngineFixture.h"

using namespace ardenvale;
using namespace std::chrono_literals;
using kestrel::LogType;
using kestrel::SettingsError;
using testing::HasSubstr;
using testing::Not;
using DateTime = ServerConfig::DateTime;

namespace {

// A key one can XOR by hand: byte i of the UTF-16LE text meets 'A' + i (mod 33).
constexpr const char* kPlainKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456";
// A key that must never surface anywhere.
constexpr const char* kSecretKey = "q7#Vb2!Lx9@Rm4$Tz6%Nc1^Hw8&Kp3*Jd";

DateTime At(std::chrono::year_month_day day, std::chrono::hours h = 0h) {
    return DateTime(std::chrono::local_days(day)) + h;
}

std::chrono::year_month_day Ymd(int y, unsigned m, unsigned d) {
    return std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d};
}

/// The host name stored at a row and column of the test table.
std::string TableHost(int row, int column) {
    return "r" + std::to_string(row) + "c" + std::to_string(column) + ".cfg.test";
}

class ServerConfigTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AssetDataPath::StreamingAssetsPath = "file:///pkg/";
        AssetDataPath::ResObscur = "";
        AssetDataPath::ChannelStatus = 1;
    }

    static void Apply(const std::string& sectionJson) {
        auto file = kestrel::SettingsFile::Parse(R"({"ServerConfig": )" + sectionJson + "}", "test.json");
        ServerConfig::ApplySettings(*file.Section("ServerConfig"));
    }

    /// The settings text of a host table whose entries are `hosts` scrambled with the applied key.
    static std::string ScrambledList(const std::vector<std::string>& hosts) {
        std::string list;
        for (const auto& h : hosts)
            list += (list.empty() ? "\"" : ", \"") + ServerConfig::Scramble(h) + "\"";
        return "[" + list + "]";
    }

    static std::vector<std::string> TestTable() {
        std::vector<std::string> hosts;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                hosts.push_back(TableHost(row, column));
        return hosts;
    }

    /// Every release setting, with the key applied first so the table can be scrambled with it.
    static void ApplyReleaseSettings(const std::string& key = kPlainKey) {
        Apply(R"({"HostKey": ")" + key + R"("})");
        Apply(R"({"Ip": "10.1.2.3", "SubDomainPrefix": "login.", "ConfigHost": "cfg4.test",
                  "AlternateConfigHost": "cfg5.test", "ScrambledHosts": )" +
              ScrambledList(TestTable()) + "}");
    }
};

// ---- host rotation

TEST(ServerConfigWeeks, RowChangesEveryTwoWeeksAndRepeatsEveryTen) {
    struct Case {
        std::chrono::year_month_day day;
        int row;
    };
    const Case cases[] = {
        {Ymd(2022, 8, 15), 0},   // week 0
        {Ymd(2022, 8, 28), 0},   // week 1, last day
        {Ymd(2022, 8, 29), 1},   // week 2
        {Ymd(2022, 9, 11), 1},   // week 3
        {Ymd(2022, 9, 12), 2},   // week 4
        {Ymd(2022, 9, 26), 3},   // week 6
        {Ymd(2022, 10, 10), 4},  // week 8
        {Ymd(2022, 10, 23), 4},  // week 9
        {Ymd(2022, 10, 24), 0},  // week 10: the cycle starts again
        {Ymd(2022, 11, 21), 2},  // week 14
        {Ymd(2022, 8, 14), 0},   // one day before: whole weeks truncate toward zero
        {Ymd(2022, 8, 8), 4},    // one week before: the negative remainder folds into 0…4
        {Ymd(2022, 8, 1), 4},    // two weeks before
        {Ymd(2022, 7, 25), 3},   // three weeks before
        {Ymd(2022, 6, 6), 0},    // ten weeks before
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerConfig::GetWeekIndexOfDay(At(Ymd(2022, 8, 15)), At(c.day)), c.row)
            << static_cast<int>(c.day.year()) << "-" << static_cast<unsigned>(c.day.month()) << "-"
            << static_cast<unsigned>(c.day.day());
    // Whole days only: 13 days 23 hours is still week 1.
    EXPECT_EQ(ServerConfig::GetWeekIndexOfDay(At(Ymd(2022, 8, 15)), At(Ymd(2022, 8, 28), 23h)), 0);
}

TEST(ServerConfigTicks, CountFromYearOne) {
    EXPECT_EQ(ServerConfig::ToTicks(At(Ymd(1, 1, 1))), 0);
    EXPECT_EQ(ServerConfig::ToTicks(At(Ymd(1970, 1, 1))), 621355968000000000);
    EXPECT_EQ(ServerConfig::ToTicks(At(Ymd(2022, 8, 15), 1h)), 637961184000000000 + 36000000000);
    EXPECT_EQ(ServerConfig::FromTicks(637961184000000001), At(Ymd(2022, 8, 15)) + ServerConfig::Ticks(1));
}

// ---- server configuration address

TEST_F(ServerConfigTest, AddressPerChannel) {
    ApplyReleaseSettings();
    ServerConfig::PlatId = "7";
    ServerConfig::DitchId = "12";
    ServerConfig::LocalNow = [] { return At(Ymd(2022, 8, 30), 9h); };  // row 1
    ServerConfig::HostColumn = [] { return 2; };
    const std::string query = "/login/getLoginParams?plat_id=7&ditch_id=12";
    struct Case {
        int channel;
        std::string url;
    };
    const Case cases[] = {
        {0, "file:///pkg/ServerConfig"},
        {1, "https://login.r1c2.cfg.test" + query + "&host=r1c2.cfg.test"},
        {2, ""},  // no address of its own: the fetch fails on the request-error path
        {3, ""},
        {4, "http://cfg4.test:83" + query},
        {5, "http://cfg5.test:83" + query},
        {6, "file:///pkg/ServerConfig"},
        {-1, "file:///pkg/ServerConfig"},
    };
    for (const auto& c : cases) {
        AssetDataPath::ChannelStatus = c.channel;
        EXPECT_EQ(ServerConfig::SeverConfigUrl(), c.url) << "channel " << c.channel;
    }

    // While the switch-over date lies ahead every channel reads the packaged file.
    ServerConfig::DateTicks = true;
    AssetDataPath::ResObscur = "x_";
    for (const auto& c : cases) {
        AssetDataPath::ChannelStatus = c.channel;
        EXPECT_EQ(ServerConfig::SeverConfigUrl(), "file:///pkg/x_ServerConfig") << "channel " << c.channel;
    }
}

TEST_F(ServerConfigTest, RotatingHostIsTheUnscrambledEntryOfRowAndColumn) {
    ApplyReleaseSettings();
    int column = 0;
    DateTime now;
    ServerConfig::LocalNow = [&] { return now; };
    ServerConfig::HostColumn = [&] { return column; };
    for (int row = 0; row < 5; ++row) {
        now = At(Ymd(2022, 8, 15)) + std::chrono::days(14 * row);
        for (column = 0; column < 3; ++column) {
            std::string host = TableHost(row, column);
            EXPECT_EQ(ServerConfig::SeverConfigUrl(),
                      "https://login." + host + "/login/getLoginParams?plat_id=0&ditch_id=0&host=" + host);
        }
    }
    column = 3;
    EXPECT_THROW(ServerConfig::SeverConfigUrl(), std::out_of_range);
}

TEST_F(ServerConfigTest, IdsCannotReshapeTheQuery) {
    ApplyReleaseSettings();
    AssetDataPath::ChannelStatus = 4;
    ServerConfig::PlatId = "1&host=evil.test";
    ServerConfig::DitchId = "2 #";
    EXPECT_EQ(ServerConfig::SeverConfigUrl(),
              "http://cfg4.test:83/login/getLoginParams?plat_id=1%26host%3Devil.test&ditch_id=2%20%23");
}

TEST_F(ServerConfigTest, MissingReleaseSettingFailsWhenTheAddressIsNeeded) {
    struct Case {
        int channel;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        {1, {"ServerConfig.SubDomainPrefix", "ServerConfig.ScrambledHosts", "ServerConfig.HostKey"}},
        {4, {"ServerConfig.ConfigHost"}},
        {5, {"ServerConfig.AlternateConfigHost"}},
    };
    for (const auto& c : cases) {
        AssetDataPath::ChannelStatus = c.channel;
        try {
            std::string url = ServerConfig::SeverConfigUrl();
            ADD_FAILURE() << "channel " << c.channel << " gave " << url;
        } catch (const SettingsError& e) {
            for (const char* name : c.named)
                EXPECT_THAT(e.what(), HasSubstr(name)) << "channel " << c.channel;
        }
    }
    // Only the key is missing: it alone is named.
    Apply(
        R"({"SubDomainPrefix": "", "ScrambledHosts": ["a","a","a","a","a","a","a","a","a","a","a","a","a","a","a"]})");
    AssetDataPath::ChannelStatus = 1;
    try {
        ServerConfig::SeverConfigUrl();
        ADD_FAILURE() << "no key, yet an address";
    } catch (const SettingsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("ServerConfig.HostKey"));
        EXPECT_THAT(e.what(), Not(HasSubstr("ScrambledHosts")));
    }
    EXPECT_THROW(ServerConfig::Encrypt("x"), SettingsError);

    AssetDataPath::ChannelStatus = 0;  // the packaged file needs no setting
    EXPECT_EQ(ServerConfig::SeverConfigUrl(), "file:///pkg/ServerConfig");
}

// ---- settings

TEST_F(ServerConfigTest, BadSettingsAreNamedAndChangeNothing) {
    ApplyReleaseSettings(kSecretKey);
    const std::string good = ServerConfig::Scramble("ok.test");
    struct Case {
        std::string section;
        std::string named;
    };
    const Case cases[] = {
        {R"({"Ip": "1.1.1.1", "Hosts": []})", "ServerConfig.Hosts is not a known setting"},
        {R"({"Ip": "1.1.1.1", "HostKey": ")" + std::string(kSecretKey).substr(1) + R"("})",
         "ServerConfig.HostKey"},
        {R"({"Ip": "1.1.1.1", "HostKey": ")" + std::string(kSecretKey) + R"(!"})", "ServerConfig.HostKey"},
        {R"({"Ip": "1.1.1.1", "HostKey": ")" + std::string(kSecretKey).substr(1) + "\\n" + R"("})",
         "ServerConfig.HostKey"},
        // Another key leaves the stored table unreadable.
        {R"({"Ip": "1.1.1.1", "HostKey": ")" + std::string(kPlainKey) + R"("})",
         "ServerConfig.ScrambledHosts entries"},
        {R"({"Ip": "1.1.1.1", "ScrambledHosts": [")" + good + R"("]})", "ServerConfig.ScrambledHosts"},
        {R"({"Ip": "1.1.1.1", "ConfigHost": "http://cfg4.test"})", "ServerConfig.ConfigHost"},
        {R"({"Ip": "1.1.1.1", "AlternateConfigHost": ""})", "ServerConfig.AlternateConfigHost"},
        {R"({"Ip": "1.1.1.1", "SubDomainPrefix": "a/b."})", "ServerConfig.SubDomainPrefix"},
        {R"({"Ip": 7})", "ServerConfig.Ip"},
    };
    AssetDataPath::IsLog = true;
    std::vector<std::string> messages;
    for (const auto& c : cases) {
        try {
            Apply(c.section);
            ADD_FAILURE() << "accepted: " << c.section;
        } catch (const SettingsError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.named));
            messages.push_back(e.what());
        }
    }
    EXPECT_EQ(ServerConfig::Ip, "10.1.2.3");
    ServerConfig::LocalNow = [] { return At(Ymd(2022, 8, 15)); };
    ServerConfig::HostColumn = [] { return 1; };
    messages.push_back(ServerConfig::SeverConfigUrl());
    EXPECT_THAT(messages.back(), HasSubstr("https://login.r0c1.cfg.test/"));  // the old key still reads it

    // The key is never part of a message or a log line, whole or in part.
    for (const auto& line : log_)
        messages.push_back(line.message + line.stack);
    for (const auto& m : messages)
        EXPECT_THAT(m, Not(HasSubstr(std::string(kSecretKey).substr(4, 12)))) << m;
}

TEST_F(ServerConfigTest, DevelopmentSettingsGiveEveryChannelItsAddress) {
    const char* source = std::getenv("ARDENVALE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    auto file = kestrel::SettingsFile::Load(std::string(source) + "/content/settings/development.json");
    ServerConfig::ApplySettings(*file.Section("ServerConfig"));  // checks all 15 entries unscramble
    EXPECT_FALSE(ServerConfig::Ip.empty());
    for (int channel : {1, 4, 5}) {
        AssetDataPath::ChannelStatus = channel;
        EXPECT_THAT(ServerConfig::SeverConfigUrl(), HasSubstr("/login/getLoginParams?plat_id=0&ditch_id=0"));
    }
}

// ---- app configuration

TEST_F(ServerConfigTest, AppConfigElementsAnywhereAndOverrides) {
    const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<config>
  <build><ids><plat_id>3</plat_id></ids></build>
  <channel><ditch_id><![CDATA[4]]>4</ditch_id></channel>
  <plat_id>9</plat_id>
</config>)";
    AssetDataPath::SetPlatId = "100";
    AssetDataPath::SetDitchId = "200";
    AssetDataPath::Plat = "p";
    AssetDataPath::Ditch = "d";
    struct Case {
        int channel;
        bool www;
        const char* plat;
        const char* ditch;
    };
    const Case cases[] = {
        {1, false, "3", "44"},  // first match in document order; all text under it
        {0, false, "100", "200"},
        {1, true, "p", "d"},
        {0, true, "p", "d"},  // the test platform's values come last
    };
    for (const auto& c : cases) {
        AssetDataPath::ChannelStatus = c.channel;
        AssetDataPath::isWWWPlatform = c.www;
        ServerConfig::ReadAppConfig(xml);
        EXPECT_EQ(ServerConfig::PlatId, c.plat) << c.channel << " " << c.www;
        EXPECT_EQ(ServerConfig::DitchId, c.ditch) << c.channel << " " << c.www;
    }
    EXPECT_FALSE(ServerConfig::DateTicks);
}

TEST_F(ServerConfigTest, SwitchOverDateAheadUsesThePackagedFiles) {
    const DateTime now = At(Ymd(2024, 3, 1), 8h);
    ServerConfig::LocalNow = [&] { return now; };
    auto appConfig = [](int64_t ticks) {
        return "<c><plat_id>1</plat_id><ditch_id>2</ditch_id><date_ticks>\n  " + std::to_string(ticks) +
               "\n</date_ticks></c>";
    };
    ServerConfig::ReadAppConfig(appConfig(ServerConfig::ToTicks(now)));  // not earlier: no switch
    EXPECT_FALSE(ServerConfig::DateTicks);
    ServerConfig::ReadAppConfig(appConfig(ServerConfig::ToTicks(now) + 1));
    EXPECT_TRUE(ServerConfig::DateTicks);
    ServerConfig::ReadAppConfig(appConfig(0));  // never goes back
    EXPECT_TRUE(ServerConfig::DateTicks);

    AssetDataPath::ResObscur = "o_";
    EXPECT_EQ(ServerConfig::SeverConfigUrl(), "file:///pkg/o_ServerConfig");  // no settings needed
    ServerConfig::ReadServerConfig(
        R"({"ResVersion":"5","ClientVersion":"2","UpdateNotice":"https:\/\/n.test","ServerList":"https:\/\/s.test"})");
    EXPECT_EQ(ServerConfig::UpdateNotice, "file:///pkg/o_UpdateNotice");
    EXPECT_EQ(ServerConfig::ServerList, "file:///pkg/o_ServerList");
}

TEST_F(ServerConfigTest, BadAppConfigRaisesAndChangesNothing) {
    ServerConfig::LocalNow = [] { return At(Ymd(2024, 1, 1)); };
    const std::string ids = "<plat_id>1</plat_id><ditch_id>2</ditch_id>";
    struct Case {
        std::string xml;
        const char* problem;
    };
    const Case cases[] = {
        {"", "not well-formed XML"},
        {"plain text", "not well-formed XML"},
        {"<c>" + ids, "not well-formed XML"},
        {"<c>" + ids + "</d>", "not well-formed XML"},
        {"<c>" + ids + "</c><c/>", "not well-formed XML"},
        {"<c><ditch_id>2</ditch_id></c>", "plat_id"},
        {"<c><plat_id>1</plat_id></c>", "ditch_id"},
        {"<c>" + ids + "<date_ticks>12x</date_ticks></c>", "date_ticks"},
        {"<c>" + ids + "<date_ticks>1.5</date_ticks></c>", "date_ticks"},
        {"<c>" + ids + "<date_ticks>99999999999999999999</date_ticks></c>", "date_ticks"},
    };
    ServerConfig::PlatId = "keep";
    for (const auto& c : cases) {
        try {
            ServerConfig::ReadAppConfig(c.xml);
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.problem)) << c.xml;
        }
        EXPECT_EQ(ServerConfig::PlatId, "keep") << c.xml;
        EXPECT_FALSE(ServerConfig::DateTicks) << c.xml;
    }
    for (const char* empty : {"<date_ticks></date_ticks>", "<date_ticks> </date_ticks>", "<date_ticks/>"}) {
        ServerConfig::PlatId = "keep";
        ServerConfig::ReadAppConfig("<c>" + ids + empty + "</c>");  // no switch-over date
        EXPECT_EQ(ServerConfig::PlatId, "1");
        EXPECT_FALSE(ServerConfig::DateTicks);
    }
}

// ---- server configuration

constexpr const char* kServerJson =
    R"({"ResVersion":"1001020","ClientVersion":"4","Resource":"https:\/\/cdn.test\/res","Client":"https://get.test",)"
    R"("UpdateNotice":"https://n.test","ServerList":"https://s.test","ClientBiUrl":"https://bi.test",)"
    R"("ClientMsgUrl":"https://msg.test","PostWebRequestURL":"https://web.test"FLAGS})";

std::string WithFlags(const std::string& flags) {
    std::string text = kServerJson;
    text.replace(text.find("FLAGS"), 5, flags);
    return text;
}

TEST_F(ServerConfigTest, ServerConfigFieldsAndFlags) {
    AssetDataPath::ClientVersion = 3;
    AssetDataPath::ResVersion = 1001013;
    struct Case {
        std::string flags;
        int buildFlags;
        bool current;
    };
    const Case cases[] = {
        {R"(,"flags":"1")", 1, true},  {"", 1, false},  // missing counts as "0"
        {R"(,"flags":"")", 1, false},  {R"(,"flags":"0")", 1, false},
        {R"(,"flags":"2")", 1, false}, {"", 0, true},
    };
    for (const auto& c : cases) {
        AssetDataPath::Flags = c.buildFlags;
        std::string text = WithFlags(c.flags);
        ServerConfig::ReadServerConfig(text);
        EXPECT_EQ(ServerConfig::Flags, c.current) << text;
        EXPECT_EQ(ServerConfig::ResVersion, c.current ? 1001013 : 1001020) << text;
        EXPECT_EQ(ServerConfig::ClientVersion, c.current ? 3 : 4) << text;
        EXPECT_EQ(ServerConfig::ServerConfigParams, text);
    }
    EXPECT_EQ(ServerConfig::Resource, "https://cdn.test/res");
    EXPECT_EQ(ServerConfig::Client, "https://get.test");
    EXPECT_EQ(ServerConfig::UpdateNotice, "https://n.test");
    EXPECT_EQ(ServerConfig::ServerList, "https://s.test");
    EXPECT_EQ(ServerConfig::ClientBiUrl, "https://bi.test");
    EXPECT_EQ(ServerConfig::ClientMsgUrl, "https://msg.test");
    EXPECT_EQ(ServerConfig::PostWebRequestURL, "https://web.test");
    EXPECT_EQ(ServerConfig::RoleList, "");  // missing text key
}

TEST_F(ServerConfigTest, MalformedVersionRaisesNamingTheKey) {
    struct Case {
        std::string text;
        const char* key;
    };
    const Case cases[] = {
        {R"({"ClientVersion":"4"})", "\"ResVersion\""},
        {R"({"ResVersion":"","ClientVersion":"4"})", "\"ResVersion\""},
        {R"({"ResVersion":"12a","ClientVersion":"4"})", "\"ResVersion\""},
        {R"({"ResVersion":" 12","ClientVersion":"4"})", "\"ResVersion\""},
        {R"({"ResVersion":"1.0","ClientVersion":"4"})", "\"ResVersion\""},
        {R"({"ResVersion":"99999999999","ClientVersion":"4"})", "\"ResVersion\""},
        {R"({"ResVersion": "12","ClientVersion":"4"})", "\"ResVersion\""},  // not found by the flat lookup
        {R"({"ResVersion":"12"})", "\"ClientVersion\""},
        {R"({"ResVersion":"12","ClientVersion":"v4"})", "\"ClientVersion\""},
        {R"({"ResVersion":"12","ClientVersion":"4","flags":"yes"})", "\"flags\""},
    };
    ServerConfig::ReadServerConfig(R"({"ResVersion":"7","ClientVersion":"1","Resource":"r"})");
    const std::string before = ServerConfig::ServerConfigParams;
    for (const auto& c : cases) {
        try {
            ServerConfig::ReadServerConfig(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.key)) << c.text;
        }
        EXPECT_EQ(ServerConfig::ServerConfigParams, before);
        EXPECT_EQ(ServerConfig::Resource, "r");
    }
    ServerConfig::ReadServerConfig(R"({"ResVersion":"-3","ClientVersion":"+4"})");  // signed decimals read
    EXPECT_EQ(ServerConfig::ResVersion, -3);
    EXPECT_EQ(ServerConfig::ClientVersion, 4);
}

// ---- address change, digests, scrambling

TEST_F(ServerConfigTest, ChangeServerInfoRejectsEmptyAddressOrPort) {
    ServerConfig::Ip = "10.0.0.1";
    const std::pair<const char*, int> bad[] = {{"", 5200}, {"x", 0}, {"x", -1}};
    for (const auto& [ip, port] : bad) {
        ServerConfig::ChangeServerInfo(ip, port);
        EXPECT_EQ(ServerConfig::Ip, "10.0.0.1");
        EXPECT_EQ(ServerConfig::Port, 5200);
    }
    EXPECT_THAT(Logged(LogType::Error), testing::ElementsAre("Ip地址无效", "Ip地址无效", "Ip地址无效"));

    ServerConfig::ChangeServerInfo("10.0.0.2", 6000);
    EXPECT_EQ(ServerConfig::Ip, "10.0.0.2");
    EXPECT_EQ(ServerConfig::Port, 6000);
    EXPECT_EQ(Logged(LogType::Error).size(), 3u);
}

TEST(ServerConfigDigest, Md5OfAsciiBytes) {
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");  // absent key
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("ab", "c"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("", ""), "d41d8cd98f00b204e9800998ecf8427e");
    // Each character outside ASCII is one "?", whatever its encoded length.
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("a中", "b"), "0166d849f21a9d699d896ea2a79a375f");  // "a?b"
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("\xF0\x9F\x98\x80"),
              "d1457b72c3fb323a2671125aef3eab5d");  // "?"
    EXPECT_EQ(ServerConfig::GetMD5HashFromString("a\xFF", "b"), "0166d849f21a9d699d896ea2a79a375f");
}

TEST_F(ServerConfigTest, EncryptXorsUtf16BytesWithTheKey) {
    Apply(R"({"HostKey": ")" + std::string(kPlainKey) + R"("})");
    // "a" is 61 00; with "A" (41) and "B" (42): 20 42, the character U+4220.
    EXPECT_EQ(ServerConfig::Encrypt("a"), "\u4220");
    // 17 characters are 34 bytes: byte 32 meets '6' (36), byte 33 wraps round to 'A' (41).
    const std::string scrambled = ServerConfig::Encrypt(std::string(17, 'a'));
    EXPECT_EQ(
        scrambled,
        "\u4220\u4422\u4624\u4826\u4a28\u4c2a\u4e2c\u502e\u5230\u5432\u5634\u5836\u5a38\u3151\u3353\u3555"
        "\u4157");
    EXPECT_EQ(ServerConfig::Encrypt(scrambled), std::string(17, 'a'));
    for (const std::string text : {"cfg1.ardenvale.test", "", "登录服务器", "😀 host"})
        EXPECT_EQ(ServerConfig::Encrypt(ServerConfig::Scramble(text)), text) << text;

    EXPECT_THROW(ServerConfig::Encrypt("bad \xC3"), std::invalid_argument);
    // U+9A00 is 00 9A; 9A XOR 42 gives D8, half a surrogate pair, which is no text.
    EXPECT_THROW(ServerConfig::Encrypt("\u9a00"), std::invalid_argument);
}

}  // namespace
