#include "common/LanguageConfig.h"

#include <utility>

#include "common/AssetDataPath.h"

namespace ardenvale {

namespace {

using TextId = LanguageConfig::TextId;

const std::pair<TextId, const char*> kSimplifiedChinese[] = {
    {TextId::ConnectingServerConfig, "连接服务器配置..."},
    {TextId::ServerConfigFailed, "服务器配置连接失败,请检查您的网络情况！"},
    {TextId::CheckingVersion, "检测版本中..."},
    {TextId::StartingWorld, "初始化游戏世界..."},
    {TextId::ClientUpdateNeeded, "您有客户端版本需要更新，请前往下载！"},
    {TextId::VersionFileFailed, "获取服务器版本文件失败,请检查您的网络情况！"},
    {TextId::LocalResourcesDamaged, "本地资源文件损坏！"},
    {TextId::DiskFull, "您的设备磁盘空间不足,请清理后继续游戏！"},
    {TextId::UpdateFailedTryAgain, "资源更新失败,是否继续尝试下载！"},
    {TextId::LocalVersion, "本地版本："},
    {TextId::LatestVersion, "最新版本："},
    {TextId::DownloadQuestion, "您有<color=#00781f>$1</color>资源包需要更新，是否确定下载？"},
    {TextId::ResourceUpdate, "资源更新"},
    {TextId::ResourceUpdateFailed, "资源更新失败,是否继续尝试下载！"},
    {TextId::UpdateTitle, "更新提示"},
    {TextId::Confirm, "确定"},
    {TextId::Update, "更新"},
    {TextId::Cancel, "取消"},
    {TextId::DownloadSpeed, "下载速度：$1 KB/s"},
    {TextId::AskMicrophone, "是否允许应用使用录音权限?"},
    {TextId::AskStorage, "是否允许应用使用存储权限?"},
};
const std::pair<TextId, const char*> kTraditionalChinese[] = {
    {TextId::ConnectingServerConfig, "連接伺服器配置..."},
    {TextId::ServerConfigFailed, "伺服器配置連接失敗,請檢查您的網路情況！"},
    {TextId::CheckingVersion, "檢測版本中..."},
    {TextId::StartingWorld, "正在構建Ardenvale..."},
    {TextId::ClientUpdateNeeded, "您有客戶端版本需要更新，請前往下載！"},
    {TextId::VersionFileFailed, "獲取伺服器版本檔失敗,請檢查您的網路情況！"},
    {TextId::LocalResourcesDamaged, "本地資源檔損壞！"},
    {TextId::DiskFull, "您的設備磁片空間不足,請清理後繼續遊戲！"},
    {TextId::UpdateFailedTryAgain, "資源更新失敗,是否繼續嘗試下載！"},
    {TextId::LocalVersion, "本地版本："},
    {TextId::LatestVersion, "最新版本："},
    {TextId::DownloadQuestion, "您有<color=#00781f>$1</color>資源包需要更新，是否確定下載？"},
    {TextId::ResourceUpdate, "資源更新"},
    {TextId::ResourceUpdateFailed, "資源更新失敗,是否繼續嘗試下載！"},
    {TextId::UpdateTitle, "更新提示"},
    {TextId::Confirm, "確定"},
    {TextId::Update, "更新"},
    {TextId::Cancel, "取消"},
    {TextId::DownloadSpeed, "下载速度：$1 KB/s"},
    {TextId::AskMicrophone, "是否允許應用使用錄音權限?"},
    {TextId::AskStorage, "是否允許應用使用存儲權限?"},
};
const std::pair<TextId, const char*> kKorean[] = {
    {TextId::ConnectingServerConfig, "서버 연결..."},
    {TextId::ServerConfigFailed, "서버 연결에 실패하였습니다. 네트워크 상태를 확인하십시오!"},
    {TextId::CheckingVersion, "버전 확인 중..."},
    {TextId::StartingWorld, "로딩 중..."},
    {TextId::ClientUpdateNeeded, "클라이언트 버전이 있습니다. 다운로드 부탁드립니다!"},
    {TextId::VersionFileFailed, "서버 버전 파일을 가져오는 데 실패했습니다. 네트워크 상황을 확인하십시오!"},
    {TextId::LocalResourcesDamaged, "로컬 자원 파일 훼손!"},
    {TextId::DiskFull, "장치 디스크 공간이 부족합니다. 청소 후 계속 게임!"},
    {TextId::UpdateFailedTryAgain, "리소스 업데이트 실패, 계속 다운로드 시도할 수 있습니까?"},
    {TextId::LocalVersion, "로컬 버전:"},
    {TextId::LatestVersion, "최신 버전:"},
    {TextId::DownloadQuestion,
     "<color=#00781f>$1</color>용량의 리소스가 다운로드 필요합니다.업데이트 진행하시겠습니까?"},
    {TextId::ResourceUpdate, "리소스 업데이트"},
    {TextId::ResourceUpdateFailed, "리소스 업데이트 실패, 계속 다운로드 시도할 수 있습니까?"},
    {TextId::UpdateTitle, "업데이트알림"},
    {TextId::Confirm, "확인"},
    {TextId::Update, "업데이트"},
    {TextId::Cancel, "취소"},
    {TextId::DownloadSpeed, "下载速度：$1 KB/s"},
    {TextId::AskMicrophone, "녹음 권한?"},
    {TextId::AskStorage, "기억 권한?"},
};
const std::pair<TextId, const char*> kVietnamese[] = {
    {TextId::ConnectingServerConfig, "Kết nối thiết lập máy chủ..."},
    {TextId::ServerConfigFailed, "Kết nối thiết lập máy chủ thất bại, hãy kiểm tra lại đường truyền!"},
    {TextId::CheckingVersion, "Đang kiểm tra phiên bản..."},
    {TextId::StartingWorld, "Đang khởi tạo Ardenvale..."},
    {TextId::ClientUpdateNeeded, "Có phiên bản cần cập nhập, hãy tải xuống!"},
    {TextId::VersionFileFailed, "Nhận tập tin phiên bản máy chủ thất bại, hãy kiểm tra lại đường truyền!"},
    {TextId::LocalResourcesDamaged, "Văn bản tài nguyên bản địa bị hỏng!"},
    {TextId::DiskFull, "Thiết bị không đủ ổ cứng, hãy xử lý rồi tiếp tục chơi game!"},
    {TextId::UpdateFailedTryAgain, "Cập nhật tài nguyên thất bại, muốn thử lại?"},
    {TextId::LocalVersion, "Bản nội địa: "},
    {TextId::LatestVersion, "Bản mới nhất: "},
    {TextId::DownloadQuestion, "Có <color=#00781f>$1</color> gói tài nguyên cần cập nhật, đồng ý tải?"},
    {TextId::ResourceUpdate, "Cập nhật tài nguyên"},
    {TextId::ResourceUpdateFailed, "Cập nhật tài nguyên thất bại, muốn thử lại?！"},
    {TextId::UpdateTitle, "Nhắc nhở cập nhật"},
    {TextId::Confirm, "Đồng ý"},
    {TextId::Update, "Cập nhật"},
    {TextId::Cancel, "Hủy"},
    {TextId::DownloadSpeed, "Tốc độ tải: $1 KB/s"},
    {TextId::AskMicrophone, "Cho phép ứng dụng có quyền ghi âm?"},
    {TextId::AskStorage, "Cho phép ứng dụng có quyền lưu trữ?"},
};

template <size_t N>
std::unique_ptr<std::map<int, std::string>> Make(const std::pair<TextId, const char*> (&rows)[N]) {
    auto m = std::make_unique<std::map<int, std::string>>();
    for (auto& [id, text] : rows)
        (*m)[static_cast<int>(id)] = text;
    return m;
}

}  // namespace

void LanguageConfig::Init() {
    if (Dictionary) return;
    switch (AssetDataPath::ChannelStatus) {
        case AssetDataPath::Channel::TraditionalChinese:
            Dictionary = Make(kTraditionalChinese);
            break;
        case AssetDataPath::Channel::Korean:
            Dictionary = Make(kKorean);
            break;
        case AssetDataPath::Channel::Vietnamese:
            Dictionary = Make(kVietnamese);
            break;
        default:
            Dictionary = Make(kSimplifiedChinese);
            break;
    }
}

}  // namespace ardenvale
