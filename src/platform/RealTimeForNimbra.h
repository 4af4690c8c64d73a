#pragma once
// The voice back-end on the engine's voice service (kestrel::VoiceEngine). Each operation answers
// true exactly when the service accepted the call. Joins, quits and role changes report their end
// through `Callback` during Poll():
//   "InitSuccess,"                                          Login succeeded (sent from Login itself)
//   "JoinRoomSuccess,<room>,<member>" / "JoinRoomFail,<room>,<member>"
//   "QuitRoomSuccess,<room>,<member>" / "QuitRoomFail,<member>"
//   "OnChangeRoleSuccess,<room>,<member>,<role>" / "OnChangeRoleFail,<room>,<member>,<role>"
// Every operation goes to the process-wide service (kestrel::VoiceEngine::GetInstance), which
// refuses what needs a login until it is initialised. Thread: main.

#include <memory>

#include "platform/RealTimeBase.h"

namespace kestrel {
class VoiceEngine;
}

namespace ardenvale {

class RealTimeForNimbra : public RealTimeBase {
public:
    RealTimeForNimbra() = default;
    ~RealTimeForNimbra() override;

    /// Obtains the service, sets the application info, initialises and subscribes to the three
    /// completions. `regionID` is not used. False (and no "InitSuccess,") when the service refused.
    bool Login(const std::string& appID, const std::string& appKey, const std::string& openID,
               EventWithString callback, int regionID) override;
    bool AddRequsetEvent(EventWithString callback) override;
    bool OnOpenMic() override;
    bool OnCloseMic() override;
    bool GetMicState() override;
    bool OnOpeSpeake() override;
    bool OnCloseSpeake() override;
    bool GetSpeakerState() override;
    /// Clamped to -150..150 on the WINDOWS platform switch, to -1000..1000 elsewhere.
    bool OnSetMicVolume(int value) override;
    /// Negative values become 0; on WINDOWS values above 100 become 100.
    bool OnSetSpeakerVolume(int value) override;
    bool OnQuitRoom(const std::string& roomName, int msTimeout) override;
    bool OnChangeRole(const std::string& roomName, bool anchor) override;
    /// "Nation" (anchor or audience) or "Team"; any other type answers false. Switches the service
    /// to real-time mode first (only when it is not in that mode already).
    bool OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor,
                    int msTimeout) override;
    /// Server info for the service: (regionId as URL, empty text).
    bool SetServerRegion(const std::string& regionId) override;
    using RealTimeBase::OnSetMicVolume;
    using RealTimeBase::OnSetSpeakerVolume;
    using RealTimeBase::SetServerRegion;
    /// Unsubscribes the completions; the service stays.
    void LoginOut() override;
    bool OnEnableRoomMic(const std::string& roomName, bool enable) override;
    bool OnEnableRoomSpeak(const std::string& roomName, bool enable) override;
    void Poll() override;
    void Pause() override;
    void Resume() override;

    int voiceMode() const { return _voiceMode; }

private:
    /// The service: the one obtained at Login, or the process-wide instance before that.
    kestrel::VoiceEngine& Engine();
    bool SetMode(int mode);
    void Subscribe();
    void Unsubscribe();
    void Report(const std::string& text);

    std::shared_ptr<kestrel::VoiceEngine> _voiceEngine;
    int _voiceMode = -1;
    int joinToken_ = 0;
    int quitToken_ = 0;
    int roleToken_ = 0;
};

}  // namespace ardenvale
