#pragma once
// The real-time voice service as the client sees it: one process-wide engine with application
// info, initialisation, modes, national rooms (with anchor and audience roles) and team rooms,
// microphone and speaker control, and three completion notifications.
//
// Every call answers a result code; kOk (0) means the call was accepted. Joins, quits and role
// changes finish later: their completion (with a completion code, the room name and the local
// member id) is raised from inside Poll(), which the client calls once per frame. A handler that
// throws is logged; the other handlers and completions go on.
//
// Instance: VoiceEngine::GetInstance() gives the process-wide engine. Until SetInstance installs
// another, it is a LoopbackVoiceEngine (LoopbackVoiceEngine.h), which behaves like the service
// without a network. Thread: main only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {

/// Result and completion codes of the voice service.
struct VoiceCode {
    static constexpr int kOk = 0;
    // Completion codes.
    static constexpr int kJoinRoomSuccess = 8193;
    static constexpr int kJoinRoomFail = 8194;
    static constexpr int kQuitRoomSuccess = 8198;
    static constexpr int kQuitRoomFail = 8199;
    static constexpr int kChangeRoleSuccess = 8200;
    static constexpr int kChangeRoleFail = 8201;
    static constexpr int kTimeout = 8210;  // a join or quit that did not finish within its time-out
    // Result codes of calls.
    static constexpr int kInvalidArgument = 1004;
    static constexpr int kNotInitialised = 1101;
    static constexpr int kNoAppInfo = 1102;
    static constexpr int kNoMode = 1103;
    static constexpr int kNotInRoom = 1201;
    static constexpr int kAlreadyInRoom = 1202;
    static constexpr int kWrongRoomType = 1203;
};

/// A notification with any number of handlers. Add returns an id for Remove.
template <class... Args>
class VoiceEvent {
public:
    using Handler = std::function<void(Args...)>;
    int Add(Handler handler) {
        handlers_.emplace_back(next_, std::move(handler));
        return next_++;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
    }
    size_t size() const { return handlers_.size(); }
    /// The handlers as they are now (a handler may add or remove handlers while being called).
    std::vector<Handler> Snapshot() const {
        std::vector<Handler> out;
        for (const auto& h : handlers_)
            out.push_back(h.second);
        return out;
    }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 1;
};

class VoiceEngine {
public:
    static constexpr int kRealTimeMode = 0;
    static constexpr int kRoleAnchor = 1;
    static constexpr int kRoleAudience = 2;

    /// The process-wide engine (a LoopbackVoiceEngine until SetInstance installs another).
    static std::shared_ptr<VoiceEngine> GetInstance();
    /// Installs the process-wide engine; null restores a fresh loopback engine on the next GetInstance.
    static void SetInstance(std::shared_ptr<VoiceEngine> engine);

    virtual ~VoiceEngine() = default;

    /// (code, room name, member id).
    VoiceEvent<int, const std::string&, int64_t> OnJoinRoomComplete;
    VoiceEvent<int, const std::string&, int64_t> OnQuitRoomComplete;
    /// (code, room name, member id, role).
    VoiceEvent<int, const std::string&, int64_t, int> OnChangeRoleComplete;

    virtual int SetAppInfo(const std::string& appId, const std::string& appKey,
                           const std::string& openId) = 0;
    /// Needs the application info.
    virtual int Init() = 0;
    virtual int SetMode(int mode) = 0;
    /// Rooms need Init and a mode. `role`: kRoleAnchor or kRoleAudience.
    virtual int JoinNationalRoom(const std::string& roomName, int role, int msTimeout) = 0;
    virtual int JoinTeamRoom(const std::string& roomName, int msTimeout) = 0;
    virtual int QuitRoom(const std::string& roomName, int msTimeout) = 0;
    /// Only in a national room that has been joined.
    virtual int ChangeRole(int role, const std::string& roomName) = 0;
    virtual int OpenMic() = 0;
    virtual int CloseMic() = 0;
    virtual int OpenSpeaker() = 0;
    virtual int CloseSpeaker() = 0;
    /// 1 when on, 0 when off.
    virtual int GetMicState() = 0;
    virtual int GetSpeakerState() = 0;
    virtual int SetMicVolume(int value) = 0;
    virtual int SetSpeakerVolume(int value) = 0;
    virtual int SetServerInfo(const std::string& url, const std::string& extra) = 0;
    /// Switches the microphone or the speaker of one joined room.
    virtual int EnableRoomMic(const std::string& roomName, bool on) = 0;
    virtual int EnableRoomSpeaker(const std::string& roomName, bool on) = 0;
    /// Raises the completions that are due.
    virtual int Poll() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
};

}  // namespace kestrel
