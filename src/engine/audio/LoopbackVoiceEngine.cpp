/*
 * Simulates the voice service in memory. Calls are first recorded as text, then checked against
 * the current state and answered with a code at once. Joins, quits and role changes that pass the
 * checks only queue a pending entry, whose due time and final code are fixed at that moment. Poll
 * later takes the due entries, and Complete applies each one to the room table before telling the
 * handlers. The order of calls is SetAppInfo, Init, SetMode, then joining a room, with Poll needed
 * before the room counts as joined.
 */
#include "engine/audio/LoopbackVoiceEngine.h"

#include <charconv>
#include <exception>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kestrel {

namespace {

std::string Flag(bool on) {
    return on ? "1" : "0";
}

template <class F>
void Guarded(F&& f) {
    Debug::Guarded(std::forward<F>(f), "a voice completion handler");
}

}  // namespace

double LoopbackVoiceEngine::Now() {
    return Engine::Get().clock()->Now();
}

void LoopbackVoiceEngine::Record(std::string call) {
    calls_.push_back(std::move(call));
}

// Holds one code per kind, so a second call before the first is used replaces it. The code is
// taken when the next request is queued, not when it completes, so entries already pending keep
// theirs.
void LoopbackVoiceEngine::FailNext(Completion kind, int code) {
    failNext_[kind] = code;
}

int LoopbackVoiceEngine::SetAppInfo(const std::string& appId, const std::string& appKey,
                                    const std::string& openId) {
    // The key is a secret: it is not recorded.
    Record("SetAppInfo(" + appId + "," + openId + ")");
    if (appId.empty() || openId.empty()) return VoiceCode::kInvalidArgument;
    int64_t id = 0;
    auto [end, ec] = std::from_chars(openId.data(), openId.data() + openId.size(), id);
    // The whole string must parse to a positive number: "42" gives 42, while "42x", "0" or a value
    // too big for int64_t falls back to the counter.
    bool numeric = ec == std::errc() && end == openId.data() + openId.size() && id > 0;
    // The counter moves on at each fallback, so setting the same non-numeric open id twice yields
    // two different member ids, for example 1 and then 2.
    memberId_ = numeric ? id : nextMemberId_++;
    hasAppInfo_ = true;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::Init() {
    Record("Init()");
    if (!hasAppInfo_) return VoiceCode::kNoAppInfo;
    initialised_ = true;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::SetMode(int mode) {
    Record("SetMode(" + std::to_string(mode) + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (mode != kRealTimeMode) return VoiceCode::kInvalidArgument;
    mode_ = mode;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::JoinNationalRoom(const std::string& roomName, int role, int msTimeout) {
    Record("JoinNationalRoom(" + roomName + "," + std::to_string(role) + "," + std::to_string(msTimeout) +
           ")");
    if (role != kRoleAnchor && role != kRoleAudience) return VoiceCode::kInvalidArgument;
    return JoinRoom(roomName, true, role, msTimeout);
}

int LoopbackVoiceEngine::JoinTeamRoom(const std::string& roomName, int msTimeout) {
    Record("JoinTeamRoom(" + roomName + "," + std::to_string(msTimeout) + ")");
    return JoinRoom(roomName, false, 0, msTimeout);
}

int LoopbackVoiceEngine::JoinRoom(const std::string& roomName, bool national, int role, int msTimeout) {
    if (!initialised_) return VoiceCode::kNotInitialised;
    // The mode starts at -1 and SetMode stores nothing but kRealTimeMode (0), so a negative value
    // means no mode was chosen.
    if (mode_ < 0) return VoiceCode::kNoMode;
    if (roomName.empty()) return VoiceCode::kInvalidArgument;
    if (rooms_.count(roomName)) return VoiceCode::kAlreadyInRoom;
    Room room;
    room.national = national;
    room.role = role;
    // The room is entered before the join completes, with joined still false. That makes a second
    // join answer kAlreadyInRoom, while quits, role changes and room switches answer kNotInRoom
    // until Poll confirms it.
    rooms_[roomName] = room;
    Queue(Completion::Join, roomName, role, msTimeout, VoiceCode::kJoinRoomSuccess);
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::QuitRoom(const std::string& roomName, int msTimeout) {
    Record("QuitRoom(" + roomName + "," + std::to_string(msTimeout) + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    auto it = rooms_.find(roomName);
    if (it == rooms_.end() || !it->second.joined) return VoiceCode::kNotInRoom;
    // The room stays in the table and still counts as joined until this completion succeeds.
    Queue(Completion::Quit, roomName, it->second.role, msTimeout, VoiceCode::kQuitRoomSuccess);
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::ChangeRole(int role, const std::string& roomName) {
    Record("ChangeRole(" + std::to_string(role) + "," + roomName + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (role != kRoleAnchor && role != kRoleAudience) return VoiceCode::kInvalidArgument;
    auto it = rooms_.find(roomName);
    if (it == rooms_.end() || !it->second.joined) return VoiceCode::kNotInRoom;
    if (!it->second.national) return VoiceCode::kWrongRoomType;
    // Role changes have no time-out, hence the 0. The room keeps its old role until the completion
    // is applied.
    Queue(Completion::ChangeRole, roomName, role, 0, VoiceCode::kChangeRoleSuccess);
    return VoiceCode::kOk;
}

void LoopbackVoiceEngine::Queue(Completion kind, const std::string& room, int role, int msTimeout,
                                int successCode) {
    Pending p{kind, room, role, Now() + latency_, successCode};
    // With a latency of 2 s and a time-out of 500 ms the entry falls due after 0.5 s with
    // kTimeout. A latency of exactly 0.5 s is not over the limit and still succeeds.
    if (msTimeout > 0 && latency_ * 1000.0 > msTimeout) {
        p.due = Now() + msTimeout / 1000.0;
        p.code = VoiceCode::kTimeout;
    }
    // Looked up after the time-out so that a forced code wins over kTimeout, though the earlier
    // due time stays. Erasing the entry limits it to one request.
    if (auto it = failNext_.find(kind); it != failNext_.end()) {
        p.code = it->second;
        failNext_.erase(it);
    }
    pending_.push_back(std::move(p));
}

int LoopbackVoiceEngine::OpenMic() {
    Record("OpenMic()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    micOn_ = true;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::CloseMic() {
    Record("CloseMic()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    micOn_ = false;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::OpenSpeaker() {
    Record("OpenSpeaker()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    speakerOn_ = true;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::CloseSpeaker() {
    Record("CloseSpeaker()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    speakerOn_ = false;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::GetMicState() {
    Record("GetMicState()");
    return initialised_ && micOn_ ? 1 : 0;
}

int LoopbackVoiceEngine::GetSpeakerState() {
    Record("GetSpeakerState()");
    return initialised_ && speakerOn_ ? 1 : 0;
}

int LoopbackVoiceEngine::SetMicVolume(int value) {
    Record("SetMicVolume(" + std::to_string(value) + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (value < -1000 || value > 1000) return VoiceCode::kInvalidArgument;
    micVolume_ = value;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::SetSpeakerVolume(int value) {
    Record("SetSpeakerVolume(" + std::to_string(value) + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (value < 0) return VoiceCode::kInvalidArgument;
    speakerVolume_ = value;
    return VoiceCode::kOk;
}

// Accepted before Init as well; `extra` appears only in the recorded call.
int LoopbackVoiceEngine::SetServerInfo(const std::string& url, const std::string& extra) {
    Record("SetServerInfo(" + url + "," + extra + ")");
    serverUrl_ = url;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::EnableRoomMic(const std::string& roomName, bool on) {
    Record("EnableRoomMic(" + roomName + "," + Flag(on) + ")");
    auto it = rooms_.find(roomName);
    // No separate Init check is needed, because a room can only be joined after Init.
    if (it == rooms_.end() || !it->second.joined) return VoiceCode::kNotInRoom;
    it->second.micOn = on;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::EnableRoomSpeaker(const std::string& roomName, bool on) {
    Record("EnableRoomSpeaker(" + roomName + "," + Flag(on) + ")");
    auto it = rooms_.find(roomName);
    if (it == rooms_.end() || !it->second.joined) return VoiceCode::kNotInRoom;
    it->second.speakerOn = on;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::Poll() {
    // Completions queued by the handlers called here wait for the next Poll.
    double now = Now();
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (auto& p : pending_)
        (p.due <= now ? due : later).push_back(std::move(p));
    // Replaced before any handler runs, so a handler that joins or quits appends to this list and
    // cannot disturb the loop over `due`.
    pending_ = std::move(later);
    for (const auto& p : due)
        Complete(p);
    return VoiceCode::kOk;
}

void LoopbackVoiceEngine::Complete(const Pending& p) {
    switch (p.kind) {
        case Completion::Join: {
            auto it = rooms_.find(p.room);
            if (p.code == VoiceCode::kJoinRoomSuccess) {
                if (it != rooms_.end()) it->second.joined = true;
            } else if (it != rooms_.end() && !it->second.joined) {
                // Removed before the handlers are called, so a handler can ask for the same room
                // again straight away.
                rooms_.erase(it);
            }
            // The member id is read now rather than at queuing, so a SetAppInfo in between changes
            // what handlers receive.
            for (auto& h : OnJoinRoomComplete.Snapshot())
                Guarded([&] { h(p.code, p.room, memberId_); });
            break;
        }
        case Completion::Quit:
            // With any other code, such as kTimeout, the room remains joined.
            if (p.code == VoiceCode::kQuitRoomSuccess) rooms_.erase(p.room);
            for (auto& h : OnQuitRoomComplete.Snapshot())
                Guarded([&] { h(p.code, p.room, memberId_); });
            break;
        case Completion::ChangeRole: {
            auto it = rooms_.find(p.room);
            // The room may be gone if a quit completed first. Handlers get the requested role even
            // when the change failed, so they must look at the code.
            if (p.code == VoiceCode::kChangeRoleSuccess && it != rooms_.end()) it->second.role = p.role;
            for (auto& h : OnChangeRoleComplete.Snapshot())
                Guarded([&] { h(p.code, p.room, memberId_, p.role); });
            break;
        }
    }
}

// Sets a flag only; Poll does not consult it, so completions still arrive while paused.
int LoopbackVoiceEngine::Pause() {
    Record("Pause()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    paused_ = true;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::Resume() {
    Record("Resume()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    paused_ = false;
    return VoiceCode::kOk;
}

}  // namespace kestrel
