#include "platform/NimbraVoiceManager.h"

#include "common/AssetDataPath.h"
#include "common/SingletonError.h"
#include "platform/RealTimeForNimbra.h"
#include "platform/RealTimeForYouMi.h"

namespace ardenvale {

NimbraVoiceManager* NimbraVoiceManager::GetInstance() {
    // The result of new is dropped on purpose, because the constructor stores this in _instance; a
    // manager constructed directly becomes the singleton in the same way.
    if (!_instance) new NimbraVoiceManager();  // registers itself; lives for the process
    return _instance;
}

NimbraVoiceManager::NimbraVoiceManager() {
    if (_instance) throw SingletonError();
    using Channel = AssetDataPath::Channel;
    int channel = AssetDataPath::ChannelStatus;
    if (channel == Channel::TraditionalChinese || channel == Channel::Korean ||
        channel == Channel::Vietnamese)
        RealTimeBase = std::make_shared<RealTimeForYouMi>();
    else
        RealTimeBase = std::make_shared<RealTimeForNimbra>();
    _instance = this;
}

bool NimbraVoiceManager::Login(const std::string& appID, const std::string& appKey, const std::string& openID,
                               EventWithString callback, int regionID) {
    if (_isInited) return false;
    // Stored before the back-end's Login runs, so a result text reported during that call already
    // finds the script's callback.
    _callBack = std::move(callback);
    // The lambda holds a bare this, which relies on the manager never being destroyed while the
    // back-end can still report.
    RealTimeBase->Login(
        appID, appKey, openID, [this](const std::string& text) { CallBack(text); }, regionID);
    // Set whatever the back-end answered, because the flag means that login was requested, not
    // that it succeeded. Update needs it to start polling, which is how the result arrives.
    _isInited = true;
    return true;
}

void NimbraVoiceManager::LoginOut() {
    if (_isInited) RealTimeBase->LoginOut();
    // Ends polling and allows a new Login. The stored callback is kept until that Login replaces
    // it, so a text that still arrives is passed on.
    _isInited = false;
}

void NimbraVoiceManager::CallBack(const std::string& text) {
    // With no callback set the text is dropped.
    if (_callBack) _callBack(text);
}

bool NimbraVoiceManager::AddRequsetEvent(EventWithString callback) {
    RealTimeBase->AddRequsetEvent(std::move(callback));
    // The back-end's own answer is discarded, so true does not show that it took the callback.
    return true;
}

// From here to GetSpeakerState the calls go straight through without looking at _isInited; a
// script that needs a login first has to wait for its result text itself.
bool NimbraVoiceManager::OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor,
                                    int msTimeout) {
    return RealTimeBase->OnJoinRoom(roomType, roomName, anchor, msTimeout);
}
bool NimbraVoiceManager::OnChangeRole(const std::string& roomName, bool anchor) {
    return RealTimeBase->OnChangeRole(roomName, anchor);
}
bool NimbraVoiceManager::OnQuitRoom(const std::string& roomName, int msTimeout) {
    return RealTimeBase->OnQuitRoom(roomName, msTimeout);
}
bool NimbraVoiceManager::OnQuitAllRoom() {
    return RealTimeBase->OnQuitAllRoom();
}
bool NimbraVoiceManager::OnOpenMic() {
    return RealTimeBase->OnOpenMic();
}
bool NimbraVoiceManager::OnCloseMic() {
    return RealTimeBase->OnCloseMic();
}
bool NimbraVoiceManager::OnOpeSpeake() {
    return RealTimeBase->OnOpeSpeake();
}
bool NimbraVoiceManager::OnCloseSpeake() {
    return RealTimeBase->OnCloseSpeake();
}
// The int argument selects the back-end's int overload, here and for the speaker volume; the
// unsigned overloads are not used by this class.
bool NimbraVoiceManager::OnSetMicVolume(int value) {
    return RealTimeBase->OnSetMicVolume(value);
}
bool NimbraVoiceManager::OnSetSpeakerVolume(int value) {
    return RealTimeBase->OnSetSpeakerVolume(value);
}
// Despite its parameter name, url arrives in the back-end as regionId, through the overload with
// one argument.
bool NimbraVoiceManager::SetServerInfo(const std::string& url) {
    return RealTimeBase->SetServerRegion(url);
}
bool NimbraVoiceManager::PlayBackgroundMusic(const std::string& pFilePath, bool bRepeat) {
    return RealTimeBase->PlayBackgroundMusic(pFilePath, bRepeat);
}
bool NimbraVoiceManager::StopBackgroundMusic() {
    return RealTimeBase->StopBackgroundMusic();
}
bool NimbraVoiceManager::GetChannelUserList(const std::string& channelID, int maxCount,
                                            bool notifyMemChange) {
    return RealTimeBase->GetChannelUserList(channelID, maxCount, notifyMemChange);
}
bool NimbraVoiceManager::RequestRestApi(const std::string& command, const std::string& queryBody) {
    return RealTimeBase->RequestRestApi(command, queryBody);
}
bool NimbraVoiceManager::KickOtherFromChannel(const std::string& userID, const std::string& channelID,
                                              int lastTime) {
    return RealTimeBase->KickOtherFromChannel(userID, channelID, lastTime);
}
bool NimbraVoiceManager::SetListenOtherVoice(const std::string& userID, bool isOn) {
    return RealTimeBase->SetListenOtherVoice(userID, isOn);
}
bool NimbraVoiceManager::SetOtherMicMute(const std::string& userID, bool mute) {
    return RealTimeBase->SetOtherMicMute(userID, mute);
}
bool NimbraVoiceManager::SetOtherSpeakerMute(const std::string& userID, bool mute) {
    return RealTimeBase->SetOtherSpeakerMute(userID, mute);
}
bool NimbraVoiceManager::SetBackgroundMusicVolume(int vol) {
    return RealTimeBase->SetBackgroundMusicVolume(vol);
}
bool NimbraVoiceManager::ReleaseMicSync() {
    return RealTimeBase->ReleaseMicSync();
}
bool NimbraVoiceManager::ResumeMicSync() {
    return RealTimeBase->ResumeMicSync();
}
bool NimbraVoiceManager::SetReleaseMicWhenMute(bool release) {
    return RealTimeBase->SetReleaseMicWhenMute(release);
}
bool NimbraVoiceManager::GetMicState() {
    return RealTimeBase->GetMicState();
}
bool NimbraVoiceManager::GetSpeakerState() {
    return RealTimeBase->GetSpeakerState();
}

void NimbraVoiceManager::Update() {
    // After LoginOut no more polling takes place, so results still waiting for a Poll are not
    // delivered unless a new Login follows.
    if (_isInited) RealTimeBase->Poll();
}
// Pause and Resume do not change _isInited, so Update keeps polling during a pause if it is still
// called.
void NimbraVoiceManager::Pause() {
    if (_isInited) RealTimeBase->Pause();
}
void NimbraVoiceManager::Resume() {
    if (_isInited) RealTimeBase->Resume();
}

}  // namespace ardenvale
