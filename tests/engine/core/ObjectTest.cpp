/*
 * Covers object identity and lookup, named messages between objects, and the static services for
 * application and battery state. Tests keep shared pointers to engine objects after destroying
 * them: the memory stays valid while the engine regards the object as gone, and IsNull tells the
 * two apart. Refused operations are checked through the errors the fixture captures, not through
 * exceptions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;

namespace {

// Registers its handler in Awake, which AddComponent runs at once on an active object, so messages
// can be sent right after adding it. The handler captures this and must not be called once the
// component is gone.
class Receiver : public Behaviour {
public:
    void Awake() override {
        RegisterMessage("JavaEvent", [this](const std::string& s) { got.push_back(s); });
    }
    std::vector<std::string> got;
};
class Other : public Behaviour {};

class ObjectTest : public testing_support::EngineTest {};

TEST_F(ObjectTest, IsNullCoversEmptyAndDestroyed) {
    std::shared_ptr<GameObject> empty;
    EXPECT_TRUE(IsNull(empty));
    auto go = GameObject::Create("X");
    auto comp = go->AddComponent<Other>();
    EXPECT_FALSE(IsNull(go));
    Object::DestroyImmediate(go);
    EXPECT_TRUE(IsNull(go));
    EXPECT_TRUE(IsNull(comp));  // components go with their object
    // The component's own memory is still held by comp, so this call is valid; the link back to
    // its object has been cut.
    EXPECT_EQ(comp->gameObject(), nullptr);
    Object::Destroy(go);  // destroying twice is harmless
    Frames(1);
}

TEST_F(ObjectTest, ComponentsLookupTagsAndLayers) {
    auto root = GameObject::Create("Root");
    auto kid = GameObject::Create("Kid");
    kid->transform()->SetParent(root->transform());
    auto r = kid->AddComponent<Receiver>();
    EXPECT_EQ(root->GetComponentInChildren<Receiver>(), r);
    // The search upwards starts at the object itself: the receiver sits on the kid, not on its
    // parent. The plain lookup on the root in the next check does not look at children.
    EXPECT_EQ(kid->GetComponentInParent<Receiver>(), r);
    EXPECT_EQ(root->GetComponent<Receiver>(), nullptr);
    kid->SetTag("MainCamera");
    kid->SetLayer(40);
    // Layers above the range are clamped to the highest, 31. Wrapping 40 to five bits would have
    // given 8 instead.
    EXPECT_EQ(kid->layer(), 31);
    EXPECT_EQ(GameObject::FindWithTag("MainCamera"), kid);
    Object::DestroyImmediate(r);
    EXPECT_EQ(kid->GetComponent<Receiver>(), nullptr);
    EXPECT_EQ(kid->components().size(), 1u);  // the transform remains
}

TEST_F(ObjectTest, SendMessageReachesRegisteredHandlers) {
    auto go = GameObject::Create("SDKManager");
    auto r = go->AddComponent<Receiver>();
    go->AddComponent<Other>();
    EXPECT_TRUE(go->SendMessage("JavaEvent", "SetDic,Sign,a,b"));
    // The text arrives whole; commas are not split into separate arguments.
    EXPECT_THAT(r->got, testing::ElementsAre("SetDic,Sign,a,b"));
    // With no handler under that name the call returns false and logs one error. The successful
    // send before it logged none, although the Other component has no handler.
    EXPECT_FALSE(go->SendMessage("Missing", "x"));
    EXPECT_EQ(Logged(LogType::Error).size(), 1u);
}

TEST_F(ObjectTest, DestroyingTheTransformIsRefused) {
    auto go = GameObject::Create("X");
    // An object cannot exist without its transform, so the request leaves both alive and logs an
    // error.
    Object::DestroyImmediate(go->transformRef());
    EXPECT_FALSE(IsNull(go));
    EXPECT_FALSE(IsNull(go->transformRef()));
    EXPECT_EQ(Logged(LogType::Error).size(), 1u);
}

TEST_F(ObjectTest, ApplicationQuitAndOpenUrlHandler) {
    std::string opened;
    Application::SetOpenUrlHandler([&](const std::string& u) { opened = u; });
    Application::OpenURL("https://example.invalid/store");
    EXPECT_EQ(opened, "https://example.invalid/store");
    EXPECT_FALSE(Application::quitRequested());
    Application::Quit(3);
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(Application::exitCode(), 3);
    // Quit and exit code are reached through static calls and belong to no object of this test, so
    // the reset comes last, after both have been checked.
    Application::Reset();
}

TEST_F(ObjectTest, BatteryIsReadFromThePowerSupplyClass) {
    testing_support::TempDir root;  // laid out like /sys/class/power_supply
    // A second supply that is not a battery: the reader has to pick by the type file and not
    // simply take the first directory.
    root.Write("AC/type", "Mains\n");
    root.Write("AC/online", "1\n");
    struct Case {
        const char* capacity;
        const char* status;
        float level;
        BatteryStatus expected;
    };
    // Capacity is a percentage, so 57 becomes 0.57. Unreadable text and values beyond 100 give -1,
    // but the status is judged separately: the row with 140 still reports Charging.
    for (Case k : {Case{"57\n", "Charging\n", 0.57f, BatteryStatus::Charging},
                   Case{"100\n", "Full\n", 1.0f, BatteryStatus::Full},
                   Case{"3\n", "Discharging\n", 0.03f, BatteryStatus::Discharging},
                   Case{"80\n", "Not charging\n", 0.8f, BatteryStatus::NotCharging},
                   Case{"garbage\n", "Unknown\n", -1.0f, BatteryStatus::Unknown},
                   Case{"140\n", "Charging\n", -1.0f, BatteryStatus::Charging}}) {
        SCOPED_TRACE(k.capacity);
        root.Write("BAT0/type", "Battery\n");
        root.Write("BAT0/capacity", k.capacity);
        root.Write("BAT0/status", k.status);
        SystemInfo::ReadBattery(root.str());
        EXPECT_FLOAT_EQ(SystemInfo::batteryLevel, k.level);
        EXPECT_EQ(SystemInfo::batteryStatus, k.expected);
    }
    // A machine without a battery (a desktop, a server): unknown.
    std::filesystem::remove_all(root.path() / "BAT0");
    SystemInfo::ReadBattery(root.str());
    EXPECT_EQ(SystemInfo::batteryLevel, -1.0f);
    // The last row left the status at Charging, so this shows that a reading without a battery
    // resets old values.
    EXPECT_EQ(SystemInfo::batteryStatus, BatteryStatus::Unknown);
    // A missing directory is treated like a machine without a battery and does not throw.
    SystemInfo::ReadBattery((root.path() / "missing").string());
    EXPECT_EQ(SystemInfo::batteryLevel, -1.0f);
}

}  // namespace
