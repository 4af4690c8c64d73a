#include "launch/LaunchMono.h"

#include "engine/io/PlayerPrefs.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture2D.h"
#include "launch/AssetDataPath.h"
#include "launch/L.h"
#include "platform/SDKManager.h"

namespace ardenvale {

void LaunchMono::Start() { StartCoroutine(LaunchRoutine()); }

kestrel::Routine LaunchMono::LaunchRoutine() {
    if (!LaunchGame) co_return;  // a later launch component in the same process does nothing
    LaunchGame = false;
    AssetDataPath::GetInstance();

    auto marker = kestrel::WebRequest::Get(AssetDataPath::StreamingAssetsPath + "platform");
    co_await marker;
    AssetDataPath::isWWWPlatform = marker.error().empty();

    bool isUser = AssetDataPath::isUserAgreement && kestrel::PlayerPrefs::GetInt("UserAgreement", 0) == 0;
    L::Log(std::string("LaunchMono: platform marker ") + (AssetDataPath::isWWWPlatform ? "found" : "absent") +
           (isUser ? ", user agreement required" : ""));
    // The panels, images and server configuration follow once the update window exists.
}

void LaunchMono::OnApplicationPause(bool b) {
    SDKManager::GetInstance()->CallBack(std::string("OnApplicationPause,") + (b ? "1" : "0"));
}

}  // namespace ardenvale
