#pragma once
// The component carried by the client's first scene: the entry point of the whole client. Its
// first frame runs the start-up sequence once per process: the test-platform marker, the
// platform-settings and user-agreement panels, the loading and logo images, the packaged app
// configuration and the server configuration (retried at the player's request), then the update
// manager. It forwards application pause and resume to the scripts' SDK listener. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/net/CertificateValidation.h"
#include "update/HotFixWindow.h"

namespace kestrel {
class Texture2D;
}

namespace ardenvale {

class LaunchMono : public kestrel::Behaviour {
public:
    /// Background image of the update window (the window's own slot).
    static inline std::shared_ptr<kestrel::Texture2D>& DynamicTexture = HotFixWindow::DynamicTexture;
    /// Logo image of the update window (the window's own slot).
    static inline std::shared_ptr<kestrel::Texture2D>& DynamicLogo = HotFixWindow::DynamicLogo;

    /// Server-certificate decision installed for the process's HTTPS requests: accepts exactly
    /// when standard validation found no error.
    static bool CheckValidationResult(const void* sender, const kestrel::CertificateInfo& certificate,
                                      const std::vector<std::string>& chain, kestrel::SslPolicyErrors errors);

    void Start() override;
    void OnApplicationPause(bool b) override;

private:
    kestrel::Routine LaunchRoutine();
    kestrel::Routine ShowHotFixWindow();
    kestrel::Routine Start2();
    kestrel::Routine OnConnectSeverConfig();
    /// Starts `routine` on this component if it still exists (panel callbacks may come late).
    static void StartOn(const std::weak_ptr<kestrel::Object>& self,
                        kestrel::Routine (LaunchMono::*routine)());

    static inline bool LaunchGame = true;
};

}  // namespace ardenvale
