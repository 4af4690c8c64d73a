// The world effect as the game scripts use it.

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "render/environment/RenderEnvironmentComponents.h"
#include "render/environment/WorldEffect.h"
#include "render/pipeline/PipelineFixture.h"
#include "scripthost/bindings/Bindings.h"
#include "support/LuaTest.h"

using namespace kestrel;
using ardenvale::WorldEffect;

namespace {

// Drives a world effect from Lua and checks the result on the C++ component. SetUp readies the
// engine first, then registers the component types and exports the bindings into the Lua state,
// which the script calls rely on.
class WorldEffectScriptTest : public pipeline_test::PipelineTest<render_test::NullTest>,
                              protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        PipelineTest::SetUp();
        ardenvale::RegisterRenderEnvironmentComponents();
        ardenvale::bindings::ExportAll(env.L());
    }
};

TEST_F(WorldEffectScriptTest, ScriptsFadeAndMarkClones) {
    auto r = MakeObject("Effect", Mesh::CreateCube(), "Test/Transparent");
    r->material()->SetColor("_Color", {1, 1, 1, 1});
    auto fx = r->gameObject()->AddComponent<WorldEffect>();
    // The chunk assigns fx as a Lua global, so the later chunks reach the same component.
    Run("fx = GameObject.Find('Effect'):GetComponent('WorldEffect') fx.clone = true fx:FadeOut(0.5)");
    EXPECT_TRUE(fx->clone);
    EXPECT_EQ(fx->fadeState(), WorldEffect::FadeState::FadeOut);
    Frames(1, 0.25);
    // After 0.25 of 0.5 seconds alpha is halved, so the script's duration arrived intact.
    EXPECT_FLOAT_EQ(r->material()->color().a, 0.5f);
    EXPECT_EQ(Text("fx:FadeIn(1) return fx.clone"), "true");
    EXPECT_EQ(fx->fadeState(), WorldEffect::FadeState::FadeIn);
    // A non-numeric string as duration must raise a Lua error.
    EXPECT_NE(ErrorOf("fx:FadeIn('soon')"), "");
}

}  // namespace
