/*
 * Translates voice operations into calls on the shared voice service and turns its status codes
 * into bools. Login subscribes three completion handlers, which build result texts and pass them
 * through Report to Callback. Engine() supplies the service to the other operations, fetching it
 * on demand when Login has not done so. The handlers capture this object, so they must be removed
 * before it goes away; the tokens record which ones are registered.
 */
#include "platform/RealTimeForNimbra.h"

#include <algorithm>

#include "common/AssetDataPath.h"
#include "engine/audio/VoiceEngine.h"

namespace ardenvale {

using kestrel::VoiceCode;
using kestrel::VoiceEngine;

namespace {
bool OnWindows() {
    return AssetDataPath::OS == AssetDataPath::OperatingSystem::WINDOWS;
}
int Role(bool anchor) {
    return anchor ? VoiceEngine::kRoleAnchor : VoiceEngine::kRoleAudience;
}
}  // namespace

// The service is shared and may outlive this object, so a handler left behind would call into
// freed memory.
RealTimeForNimbra::~RealTimeForNimbra() {
    Unsubscribe();
}

bool RealTimeForNimbra::Login(const std::string& appID, const std::string& appKey, const std::string& openID,
                              EventWithString callback, int /*regionID*/) {
    Unsubscribe();  // from a service obtained earlier
    _voiceEngine = VoiceEngine::GetInstance();
    // On either refusal the method leaves before touching _openID and Callback, so their earlier
    // values stay, but the old subscriptions are already gone.
    if (_voiceEngine->SetAppInfo(appID, appKey, openID) != VoiceCode::kOk) return false;
    if (_voiceEngine->Init() != VoiceCode::kOk) return false;
    _openID = openID;
    Callback = std::move(callback);
    // Handlers are in place before the success text goes out, so a room joined from within that
    // callback already has its completion reported.
    Subscribe();
    Report("InitSuccess,");
    return true;
}

void RealTimeForNimbra::Subscribe() {
    // Prevents a repeated call from registering handlers twice, which would send each result text
    // twice and lose the first tokens.
    Unsubscribe();
    // For room "r1" and member 7, the success code gives "JoinRoomSuccess,r1,7"; any other code
    // gives "JoinRoomFail,r1,7".
    joinToken_ =
        _voiceEngine->OnJoinRoomComplete.Add([this](int code, const std::string& room, int64_t member) {
            Report((code == VoiceCode::kJoinRoomSuccess ? "JoinRoomSuccess," : "JoinRoomFail,") + room + "," +
                   std::to_string(member));
        });
    quitToken_ =
        _voiceEngine->OnQuitRoomComplete.Add([this](int code, const std::string& room, int64_t member) {
            // The failure text has no room field: member 7 gives "QuitRoomFail,7", so a parser
            // must not expect the same field count as on success.
            if (code == VoiceCode::kQuitRoomSuccess)
                Report("QuitRoomSuccess," + room + "," + std::to_string(member));
            else
                Report("QuitRoomFail," + std::to_string(member));
        });
    roleToken_ = _voiceEngine->OnChangeRoleComplete.Add(
        [this](int code, const std::string& room, int64_t member, int role) {
            Report((code == VoiceCode::kChangeRoleSuccess ? "OnChangeRoleSuccess," : "OnChangeRoleFail,") +
                   room + "," + std::to_string(member) + "," + std::to_string(role));
        });
}

// Token 0 means not subscribed. Resetting all three makes a second call harmless, which matters
// because Login, Subscribe, LoginOut and the destructor all come through here.
void RealTimeForNimbra::Unsubscribe() {
    if (!_voiceEngine) return;
    if (joinToken_) _voiceEngine->OnJoinRoomComplete.Remove(joinToken_);
    if (quitToken_) _voiceEngine->OnQuitRoomComplete.Remove(quitToken_);
    if (roleToken_) _voiceEngine->OnChangeRoleComplete.Remove(roleToken_);
    joinToken_ = quitToken_ = roleToken_ = 0;
}

VoiceEngine& RealTimeForNimbra::Engine() {
    if (!_voiceEngine) _voiceEngine = VoiceEngine::GetInstance();
    return *_voiceEngine;
}

void RealTimeForNimbra::LoginOut() {
    // Only the completions stop. _voiceEngine and Callback are kept, so later operations still
    // reach the service, but their completions are no longer reported until the next successful
    // Login.
    Unsubscribe();
}

void RealTimeForNimbra::Report(const std::string& text) {
    if (Callback) Callback(text);
}

bool RealTimeForNimbra::AddRequsetEvent(EventWithString callback) {
    RequsetPostCallBack = std::move(callback);
    return true;
}

bool RealTimeForNimbra::OnOpenMic() {
    return Engine().OpenMic() == VoiceCode::kOk;
}
bool RealTimeForNimbra::OnCloseMic() {
    return Engine().CloseMic() == VoiceCode::kOk;
}
bool RealTimeForNimbra::GetMicState() {
    // Only the value 1 counts as open; any other state or code the service returns becomes false.
    return Engine().GetMicState() == 1;
}
bool RealTimeForNimbra::OnOpeSpeake() {
    return Engine().OpenSpeaker() == VoiceCode::kOk;
}
bool RealTimeForNimbra::OnCloseSpeake() {
    return Engine().CloseSpeaker() == VoiceCode::kOk;
}
bool RealTimeForNimbra::GetSpeakerState() {
    return Engine().GetSpeakerState() == 1;
}

bool RealTimeForNimbra::OnSetMicVolume(int value) {
    // A request of 400 becomes 150 on Windows and stays 400 elsewhere; -2000 becomes -150 or
    // -1000.
    int limit = OnWindows() ? 150 : 1000;
    return Engine().SetMicVolume(std::clamp(value, -limit, limit)) == VoiceCode::kOk;
}

bool RealTimeForNimbra::OnSetSpeakerVolume(int value) {
    // A request of 250 becomes 100 on Windows and passes unchanged elsewhere, where there is no
    // upper limit here.
    if (OnWindows() && value > 100) value = 100;
    if (value < 0) value = 0;
    return Engine().SetSpeakerVolume(value) == VoiceCode::kOk;
}

bool RealTimeForNimbra::OnQuitRoom(const std::string& roomName, int msTimeout) {
    return Engine().QuitRoom(roomName, msTimeout) == VoiceCode::kOk;
}

bool RealTimeForNimbra::OnChangeRole(const std::string& roomName, bool anchor) {
    return Engine().ChangeRole(Role(anchor), roomName) == VoiceCode::kOk;
}

bool RealTimeForNimbra::SetMode(int mode) {
    // _voiceMode starts at -1 and changes only after the service accepts, so a refused switch is
    // tried again on the next join.
    if (mode == _voiceMode) return true;
    if (Engine().SetMode(mode) != VoiceCode::kOk) return false;
    _voiceMode = mode;
    return true;
}

bool RealTimeForNimbra::OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor,
                                   int msTimeout) {
    if (roomType == "Nation") {
        if (!SetMode(VoiceEngine::kRealTimeMode)) return false;
        return Engine().JoinNationalRoom(roomName, Role(anchor), msTimeout) == VoiceCode::kOk;
    }
    if (roomType == "Team") {
        if (!SetMode(VoiceEngine::kRealTimeMode)) return false;
        // The anchor argument has no effect for this type; only the national room takes a role.
        return Engine().JoinTeamRoom(roomName, msTimeout) == VoiceCode::kOk;
    }
    return false;
}

bool RealTimeForNimbra::SetServerRegion(const std::string& regionId) {
    return Engine().SetServerInfo(regionId, "") == VoiceCode::kOk;
}

bool RealTimeForNimbra::OnEnableRoomMic(const std::string& roomName, bool enable) {
    return Engine().EnableRoomMic(roomName, enable) == VoiceCode::kOk;
}

bool RealTimeForNimbra::OnEnableRoomSpeak(const std::string& roomName, bool enable) {
    return Engine().EnableRoomSpeaker(roomName, enable) == VoiceCode::kOk;
}

void RealTimeForNimbra::Poll() {
    Engine().Poll();
}
void RealTimeForNimbra::Pause() {
    Engine().Pause();
}
void RealTimeForNimbra::Resume() {
    Engine().Resume();
}

}  // namespace ardenvale
