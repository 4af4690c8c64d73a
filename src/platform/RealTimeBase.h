/*
 * Defines the interface through which voice operations reach a back-end, with default bodies that
 * refuse or do nothing. A back-end overrides just the operations it supports, and the others keep
 * answering false. A bool answer tells only how the call itself went, while later results travel
 * as texts through Callback. No default body here stores or calls the callback it receives, so
 * with this base alone no result text is sent.
 */
#pragma once
// The voice-chat back-end that NimbraVoiceManager drives. This base is the back-end of a build
// without voice: every operation that answers a bool answers false, every other one does nothing.
// Results of asynchronous operations are texts ("name,arguments") sent to `Callback`.
// Thread: main.

#include <string>

#include "common/Events.h"

namespace ardenvale {

class RealTimeBase {
public:
    RealTimeBase() = default;
    // Virtual so that deleting through a base pointer also runs the derived destructor, which in
    // RealTimeForNimbra removes the service subscriptions.
    virtual ~RealTimeBase() = default;
    RealTimeBase(const RealTimeBase&) = delete;
    RealTimeBase& operator=(const RealTimeBase&) = delete;

    /// Where the back-end reports its result texts.
    EventWithString Callback;
    /// Kept for the request feature.
    EventWithString RequsetPostCallBack;

    // Overridable operations, in slot order.
    virtual bool Login(const std::string& appID, const std::string& appKey, const std::string& openID,
                       EventWithString callback, int regionID) {
        // The callback is dropped here, so a caller waiting for "InitSuccess," gets no text from
        // this version.
        return false;
    }
    virtual bool AddRequsetEvent(EventWithString callback) { return false; }
    virtual bool OnOpenMic() { return false; }
    virtual bool OnCloseMic() { return false; }
    // False does not distinguish a closed microphone from a back-end that has no microphone
    // support.
    virtual bool GetMicState() { return false; }
    virtual bool OnOpeSpeake() { return false; }
    virtual bool OnCloseSpeake() { return false; }
    virtual bool GetSpeakerState() { return false; }
    virtual bool OnSetMicVolume(int value) { return false; }
    // Overload resolution picks by argument type: 50 goes to the int version, 50u to this one. A
    // subclass that overrides just one of them hides the other unless it adds a using declaration.
    virtual bool OnSetMicVolume(unsigned value) { return false; }
    virtual bool OnSetSpeakerVolume(int value) { return false; }
    virtual bool OnSetSpeakerVolume(unsigned value) { return false; }
    virtual bool OnQuitRoom(const std::string& roomName, int msTimeout) { return false; }
    virtual bool OnQuitAllRoom() { return false; }
    virtual bool SetListenOtherVoice(const std::string& userID, bool isOn) { return false; }
    virtual bool OnChangeRole(const std::string& roomName, bool anchor) { return false; }
    virtual bool SetOtherMicMute(const std::string& userID, bool mute) { return false; }
    virtual bool SetOtherSpeakerMute(const std::string& userID, bool mute) { return false; }
    virtual bool OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor,
                            int msTimeout) {
        return false;
    }
    virtual bool KickOtherFromChannel(const std::string& userID, const std::string& channelID, int lastTime) {
        return false;
    }
    virtual bool ReleaseMicSync() { return false; }
    virtual bool ResumeMicSync() { return false; }
    virtual bool PlayBackgroundMusic(const std::string& pFilePath, bool bRepeat) { return false; }
    virtual bool StopBackgroundMusic() { return false; }
    virtual bool SetServerRegion(const std::string& regionId, const std::string& extRegionName) {
        return false;
    }
    virtual bool SetServerRegion(const std::string& regionId) { return false; }
    virtual bool GetChannelUserList(const std::string& channelID, int maxCount, bool notifyMemChange) {
        return false;
    }
    virtual bool RequestRestApi(const std::string& command, const std::string& queryBody) { return false; }
    virtual bool SetBackgroundMusicVolume(int vol) { return false; }
    virtual bool SetReleaseMicWhenMute(bool release) { return false; }
    virtual void LoginOut() {}
    virtual bool OnEnableRoomMic(const std::string& roomName, bool enable) { return false; }
    virtual bool OnEnableRoomSpeak(const std::string& roomName, bool enable) { return false; }
    // Back-ends that queue their completions deliver them from here, so it has to be called
    // regularly.
    virtual void Poll() {}
    virtual void Pause() {}
    virtual void Resume() {}

protected:
    // Not written by this class; RealTimeForNimbra fills it once its login has succeeded.
    std::string _openID;
};

}  // namespace ardenvale
