#pragma once
// The voice service on the desktop: rooms, roles, microphone and speaker live in this process, and
// joins, quits and role changes complete during Poll() with the service's codes, as on a device.
//
// Rules, as the service applies them:
//   - SetAppInfo needs an app id and an open id; Init needs the application info. Init again is
//     accepted (a new login). The member id is the open id when it is a decimal number, otherwise
//     a number the service gives out (from 1).
//   - Rooms need Init and a mode (SetMode(kRealTimeMode)). A room already joined or joining answers
//     kAlreadyInRoom. Quitting or changing the role of a room that is not joined answers
//     kNotInRoom; a role change in a team room answers kWrongRoomType.
//   - An accepted join, quit or role change completes at the first Poll at or after the latency
//     (engine clock seconds, SetLatency; default 0: the next Poll). A join or quit whose latency
//     exceeds its time-out (milliseconds; 0 or less: none) completes at the time-out with
//     kTimeout; a timed-out join leaves no room.
//   - FailNext makes the next completion of one kind end with a failure code; the room state then
//     stays as it was (a failed join leaves no room).
//   - Microphone volume -1000..1000, speaker volume 0 or more; other values answer kInvalidArgument.
//
// Every call is recorded as text ("JoinNationalRoom(r1,1,5000)"), in order, for tests and tools.
// Thread: main only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/VoiceEngine.h"

namespace kestrel {

class LoopbackVoiceEngine : public VoiceEngine {
public:
    enum class Completion { Join, Quit, ChangeRole };

    struct Room {
        bool national = false;
        bool joined = false;  // false while the join is pending
        int role = 0;         // national rooms: kRoleAnchor or kRoleAudience
        bool micOn = true;
        bool speakerOn = true;
    };

    // Test and tool controls.
    void SetLatency(double seconds) { latency_ = seconds; }
    /// The next completion of `kind` ends with `code` (a failure code of that kind, or kTimeout).
    void FailNext(Completion kind, int code);
    const std::vector<std::string>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    /// Rooms joined or joining, by name.
    const std::map<std::string, Room>& rooms() const { return rooms_; }
    bool initialised() const { return initialised_; }
    bool paused() const { return paused_; }
    int mode() const { return mode_; }
    int micVolume() const { return micVolume_; }
    int speakerVolume() const { return speakerVolume_; }
    const std::string& serverUrl() const { return serverUrl_; }
    int64_t memberId() const { return memberId_; }
    /// Completions not yet raised.
    size_t pendingCompletions() const { return pending_.size(); }

    // VoiceEngine
    int SetAppInfo(const std::string& appId, const std::string& appKey, const std::string& openId) override;
    int Init() override;
    int SetMode(int mode) override;
    int JoinNationalRoom(const std::string& roomName, int role, int msTimeout) override;
    int JoinTeamRoom(const std::string& roomName, int msTimeout) override;
    int QuitRoom(const std::string& roomName, int msTimeout) override;
    int ChangeRole(int role, const std::string& roomName) override;
    int OpenMic() override;
    int CloseMic() override;
    int OpenSpeaker() override;
    int CloseSpeaker() override;
    int GetMicState() override;
    int GetSpeakerState() override;
    int SetMicVolume(int value) override;
    int SetSpeakerVolume(int value) override;
    int SetServerInfo(const std::string& url, const std::string& extra) override;
    int EnableRoomMic(const std::string& roomName, bool on) override;
    int EnableRoomSpeaker(const std::string& roomName, bool on) override;
    int Poll() override;
    int Pause() override;
    int Resume() override;

private:
    struct Pending {
        Completion kind;
        std::string room;
        int role = 0;
        double due = 0;
        int code = 0;
    };
    void Record(std::string call);
    int JoinRoom(const std::string& roomName, bool national, int role, int msTimeout);
    /// Queues a completion; its code is the success code unless FailNext or the time-out says otherwise.
    void Queue(Completion kind, const std::string& room, int role, int msTimeout, int successCode);
    void Complete(const Pending& p);
    /// The room of this name once its join has completed; null otherwise.
    Room* JoinedRoom(const std::string& roomName);
    /// The calls that need Init and set one state: record `call`, then set `state` to `on`.
    int Switch(const char* call, bool& state, bool on);
    /// Records `call`; needs Init and a value in lowest..highest.
    int SetVolume(const char* call, int& volume, int value, int lowest, int highest);
    /// Sets one switch of a joined room.
    int SwitchRoom(const char* call, const std::string& roomName, bool Room::*state, bool on);
    static double Now();

    std::vector<std::string> calls_;
    std::map<std::string, Room> rooms_;
    std::vector<Pending> pending_;
    std::map<Completion, int> failNext_;
    double latency_ = 0;
    bool hasAppInfo_ = false;
    bool initialised_ = false;
    bool paused_ = false;
    int mode_ = -1;
    bool micOn_ = false;
    bool speakerOn_ = false;
    int micVolume_ = 100;
    int speakerVolume_ = 100;
    std::string serverUrl_;
    int64_t memberId_ = 0;
    int64_t nextMemberId_ = 1;
};

}  // namespace kestrel
