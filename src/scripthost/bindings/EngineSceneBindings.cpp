// Engine services beyond the basics: scenes, resources and text assets, math functions, input,
// eases, device information, the crash-report agent and screen capture.

#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/device/Input.h"
#include "engine/math/Math.h"
#include "engine/net/WebRequest.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"
#include "engine/sdk/CrashReporter.h"
#include "engine/tween/Ease.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

// Script names for the keys, turned into the global KeyCode table by EnumTable. The order of the
// entries has no effect, but the names must be unique: a second entry with the same name would
// silently replace the first. Digits carry a prefix, Alpha for the main row and Keypad for the
// pad, which also keeps them valid as names after a dot in Lua.
constexpr std::pair<const char*, KeyCode> kKeyCodes[] = {
    {"None", KeyCode::None},
    {"Backspace", KeyCode::Backspace},
    {"Tab", KeyCode::Tab},
    {"Return", KeyCode::Return},
    {"Pause", KeyCode::Pause},
    {"Escape", KeyCode::Escape},
    {"Space", KeyCode::Space},
    {"Quote", KeyCode::Quote},
    {"Comma", KeyCode::Comma},
    {"Minus", KeyCode::Minus},
    {"Period", KeyCode::Period},
    {"Slash", KeyCode::Slash},
    {"Alpha0", KeyCode::Alpha0},
    {"Alpha1", KeyCode::Alpha1},
    {"Alpha2", KeyCode::Alpha2},
    {"Alpha3", KeyCode::Alpha3},
    {"Alpha4", KeyCode::Alpha4},
    {"Alpha5", KeyCode::Alpha5},
    {"Alpha6", KeyCode::Alpha6},
    {"Alpha7", KeyCode::Alpha7},
    {"Alpha8", KeyCode::Alpha8},
    {"Alpha9", KeyCode::Alpha9},
    {"Semicolon", KeyCode::Semicolon},
    {"Equals", KeyCode::Equals},
    {"LeftBracket", KeyCode::LeftBracket},
    {"Backslash", KeyCode::Backslash},
    {"RightBracket", KeyCode::RightBracket},
    {"BackQuote", KeyCode::BackQuote},
    {"A", KeyCode::A},
    {"B", KeyCode::B},
    {"C", KeyCode::C},
    {"D", KeyCode::D},
    {"E", KeyCode::E},
    {"F", KeyCode::F},
    {"G", KeyCode::G},
    {"H", KeyCode::H},
    {"I", KeyCode::I},
    {"J", KeyCode::J},
    {"K", KeyCode::K},
    {"L", KeyCode::L},
    {"M", KeyCode::M},
    {"N", KeyCode::N},
    {"O", KeyCode::O},
    {"P", KeyCode::P},
    {"Q", KeyCode::Q},
    {"R", KeyCode::R},
    {"S", KeyCode::S},
    {"T", KeyCode::T},
    {"U", KeyCode::U},
    {"V", KeyCode::V},
    {"W", KeyCode::W},
    {"X", KeyCode::X},
    {"Y", KeyCode::Y},
    {"Z", KeyCode::Z},
    {"Delete", KeyCode::Delete},
    {"Keypad0", KeyCode::Keypad0},
    {"Keypad1", KeyCode::Keypad1},
    {"Keypad2", KeyCode::Keypad2},
    {"Keypad3", KeyCode::Keypad3},
    {"Keypad4", KeyCode::Keypad4},
    {"Keypad5", KeyCode::Keypad5},
    {"Keypad6", KeyCode::Keypad6},
    {"Keypad7", KeyCode::Keypad7},
    {"Keypad8", KeyCode::Keypad8},
    {"Keypad9", KeyCode::Keypad9},
    {"KeypadPeriod", KeyCode::KeypadPeriod},
    {"KeypadDivide", KeyCode::KeypadDivide},
    {"KeypadMultiply", KeyCode::KeypadMultiply},
    {"KeypadMinus", KeyCode::KeypadMinus},
    {"KeypadPlus", KeyCode::KeypadPlus},
    {"KeypadEnter", KeyCode::KeypadEnter},
    {"KeypadEquals", KeyCode::KeypadEquals},
    {"UpArrow", KeyCode::UpArrow},
    {"DownArrow", KeyCode::DownArrow},
    {"RightArrow", KeyCode::RightArrow},
    {"LeftArrow", KeyCode::LeftArrow},
    {"Insert", KeyCode::Insert},
    {"Home", KeyCode::Home},
    {"End", KeyCode::End},
    {"PageUp", KeyCode::PageUp},
    {"PageDown", KeyCode::PageDown},
    {"F1", KeyCode::F1},
    {"F2", KeyCode::F2},
    {"F3", KeyCode::F3},
    {"F4", KeyCode::F4},
    {"F5", KeyCode::F5},
    {"F6", KeyCode::F6},
    {"F7", KeyCode::F7},
    {"F8", KeyCode::F8},
    {"F9", KeyCode::F9},
    {"F10", KeyCode::F10},
    {"F11", KeyCode::F11},
    {"F12", KeyCode::F12},
    {"Numlock", KeyCode::Numlock},
    {"CapsLock", KeyCode::CapsLock},
    {"ScrollLock", KeyCode::ScrollLock},
    {"RightShift", KeyCode::RightShift},
    {"LeftShift", KeyCode::LeftShift},
    {"RightControl", KeyCode::RightControl},
    {"LeftControl", KeyCode::LeftControl},
    {"RightAlt", KeyCode::RightAlt},
    {"LeftAlt", KeyCode::LeftAlt},
    {"RightCommand", KeyCode::RightCommand},
    {"LeftCommand", KeyCode::LeftCommand},
    {"Print", KeyCode::Print},
    {"Menu", KeyCode::Menu},
};
// 32 entries: Unset, Linear, and ten curve families with an In, an Out and an InOut form each. As
// with the keys, an ease missing here can't be reached by name from a script.
constexpr std::pair<const char*, Ease> kEases[] = {
    {"Unset", Ease::Unset},           {"Linear", Ease::Linear},
    {"InSine", Ease::InSine},         {"OutSine", Ease::OutSine},
    {"InOutSine", Ease::InOutSine},   {"InQuad", Ease::InQuad},
    {"OutQuad", Ease::OutQuad},       {"InOutQuad", Ease::InOutQuad},
    {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
    {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart},
    {"OutQuart", Ease::OutQuart},     {"InOutQuart", Ease::InOutQuart},
    {"InQuint", Ease::InQuint},       {"OutQuint", Ease::OutQuint},
    {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo},
    {"OutExpo", Ease::OutExpo},       {"InOutExpo", Ease::InOutExpo},
    {"InCirc", Ease::InCirc},         {"OutCirc", Ease::OutCirc},
    {"InOutCirc", Ease::InOutCirc},   {"InElastic", Ease::InElastic},
    {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic},
    {"InBack", Ease::InBack},         {"OutBack", Ease::OutBack},
    {"InOutBack", Ease::InOutBack},   {"InBounce", Ease::InBounce},
    {"OutBounce", Ease::OutBounce},   {"InOutBounce", Ease::InOutBounce},
};

// Builds a global table from names to plain integers. The array is taken by reference, so the
// compiler works out both the enum type and the length N, and a table can grow without a count to
// keep in step.
template <class E, size_t N>
void EnumTable(lua_State* L, const std::string& name, const std::pair<const char*, E> (&values)[N]) {
    // No array slots and N named ones, so Lua need not grow the table while it is filled; for
    // kEases that is 32.
    lua_createtable(L, 0, static_cast<int>(N));
    for (const auto& [key, v] : values) {
        // The enum goes in as its integer value, so in Lua KeyCode.A is an ordinary number.
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        // With the value on top, the table is at -2. lua_setfield pops the value, which leaves the
        // table on top for the next round.
        lua_setfield(L, -2, key);
    }
    // The stack is balanced after the loop, so the finished table is on top here, also when
    // nothing was added.
    lua::detail::SetGlobalPath(L, name);
}

// The engine loads one scene at a time: the only load mode is Single.
enum class LoadSceneMode { Single = 0 };

// A scene as the scripts see it: what it was when they asked (a loaded scene may be gone a frame
// later, so scripts hold no pointer into it).
struct SceneView {
    // Copied when the view is made. A view kept by a script does not follow the scene: after a
    // load it still shows the old name and state, and the script has to call GetActiveScene again.
    std::string name;
    bool isLoaded = false;
    // Shared pointers, so the view keeps its root objects in memory for as long as the script
    // holds it, even if the scene itself has gone.
    std::vector<std::shared_ptr<GameObject>> roots;
};

// Takes a null pointer too: with no active scene the script gets a view with an empty name,
// isLoaded false and no roots, not nil or an error. The values in the last line fill SceneView in
// the order its members are declared, so a change to that order has to be made here as well.
SceneView ViewOf(const Scene* s) {
    if (!s) return {};
    return {s->name(), s->isLoaded(), s->GetRootGameObjects()};
}

// The form of LoadScene that takes a mode. It throws before the engine is asked for anything, so a
// refused call leaves the current scene and any pending load alone.
void LoadScene(const std::string& name, LoadSceneMode mode) {
    // An enum class can hold any int, not just its named values, so a number such as 1 can be
    // carried in `mode` although Single is the only name. The check turns it into an error instead
    // of loading as if Single had been asked for.
    if (mode != LoadSceneMode::Single)
        throw std::invalid_argument("SceneManager.LoadScene: only LoadSceneMode.Single is supported");
    // The qualified name matters: without SceneManager:: this would look up the function it stands
    // in.
    SceneManager::LoadScene(name);
}

}  // namespace

// Registers these services in one Lua state. Most of the classes offer only static members, so
// scripts use them by name and never create one.
void ExportEngineScene(lua_State* L) {
    // Scripts derive from the engine's behaviour under its usual name as well.
    lua::detail::PushClassPart(L, &lua::Info<Behaviour>(), "class");
    // Names the value pushed by the line above, so nothing may be pushed in between. MonoBehaviour
    // becomes a second name for what Behaviour already has; no second class is registered.
    lua::detail::SetGlobalPath(L, "MonoBehaviour");

    // Scripts know SceneView under the name Scene. The members are read-only, since writing to the
    // view would change nothing in the engine. GetRootGameObjects returns the list gathered when
    // the view was made and does not ask the scene again.
    ClassBuilder<SceneView>(L, "Scene")
        .ReadOnly("name", &SceneView::name)
        .ReadOnly("isLoaded", &SceneView::isLoaded)
        .Method("GetRootGameObjects", [](SceneView& s) { return s.roots; });
    lua::ExportEnum<LoadSceneMode>(L, "LoadSceneMode", {{"Single", LoadSceneMode::Single}});
    // LoadScene with a name alone goes straight to the engine; with a mode it goes through the
    // checking function above. GetActiveScene makes a new view at each call, so two results are
    // separate snapshots.
    ClassBuilder<SceneManager>(L, "SceneManager")
        .Static("GetActiveScene", [] { return ViewOf(SceneManager::GetActiveScene()); })
        .Static(
            "LoadScene", [](const std::string& n) { SceneManager::LoadScene(n); }, &LoadScene)
        .Static("HasPendingLoad", &SceneManager::HasPendingLoad);

    ClassBuilder<TextAsset>(L, "TextAsset")
        .Base<Object>()
        .Property("text", [](TextAsset& t) { return std::string(t.text()); })
        .Property("bytes", [](TextAsset& t) {
            // The bytes are copied into a vector of their own, as the text is into a string, so
            // what the script receives doesn't depend on the asset staying loaded. Each read of
            // the property copies again; a script that loops over the data should read it once.
            auto b = t.bytes();
            return std::vector<uint8_t>(b.begin(), b.end());
        });
    // Scripts call LoadAsset by the shorter name Load. The other members keep their engine names.
    ClassBuilder<Resources>(L, "Resources")
        .Static("Load", &Resources::LoadAsset)
        .Static("LoadText", &Resources::LoadText)
        .Static("LoadBytes", &Resources::LoadBytes)
        .Static("LoadTexture", &Resources::LoadTexture)
        .Static("UnloadUnusedAssets", &Resources::UnloadUnusedAssets);

    // The constants have getters only, so scripts can't overwrite them. The standard functions are
    // wrapped because they are overloaded, and the float parameter picks one form. Round uses
    // nearbyint, which in the default rounding mode takes halves to the even number: 2.5 gives 2
    // and 3.5 gives 4. The ToInt forms round before the cast, since a cast alone drops the
    // fraction: FloorToInt(-1.5) is -2, where the cast would give -1. Sign gives 1 for zero. Atan2
    // takes y first.
    ClassBuilder<Mathf>(L, "Mathf")
        .StaticProperty("PI", [] { return Mathf::PI; })
        .StaticProperty("Deg2Rad", [] { return Mathf::Deg2Rad; })
        .StaticProperty("Rad2Deg", [] { return Mathf::Rad2Deg; })
        .StaticProperty("Epsilon", [] { return Mathf::Epsilon; })
        .StaticProperty("Infinity", [] { return INFINITY; })
        .Static("Clamp", &Mathf::Clamp)
        .Static("Clamp01", &Mathf::Clamp01)
        .Static("Lerp", &Mathf::Lerp)
        .Static("LerpUnclamped", &Mathf::LerpUnclamped)
        .Static("InverseLerp", &Mathf::InverseLerp)
        .Static("Approximately", &Mathf::Approximately)
        .Static("Repeat", &Mathf::Repeat)
        .Static("DeltaAngle", &Mathf::DeltaAngle)
        .Static("SmoothStep", &Mathf::SmoothStep)
        .Static("Abs", [](float v) { return std::fabs(v); })
        .Static("Sqrt", [](float v) { return std::sqrt(v); })
        .Static("Sin", [](float v) { return std::sin(v); })
        .Static("Cos", [](float v) { return std::cos(v); })
        .Static("Atan2", [](float y, float x) { return std::atan2(y, x); })
        .Static("Pow", [](float a, float b) { return std::pow(a, b); })
        .Static("Floor", [](float v) { return std::floor(v); })
        .Static("Ceil", [](float v) { return std::ceil(v); })
        .Static("Round", [](float v) { return std::nearbyint(v); })
        .Static("FloorToInt", [](float v) { return static_cast<int>(std::floor(v)); })
        .Static("CeilToInt", [](float v) { return static_cast<int>(std::ceil(v)); })
        .Static("RoundToInt", [](float v) { return static_cast<int>(std::nearbyint(v)); })
        .Static("Sign", [](float v) { return v >= 0 ? 1.0f : -1.0f; })
        .Static("Min", [](float a, float b) { return std::min(a, b); })
        .Static("Max", [](float a, float b) { return std::max(a, b); });

    // The long lists go through EnumTable, from arrays at the top; the short enums are written in
    // place with ExportEnum.
    EnumTable(L, "KeyCode", kKeyCodes);
    lua::ExportEnum<TouchPhase>(L, "TouchPhase",
                                {{"Began", TouchPhase::Began},
                                 {"Moved", TouchPhase::Moved},
                                 {"Stationary", TouchPhase::Stationary},
                                 {"Ended", TouchPhase::Ended},
                                 {"Canceled", TouchPhase::Canceled}});
    // Read-only: a Touch reports what the player did, and a script can't alter it.
    ClassBuilder<Touch>(L, "Touch")
        .ReadOnly("fingerId", &Touch::fingerId)
        .ReadOnly("position", &Touch::position)
        .ReadOnly("deltaPosition", &Touch::deltaPosition)
        .ReadOnly("phase", &Touch::phase);
    // The state of the mouse, keys and touches, read from the engine at each access. `touches` and
    // `inputString` are returned by value, so a script can keep them after the engine's own have
    // changed.
    ClassBuilder<Input>(L, "Input")
        .StaticProperty("mousePosition", &Input::mousePosition)
        .StaticProperty("mouseScrollDelta", &Input::mouseScrollDelta)
        .StaticProperty("inputString", [] { return Input::inputString(); })
        .StaticProperty("touchCount", &Input::touchCount)
        .StaticProperty("touches", [] { return Input::touches(); })
        .Static("GetMouseButton", &Input::GetMouseButton)
        .Static("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .Static("GetMouseButtonUp", &Input::GetMouseButtonUp)
        .Static("GetKey", &Input::GetKey)
        .Static("GetKeyDown", &Input::GetKeyDown)
        .Static("GetKeyUp", &Input::GetKeyUp)
        .Static("GetTouch", [](int i) {
            // Valid indices run from 0 to touchCount - 1: with two touches 0 and 1 pass and 2
            // throws, and with none every index throws. The test comes before the engine call, so
            // the script gets an error naming the index.
            if (i < 0 || i >= Input::touchCount())
                throw std::out_of_range("Input.GetTouch: index " + std::to_string(i) + " is not a touch");
            return Input::GetTouch(i);
        });

    EnumTable(L, "Ease", kEases);

    // Each lambda reads the engine's value when the script asks, not when the class is registered,
    // so a battery level that changes later is seen.
    ClassBuilder<SystemInfo>(L, "SystemInfo")
        .StaticProperty("deviceModel", [] { return SystemInfo::deviceModel; })
        .StaticProperty("deviceName", [] { return SystemInfo::deviceName; })
        .StaticProperty("deviceUniqueIdentifier", [] { return SystemInfo::deviceUniqueIdentifier; })
        .StaticProperty("operatingSystem", [] { return SystemInfo::operatingSystem; })
        .StaticProperty("batteryLevel", [] { return SystemInfo::batteryLevel; })
        .StaticProperty("batteryStatus", [] { return SystemInfo::batteryStatus; })
        .StaticProperty("systemMemorySize", [] { return SystemInfo::systemMemorySize; })
        .StaticProperty("processorCount", [] { return SystemInfo::processorCount; })
        .StaticProperty("graphicsDeviceName", [] { return SystemInfo::graphicsDeviceName; });

    // The crash-report service as the scripts see it: its state and a report of their own.
    struct CrashReportAgent {};
    // The struct is empty and only gives ClassBuilder a type to register the name under.
    // CrashReport::Get() is called at each use, so IsInitialized gives the state at that moment,
    // even if the service starts after the bindings are made.
    ClassBuilder<CrashReportAgent>(L, "CrashReportAgent")
        .StaticProperty("IsInitialized", [] { return CrashReport::Get().initialized(); })
        .Static("ReportException",
                [](const std::string& name, const std::string& message, const std::string& stack) {
                    // The engine's result is passed back to the script.
                    return CrashReport::Get().ReportException(name, message, stack);
                });

    // Web requests: a handle; the scripts start one, poll isDone on later frames, then read it.
    lua::ExportEnum<WebRequestResult>(L, "WebRequestResult",
                                      {{"InProgress", WebRequestResult::InProgress},
                                       {"Success", WebRequestResult::Success},
                                       {"ConnectionError", WebRequestResult::ConnectionError},
                                       {"ProtocolError", WebRequestResult::ProtocolError},
                                       {"Aborted", WebRequestResult::Aborted}});
    // There is no constructor: a request comes from Get or Post. Headers and the timeout are set
    // on the handle before Send, and the response members are meant to be read once isDone is
    // true. The wrapped Send returns nothing to the script, so the outcome has to be taken from
    // `result` and `error`. The response code is widened to int64_t, so its size doesn't depend on
    // the platform. `bytes` is returned by value, so each read copies the body.
    ClassBuilder<WebRequest>(L, "WebRequest")
        .Static("Get", &WebRequest::Get)
        .Static(
            "Post",
            [](const std::string& url, const std::string& body) { return WebRequest::Post(url, body); },
            [](const std::string& url, const std::string& body, const std::string& type) {
                // `type` is passed on as the third argument; the two-argument form leaves it to
                // the engine's default.
                return WebRequest::Post(url, body, type);
            })
        .Method("SetRequestHeader", &WebRequest::SetRequestHeader)
        .Method("SetTimeout", &WebRequest::SetTimeout)
        .Method("Send", [](WebRequest& r) { r.Send(); })
        .Method("Abort", &WebRequest::Abort)
        .Method("GetResponseHeader", &WebRequest::GetResponseHeader)
        .Property("isDone", &WebRequest::isDone)
        .Property("progress", &WebRequest::progress)
        .Property("url", [](WebRequest& r) { return r.url(); })
        .Property("method", [](WebRequest& r) { return r.method(); })
        .Property("result", &WebRequest::result)
        .Property("error", [](WebRequest& r) { return r.error(); })
        .Property("responseCode", [](WebRequest& r) { return static_cast<int64_t>(r.responseCode()); })
        .Property("text", &WebRequest::text)
        .Property("bytes", [](WebRequest& r) { return r.data(); })
        .Property("downloadedBytes", &WebRequest::downloadedBytes);

    // A single static function, bound by its address, so scripts pass exactly the arguments the
    // engine declares.
    ClassBuilder<ScreenCapture>(L, "ScreenCapture")
        .Static("CaptureScreenshot", &ScreenCapture::CaptureScreenshot);
}

}  // namespace ardenvale::bindings
