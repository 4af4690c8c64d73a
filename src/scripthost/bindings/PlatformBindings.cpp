// Platform module: the SDK bridge and the frame-rate monitor.

#include "platform/FPS.h"
#include "platform/NimbraVoiceManager.h"
#include "platform/SDKBase.h"
#include "platform/SDKManager.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// The SDK's and the voice chat's replies reach the scripts' callbacks with nobody to hand a failure
// to: a failing callback is logged with its Lua traceback (lua::Reporting).
void ExportPlatform(lua_State* L) {
    // These members are bound straight to their C++ functions, with no lua::Reporting wrapper in
    // this chain. A method added here that stores a script callback for a later reply needs that
    // wrapper, as Listen has on SDKManager, or its failures will not be logged that way. User id
    // and sign are get and set methods, not properties, so scripts call them, while SdkLoginType
    // is bound directly as a data member.
    lua::ClassBuilder<SDKBase>(L, "SDKBase")
        .Method("AfSdk_Event", &SDKBase::AfSdk_Event)
        .Method("QuitNow", &SDKBase::QuitNow)
        .Method("OpenQuitPanel", &SDKBase::OpenQuitPanel)
        .Method("GetLiuHai", &SDKBase::GetLiuHai)
        .Method("GetSafeInsets", &SDKBase::GetSafeInsets)
        .Method("IsFullScreen", &SDKBase::IsFullScreen)
        .Method("HasRight", &SDKBase::HasRight)
        .Method("CanAskRight", &SDKBase::CanAskRight)
        .Method("RegisterRight", &SDKBase::RegisterRight)
        .Method("CleanNotification", &SDKBase::CleanNotification)
        .Method("IsSdkLogin", &SDKBase::IsSdkLogin)
        .Method("AskRight", &SDKBase::AskRight)
        .Method("GetUserID", &SDKBase::GetUserID)
        .Method("SetUserID", &SDKBase::SetUserID)
        .Method("GetSign", &SDKBase::GetSign)
        .Method("SetSign", &SDKBase::SetSign)
        .Method("SetDic", &SDKBase::SetDic)
        .Method("GetDic", &SDKBase::GetDic)
        .Method("Login", &SDKBase::Login)
        .Method("Quit", &SDKBase::Quit)
        .Method("LogOut", &SDKBase::LogOut)
        .Method("SwitchAccount", &SDKBase::SwitchAccount)
        .Method("Pay", &SDKBase::Pay)
        .Method("SetRoleInfo", &SDKBase::SetRoleInfo)
        .Method("SendDown", &SDKBase::SendDown)
        .Field("SdkLoginType", &SDKBase::SdkLoginType);

    // The four wrapped methods pass their own script name to lua::Reporting, so a failure can be
    // traced to the call that registered the callback, for example "SDKManager.PhotoUI". Keep the
    // label equal to the class and method name when either changes. MsdkApi is read from the
    // member at each access and returned by value, and it has no setter, so scripts can use the
    // bridge but cannot replace it through this property.
    lua::ClassBuilder<SDKManager>(L, "SDKManager")
        .Base<kestrel::Behaviour>()
        .Static("GetInstance", &SDKManager::GetInstance)
        .Static("GetPhonePath", &SDKManager::GetPhonePath)
        .Property("MsdkApi", [](SDKManager& m) { return m.MsdkApi; })
        .Method("Listen", lua::Reporting("SDKManager.Listen", &SDKManager::Listen))
        .Method("PhotoUI", lua::Reporting("SDKManager.PhotoUI", &SDKManager::PhotoUI))
        .Method("AudioUI", lua::Reporting("SDKManager.AudioUI", &SDKManager::AudioUI))
        .Method("VideoUI", lua::Reporting("SDKManager.VideoUI", &SDKManager::VideoUI))
        .Method("JavaEvent", &SDKManager::JavaEvent);

    // Fps has a getter and no setter, so scripts read the rate and cannot assign it. IsScreenLog
    // is bound as a static field: there is one value for the whole process, and changing it from
    // one script changes it for all of them. Log is static too and needs no FPS instance.
    lua::ClassBuilder<FPS>(L, "FPS")
        .Base<kestrel::Behaviour>()
        .Property("Fps", &FPS::Fps)
        .Method("AddContent", &FPS::AddContent)
        .Static("Log", &FPS::Log)
        .StaticField("IsScreenLog", &FPS::IsScreenLog);

    // The voice back-end, reached through NimbraVoiceManager.RealTimeBase: every operation, the two
    // room switches that the manager does not pass through included.
    using R = RealTimeBase;
    // The casts pick one signature by hand, because the address of an overloaded member is
    // ambiguous to a template. The volume calls expose the form taking a single int.
    // SetServerRegion passes two casts under one name, so both the one-string and the two-string
    // form are offered. Spellings such as AddRequsetEvent and OnOpeSpeake match the C++ members
    // and are also the names scripts must use, so correcting one means changing its callers as
    // well.
    lua::ClassBuilder<R>(L, "RealTimeBase")
        .Method("Login", lua::Reporting("RealTimeBase.Login", &R::Login))
        .Method("AddRequsetEvent", lua::Reporting("RealTimeBase.AddRequsetEvent", &R::AddRequsetEvent))
        .Method("OnOpenMic", &R::OnOpenMic)
        .Method("OnCloseMic", &R::OnCloseMic)
        .Method("GetMicState", &R::GetMicState)
        .Method("OnOpeSpeake", &R::OnOpeSpeake)
        .Method("OnCloseSpeake", &R::OnCloseSpeake)
        .Method("GetSpeakerState", &R::GetSpeakerState)
        .Method("OnSetMicVolume", static_cast<bool (R::*)(int)>(&R::OnSetMicVolume))
        .Method("OnSetSpeakerVolume", static_cast<bool (R::*)(int)>(&R::OnSetSpeakerVolume))
        .Method("OnQuitRoom", &R::OnQuitRoom)
        .Method("OnQuitAllRoom", &R::OnQuitAllRoom)
        .Method("SetListenOtherVoice", &R::SetListenOtherVoice)
        .Method("OnChangeRole", &R::OnChangeRole)
        .Method("SetOtherMicMute", &R::SetOtherMicMute)
        .Method("SetOtherSpeakerMute", &R::SetOtherSpeakerMute)
        .Method("OnJoinRoom", &R::OnJoinRoom)
        .Method("KickOtherFromChannel", &R::KickOtherFromChannel)
        .Method("ReleaseMicSync", &R::ReleaseMicSync)
        .Method("ResumeMicSync", &R::ResumeMicSync)
        .Method("PlayBackgroundMusic", &R::PlayBackgroundMusic)
        .Method("StopBackgroundMusic", &R::StopBackgroundMusic)
        .Method("SetServerRegion", static_cast<bool (R::*)(const std::string&)>(&R::SetServerRegion),
                static_cast<bool (R::*)(const std::string&, const std::string&)>(&R::SetServerRegion))
        .Method("GetChannelUserList", &R::GetChannelUserList)
        .Method("RequestRestApi", &R::RequestRestApi)
        .Method("SetBackgroundMusicVolume", &R::SetBackgroundMusicVolume)
        .Method("SetReleaseMicWhenMute", &R::SetReleaseMicWhenMute)
        .Method("LoginOut", &R::LoginOut)
        .Method("OnEnableRoomMic", &R::OnEnableRoomMic)
        .Method("OnEnableRoomSpeak", &R::OnEnableRoomSpeak);

    using V = NimbraVoiceManager;
    // Many names repeat those of RealTimeBase but are bound to the manager's own functions, so a
    // change to one chain does not carry over to the other. The reporting labels differ by class,
    // which lets a log tell "NimbraVoiceManager.Login" from "RealTimeBase.Login". The volume
    // methods are bound without a cast, so adding an overload to the manager would stop these
    // lines compiling until one is chosen. RealTimeBase and isInited have getters alone; a script
    // reads the back-end but cannot swap it here.
    lua::ClassBuilder<V>(L, "NimbraVoiceManager")
        .Static("GetInstance", &V::GetInstance)
        .Method("Login", lua::Reporting("NimbraVoiceManager.Login", &V::Login))
        .Method("LoginOut", &V::LoginOut)
        .Method("AddRequsetEvent", lua::Reporting("NimbraVoiceManager.AddRequsetEvent", &V::AddRequsetEvent))
        .Method("OnJoinRoom", &V::OnJoinRoom)
        .Method("OnChangeRole", &V::OnChangeRole)
        .Method("OnQuitRoom", &V::OnQuitRoom)
        .Method("OnQuitAllRoom", &V::OnQuitAllRoom)
        .Method("OnOpenMic", &V::OnOpenMic)
        .Method("OnCloseMic", &V::OnCloseMic)
        .Method("OnOpeSpeake", &V::OnOpeSpeake)
        .Method("OnCloseSpeake", &V::OnCloseSpeake)
        .Method("OnSetMicVolume", &V::OnSetMicVolume)
        .Method("OnSetSpeakerVolume", &V::OnSetSpeakerVolume)
        .Method("SetServerInfo", &V::SetServerInfo)
        .Method("PlayBackgroundMusic", &V::PlayBackgroundMusic)
        .Method("StopBackgroundMusic", &V::StopBackgroundMusic)
        .Method("GetChannelUserList", &V::GetChannelUserList)
        .Method("RequestRestApi", &V::RequestRestApi)
        .Method("KickOtherFromChannel", &V::KickOtherFromChannel)
        .Method("SetListenOtherVoice", &V::SetListenOtherVoice)
        .Method("SetOtherMicMute", &V::SetOtherMicMute)
        .Method("SetOtherSpeakerMute", &V::SetOtherSpeakerMute)
        .Method("SetBackgroundMusicVolume", &V::SetBackgroundMusicVolume)
        .Method("ReleaseMicSync", &V::ReleaseMicSync)
        .Method("ResumeMicSync", &V::ResumeMicSync)
        .Method("SetReleaseMicWhenMute", &V::SetReleaseMicWhenMute)
        .Method("GetMicState", &V::GetMicState)
        .Method("GetSpeakerState", &V::GetSpeakerState)
        .Property("isInited", &V::isInited)
        .Property("RealTimeBase", [](V& v) { return v.RealTimeBase; })
        .Method("CallBack", &V::CallBack);
}

}  // namespace ardenvale::bindings
