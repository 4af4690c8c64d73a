/*
 * Supplies the default platform behaviour that SDK subclasses build on. Login, payment, role and
 * download calls are flattened into one text and sent through the virtual AfSdk_Event, so a
 * subclass can redirect them all by overriding that one method. Default picks run in two halves:
 * StartDefaultPick records the kind and starts a thread, and Update later notices _sImgEnd and
 * hands the result to SDKManager. Until Update has run, a further pick is ignored.
 */
#include "platform/SDKBase.h"

#include "common/Format.h"
#include "common/L.h"
#include "engine/core/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "platform/SDKManager.h"

namespace ardenvale {

namespace {
// Empty parts still get their comma, so field positions stay fixed: {"a", "", "b"} gives "a,,b".
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (auto& p : parts) {
        if (!first) out += ",";
        out += p;
        first = false;
    }
    return out;
}
}  // namespace

SDKBase::~SDKBase() {
    // Destroying a std::thread that is still joinable ends the process, so the last pick is waited
    // for.
    if (pickThread_.joinable()) pickThread_.join();
}

void SDKBase::AfSdk_Event(const std::string& sNam) {
    L::Log("Kestrel.SDKBase.AfSdk_Event:" + sNam);
    // The whole text is compared, so only these two exact events reach the manager; the rest are
    // just logged.
    if (sNam == "Logout" || sNam == "SwitchAccount") SDKManager::GetInstance()->JavaEvent("LogoutCallBack");
}

void SDKBase::Update() {
    std::optional<std::string> end;
    {
        std::lock_guard lock(pickLock_);
        if (!_sImgEnd) return;
        end = _sImgEnd;
    }
    // Joined with pickLock_ released, because the pick thread needs that lock to finish. After the
    // join no other thread touches the pick fields.
    if (pickThread_.joinable()) pickThread_.join();
    std::string kind = _sFileRight.value_or("");
    {
        std::lock_guard lock(pickLock_);
        // All three are cleared before the manager is told, so code reacting to the result can
        // start a new pick at once.
        _sImgPhoto.reset();
        _sFileRight.reset();
        _sImgEnd.reset();
    }
    auto* manager = SDKManager::GetInstance();
    if (kind == "png")
        manager->SetPhoto(*end);
    else if (kind == "mp3")
        manager->SetAudio(*end);
    else if (kind == "mp4")
        manager->SetVideo(*end);
}

void SDKBase::QuitNow() {
    kestrel::Application::Quit();
}

void SDKBase::StartDefaultPick(const std::string& kind) {
    {
        std::lock_guard lock(pickLock_);
        // _sImgPhoto is the running mark: only whether it holds a value counts, not the path in
        // it.
        if (_sImgPhoto) return;  // a pick is running
    }
    // A finished thread stays joinable, and assigning a new thread over it would end the process.
    // The lock is not held here, as the old thread may still want it.
    if (pickThread_.joinable()) pickThread_.join();
    {
        std::lock_guard lock(pickLock_);
        _sImgPhoto = kestrel::Application::persistentDataPath;
        _sFileRight = kind;
    }
    pickThread_ = std::thread([this] {
        std::lock_guard lock(pickLock_);
        // Having a value at all is the signal to Update, even though the text is empty.
        _sImgEnd = std::string();
    });
}

void SDKBase::PhotoUI(const std::string&, int, int) {
    StartDefaultPick("png");
}
void SDKBase::AudioUI(const std::string&) {
    StartDefaultPick("mp3");
}
void SDKBase::VideoUI(const std::string&) {
    StartDefaultPick("mp4");
}

int SDKBase::GetLiuHai() {
    // -1 means not yet examined. The text search runs once and its result is kept as 0 or 1.
    if (_isAndroidP == -1) {
        const std::string& os = kestrel::SystemInfo::operatingSystem;
        _isAndroidP =
            os.find("Android OS 8.1") != std::string::npos || os.find("API-27") != std::string::npos;
    }
    // With a matching system, 2160 by 1080 gives 2.0 and answers 64, while 1920 by 1080 gives
    // about 1.78 and answers 0. The height test avoids dividing by zero.
    if (_isAndroidP == 1 && kestrel::Screen::height > 0 &&
        static_cast<float>(kestrel::Screen::width) / static_cast<float>(kestrel::Screen::height) > 1.87f)
        return 64;
    return 0;
}

bool SDKBase::IsSdkLogin() {
    if (SdkLoginType == kLoginTypeUnknown) {
        // Stored before asking, so a negative answer leaves it in place and IsSdkLoginIn is not
        // asked again.
        SdkLoginType = kLoginTypeOwn;
        if (IsSdkLoginIn()) SdkLoginType = kLoginTypeSdk;
    }
    return SdkLoginType > kLoginTypeOwn;
}

void SDKBase::AskRight(const std::string& sRight, const std::string&) {
    AfSdk_Event("AskRight," + sRight);
}

std::string SDKBase::GetUserID() {
    return kestrel::PlayerPrefs::GetString("UserID", "");
}

void SDKBase::SetUserID(const std::string& s) {
    kestrel::PlayerPrefs::SetString("UserID", s);
}

std::string SDKBase::GetSign() {
    return GetDic("Sign");
}

void SDKBase::SetSign(const std::string& s) {
    _dic["Sign"] = s;
}

void SDKBase::SetDic(const std::string& text) {
    // "a,b,c" stores "b,c" under "a"; "a" alone stores an empty value; text starting with a comma
    // is ignored.
    auto comma = text.find(',');
    if (comma == 0) return;
    std::string name = comma == std::string::npos ? text : text.substr(0, comma);
    std::string value = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    if (name == "UserID")
        kestrel::PlayerPrefs::SetString("UserID", value);
    else
        _dic[name] = value;
}

std::string SDKBase::GetDic(const std::string& name) {
    if (name == "UserID") return kestrel::PlayerPrefs::GetString("UserID", "");
    // find is used rather than operator[], so asking for an unknown name does not add an entry.
    auto it = _dic.find(name);
    return it == _dic.end() ? std::string() : it->second;
}

void SDKBase::Login(int) {
    AfSdk_Event("Login");
}
void SDKBase::Quit() {
    AfSdk_Event("QuitUI");
}
void SDKBase::LogOut() {
    AfSdk_Event("Logout");
}
void SDKBase::SwitchAccount() {
    AfSdk_Event("SwitchAccount");
}

int SDKBase::Pay(const std::string& server, const std::string& serverName, const std::string& roleName,
                 const std::string& roleID, const std::string& roleLevel, const std::string& vipLevel,
                 const std::string& balance, const std::string& partyName, const std::string& cpOrderID,
                 const std::string& goodsName, int count, float amount, const std::string& goodsID,
                 const std::string& extras, const std::string& sRate) {
    AfSdk_Event(
        Join({"Pay", server, serverName, roleName, roleID, roleLevel, vipLevel, balance, partyName, cpOrderID,
              goodsName, std::to_string(count), ShortFloat(amount), goodsID, extras, sRate}));
    // The answer is fixed and says nothing about how the payment went.
    return 3;
}

void SDKBase::SetRoleInfo(const std::string& server, const std::string& serverName,
                          const std::string& roleName, const std::string& roleID, int roleLevel, int vipLevel,
                          int64_t createT, int createType, int iCoin, int64_t levelT,
                          const std::string& sJob) {
    AfSdk_Event(Join({"RoleInfo", server, serverName, roleName, roleID, std::to_string(roleLevel),
                      std::to_string(vipLevel), std::to_string(createT), std::to_string(createType),
                      std::to_string(iCoin), std::to_string(levelT), sJob}));
}

void SDKBase::SendDown(const std::string& sError, const std::string& sRes, const std::string& sVersion,
                       int64_t iSize, int64_t iNowSize, float fSpeed) {
    // The field order differs from the parameters: sizes and speed come first, the error text
    // last.
    AfSdk_Event(Join({"SendDown", std::to_string(iSize), std::to_string(iNowSize), ShortFloat(fSpeed), sRes,
                      sVersion, sError}));
}

}  // namespace ardenvale
