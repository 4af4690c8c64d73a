#pragma once
// The one component through which scripts and framework reach the platform SDK, and through
// which the SDK's Java side reports back (messages to the scene object "SDKManager").
// Lifetime: created on first use on an object that survives scene loads; lives for the process.
// Thread: main.

#include <memory>
#include <string>

#include "common/Events.h"
#include "engine/core/Behaviour.h"
#include "platform/SDKBase.h"

namespace ardenvale {

class SDKManager : public kestrel::Behaviour {
public:
    static SDKManager* GetInstance();

    SDKManager();
    ~SDKManager() override;

    /// The active SDK implementation.
    std::shared_ptr<SDKBase> MsdkApi;
    /// The scripts' listener for every text that comes back from the SDK; never empty.
    EventWithString CallBack;

    void Listen(EventWithString func);
    void PhotoUI(const std::string& sImg, int w, int h, EventWithByte func);
    void AudioUI(const std::string& sFile, EventWithString func);
    void VideoUI(const std::string& sFile, EventWithString func);

    /// Entry point for texts coming back from the SDK.
    void JavaEvent(const std::string& sData);
    /// Entry points delivering a picker's result (an empty text when nothing was picked).
    void SetPhoto(const std::string& sUrl);
    void SetAudio(const std::string& sUrl);
    void SetVideo(const std::string& sUrl);
    /// Prefixes "file://" on Android and iPhone.
    static std::string GetPhonePath(const std::string& path);

    void Awake() override;
    void Update() override;
    void OnApplicationQuit() override;

private:
    kestrel::Routine Cor_Photo(std::string sUrl);

    static inline SDKManager* _instance = nullptr;
    EventWithByte _funcImg;
    EventWithString _funcAudio;
    EventWithString _funcVideo;
};

}  // namespace ardenvale
