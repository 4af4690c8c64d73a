#include "common/LanguageConfig.h"

#include <utility>

#include "common/AssetDataPath.h"

namespace ardenvale {

namespace {

const std::pair<int, const char*> kSimplifiedChinese[] = {
    {1, "连接服务器配置..."},
    {2, "服务器配置连接失败,请检查您的网络情况！"},
    {3, "检测版本中..."},
    {4, "初始化游戏世界..."},
    {5, "您有客户端版本需要更新，请前往下载！"},
    {6, "获取服务器版本文件失败,请检查您的网络情况！"},
    {7, "本地资源文件损坏！"},
    {8, "您的设备磁盘空间不足,请清理后继续游戏！"},
    {9, "资源更新失败,是否继续尝试下载！"},
    {10, "本地版本："},
    {11, "最新版本："},
    {12, "您有<color=#00781f>$1</color>资源包需要更新，是否确定下载？"},
    {13, "资源更新"},
    {14, "资源更新失败,是否继续尝试下载！"},
    {15, "更新提示"},
    {16, "确定"},
    {17, "更新"},
    {18, "取消"},
    {19, "下载速度：$1 KB/s"},
    {100, "是否允许应用使用录音权限?"},
    {101, "是否允许应用使用存储权限?"},
};
const std::pair<int, const char*> kTraditionalChinese[] = {
    {1, "連接伺服器配置..."},
    {2, "伺服器配置連接失敗,請檢查您的網路情況！"},
    {3, "檢測版本中..."},
    {4, "正在構建Ardenvale..."},
    {5, "您有客戶端版本需要更新，請前往下載！"},
    {6, "獲取伺服器版本檔失敗,請檢查您的網路情況！"},
    {7, "本地資源檔損壞！"},
    {8, "您的設備磁片空間不足,請清理後繼續遊戲！"},
    {9, "資源更新失敗,是否繼續嘗試下載！"},
    {10, "本地版本："},
    {11, "最新版本："},
    {12, "您有<color=#00781f>$1</color>資源包需要更新，是否確定下載？"},
    {13, "資源更新"},
    {14, "資源更新失敗,是否繼續嘗試下載！"},
    {15, "更新提示"},
    {16, "確定"},
    {17, "更新"},
    {18, "取消"},
    {19, "下载速度：$1 KB/s"},
    {100, "是否允許應用使用錄音權限?"},
    {101, "是否允許應用使用存儲權限?"},
};
const std::pair<int, const char*> kKorean[] = {
    {1, "서버 연결..."},
    {2, "서버 연결에 실패하였습니다. 네트워크 상태를 확인하십시오!"},
    {3, "버전 확인 중..."},
    {4, "로딩 중..."},
    {5, "클라이언트 버전이 있습니다. 다운로드 부탁드립니다!"},
    {6, "서버 버전 파일을 가져오는 데 실패했습니다. 네트워크 상황을 확인하십시오!"},
    {7, "로컬 자원 파일 훼손!"},
    {8, "장치 디스크 공간이 부족합니다. 청소 후 계속 게임!"},
    {9, "리소스 업데이트 실패, 계속 다운로드 시도할 수 있습니까?"},
    {10, "로컬 버전:"},
    {11, "최신 버전:"},
    {12, "<color=#00781f>$1</color>용량의 리소스가 다운로드 필요합니다.업데이트 진행하시겠습니까?"},
    {13, "리소스 업데이트"},
    {14, "리소스 업데이트 실패, 계속 다운로드 시도할 수 있습니까?"},
    {15, "업데이트알림"},
    {16, "확인"},
    {17, "업데이트"},
    {18, "취소"},
    {19, "下载速度：$1 KB/s"},
    {100, "녹음 권한?"},
    {101, "기억 권한?"},
};
const std::pair<int, const char*> kVietnamese[] = {
    {1, "Kết nối thiết lập máy chủ..."},
    {2, "Kết nối thiết lập máy chủ thất bại, hãy kiểm tra lại đường truyền!"},
    {3, "Đang kiểm tra phiên bản..."},
    {4, "Đang khởi tạo Ardenvale..."},
    {5, "Có phiên bản cần cập nhập, hãy tải xuống!"},
    {6, "Nhận tập tin phiên bản máy chủ thất bại, hãy kiểm tra lại đường truyền!"},
    {7, "Văn bản tài nguyên bản địa bị hỏng!"},
    {8, "Thiết bị không đủ ổ cứng, hãy xử lý rồi tiếp tục chơi game!"},
    {9, "Cập nhật tài nguyên thất bại, muốn thử lại?"},
    {10, "Bản nội địa: "},
    {11, "Bản mới nhất: "},
    {12, "Có <color=#00781f>$1</color> gói tài nguyên cần cập nhật, đồng ý tải?"},
    {13, "Cập nhật tài nguyên"},
    {14, "Cập nhật tài nguyên thất bại, muốn thử lại?！"},
    {15, "Nhắc nhở cập nhật"},
    {16, "Đồng ý"},
    {17, "Cập nhật"},
    {18, "Hủy"},
    {19, "Tốc độ tải: $1 KB/s"},
    {100, "Cho phép ứng dụng có quyền ghi âm?"},
    {101, "Cho phép ứng dụng có quyền lưu trữ?"},
};

template <size_t N>
std::unique_ptr<std::map<int, std::string>> Make(const std::pair<int, const char*> (&rows)[N]) {
    auto m = std::make_unique<std::map<int, std::string>>();
    for (auto& [id, text] : rows) (*m)[id] = text;
    return m;
}

}  // namespace

void LanguageConfig::Init() {
    if (Dictionary) return;
    switch (AssetDataPath::ChannelStatus) {
        case 2: Dictionary = Make(kTraditionalChinese); break;
        case 3: Dictionary = Make(kKorean); break;
        case 5: Dictionary = Make(kVietnamese); break;
        default: Dictionary = Make(kSimplifiedChinese); break;
    }
}

}  // namespace ardenvale
