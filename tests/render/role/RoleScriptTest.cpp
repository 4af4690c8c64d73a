// The role vision component as the game scripts use it: timed effects and states on a character,
// the static role-material test, and a destroyed component refused.

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Renderer.h"
#include "render/role/RenderRoleComponents.h"
#include "render/role/RoleVision.h"
#include "scripthost/bindings/Bindings.h"
#include "support/LuaTest.h"

using namespace kestrel;
using ardenvale::RoleVision;

namespace {

// Drives a RoleVision component from Lua and checks the effects from both sides. SetUp builds a
// character, lets the script find it by name and add the component, and leaves the globals hero,
// rv and mat for the test's chunks. material_ and vision_ are the C++ views of the same shared
// material and component.
class RoleScriptTest : public render_test::NullTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        render_test::NullTest::SetUp();
        // Comes before the script below, which adds the component by its name.
        ardenvale::RegisterRenderRoleComponents();
        ardenvale::bindings::ExportAll(env.L());
        auto body = MakeObject("Hero", Mesh::CreateCube(), "Prismwork/Role/Standard");
        material_ = body->sharedMaterial();
        Run("hero = GameObject.Find('Hero') rv = hero:AddComponent('RoleVision') "
            "mat = hero:GetComponent('MeshRenderer').sharedMaterial");
        vision_ = body->gameObject()->GetComponent<RoleVision>();
    }
    std::shared_ptr<Material> material_;
    std::shared_ptr<RoleVision> vision_;
};

}  // namespace

TEST_F(RoleScriptTest, EffectsAndStatesFromLua) {
    ASSERT_TRUE(vision_);
    EXPECT_EQ(Text("return RoleVision.IsRoleMaterial(mat)"), "true");
    EXPECT_EQ(Text("rv:FadeOutTransparent(1) return rv.transparentFadeState == RoleVision.FadeState.FadeOut"),
              "true");
    // Read from the component's own material list, since the queue change must not reach
    // material_.
    EXPECT_EQ(vision_->roleRenderers.at(0)->materials.at(0)->renderQueue(), 3000);
    EXPECT_EQ(Text("rv:ApplyFlash(0.2) return rv.flashing"), "true");
    EXPECT_EQ(Text("rv:FadeInDisslove(1) return rv.dissloveFadeState == RoleVision.FadeState.FadeIn"),
              "true");
    // False only if the flash has stopped and the fade state is back to 0; the comparison works
    // because the state reaches Lua as a number.
    EXPECT_EQ(Text("rv:DisableAllEffects() return rv.flashing or rv.transparentFadeState ~= 0"), "false");
    EXPECT_EQ(Text("return rv.curretEffectID == -1 and rv.currentEffect == RoleVision.EffectType.None"),
              "true");
    EXPECT_TRUE(material_->shaderKeywords().empty()) << "the shared material never changes";

    // The script still holds rv after this, so the call must fail with an error naming the method.
    Object::DestroyImmediate(vision_);
    EXPECT_NE(ErrorOf("rv:ApplyFlash(0.2)").find("RoleVision.ApplyFlash"), std::string::npos);
}
