/*
 * Runs the client's start-up as a chain of coroutines, each handing on to the next either directly
 * or through a panel's callback. LaunchRoutine picks the panels to show, ShowHotFixWindow loads
 * the images, Start2 settles the platform ids, and OnConnectSeverConfig fetches the server
 * configuration and then brings up the update manager. Results travel through static members of
 * the configuration and window classes, so the order of the steps matters. Panel callbacks hold
 * only a weak reference to the component.
 */
#include "launch/LaunchMono.h"

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture2D.h"
#include "platform/SDKManager.h"
#include "update/HotFixManager.h"
#include "update/HotFixWindow.h"

namespace ardenvale {

using kestrel::WebRequest;

bool LaunchMono::CheckValidationResult(const void*, const kestrel::CertificateInfo&,
                                       const std::vector<std::string>&, kestrel::SslPolicyErrors errors) {
    return errors == kestrel::SslPolicyErrors::None;
}

void LaunchMono::Start() {
    StartCoroutine(LaunchRoutine());
}

// Locks the weak reference and casts it back before starting the member routine. An expired
// reference or another type gives null, and the call then does nothing.
void LaunchMono::StartOn(const std::weak_ptr<kestrel::Object>& self,
                         kestrel::Routine (LaunchMono::*routine)()) {
    auto launch = std::dynamic_pointer_cast<LaunchMono>(self.lock());
    if (kestrel::IsNull(launch)) return;
    launch->StartCoroutine((launch.get()->*routine)());
}

kestrel::Routine LaunchMono::LaunchRoutine() {
    struct Closure {
        bool isUser = false;
    } closure;
    if (!LaunchGame) co_return;  // a later launch component in the same process does nothing
    // Cleared before the first co_await, so a second component that starts while this one is
    // waiting also stops at the check above.
    LaunchGame = false;
    AssetDataPath::StartPlatform = [] { SDKManager::GetInstance(); };
    AssetDataPath::GetInstance();

    auto marker = WebRequest::Get(AssetDataPath::StreamingAssetsPath + "platform");
    co_await marker;
    // The marker's content is not read: a request without an error is what turns the platform
    // panel on.
    AssetDataPath::isWWWPlatform = marker.error().empty();

    // The agreement is due only when the build asks for it and the stored value is 0, which is
    // also the default when nothing has been stored.
    closure.isUser = AssetDataPath::isUserAgreement && kestrel::PlayerPrefs::GetInt("UserAgreement", 0) == 0;
    std::weak_ptr<kestrel::Object> self = weak_from_this();
    auto showWindow = [self](bool) { StartOn(self, &LaunchMono::ShowHotFixWindow); };
    if (AssetDataPath::isWWWPlatform) {
        bool isUser = closure.isUser;
        // The platform panel comes first, and its callback opens the agreement panel or goes
        // straight on to the images. The flag is captured by value because this coroutine can
        // finish before the player answers.
        HotFixWindow::ShowSettPlatPanel([isUser, showWindow](bool b) {
            if (isUser)
                HotFixWindow::ShowUserAgreementPanel(showWindow);
            else
                showWindow(b);
        });
    } else if (closure.isUser) {
        HotFixWindow::ShowUserAgreementPanel(showWindow);
    } else {
        StartCoroutine(ShowHotFixWindow());
    }
}

kestrel::Routine LaunchMono::ShowHotFixWindow() {
    SDKManager::GetInstance()->MsdkApi->AfSdk_Event("Init");
    int loadingIndex = 1;
    {
        auto request = WebRequest::Get(AssetDataPath::StreamingAssetsPath + AssetDataPath::ResObscur +
                                       "Loading" + std::to_string(loadingIndex) + ".png");
        co_await request;
        DynamicTexture = request.texture();
    }
    // Without a logo, Start2 follows at once and skips its own two-second wait, as both test the
    // same flag.
    if (!AssetDataPath::IsLogo) {
        StartCoroutine(Start2());
        co_return;
    }
    {
        auto request =
            WebRequest::Get(AssetDataPath::StreamingAssetsPath + AssetDataPath::ResObscur + "HotFixLogo.png");
        co_await request;
        DynamicLogo = request.texture();
    }
    HotFixWindow::ShowLogo("Logo");
    StartCoroutine(Start2());
}

kestrel::Routine LaunchMono::Start2() {
    if (AssetDataPath::IsLogo) co_await kestrel::WaitForSecondsRealtime{2.0f};
    L::Log("Reading ServerConfig!");
    if (AssetDataPath::ChannelStatus != AssetDataPath::Channel::Vietnamese)
        HotFixWindow::ShowBubbleTips(L::Language(L::TextId::ConnectingServerConfig), false);

    {
        std::string address = AssetDataPath::StreamingAssetsPath + AssetDataPath::ResObscur + "AppConfig";
        auto request = WebRequest::Get(address);
        co_await request;
        // A package without a readable app configuration keeps the ids it has and still reaches the
        // configuration server; the broken package is reported.
        if (!request.error().empty()) {
            L::LogError("LaunchMono.Start2: AppConfig " + address + " " + request.error());
        } else {
            try {
                ServerConfig::ReadAppConfig(request.text());
            } catch (const std::exception& e) {
                L::LogError(std::string("LaunchMono.Start2: AppConfig ") + e.what());
            }
        }
    }

    std::string sdkConfig = SDKManager::GetInstance()->MsdkApi->GetDic("AppConfig");
    auto dash = sdkConfig.find('-');
    // Splits at the first dash: "12-34-5" gives PlatId "12" and DitchId "34-5". With no dash, or
    // one at the very start, both ids keep their earlier values.
    if (dash != std::string::npos && dash > 0) {
        ServerConfig::PlatId = sdkConfig.substr(0, dash);
        ServerConfig::DitchId = sdkConfig.substr(dash + 1);
    }
    co_await OnConnectSeverConfig();
}

// Only a failed request leads to the retry panel, which runs this whole routine again. A URL that
// cannot be built or a reply that cannot be parsed throws instead.
kestrel::Routine LaunchMono::OnConnectSeverConfig() {
    // Installed before the request below so that the certificate check already applies to it.
    kestrel::CertificateValidation::SetCallback(
        [](const kestrel::CertificateInfo& certificate, kestrel::SslPolicyErrors errors) {
            return CheckValidationResult(nullptr, certificate, certificate.chainSubjects, errors);
        });
    std::string url;
    try {
        url = ServerConfig::SeverConfigUrl();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("LaunchMono.OnConnectSeverConfig:") + e.what());
    }
    auto request = WebRequest::Get(url);
    co_await request;
    if (request.error().empty()) {
        std::string text = request.text();
        try {
            ServerConfig::ReadServerConfig(text);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("LaunchMono.OnConnectSeverConfig:") + e.what() + "\n>" +
                                     url + "\n>" + text);
        }
        // Reached only once the server configuration has been read without an exception.
        HotFixManager::GetInstance();
        co_return;
    }
    L::LogError("Read ServerConfig Failure:" + url + "\n>" + request.error());
    std::weak_ptr<kestrel::Object> self = weak_from_this();
    HotFixWindow::ShowTipsOneKey(
        L::Language(L::TextId::ServerConfigFailed),
        [self](bool) { StartOn(self, &LaunchMono::OnConnectSeverConfig); }, false);
}

void LaunchMono::OnApplicationPause(bool b) {
    // The listener gets one string, "OnApplicationPause,1" on pause and "OnApplicationPause,0" on
    // resume.
    SDKManager::GetInstance()->CallBack(std::string("OnApplicationPause,") + (b ? "1" : "0"));
}

}  // namespace ardenvale
