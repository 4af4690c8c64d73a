// What the scripts see of the UI render texture: the component found by its type name, its target
// and images, grey-scale, and the post-processing settings it holds.

#include <gtest/gtest.h>

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/UiComponents.h"
#include "render/post/RenderPostComponents.h"
#include "render/post/UIRenderTextureFixture.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"

using namespace kestrel;

namespace {

// Drives a UIRenderTexture from Lua and checks the outcome on the C++ object the script reached.
// The scene is built in C++, the script finds its objects by name, and the assertions read the
// same component through the fixture's pointers. Registration and the binding export run in SetUp,
// before a test's first script.
class UiRenderTextureScriptTest : public uirt_test::UiRenderTextureTest<render_test::NullTest> {
protected:
    void SetUp() override {
        UiRenderTextureTest::SetUp();
        RegisterUiComponents();
        ardenvale::RegisterRenderPostComponents();
        ardenvale::bindings::ExportAll(env.L());
    }
    // The Lua tostring turns booleans and nil into text, since lua_tostring gives null for them.
    // The characters belong to the Lua stack's value, so they are copied into out before the pop.
    std::string Eval(const std::string& expr) {
        lua_State* L = env.L();
        env.DoString("return tostring(" + expr + ")", "test").Push(L);
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }
    ardenvale::LuaEnv env;
};

TEST_F(UiRenderTextureScriptTest, ScriptsSetTheTargetImagesGreyAndPostProcessing) {
    auto canvas = MakeCanvas();
    auto raw = Place<RawImage>(canvas, "Raw", 10, 90, 10, 70);
    Place<Image>(canvas, "Back", 0, 160, 0, 120);
    auto uirt = Viewer();
    Canvas::ForceUpdateCanvases();

    // The names looked up here must match those given by Viewer() and Place above.
    env.DoString(R"(
        local viewer = GameObject.Find('Viewer'):GetComponent('UIRenderTexture')
        viewer:SetTarget(GameObject.Find('Raw'):GetComponent('RawImage'))
        viewer:AddImage(GameObject.Find('Back'):GetComponent('Image'))
        viewer.GrayEnabled = true
        local pp = viewer.postProcess
        pp.enabled = true
        pp.intensity = 12
        pp.threshhold = 0.8
        pp.softKnee = 0.25
        pp.diffusion = 5
        pp.BloomEnabled = true
        pp.ToneEnabled = true
        pp:UpdateKeywords()
    )",
                 "test");
    EXPECT_EQ(uirt->target(), raw);
    ASSERT_TRUE(uirt->renderTexture());
    // Raw spans x 10 to 90 on an overlay canvas, so 90 - 10 = 80 pixels.
    EXPECT_EQ(uirt->renderTexture()->width(), 80);
    EXPECT_EQ(uirt->uiMesh()->renderDatas().size(), 1u);
    EXPECT_TRUE(uirt->GrayEnabled());
    EXPECT_TRUE(uirt->material()->IsKeywordEnabled("GRAY_ON"));
    // The script wrote through its own local pp, so these checks fail if it was handed a copy of
    // the settings.
    const auto& pp = uirt->postProcess;
    EXPECT_TRUE(pp.enabled);
    EXPECT_FLOAT_EQ(pp.intensity, 12);
    EXPECT_FLOAT_EQ(pp.threshhold, 0.8f);
    EXPECT_FLOAT_EQ(pp.softKnee, 0.25f);
    EXPECT_FLOAT_EQ(pp.diffusion, 5);
    EXPECT_TRUE(pp.BloomEnabled());
    EXPECT_TRUE(pp.ToneEnabled());
    EXPECT_EQ(Eval("GameObject.Find('Viewer'):GetComponent('UIRenderTexture').postProcess.BloomEnabled"),
              "true");

    // ClearImages drops the images but keeps the target; Clear below drops the target and its
    // texture too.
    env.DoString("local v = GameObject.Find('Viewer'):GetComponent('UIRenderTexture') v:ClearImages()",
                 "test");
    EXPECT_TRUE(uirt->uiMesh()->renderDatas().empty());
    EXPECT_EQ(uirt->target(), raw);
    env.DoString("GameObject.Find('Viewer'):GetComponent('UIRenderTexture'):Clear()", "test");
    EXPECT_EQ(uirt->target(), nullptr);
    EXPECT_EQ(uirt->renderTexture(), nullptr);
}

}  // namespace
