#pragma once
// The one screen the client shows before the scripts take over: background, logo, status line with
// progress bar and speed line, one- and two-button prompts, the user-agreement, platform-settings
// and permission panels. The view is the packaged template "CSWindow/Prefabs/HotFixView", built
// on first use and kept across scene loads until OnDestroy. All static; scripts call it too.
// Thread: main.

#include <map>
#include <memory>
#include <string>

#include "common/Events.h"

namespace kestrel {
class GameObject;
class RectTransform;
class SettingsSection;
class Text;
class Texture2D;
class Image;
}  // namespace kestrel

namespace ardenvale {

class HotFixWindow {
public:
    static constexpr const char* kViewPath = "CSWindow/Prefabs/HotFixView";

    /// Release settings: the user-agreement and privacy pages (section "HotFixWindow").
    /// Background and logo images of the window, fetched by the launch sequence; OnDestroy
    /// destroys and clears them.
    static inline std::shared_ptr<kestrel::Texture2D> DynamicTexture;
    static inline std::shared_ptr<kestrel::Texture2D> DynamicLogo;
    static inline std::string UserAgreementUrl;
    static inline std::string PrivacyPolicyUrl;
    static void ApplySettings(const kestrel::SettingsSection& section);

    static void ShowSettPlatPanel(EventWithBool evt);
    static void ShowLogo(const std::string& logo);
    static void ShowTipsPermissionPanel(EventWithBool evt);
    static void ShowUserAgreementPanel(EventWithBool evt);
    static void ShowTipsOneKey(const std::string& text, EventWithBool evt, bool showBackGround);
    static void ShowTipsTwoKey(const std::string& text, EventWithBool evt, bool showBackGround);
    /// The two-button panel whatever IsHotfixNow says: for a question that, answered by itself,
    /// would only repeat what just failed.
    static void ShowTipsTwoKeyPanel(const std::string& text, EventWithBool evt, bool showBackGround);
    static void ShowBubbleTips(const std::string& text, bool showBackGround);
    static void SetVersionValue(int localVersions, int newVersions);
    static void OnDestroy();
    static void OnCompleteLoading();
    static void ShowDynamicPanel();
    static void SetSliderShow(bool show);
    static void SetdownloadSpeedTxt(const std::string& text);
    static void SetSliderValue(float fillAmount);
    static void OnResLoading(float percent, const std::string& language);

    /// The version label text: "1001013" → "1.0.01013" (at least 7 digits, digits past 7 dropped).
    static std::string VersionText(int version);
    /// The built view, or null.
    static std::shared_ptr<kestrel::GameObject> View();
    /// The selected panel's name ("" when none).
    static const std::string& SelectedPanel();
};

}  // namespace ardenvale
