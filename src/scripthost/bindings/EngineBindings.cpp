// Engine types the scripts use to drive the framework.

#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/math/Math.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

// Prints two decimals per number: 1, 2.5 and -3 under "Vector3" give "Vector3(1.00, 2.50, -3.00)".
// Values are rounded, so two vectors that print alike may still differ under __eq.
std::string Text3(const char* name, float a, float b, float c) {
    char buf[128];
    // snprintf never writes past the buffer: the largest float prints as 42 characters, three of
    // them would not fit in 128 with the name, and the text is then cut but still ends in a zero.
    std::snprintf(buf, sizeof buf, "%s(%.2f, %.2f, %.2f)", name, a, b, c);
    return buf;
}

// Binds the plain value types. The arithmetic operators take their operands by value and return a
// new result, so a script's `a + b` leaves a and b unchanged. The engine objects bound later use
// these types for positions, rotations and the like, so a state needs both groups.
void ExportValues(lua_State* L) {
    // Lua calls __unm with the operand twice, which is why that lambda has a second, unnamed
    // parameter. __mul has two forms because Lua passes the operands in written order: `v * 2`
    // arrives as (vector, number) and `2 * v` as (number, vector). Without __eq Lua compares
    // userdata by identity, so two vectors built separately from the same numbers would be
    // unequal.
    ClassBuilder<Vector2>(L, "Vector2")
        .Constructor([] { return Vector2(); }, [](float x, float y) { return Vector2(x, y); })
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Property("magnitude", &Vector2::magnitude)
        .Property("sqrMagnitude", &Vector2::sqrMagnitude)
        .StaticProperty("zero", &Vector2::zero)
        .StaticProperty("one", &Vector2::one)
        .Static("Dot", &Vector2::Dot)
        .Static("Distance", &Vector2::Distance)
        .Static("Lerp", &Vector2::Lerp)
        .Meta("__add", [](Vector2 a, Vector2 b) { return a + b; })
        .Meta("__sub", [](Vector2 a, Vector2 b) { return a - b; })
        .Meta("__unm", [](Vector2 a, Vector2) { return -a; })
        .Meta(
            "__mul", [](Vector2 a, float s) { return a * s; }, [](float s, Vector2 a) { return a * s; })
        .Meta("__div", [](Vector2 a, float s) { return a / s; })
        .Meta("__eq", [](Vector2 a, Vector2 b) { return a == b; })
        .Meta("__tostring", [](Vector2 v) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "Vector2(%.2f, %.2f)", v.x, v.y);
            return std::string(buf);
        });

    // The two-number constructor sets z to 0, so Vector3(3, 4) is (3, 4, 0) with magnitude 5. The
    // operators follow Vector2's pattern: a number may stand on either side of `*`, but only on
    // the right of `/`, as `2 / v` has no matching form.
    ClassBuilder<Vector3>(L, "Vector3")
        .Constructor([] { return Vector3(); }, [](float x, float y) { return Vector3(x, y, 0); },
                     [](float x, float y, float z) { return Vector3(x, y, z); })
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property("magnitude", &Vector3::magnitude)
        .Property("sqrMagnitude", &Vector3::sqrMagnitude)
        .Property("normalized", &Vector3::normalized)
        .StaticProperty("zero", &Vector3::zero)
        .StaticProperty("one", &Vector3::one)
        .StaticProperty("up", &Vector3::up)
        .StaticProperty("down", &Vector3::down)
        .StaticProperty("left", &Vector3::left)
        .StaticProperty("right", &Vector3::right)
        .StaticProperty("forward", &Vector3::forward)
        .StaticProperty("back", &Vector3::back)
        .Static("Dot", &Vector3::Dot)
        .Static("Cross", &Vector3::Cross)
        .Static("Distance", &Vector3::Distance)
        .Static("Lerp", &Vector3::Lerp)
        .Static("Angle", &Vector3::Angle)
        .Static("Scale", &Vector3::Scale)
        .Meta("__add", [](Vector3 a, Vector3 b) { return a + b; })
        .Meta("__sub", [](Vector3 a, Vector3 b) { return a - b; })
        .Meta("__unm", [](Vector3 a, Vector3) { return -a; })
        .Meta(
            "__mul", [](Vector3 a, float s) { return a * s; }, [](float s, Vector3 a) { return a * s; })
        .Meta("__div", [](Vector3 a, float s) { return a / s; })
        .Meta("__eq", [](Vector3 a, Vector3 b) { return a == b; })
        .Meta("__tostring", [](Vector3 v) { return Text3("Vector3", v.x, v.y, v.z); });

    // Equality is the only operator bound: there is no arithmetic, length or text form, so scripts
    // have to work on the four fields themselves.
    ClassBuilder<Vector4>(L, "Vector4")
        .Constructor([] { return Vector4(); },
                     [](float x, float y, float z, float w) { return Vector4(x, y, z, w); })
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Meta("__eq", [](Vector4 a, Vector4 b) { return a == b; });

    // `*` picks its meaning by the right operand: a quaternion combines two rotations, a Vector3
    // is rotated. Order matters, and `v * q` has no matching form. The lambdas for Euler and
    // LookRotation settle which C++ call each argument list reaches: three numbers or one vector
    // for Euler, and an optional up vector for LookRotation.
    ClassBuilder<Quaternion>(L, "Quaternion")
        .Constructor([] { return Quaternion(); },
                     [](float x, float y, float z, float w) { return Quaternion(x, y, z, w); })
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Property("eulerAngles", &Quaternion::eulerAngles)
        .Property("normalized", &Quaternion::normalized)
        .StaticProperty("identity", &Quaternion::identity)
        .Static(
            "Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); },
            [](Vector3 e) { return Quaternion::Euler(e); })
        .Static("AngleAxis", &Quaternion::AngleAxis)
        .Static("Inverse", &Quaternion::Inverse)
        .Static(
            "LookRotation", [](Vector3 f) { return Quaternion::LookRotation(f); },
            [](Vector3 f, Vector3 up) { return Quaternion::LookRotation(f, up); })
        .Static("Slerp", &Quaternion::Slerp)
        .Static("Angle", &Quaternion::Angle)
        .Meta(
            "__mul", [](Quaternion a, Quaternion b) { return a * b; },
            [](Quaternion q, Vector3 v) { return q * v; })
        .Meta("__eq", [](Quaternion a, Quaternion b) { return a == b; });

    // With three numbers, alpha is left to the C++ constructor. __eq compares the four channels
    // exactly, without tolerance, so a colour computed by Lerp can differ from a written one in
    // its last bits and compare unequal.
    ClassBuilder<Color>(L, "Color")
        .Constructor([] { return Color(); }, [](float r, float g, float b) { return Color(r, g, b); },
                     [](float r, float g, float b, float a) { return Color(r, g, b, a); })
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .StaticProperty("white", &Color::white)
        .StaticProperty("black", &Color::black)
        .StaticProperty("clear", &Color::clear)
        .StaticProperty("red", &Color::red)
        .StaticProperty("green", &Color::green)
        .StaticProperty("blue", &Color::blue)
        .StaticProperty("gray", &Color::gray)
        .Static("Lerp", &Color::Lerp)
        .Meta("__eq", [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; });

    // Only the form with four numbers is bound, so a script cannot make a Rect without arguments.
    ClassBuilder<Rect>(L, "Rect")
        .Constructor([](float x, float y, float w, float h) { return Rect(x, y, w, h); })
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height);
}

// Goes down the class tree, each base registered before the types that name it: Object, then
// AudioClip, GameObject and Component, then Behaviour and Transform on Component. Keep that order
// when adding a class. Through its bases a Transform also has Object's name and GetInstanceID.
void ExportObjects(lua_State* L) {
    // Destroy and IsNull take a shared_ptr, so the object is held for the length of the call. A
    // script value that refers to a destroyed object is not nil in Lua, which is why scripts need
    // IsNull.
    ClassBuilder<Object>(L, "Object")
        .Property(
            "name", [](Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.SetName(n); })
        .Method("GetInstanceID", &Object::GetInstanceID)
        .Static(
            "Destroy", [](std::shared_ptr<Object> o) { Object::Destroy(o); },
            [](std::shared_ptr<Object> o, float delay) { Object::Destroy(o, delay); })
        .Static("DestroyImmediate", &Object::DestroyImmediate)
        .Static("IsNull", [](std::shared_ptr<Object> o) { return IsNull(o); });

    ClassBuilder<AudioClip>(L, "AudioClip")
        .Base<Object>()
        .Property("samples", [](AudioClip& c) { return c.samples(); })
        .Property("channels", [](AudioClip& c) { return c.channels(); })
        .Property("frequency", [](AudioClip& c) { return c.frequency(); })
        .Property("length", [](AudioClip& c) { return c.length(); });

    // The constructor lambdas send GameObject() and GameObject("name") to Create, the route
    // TotalManager uses too, rather than to a C++ constructor. SendMessage has one lambda per
    // argument count, because a member pointer carries no default arguments. activeSelf is
    // read-only here; scripts change it with SetActive.
    ClassBuilder<GameObject>(L, "GameObject")
        .Base<Object>()
        .Constructor([] { return GameObject::Create(); },
                     [](const std::string& n) { return GameObject::Create(n); })
        .Property("transform", [](GameObject& g) { return g.transformRef(); })
        .Property("layer", &GameObject::layer, &GameObject::SetLayer)
        .Property(
            "tag", [](GameObject& g) { return g.tag(); }, &GameObject::SetTag)
        .Property("activeSelf", &GameObject::activeSelf)
        .Property("activeInHierarchy", &GameObject::activeInHierarchy)
        .Method("SetActive", &GameObject::SetActive)
        .Method("CompareTag", &GameObject::CompareTag)
        .Method(
            "SendMessage", [](GameObject& g, const std::string& m) { return g.SendMessage(m); },
            [](GameObject& g, const std::string& m, const std::string& a) { return g.SendMessage(m, a); })
        .Static("Find", &GameObject::Find)
        .Static("FindWithTag", &GameObject::FindWithTag)
        .Static("DontDestroyOnLoad", &GameObject::DontDestroyOnLoad);

    ClassBuilder<Component>(L, "Component")
        .Base<Object>()
        .Property("gameObject", &Component::gameObjectRef)
        .Property("transform",
                  [](Component& c) -> std::shared_ptr<Transform> {
                      // Kept in a local so the object stays alive while its transform is fetched;
                      // a component without a game object yields null instead of a null
                      // dereference.
                      auto go = c.gameObjectRef();
                      return go ? go->transformRef() : nullptr;
                  })
        .Property("tag", [](Component& c) { return c.tag(); })
        .Method("CompareTag", &Component::CompareTag);

    // enabled has a setter and isActiveAndEnabled only a getter, so scripts switch a behaviour
    // through the first and just ask the second.
    ClassBuilder<Behaviour>(L, "Behaviour")
        .Base<Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

    // The parent setter and the one-argument SetParent make the same call, so `t.parent = p` and
    // `t:SetParent(p)` act alike; the second form passes `stays` on. lossyScale, forward, right
    // and up have no setter: a script changes them through localScale or the rotation properties.
    // Translate, Rotate and LookAt are wrapped to take exactly one vector, so other parameters of
    // the C++ methods cannot be passed.
    ClassBuilder<Transform>(L, "Transform")
        .Base<Component>()
        .Property(
            "parent", [](Transform& t) -> Transform* { return t.parent(); },
            [](Transform& t, Transform* p) { t.SetParent(p); })
        .Property("childCount", &Transform::childCount)
        .Property("position", &Transform::position, &Transform::SetPosition)
        .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
        .Property("rotation", &Transform::rotation, &Transform::SetRotation)
        .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
        .Property("lossyScale", &Transform::lossyScale)
        .Property("forward", &Transform::forward)
        .Property("right", &Transform::right)
        .Property("up", &Transform::up)
        .Method(
            "SetParent", [](Transform& t, Transform* p) { t.SetParent(p); },
            [](Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); })
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", &Transform::Find)
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("IsChildOf", [](Transform& t, Transform* o) { return t.IsChildOf(o); })
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("Translate", [](Transform& t, Vector3 d) { t.Translate(d); })
        .Method("Rotate", [](Transform& t, Vector3 e) { t.Rotate(e); })
        .Method("LookAt", [](Transform& t, Vector3 p) { t.LookAt(p); });
}

// The class members bound here are static, so scripts need no object to use them. StaticProperty
// gets a function that is asked for the current value; a value copied at registration would go
// stale. StaticField instead gets the variable's address.
void ExportServices(lua_State* L) {
    ClassBuilder<Time>(L, "Time")
        .StaticProperty("time", [] { return Time::time; })
        .StaticProperty("unscaledTime", [] { return Time::unscaledTime; })
        .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup; })
        .StaticProperty("deltaTime", [] { return Time::deltaTime; })
        .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime; })
        .StaticProperty("frameCount", [] { return Time::frameCount; })
        .StaticProperty("timeSinceLevelLoad", [] { return Time::timeSinceLevelLoad; })
        .StaticField("timeScale", &Time::timeScale);

    // Each Get function has two lambdas, with and without a default, since a plain function
    // pointer carries no default arguments. Save's lambda returns nothing, so any result of the
    // C++ call does not reach the script.
    ClassBuilder<PlayerPrefs>(L, "PlayerPrefs")
        .Static(
            "GetInt", [](const std::string& k) { return PlayerPrefs::GetInt(k); },
            [](const std::string& k, int d) { return PlayerPrefs::GetInt(k, d); })
        .Static("SetInt", &PlayerPrefs::SetInt)
        .Static(
            "GetFloat", [](const std::string& k) { return PlayerPrefs::GetFloat(k); },
            [](const std::string& k, float d) { return PlayerPrefs::GetFloat(k, d); })
        .Static("SetFloat", &PlayerPrefs::SetFloat)
        .Static(
            "GetString", [](const std::string& k) { return PlayerPrefs::GetString(k); },
            [](const std::string& k, const std::string& d) { return PlayerPrefs::GetString(k, d); })
        .Static("SetString", &PlayerPrefs::SetString)
        .Static("HasKey", &PlayerPrefs::HasKey)
        .Static("DeleteKey", &PlayerPrefs::DeleteKey)
        .Static("DeleteAll", &PlayerPrefs::DeleteAll)
        .Static("Save", [] { PlayerPrefs::Save(); });

    // Each function takes one string, so a script joins several values itself before logging.
    ClassBuilder<Debug>(L, "Debug")
        .Static("Log", [](const std::string& m) { Debug::Log(m); })
        .Static("LogWarning", [](const std::string& m) { Debug::LogWarning(m); })
        .Static("LogError", [](const std::string& m) { Debug::LogError(m); });

    // targetFrameRate is the same variable that StartUp sets to 30, so a value a script writes
    // after that replaces it. The exit code of Quit is optional.
    ClassBuilder<Application>(L, "Application")
        .StaticField("targetFrameRate", &Application::targetFrameRate)
        .StaticProperty("platform", [] { return Application::platform; })
        .StaticProperty("internetReachability", [] { return Application::internetReachability; })
        .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath; })
        .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath; })
        .StaticProperty("version", [] { return Application::version; })
        .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
        .StaticProperty("isEditor", &Application::isEditor)
        .Static(
            "Quit", [] { Application::Quit(); }, [](int code) { Application::Quit(code); })
        .Static("OpenURL", &Application::OpenURL);
    // Names for comparing with Application.platform; a new enumerator must be added here by hand
    // before scripts can name it.
    lua::ExportEnum<RuntimePlatform>(L, "RuntimePlatform",
                                     {{"WindowsEditor", RuntimePlatform::WindowsEditor},
                                      {"OSXEditor", RuntimePlatform::OSXEditor},
                                      {"LinuxEditor", RuntimePlatform::LinuxEditor},
                                      {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
                                      {"OSXPlayer", RuntimePlatform::OSXPlayer},
                                      {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
                                      {"Android", RuntimePlatform::Android},
                                      {"IPhonePlayer", RuntimePlatform::IPhonePlayer}});
    // Used the same way with Application.internetReachability.
    lua::ExportEnum<NetworkReachability>(
        L, "NetworkReachability",
        {{"NotReachable", NetworkReachability::NotReachable},
         {"ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork},
         {"ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork}});

    ClassBuilder<Screen>(L, "Screen")
        .StaticProperty("width", [] { return Screen::width; })
        .StaticProperty("height", [] { return Screen::height; })
        .StaticProperty("dpi", [] { return Screen::dpi; })
        .StaticProperty("safeArea", [] { return Screen::safeArea; })
        .StaticField("sleepTimeout", &Screen::sleepTimeout);
}

}  // namespace

void ExportEngine(lua_State* L) {
    ExportValues(L);
    ExportObjects(L);
    ExportServices(L);
    // The same test as Object.IsNull, offered as a plain function so that scripts can call it
    // without the class name.
    lua::ExportFunction(L, "IsNull", [](std::shared_ptr<Object> o) { return IsNull(o); });
}

}  // namespace ardenvale::bindings
