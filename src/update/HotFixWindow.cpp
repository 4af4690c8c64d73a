#include "update/HotFixWindow.h"

#include <array>

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/ServerConfig.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/Settings.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "platform/SDKManager.h"
#include "ui/BriskButton.h"

namespace ardenvale {

using Brisk::UI::BriskButton;
using kestrel::GameObject;

namespace {

// The state behind the static functions. The part handles are filled by Build and belong to
// `_hotFixView`, so they are replaced or reset together with it.
struct WindowState {
    std::shared_ptr<GameObject> _hotFixView;
    EventWithBool _event;
    bool isInitAll = false;
    std::map<std::string, std::shared_ptr<GameObject>> _panels;
    std::string _sPanelNow;
    std::shared_ptr<GameObject> _slider;
    std::shared_ptr<kestrel::RectTransform> _tfSlider;
    std::shared_ptr<kestrel::RectTransform> _tfSliderAnim;
    std::shared_ptr<kestrel::Text> _downloadSpeedTxt;
    std::shared_ptr<kestrel::Image> _imgSlider;
    std::shared_ptr<kestrel::Text> _textSlider;
};

// Created on first use. Resets assign a new value to this same object, so references to it stay
// valid while its contents change.
WindowState& S() {
    static WindowState s;
    return s;
}

const std::array<const char*, 8> _sPanel = {"MessagePanel",           "OneKeyPanel",  "TwoKeyPanel",
                                            "PermissionPanel",        "Logo",         "UserAgreementPanel",
                                            "UserAgreementTipsPanel", "SettPlatPanel"};

/// The object at `path` below `root`; the template holds every listed object, so a missing one is
/// a broken package.
std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& root, const std::string& path) {
    kestrel::Transform* t = root->transform()->Find(path);
    if (!t)
        throw std::runtime_error(std::string("HotFixWindow: the view ") + HotFixWindow::kViewPath +
                                 " has no " + path);
    return t->gameObject()->ref();
}

template <class T>
std::shared_ptr<T> Part(const std::shared_ptr<GameObject>& root, const std::string& path) {
    auto obj = Child(root, path);
    auto c = obj->GetComponent<T>();
    if (!c)
        throw std::runtime_error(std::string("HotFixWindow: ") + path + " in the view lacks its component");
    return c;
}

void Fire(bool b) {
    if (auto e = S()._event) e(b);  // the callback may show another prompt and replace _event
}

void OnTrueButton() {
    Fire(true);
}
void OnFalseButton() {
    Fire(false);
}

// Hides the panel before firing, since the callback may run OnDestroy, which empties `_panels` and
// would leave nothing to hide.
void OnPermissionButton() {
    S()._panels["PermissionPanel"]->SetActive(false);
    Fire(true);
}

void OnAgreement() {
    // Stored before the callback runs, so code it starts already finds the consent recorded.
    kestrel::PlayerPrefs::SetInt("UserAgreement", 1);
    Fire(true);
}

void OnShowTips() {
    S()._panels["UserAgreementTipsPanel"]->SetActive(true);
}
void OnHideTips() {
    S()._panels["UserAgreementTipsPanel"]->SetActive(false);
}

void OnShowUrl1() {
    if (HotFixWindow::UserAgreementUrl.empty())
        L::LogError("HotFixWindow.OnShowUrl1: the setting HotFixWindow.UserAgreementUrl is not set");
    else
        kestrel::Application::OpenURL(HotFixWindow::UserAgreementUrl);
}

void OnShowUrl2() {
    if (HotFixWindow::PrivacyPolicyUrl.empty())
        L::LogError("HotFixWindow.OnShowUrl2: the setting HotFixWindow.PrivacyPolicyUrl is not set");
    else
        kestrel::Application::OpenURL(HotFixWindow::PrivacyPolicyUrl);
}

void OnCloseGame() {
    SDKManager::GetInstance()->MsdkApi->QuitNow();
}

void OnStarGame() {
    auto& view = S()._hotFixView;
    std::string plat = Part<kestrel::InputField>(view, "SettPlatPanel/PlatBar/PlatBarInput")->text();
    std::string ditch = Part<kestrel::InputField>(view, "SettPlatPanel/DitchBar/DitchInput")->text();
    // With either input empty the press does nothing, and the panel stays up for another try.
    if (plat.empty() || ditch.empty()) return;
    // Both values are set before Fire so that the callback can read them.
    AssetDataPath::Plat = plat;
    AssetDataPath::Ditch = ditch;
    Fire(true);
}

void Subscribe(const std::shared_ptr<GameObject>& root, const std::string& path, void (*handler)()) {
    Part<BriskButton>(root, path)->OnClick()->AddListener([handler](const std::shared_ptr<BriskButton>&) {
        handler();
    });
}

void Build() {
    auto& s = S();
    auto tmpl = kestrel::Resources::Load<kestrel::ObjectTemplate>(HotFixWindow::kViewPath);
    if (!tmpl)
        throw std::runtime_error(std::string("HotFixWindow: missing view template ") +
                                 HotFixWindow::kViewPath);
    auto view = kestrel::Instantiate(tmpl);
    GameObject::DontDestroyOnLoad(view);
    try {
        s._panels.clear();
        for (const char* name : _sPanel)
            s._panels[name] = Child(view, name);
        s._slider = Child(view, "MessagePanel/Slider");
        s._tfSlider = Part<kestrel::RectTransform>(view, "MessagePanel/Slider/HotFixAnim");
        s._tfSliderAnim =
            Part<kestrel::RectTransform>(view, "MessagePanel/Slider/HotFixAnim/HotFixAnimImage");
        s._downloadSpeedTxt = Part<kestrel::Text>(view, "MessagePanel/DownloadSpeed");
        s._imgSlider = Part<kestrel::Image>(view, "MessagePanel/Slider/Fill");
        s._textSlider = Part<kestrel::Text>(view, "MessagePanel/Text");
        s._slider->SetActive(false);

        Part<kestrel::Text>(view, "OneKeyPanel/TopTitle/Text")->SetText(L::Language(L::TextId::UpdateTitle));
        Part<kestrel::Text>(view, "TwoKeyPanel/TopTitle/Text")->SetText(L::Language(L::TextId::UpdateTitle));
        Part<kestrel::Text>(view, "OneKeyPanel/CountersignBtn/Text")
            ->SetText(L::Language(L::TextId::Confirm));
        Part<kestrel::Text>(view, "TwoKeyPanel/CountersignBtn/Text")->SetText(L::Language(L::TextId::Update));
        Part<kestrel::Text>(view, "TwoKeyPanel/CancelBtn/Text")->SetText(L::Language(L::TextId::Cancel));

        Subscribe(view, "OneKeyPanel/CountersignBtn", OnTrueButton);
        Subscribe(view, "TwoKeyPanel/CountersignBtn", OnTrueButton);
        Subscribe(view, "TwoKeyPanel/CloseButton", OnFalseButton);
        Subscribe(view, "TwoKeyPanel/CancelBtn", OnFalseButton);
        Subscribe(view, "PermissionPanel/PermissionBtn", OnPermissionButton);
        Subscribe(view, "UserAgreementPanel/Btn1", OnAgreement);
        Subscribe(view, "UserAgreementPanel/Btn2", OnShowTips);
        Subscribe(view, "UserAgreementPanel/link1", OnShowUrl1);
        Subscribe(view, "UserAgreementPanel/link11", OnShowUrl1);
        Subscribe(view, "UserAgreementPanel/link2", OnShowUrl2);
        Subscribe(view, "UserAgreementPanel/link22", OnShowUrl2);
        Subscribe(view, "UserAgreementTipsPanel/Btn1", OnHideTips);
        Subscribe(view, "UserAgreementTipsPanel/Btn2", OnCloseGame);
        Subscribe(view, "SettPlatPanel/StarGame", OnStarGame);
        // Labels must exist too.
        Part<kestrel::Text>(view, "LocalVersions");
        Part<kestrel::Text>(view, "NewVersions");
    } catch (...) {
        kestrel::Object::DestroyImmediate(view);
        s = WindowState{};
        throw;
    }
    s._hotFixView = view;
}

std::shared_ptr<GameObject> InitWindow(const std::string* name) {
    auto& s = S();
    if (kestrel::IsNull(s._hotFixView)) Build();
    if (!name) return nullptr;
    if (*name != s._sPanelNow) {
        for (auto& [panelName, panel] : s._panels)
            panel->SetActive(panelName == *name);
        s._sPanelNow = *name;
    }
    if (s._sPanelNow == "MessagePanel" &&
        AssetDataPath::ChannelStatus == AssetDataPath::Channel::Vietnamese && ServerConfig::Flags)
        s._panels["MessagePanel"]->SetActive(false);
    auto it = s._panels.find(*name);
    return it == s._panels.end() ? nullptr : it->second;
}

void SetImage(const std::string& path, const std::shared_ptr<kestrel::Texture2D>& texture) {
    auto image = Part<kestrel::Image>(S()._hotFixView, path);
    if (!texture) return;
    image->SetSprite(kestrel::Sprite::Create(
        texture,
        kestrel::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
        {0, 0}));
}

void SetImagesOnce() {
    auto& s = S();
    if (s.isInitAll) return;
    s.isInitAll = true;
    SetImage("DynamicPanel", HotFixWindow::DynamicTexture);
    if (AssetDataPath::IsLogo) SetImage("Logo", HotFixWindow::DynamicLogo);
}

std::shared_ptr<GameObject> ShowHotFixWindow(const std::string& name) {
    // Has to run first, because SetImage looks its targets up in the built view.
    auto panel = InitWindow(&name);
    SetImagesOnce();
    return panel;
}

}  // namespace

void HotFixWindow::ApplySettings(const kestrel::SettingsSection& section) {
    kestrel::SettingsBinder b;
    // Both addresses start out empty, and while one is empty its link buttons log an error instead
    // of opening a page.
    b.Bind("UserAgreementUrl", &UserAgreementUrl);
    b.Bind("PrivacyPolicyUrl", &PrivacyPolicyUrl);
    b.Apply(section);
}

// Calls InitWindow directly, so the images are left for a later window. From this panel the
// callback gets true, once both inputs are filled.
void HotFixWindow::ShowSettPlatPanel(EventWithBool evt) {
    S()._event = std::move(evt);
    std::string name = "SettPlatPanel";
    InitWindow(&name);
}

void HotFixWindow::ShowLogo(const std::string& logo) {
    ShowHotFixWindow(logo);
}

void HotFixWindow::ShowTipsPermissionPanel(EventWithBool evt) {
    S()._event = std::move(evt);
    std::string name = "PermissionPanel";
    InitWindow(&name);
}

// This panel answers with true or not at all: Btn2 leads to the tips, where one button returns
// here and the other quits. Whether consent was already stored is not checked here.
void HotFixWindow::ShowUserAgreementPanel(EventWithBool evt) {
    S()._event = std::move(evt);
    std::string name = "UserAgreementPanel";
    InitWindow(&name);
}

void HotFixWindow::ShowTipsOneKey(const std::string& text, EventWithBool evt, bool) {
    auto panel = ShowHotFixWindow("OneKeyPanel");
    Part<kestrel::Text>(panel, "Content")->SetText(text);
    // The single button passes true. The unnamed bool parameter has no effect.
    S()._event = std::move(evt);
}

void HotFixWindow::ShowTipsTwoKey(const std::string& text, EventWithBool evt, bool showBackGround) {
    if (AssetDataPath::IsHotfixNow) {
        InitWindow(nullptr);
        SetImagesOnce();
        if (evt) evt(true);
        return;
    }
    ShowTipsTwoKeyPanel(text, std::move(evt), showBackGround);
}

void HotFixWindow::ShowTipsTwoKeyPanel(const std::string& text, EventWithBool evt, bool) {
    auto panel = ShowHotFixWindow("TwoKeyPanel");
    Part<kestrel::Text>(panel, "Content")->SetText(text);
    S()._event = std::move(evt);
}

void HotFixWindow::ShowBubbleTips(const std::string& text, bool) {
    ShowHotFixWindow("MessagePanel");
    S()._textSlider->SetText(text);
    // A status message ends any pending prompt: its panel is switched away and its callback
    // dropped.
    S()._event = nullptr;
}

std::string HotFixWindow::VersionText(int version) {
    std::string digits = std::to_string(version);
    // Padding guarantees the seven digits cut up below: 12 becomes "0000012" and shows as
    // "0.0.00012". With eight digits the last is lost, so 12345678 shows as "1.2.34567".
    if (digits.size() < 7) digits = std::string(7 - digits.size(), '0') + digits;
    return digits.substr(0, 1) + "." + digits.substr(1, 1) + "." + digits.substr(2, 5);
}

void HotFixWindow::SetVersionValue(int localVersions, int newVersions) {
    InitWindow(nullptr);
    Part<kestrel::Text>(S()._hotFixView, "LocalVersions")
        ->SetText(L::Language(L::TextId::LocalVersion) + VersionText(localVersions));
    Part<kestrel::Text>(S()._hotFixView, "NewVersions")
        ->SetText(L::Language(L::TextId::LatestVersion) + VersionText(newVersions));
}

void HotFixWindow::OnDestroy() {
    auto& s = S();
    if (!kestrel::IsNull(s._hotFixView)) kestrel::Object::Destroy(s._hotFixView);
    if (HotFixWindow::DynamicTexture) kestrel::Object::Destroy(HotFixWindow::DynamicTexture);
    if (HotFixWindow::DynamicLogo) kestrel::Object::Destroy(HotFixWindow::DynamicLogo);
    HotFixWindow::DynamicTexture.reset();
    HotFixWindow::DynamicLogo.reset();
    s = WindowState{};
}

void HotFixWindow::OnCompleteLoading() {
    SetSliderValue(1.0f);
}

void HotFixWindow::ShowDynamicPanel() {
    if (kestrel::IsNull(S()._hotFixView)) return;
    SetImage("DynamicPanel", HotFixWindow::DynamicTexture);
}

// The bar lies inside the message panel, so it becomes visible only while that panel is. This call
// does not select it.
void HotFixWindow::SetSliderShow(bool show) {
    InitWindow(nullptr);
    S()._slider->SetActive(show);
}

void HotFixWindow::SetdownloadSpeedTxt(const std::string& text) {
    InitWindow(nullptr);
    S()._downloadSpeedTxt->SetText(text);
}

void HotFixWindow::SetSliderValue(float fillAmount) {
    ShowHotFixWindow("MessagePanel");
    auto& s = S();
    s._imgSlider->SetFillAmount(fillAmount);
    // Moves the animation to the end of the filled part: with a width of 400 and a fill of 0.25 it
    // sits at x = 100. `fillAmount` is a fraction, 1 being full.
    s._tfSliderAnim->SetAnchoredPosition({s._tfSlider->rect().width * fillAmount, 0});
}

// Each progress report selects the message panel and, through ShowBubbleTips, drops a pending
// callback.
void HotFixWindow::OnResLoading(float percent, const std::string& language) {
    SetSliderShow(true);
    SetSliderValue(percent);
    ShowBubbleTips(language, false);
}

std::shared_ptr<GameObject> HotFixWindow::View() {
    return kestrel::IsNull(S()._hotFixView) ? nullptr : S()._hotFixView;
}

const std::string& HotFixWindow::SelectedPanel() {
    return S()._sPanelNow;
}

}  // namespace ardenvale
