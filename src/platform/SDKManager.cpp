/*
 * Joins scripts to a platform SDK object and routes the texts that come back. Awake picks the
 * implementation and binds four message names to the handlers below. A picker request parks its
 * callback in a slot of its own kind and then calls the SDK; the matching Set handler later finds
 * that callback and delivers the result. General texts pass through JavaEvent, which sorts them by
 * prefix. MsdkApi is filled in Awake, so Awake has to run before Update, quitting or a picker
 * request.
 */
#include "platform/SDKManager.h"

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/SingletonError.h"
#include "engine/core/GameObject.h"
#include "engine/io/File.h"
#include "engine/net/WebRequest.h"
#include "platform/FPS.h"
#include "platform/SDKForAndroid.h"

namespace ardenvale {

// The returned pointer is filled by Awake, not here, so this relies on AddComponent running Awake
// before it returns.
SDKManager* SDKManager::GetInstance() {
    if (!kestrel::IsNull(_instance)) return _instance;
    auto go = kestrel::GameObject::Create("SDKManager");
    kestrel::GameObject::DontDestroyOnLoad(go);
    go->AddComponent<SDKManager>();
    return _instance;
}

SDKManager::SDKManager() : CallBack([](const std::string&) {}) {}

// The test keeps a duplicate that Awake turned away from wiping the pointer to the live instance.
SDKManager::~SDKManager() {
    if (_instance == this) _instance = nullptr;
}

void SDKManager::Awake() {
    if (!kestrel::IsNull(_instance) && _instance != this) throw SingletonError();
    _instance = this;
    if (AssetDataPath::IsSDK)
        MsdkApi = std::make_shared<SDKForAndroid>();
    else
        MsdkApi = std::make_shared<SDKBase>();
    RegisterMessage("JavaEvent", [this](const std::string& s) { JavaEvent(s); });
    RegisterMessage("SetPhoto", [this](const std::string& s) { SetPhoto(s); });
    RegisterMessage("SetAudio", [this](const std::string& s) { SetAudio(s); });
    RegisterMessage("SetVideo", [this](const std::string& s) { SetVideo(s); });
}

void SDKManager::Update() {
    MsdkApi->Update();
}

void SDKManager::OnApplicationQuit() {
    MsdkApi->OnApplicationQuit();
}

// An empty listener becomes a function that does nothing, which lets JavaEvent call CallBack
// without testing it.
void SDKManager::Listen(EventWithString func) {
    CallBack = func ? std::move(func) : [](const std::string&) {};
}

// The callback is stored before the SDK is called, so a reply arriving during the call already
// finds it. A second request replaces a callback still waiting, and an empty one drops it and
// opens no picker.
void SDKManager::PhotoUI(const std::string& sImg, int w, int h, EventWithByte func) {
    _funcImg = std::move(func);
    if (_funcImg) MsdkApi->PhotoUI(sImg, w, h);
}

void SDKManager::AudioUI(const std::string& sFile, EventWithString func) {
    _funcAudio = std::move(func);
    if (_funcAudio) MsdkApi->AudioUI(sFile);
}

void SDKManager::VideoUI(const std::string& sFile, EventWithString func) {
    _funcVideo = std::move(func);
    if (_funcVideo) MsdkApi->VideoUI(sFile);
}

void SDKManager::JavaEvent(const std::string& sData) {
    // The comma belongs to the prefix: "SetDic,a,b" hands "a,b" to SetDic, while a bare "SetDic"
    // goes to CallBack.
    static const std::string kSetDic = "SetDic,";
    static const std::string kScreenLog = "ScreenLog,";
    if (sData.rfind(kSetDic, 0) == 0)
        MsdkApi->SetDic(sData.substr(kSetDic.size()));
    else if (sData.rfind(kScreenLog, 0) == 0)
        FPS::Log(sData.substr(kScreenLog.size()));
    else
        CallBack(sData);
}

std::string SDKManager::GetPhonePath(const std::string& path) {
    if (AssetDataPath::OS == AssetDataPath::OperatingSystem::ANDROID ||
        AssetDataPath::OS == AssetDataPath::OperatingSystem::IOS)
        return "file://" + path;
    return path;
}

void SDKManager::SetPhoto(const std::string& sUrl) {
    if (sUrl.empty()) {
        // The slot is emptied before the callback runs, so a callback that starts another pick
        // keeps its new registration.
        if (auto f = std::exchange(_funcImg, nullptr)) f({});
        return;
    }
    StartCoroutine(Cor_Photo(sUrl));
}

// The path is taken by value because the coroutine can outlive the string its caller passed.
kestrel::Routine SDKManager::Cor_Photo(std::string sUrl) {
    std::string url = GetPhonePath(sUrl);
    L::Log("Kestrel.SDKManager.Cor_Photo:" + url);
    Bytes bytes;
    if (AssetDataPath::OS == AssetDataPath::OperatingSystem::ANDROID ||
        AssetDataPath::OS == AssetDataPath::OperatingSystem::IOS) {
        auto request = kestrel::WebRequest::Get(url);
        co_await request;
        if (!request.error().empty())
            L::LogError("Kestrel.SDKManager.Cor_Photo:" + url + " " + request.error());
        else
            bytes = request.data();
    } else {
        try {
            bytes = kestrel::File::ReadAllBytes(url);
        } catch (const std::exception& e) {
            L::LogError(std::string("Kestrel.SDKManager.Cor_Photo:") + e.what());
        }
    }
    // Reached after a failed read too, with empty bytes, so the requester gets an answer either
    // way.
    if (auto f = std::exchange(_funcImg, nullptr)) f(bytes);
}

void SDKManager::SetAudio(const std::string& sUrl) {
    if (sUrl.empty()) {
        if (auto f = std::exchange(_funcAudio, nullptr)) f({});
        return;
    }
    // Unlike the photo callback, this one stays registered after a path is delivered; an empty
    // text or a new request replaces it.
    if (_funcAudio) _funcAudio(GetPhonePath(sUrl));
}

void SDKManager::SetVideo(const std::string& sUrl) {
    if (sUrl.empty()) {
        if (auto f = std::exchange(_funcVideo, nullptr)) f({});
        return;
    }
    if (_funcVideo) _funcVideo(GetPhonePath(sUrl));
}

}  // namespace ardenvale
