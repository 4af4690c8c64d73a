#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/LanguageConfig.h"
#include "support/EngineFixture.h"

using namespace ardenvale;

namespace {

class LanguageTest : public testing_support::EngineTest {};

struct ChannelCase {
    int channel;
    const char* text1;
    const char* text4;
};

TEST_F(LanguageTest, ChannelSelectsTheTable) {
    const ChannelCase cases[] = {
        {0, "连接服务器配置...", "初始化游戏世界..."},
        {1, "连接服务器配置...", "初始化游戏世界..."},
        {4, "连接服务器配置...", "初始化游戏世界..."},
        {2, "連接伺服器配置...", "正在構建Ardenvale..."},
        {3, "서버 연결...", "로딩 중..."},
        {5, "Kết nối thiết lập máy chủ...", "Đang khởi tạo Ardenvale..."},
    };
    for (const auto& c : cases) {
        LanguageConfig::Dictionary.reset();
        AssetDataPath::ChannelStatus = c.channel;
        EXPECT_EQ(L::Language(1), c.text1) << "channel " << c.channel;
        EXPECT_EQ(L::Language(4), c.text4) << "channel " << c.channel;
        EXPECT_EQ(LanguageConfig::Dictionary->size(), 21u);
    }
}

TEST_F(LanguageTest, TextsThatDifferOnlyInDetail) {
    AssetDataPath::ChannelStatus = 5;
    EXPECT_EQ(L::Language(10), "Bản nội địa: ");
    EXPECT_EQ(L::Language(14), "Cập nhật tài nguyên thất bại, muốn thử lại?！");
    LanguageConfig::Dictionary.reset();
    AssetDataPath::ChannelStatus = 3;
    EXPECT_EQ(L::Language(19), "下载速度：$1 KB/s");
}

TEST_F(LanguageTest, PlaceholdersAreReplacedInOrder) {
    AssetDataPath::ChannelStatus = 1;
    EXPECT_EQ(L::Language(12, {"1.5MB"}), "您有<color=#00781f>1.5MB</color>资源包需要更新，是否确定下载？");
    EXPECT_EQ(L::Language(19, {}), "下载速度：$1 KB/s");
    EXPECT_EQ(L::Language(19, {"12", "unused", "also unused"}), "下载速度：12 KB/s");
    EXPECT_EQ(L::Language(16, {"ignored"}), "确定");
}

TEST_F(LanguageTest, TableIsFixedAtFirstUseAndUnknownIdsRaise) {
    AssetDataPath::ChannelStatus = 2;
    EXPECT_EQ(L::Language(16), "確定");
    AssetDataPath::ChannelStatus = 3;
    EXPECT_EQ(L::Language(16), "確定");
    EXPECT_THROW(L::Language(42), KeyNotFoundException);
    EXPECT_THROW(L::Language(0), std::out_of_range);
}

TEST_F(LanguageTest, LogOnlyWhenSwitchedOnErrorsAlways) {
    AssetDataPath::IsLog = false;
    L::Log("quiet");
    L::LogError("loud");
    AssetDataPath::IsLog = true;
    L::Log("now heard");
    EXPECT_THAT(Logged(kestrel::LogType::Log), testing::ElementsAre("now heard"));
    EXPECT_THAT(Logged(kestrel::LogType::Error), testing::ElementsAre("loud"));
}

}  // namespace
