// The UI effects and widgets as scripts use them: components found by type name, their members
// set from Lua, a Lua function as SpinWithMouse's callback. Misuse is a Lua error.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"
#include "ui/Mirror.h"
#include "ui/OrderInLayer.h"
#include "ui/SpinWithMouse.h"
#include "ui/UiComponents.h"

namespace {

using namespace kestrel;

// Builds objects in C++, drives their components from Lua and checks the result on both sides.
// Calls also go the other way: Spin on the C++ component runs a function that a script assigned.
// The scripts of one test share an environment, so a global set by one chunk can be read by a
// later one. SetUp has to register the components and export the bindings before the first script
// runs.
class UiEffectBindingsTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Application::isPlaying = true;
        ardenvale::RegisterUiComponents();
        ardenvale::bindings::ExportAll(env.L());
    }
};

TEST_F(UiEffectBindingsTest, SpinWithMouseTakesItsTargetSpeedAndCallbackFromLua) {
    auto area = GameObject::CreateWith<RectTransform>("Area");
    area->AddComponent<Image>();
    auto spin = area->AddComponent<ardenvale::SpinWithMouse>();
    // A separate object from Area, so the test shows that the target given by SetTarget turns.
    auto model = GameObject::Create("Model");
    // `moved` is a global on purpose: the later chunks read it, while the local `s` ends with this
    // one.
    env.DoString(R"(
        local s = GameObject.Find('Area'):GetComponent('SpinWithMouse')
        s.Speed = 2
        s:SetTarget(GameObject.Find('Model').transform)
        s.CallBack = function(v) moved = v.x end
    )",
                 "test");
    spin->Spin({10, 0});
    // The callback receives the drag itself, 10, as a float, which Lua prints as 10.0.
    EXPECT_EQ(Text("return moved"), "10.0");
    EXPECT_NEAR(Quaternion::Angle(model->transform()->localRotation(), Quaternion::Euler(0, -10, 0)), 0,
                0.01);
    EXPECT_EQ(Text("return GameObject.Find('Area'):GetComponent('SpinWithMouse').Speed"), "2.0");

    // Clearing the callback leaves one that does nothing.
    env.DoString("GameObject.Find('Area'):GetComponent('SpinWithMouse').CallBack = nil", "test");
    EXPECT_NO_THROW(spin->Spin({4, 0}));
    // A callback still attached would have changed this to 4.0.
    EXPECT_EQ(Text("return moved"), "10.0");
}

TEST_F(UiEffectBindingsTest, OrderAndMirrorMembersReachTheComponents) {
    auto fx = GameObject::Create("Fx");
    auto renderer = fx->AddComponent<MeshRenderer>();
    auto order = fx->AddComponent<ardenvale::OrderInLayer>();
    auto image = GameObject::CreateWith<RectTransform>("Img");
    image->AddComponent<Image>();
    auto mirror = image->AddComponent<ardenvale::Halyard::Effects::Mirror>();
    // SetIndex adds to mIndex instead of replacing it: 3 + 4 gives 7, and the renderer on the same
    // object must follow.
    EXPECT_EQ(Text("local o = GameObject.Find('Fx'):GetComponent('OrderInLayer') o.mIndex = 3 o:SetIndex(4) "
                   "return o.mIndex"),
              "7");
    EXPECT_EQ(renderer->sortingOrder, 7);
    // The enum crosses into Lua as a plain integer, here 2 for Quarter.
    EXPECT_EQ(
        Text("local m = GameObject.Find('Img'):GetComponent('Mirror') m.mirrorType = 2 return m.mirrorType"),
        "2");
    EXPECT_EQ(mirror->mirrorType(), ardenvale::Halyard::Effects::Mirror::MirrorType::Quarter);
    // A number outside the enum raises a Lua error that names the member.
    EXPECT_NE(
        ErrorOf("GameObject.Find('Img'):GetComponent('Mirror').mirrorType = 5").find("Mirror.mirrorType"),
        std::string::npos);
    // type() of a missing global gives "nil", so four times "table" shows that all four classes
    // are exported.
    EXPECT_EQ(Text("return type(UISpriteAnimation) .. type(TextLick) .. type(ShieldUI) .. type(Glow)"),
              "tabletabletabletable");
    (void)order;
}

}  // namespace
