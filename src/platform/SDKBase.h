#pragma once
// The platform SDK as the client sees it, with the behaviour of a platform that has no SDK:
// everything succeeds or stays empty, and pickers report that nothing was picked.
// Thread: main, except the default picker's short-lived thread, which only sets _sImgEnd.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ardenvale {

class SDKBase {
public:
    using DateTime = std::chrono::system_clock::time_point;

    SDKBase() = default;
    virtual ~SDKBase();
    SDKBase(const SDKBase&) = delete;
    SDKBase& operator=(const SDKBase&) = delete;

    // Overridable operations, in slot order.
    virtual void AfSdk_Event(const std::string& sNam);
    virtual void Update();
    virtual void OnApplicationQuit() {}
    virtual void QuitNow();
    virtual void PhotoUI(const std::string& sImg, int w, int h);
    virtual void AudioUI(const std::string& sFile);
    virtual void VideoUI(const std::string& sFile);
    virtual bool OpenQuitPanel() { return false; }

protected:
    virtual bool IsSdkLoginIn() { return false; }

public:
    virtual int GetLiuHai();
    virtual std::string GetSafeInsets() { return "0,0,0,0"; }
    virtual bool IsFullScreen() { return false; }
    virtual bool HasRight(const std::string& sRight) { return true; }
    virtual bool CanAskRight(const std::string& sRight) { return true; }
    virtual void RegisterRight() {}
    virtual void NotificationMessage(int id, const std::string& title, const std::string& content,
                                     DateTime newDate, bool isRepeatDay) {}
    virtual void CleanNotification() {}

    /// True when the SDK handles login itself; determined on first use.
    bool IsSdkLogin();
    void AskRight(const std::string& sRight, const std::string& sAsk);
    std::string GetUserID();
    void SetUserID(const std::string& s);
    std::string GetSign();
    void SetSign(const std::string& s);
    /// "name,value": stores value (commas included) under name; "UserID" goes to the preference store.
    void SetDic(const std::string& text);
    std::string GetDic(const std::string& name);
    void Login(int flag);
    void Quit();
    void LogOut();
    void SwitchAccount();
    int Pay(const std::string& server, const std::string& serverName, const std::string& roleName,
            const std::string& roleID, const std::string& roleLevel, const std::string& vipLevel,
            const std::string& balance, const std::string& partyName, const std::string& cpOrderID,
            const std::string& goodsName, int count, float amount, const std::string& goodsID,
            const std::string& extras, const std::string& sRate);
    void SetRoleInfo(const std::string& server, const std::string& serverName, const std::string& roleName,
                     const std::string& roleID, int roleLevel, int vipLevel, int64_t createT, int createType,
                     int iCoin, int64_t levelT, const std::string& sJob);
    void SendDown(const std::string& sError, const std::string& sRes, const std::string& sVersion,
                  int64_t iSize, int64_t iNowSize, float fSpeed);

    /// Values of SdkLoginType (an int, as the scripts read and write it).
    static constexpr int kLoginTypeUnknown = 0;  // not determined yet
    static constexpr int kLoginTypeOwn = 1;      // the SDK has no login of its own: the client logs in
    static constexpr int kLoginTypeSdk = 2;      // the SDK handles login
    int SdkLoginType = kLoginTypeUnknown;

protected:
    /// Starts a default-variant pick of `kind` ("png", "mp3", "mp4") unless one is running.
    void StartDefaultPick(const std::string& kind);

    std::map<std::string, std::string> _dic;
    std::optional<std::string> _sImgPhoto;
    std::optional<std::string> _sFileRight;
    std::optional<std::string> _sImgEnd;  // written by the pick thread under pickLock_
    std::mutex pickLock_;
    std::thread pickThread_;
    int _isAndroidP = -1;
};

}  // namespace ardenvale
