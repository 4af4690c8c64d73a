#pragma once
// The scripts' voice chat: one operation per feature, passed to the back-end chosen when the
// manager is made, and one script callback that receives every result text (see
// RealTimeForNimbra.h for the texts). The voice login succeeded only when "InitSuccess," arrives.
//
// Lifetime: made once by GetInstance (when the script host starts) and kept for the process; a
// second construction throws SingletonError. States: logged out and logged in (`_isInited`); Update,
// Pause and Resume act only while logged in, the room operations go to the back-end in any state.
// Failures are only false answers or failure texts: nothing is logged or thrown.
// Thread: main; result texts are delivered from Update (the back-end's Poll).

#include <memory>
#include <string>

#include "common/Events.h"
#include "platform/RealTimeBase.h"

namespace ardenvale {

class NimbraVoiceManager {
public:
    /// The singleton. On first use the back-end is a RealTimeForYouMi (no voice) when
    /// AssetDataPath::ChannelStatus is 2, 3 or 5, otherwise a RealTimeForNimbra.
    static NimbraVoiceManager* GetInstance();

    /// Throws SingletonError when an instance already exists.
    NimbraVoiceManager();
    NimbraVoiceManager(const NimbraVoiceManager&) = delete;
    NimbraVoiceManager& operator=(const NimbraVoiceManager&) = delete;

    /// The back-end (scripts reach OnEnableRoomMic / OnEnableRoomSpeak here).
    std::shared_ptr<ardenvale::RealTimeBase> RealTimeBase;

    /// False when already logged in (the callback then stays). Otherwise keeps `callback`, logs the
    /// back-end in with CallBack in its place (its answer is not used) and answers true.
    bool Login(const std::string& appID, const std::string& appKey, const std::string& openID,
               EventWithString callback, int regionID);
    void LoginOut();
    /// Passes a result text to the scripts' callback.
    void CallBack(const std::string& text);
    /// Hands the callback to the back-end and answers true.
    bool AddRequsetEvent(EventWithString callback);

    bool OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor, int msTimeout);
    bool OnChangeRole(const std::string& roomName, bool anchor);
    bool OnQuitRoom(const std::string& roomName, int msTimeout);
    bool OnQuitAllRoom();
    bool OnOpenMic();
    bool OnCloseMic();
    bool OnOpeSpeake();
    bool OnCloseSpeake();
    bool OnSetMicVolume(int value);
    bool OnSetSpeakerVolume(int value);
    /// The back-end's SetServerRegion(url).
    bool SetServerInfo(const std::string& url);
    bool PlayBackgroundMusic(const std::string& pFilePath, bool bRepeat);
    bool StopBackgroundMusic();
    bool GetChannelUserList(const std::string& channelID, int maxCount, bool notifyMemChange);
    bool RequestRestApi(const std::string& command, const std::string& queryBody);
    bool KickOtherFromChannel(const std::string& userID, const std::string& channelID, int lastTime);
    bool SetListenOtherVoice(const std::string& userID, bool isOn);
    bool SetOtherMicMute(const std::string& userID, bool mute);
    bool SetOtherSpeakerMute(const std::string& userID, bool mute);
    bool SetBackgroundMusicVolume(int vol);
    bool ReleaseMicSync();
    bool ResumeMicSync();
    bool SetReleaseMicWhenMute(bool release);
    bool GetMicState();
    bool GetSpeakerState();

    /// Once per frame (before the scripts' frame function): the back-end's Poll while logged in.
    void Update();
    /// Application pause and resume: the back-end's Pause / Resume while logged in.
    void Pause();
    void Resume();

    bool isInited() const { return _isInited; }

private:
    static inline NimbraVoiceManager* _instance = nullptr;
    bool _isInited = false;
    EventWithString _callBack;
};

}  // namespace ardenvale
