// What the scripts see of the rendering framework: shader lookup (with a shader bundle opened from
// a file) and the graphics manager's player values.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/core/GameObject.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Shader.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/pipeline/ShaderID.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"
#include "support/TempDir.h"

using namespace kestrel;
using ardenvale::GraphicsManager;
using ardenvale::ShaderCache;
using testing::HasSubstr;

// Runs short Lua snippets against the exported bindings and checks both what the script gets back
// and what changes on the C++ side. SetUp loads the shaders before it exports the bindings into
// the Lua state, and the tests then drive the shader cache and the graphics manager from Lua and
// compare with the C++ statics. The cache, the shader registry and the shader globals outlive a
// fixture, so TearDown resets them to keep one test from leaking into the next.
class RenderBindingsTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        render_test::LoadShaders();
        ardenvale::bindings::ExportAll(env.L());
    }
    void TearDown() override {
        ShaderCache::Clear();
        Shader::ClearRegistry();
        Shader::ResetGlobals();
        EngineTest::TearDown();
    }
};

TEST_F(RenderBindingsTest, ScriptsFindAddAndClearShaders) {
    EXPECT_EQ(Text("return ShaderCache.Find('Prismwork/Unlit').name"), "Prismwork/Unlit");
    EXPECT_EQ(Text("return ShaderCache.Find('Nope/Missing')"), "nil");
    // ElementsAre also demands that this is the only error, so the successful lookup above must
    // log none.
    EXPECT_THAT(Logged(LogType::Error), testing::ElementsAre("Can't find shader: Nope/Missing"));
    EXPECT_EQ(ShaderCache::count(), 0u) << "found, not kept";

    // The same shader goes in twice, once alone and once inside a table; the count of 1 below
    // shows that the duplicate is not stored again.
    env.DoString("local s = ShaderCache.Find('Prismwork/Unlit') ShaderCache.Add(s) ShaderCache.Add({s})",
                 "test");
    EXPECT_EQ(ShaderCache::count(), 1u);
    env.DoString("ShaderCache.Clear()", "test");
    EXPECT_EQ(ShaderCache::count(), 0u);
    EXPECT_THAT(ErrorOf("ShaderCache.Add(GameObject('NotAShader'))"), HasSubstr("expected a Shader"));
}

TEST_F(RenderBindingsTest, AShaderBundleOpenedByTheScriptsFeedsTheCache) {
    RenderAssets::Register();
    AssetBundleBuilder b("shaders");
    b.Add(AssetKind::Shader, "shaders/Glow.shader", pipeline_test::FlatShader("Prismwork/Glow", "Geometry"));
    testing_support::TempDir dir;
    auto bytes = b.Build();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the script opens it.
    std::ofstream(dir.path() / "shaders.bundle", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    env.DoString(
        "ShaderCache.Add(AssetBundle.LoadFromFile('" + (dir.path() / "shaders.bundle").string() + "'))",
        "test");
    // The lookup goes by the shader's own name, not by the asset path it has in the bundle.
    EXPECT_EQ(Text("return ShaderCache.Find('Prismwork/Glow').name"), "Prismwork/Glow");
    ASSERT_TRUE(ShaderCache::assetBundle());
    ShaderCache::assetBundle()->Unload(true);
}

TEST_F(RenderBindingsTest, ScriptsSetThePlayerValuesAndReachTheGraphicsManager) {
    EXPECT_EQ(Text("return GraphicsManager.IsSwimming"), "true");
    env.DoString("GraphicsManager.IsSwimming = false GraphicsManager.RolePosition = Vector3(1, 2, 3)",
                 "test");
    EXPECT_FALSE(GraphicsManager::IsSwimming());
    // Setting the property also publishes the position as a shader global, with w filled as 0.
    EXPECT_EQ(Shader::GetGlobalVector(ardenvale::ShaderID::RolePos), Vector4(1, 2, 3, 0));
    // The component reaches Lua as a float, hence "2.0" and not "2".
    EXPECT_EQ(Text("return GraphicsManager.RolePosition.y"), "2.0");

    EXPECT_EQ(Text("return GraphicsManager.Instance"), "nil");
    // Instance stays nil until Init runs; afterwards the manager sits on this object.
    GameObject::Create("TotalManager");
    env.DoString("GraphicsManager.Init()", "test");
    EXPECT_EQ(Text("return GraphicsManager.Instance.gameObject.name"), "TotalManager");
}
