/*
 * Imitates a voice service inside the process: calls are recorded, checked and answered at once
 * with a code, while joins, quits and role changes finish later. The order needed is SetAppInfo,
 * Init, SetMode, then a join; quitting or changing role needs a room whose join has completed.
 * Queue gives each accepted request a due time and a result code. Poll takes the requests that are
 * due, and Complete updates the rooms and raises the event, so nothing completes unless Poll is
 * called. Microphone and speaker are only flags and numbers here.
 */
#include "engine/audio/LoopbackVoiceEngine.h"

#include <charconv>
#include <exception>
#include <limits>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kestrel {

namespace {

std::string Flag(bool on) {
    return on ? "1" : "0";
}

// Calls every handler of `event`, each guarded on its own.
template <class... Params, class... Args>
void Raise(const VoiceEvent<Params...>& event, const Args&... args) {
    for (auto& h : event.Snapshot())
        Debug::Guarded([&] { h(args...); }, "a voice completion handler");
}

}  // namespace

double LoopbackVoiceEngine::Now() {
    return Engine::Get().clock()->Now();
}

void LoopbackVoiceEngine::Record(std::string call) {
    calls_.push_back(std::move(call));
}

void LoopbackVoiceEngine::FailNext(Completion kind, int code) {
    // One code is held for each kind; a second call before it is used replaces the first.
    failNext_[kind] = code;
}

int LoopbackVoiceEngine::SetAppInfo(const std::string& appId, const std::string& appKey,
                                    const std::string& openId) {
    // The key is a secret: it is not recorded.
    Record("SetAppInfo(" + appId + "," + openId + ")");
    if (appId.empty() || openId.empty()) return VoiceCode::kInvalidArgument;
    int64_t id = 0;
    auto [end, ec] = std::from_chars(openId.data(), openId.data() + openId.size(), id);
    // The whole string must be a positive number to serve as the member id: "42" gives 42, while
    // "42a", "0" or a number too large for int64_t takes the next generated id.
    bool numeric = ec == std::errc() && end == openId.data() + openId.size() && id > 0;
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
    // Checked before JoinRoom, so a bad role gives kInvalidArgument even before Init.
    if (role != kRoleAnchor && role != kRoleAudience) return VoiceCode::kInvalidArgument;
    return JoinRoom(roomName, true, role, msTimeout);
}

int LoopbackVoiceEngine::JoinTeamRoom(const std::string& roomName, int msTimeout) {
    Record("JoinTeamRoom(" + roomName + "," + std::to_string(msTimeout) + ")");
    return JoinRoom(roomName, false, 0, msTimeout);
}

int LoopbackVoiceEngine::JoinRoom(const std::string& roomName, bool national, int role, int msTimeout) {
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (mode_ < 0) return VoiceCode::kNoMode;
    if (roomName.empty()) return VoiceCode::kInvalidArgument;
    // The entry exists from the request on, so a second join is refused even while the first is
    // still pending.
    if (rooms_.count(roomName)) return VoiceCode::kAlreadyInRoom;
    Room room;
    room.national = national;
    room.role = role;
    // Entered before the join completes; JoinedRoom does not return it until Complete marks it
    // joined.
    rooms_[roomName] = room;
    Queue(Completion::Join, roomName, role, msTimeout, VoiceCode::kJoinRoomSuccess);
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::QuitRoom(const std::string& roomName, int msTimeout) {
    Record("QuitRoom(" + roomName + "," + std::to_string(msTimeout) + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    Room* room = JoinedRoom(roomName);
    if (!room) return VoiceCode::kNotInRoom;
    // The room stays joined until the completion is polled, so calls on it still work in the
    // meantime.
    Queue(Completion::Quit, roomName, room->role, msTimeout, VoiceCode::kQuitRoomSuccess);
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::ChangeRole(int role, const std::string& roomName) {
    Record("ChangeRole(" + std::to_string(role) + "," + roomName + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (role != kRoleAnchor && role != kRoleAudience) return VoiceCode::kInvalidArgument;
    Room* room = JoinedRoom(roomName);
    if (!room) return VoiceCode::kNotInRoom;
    if (!room->national) return VoiceCode::kWrongRoomType;
    // Only requested here; the stored role changes in Complete.
    Queue(Completion::ChangeRole, roomName, role, 0, VoiceCode::kChangeRoleSuccess);
    return VoiceCode::kOk;
}

void LoopbackVoiceEngine::Queue(Completion kind, const std::string& room, int role, int msTimeout,
                                int successCode) {
    Pending p{kind, room, role, Now() + latency_, successCode};
    // A timeout of 0 or less means no limit. With a latency of 0.5 s and a timeout of 200 ms, 500
    // > 200, so the request completes after 0.2 s with kTimeout.
    if (msTimeout > 0 && latency_ * 1000.0 > msTimeout) {
        p.due = Now() + msTimeout / 1000.0;
        p.code = VoiceCode::kTimeout;
    }
    // Applied last, so a code set by FailNext replaces success and timeout alike, but the due time
    // stays. It is used up by one request.
    if (auto it = failNext_.find(kind); it != failNext_.end()) {
        p.code = it->second;
        failNext_.erase(it);
    }
    pending_.push_back(std::move(p));
}

// Null both for an unknown room and for one still being joined. The pointer is good only until the
// room is erased.
LoopbackVoiceEngine::Room* LoopbackVoiceEngine::JoinedRoom(const std::string& roomName) {
    auto it = rooms_.find(roomName);
    return it != rooms_.end() && it->second.joined ? &it->second : nullptr;
}

int LoopbackVoiceEngine::Switch(const char* call, bool& state, bool on) {
    Record(std::string(call) + "()");
    if (!initialised_) return VoiceCode::kNotInitialised;
    state = on;
    return VoiceCode::kOk;
}

// Both limits are allowed values. A value outside them is refused, not clamped, and the old volume
// stays.
int LoopbackVoiceEngine::SetVolume(const char* call, int& volume, int value, int lowest, int highest) {
    Record(std::string(call) + "(" + std::to_string(value) + ")");
    if (!initialised_) return VoiceCode::kNotInitialised;
    if (value < lowest || value > highest) return VoiceCode::kInvalidArgument;
    volume = value;
    return VoiceCode::kOk;
}

// The member pointer selects which flag of the room to set. No check for Init is needed, since a
// room cannot be joined without it.
int LoopbackVoiceEngine::SwitchRoom(const char* call, const std::string& roomName, bool Room::*state,
                                    bool on) {
    Record(std::string(call) + "(" + roomName + "," + Flag(on) + ")");
    Room* room = JoinedRoom(roomName);
    if (!room) return VoiceCode::kNotInRoom;
    room->*state = on;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::OpenMic() {
    return Switch("OpenMic", micOn_, true);
}
int LoopbackVoiceEngine::CloseMic() {
    return Switch("CloseMic", micOn_, false);
}
int LoopbackVoiceEngine::OpenSpeaker() {
    return Switch("OpenSpeaker", speakerOn_, true);
}
int LoopbackVoiceEngine::CloseSpeaker() {
    return Switch("CloseSpeaker", speakerOn_, false);
}

int LoopbackVoiceEngine::GetMicState() {
    Record("GetMicState()");
    // 0 means either switched off or not initialised; the result does not tell which.
    return initialised_ && micOn_ ? 1 : 0;
}

int LoopbackVoiceEngine::GetSpeakerState() {
    Record("GetSpeakerState()");
    return initialised_ && speakerOn_ ? 1 : 0;
}

int LoopbackVoiceEngine::SetMicVolume(int value) {
    return SetVolume("SetMicVolume", micVolume_, value, -1000, 1000);
}
int LoopbackVoiceEngine::SetSpeakerVolume(int value) {
    // Only negative values can be refused, as the upper limit is the largest int.
    return SetVolume("SetSpeakerVolume", speakerVolume_, value, 0, std::numeric_limits<int>::max());
}

// Accepted before Init as well; `extra` is recorded but not kept.
int LoopbackVoiceEngine::SetServerInfo(const std::string& url, const std::string& extra) {
    Record("SetServerInfo(" + url + "," + extra + ")");
    serverUrl_ = url;
    return VoiceCode::kOk;
}

int LoopbackVoiceEngine::EnableRoomMic(const std::string& roomName, bool on) {
    return SwitchRoom("EnableRoomMic", roomName, &Room::micOn, on);
}
int LoopbackVoiceEngine::EnableRoomSpeaker(const std::string& roomName, bool on) {
    return SwitchRoom("EnableRoomSpeaker", roomName, &Room::speakerOn, on);
}

int LoopbackVoiceEngine::Poll() {
    // Completions queued by the handlers called here wait for the next Poll.
    double now = Now();
    std::vector<Pending> due;
    std::vector<Pending> later;
    // Requests due in the same Poll complete in the order they were queued, not by due time: a
    // join due at 1.0 s still comes before a later request due at 0.2 s.
    for (auto& p : pending_)
        (p.due <= now ? due : later).push_back(std::move(p));
    // Must be set before the handlers run, because what they queue is appended to pending_ and
    // would be overwritten by a later assignment.
    pending_ = std::move(later);
    for (const auto& p : due)
        Complete(p);
    return VoiceCode::kOk;
}

// The room state changes before the event is raised, so a handler sees the result and can, for
// example, join again a room it has just quit.
void LoopbackVoiceEngine::Complete(const Pending& p) {
    switch (p.kind) {
        case Completion::Join: {
            auto it = rooms_.find(p.room);
            if (p.code == VoiceCode::kJoinRoomSuccess) {
                if (it != rooms_.end()) it->second.joined = true;
            } else if (it != rooms_.end() && !it->second.joined) {
                // A failed join removes its entry, otherwise the name would stay blocked with
                // kAlreadyInRoom.
                rooms_.erase(it);
            }
            Raise(OnJoinRoomComplete, p.code, p.room, memberId_);
            break;
        }
        case Completion::Quit:
            // A failed quit leaves the room joined.
            if (p.code == VoiceCode::kQuitRoomSuccess) rooms_.erase(p.room);
            Raise(OnQuitRoomComplete, p.code, p.room, memberId_);
            break;
        case Completion::ChangeRole: {
            auto it = rooms_.find(p.room);
            // The room may have been quit while the change was pending, hence the lookup. On
            // failure the old role stays, yet the event still carries the requested one.
            if (p.code == VoiceCode::kChangeRoleSuccess && it != rooms_.end()) it->second.role = p.role;
            Raise(OnChangeRoleComplete, p.code, p.room, memberId_, p.role);
            break;
        }
    }
}

int LoopbackVoiceEngine::Pause() {
    // Only sets the flag; Poll does not look at it, so completions still arrive while paused.
    return Switch("Pause", paused_, true);
}
int LoopbackVoiceEngine::Resume() {
    return Switch("Resume", paused_, false);
}

}  // namespace kestrel
