// The small shared pieces of the rendering framework: the property and layer tables, shader and
// asset lookup, the graphics manager's published values, the terrain and depth-only variants of the
// custom renderer, and the components' template fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Resources.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/PropertyId.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/DepthRenderer.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "render/pipeline/RoleEffect.h"
#include "render/pipeline/ShaderID.h"
#include "render/pipeline/TerrainRenderer.h"
#include "support/Png.h"
#include "support/TempDir.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::CustomRenderer;
using ardenvale::DepthRenderer;
using ardenvale::GraphicsManager;
using ardenvale::LayerUtil;
using ardenvale::RenderManager;
using ardenvale::RoleEffect;
using ardenvale::ShaderCache;
using ardenvale::ShaderID;
using ardenvale::TerrainRenderer;
using testing::ElementsAre;
using testing::HasSubstr;

// Runs on the null device, so these tests check component state, lookups and log messages instead
// of pixels. Much of what they touch is static (shader cache, light maps, registered components),
// which is why setting up and tearing down matter here.
class PipelinePartsTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        // Templates name components by type, so the types have to be registered before a template
        // with "RenderManager" or "RoleEffect" is instantiated.
        ardenvale::RegisterRenderPipelineComponents();
    }
    void TearDown() override {
        // The light map list is global. Left filled, it would make a later test's terrain pieces
        // wake as if in a light-mapped scene.
        LightmapSettings::lightmaps.clear();
        PipelineTest::TearDown();
    }
    // Only parses: the shader is known neither to the engine nor to the cache until the test
    // passes it to Shader::Register or ShaderCache::Add. That lets a test hold a second shader
    // with an engine shader's name.
    std::shared_ptr<Shader> Named(const std::string& name) {
        return Shader::Parse(pipeline_test::FlatShader(name, "Geometry"), name);
    }
    std::vector<std::string> Errors() { return Logged(LogType::Error); }
};

TEST_F(PipelinePartsTest, PropertyIdsAreTheRegistryIdsOfTheirNamesInDeclarationOrder) {
    const auto& all = ShaderID::All();
    // Stops here on a wrong size, because the fixed indices below would otherwise read past the
    // end.
    ASSERT_EQ(all.size(), 51u);
    std::set<std::string> names;
    for (auto& [name, id] : all) {
        EXPECT_EQ(id, PropertyId::Get(name)) << name;
        names.insert(name);
    }
    // As many different names as entries: no property is listed twice.
    EXPECT_EQ(names.size(), 51u);
    EXPECT_EQ(all.front().first, "_Color");
    EXPECT_EQ(all[25].first, "_GrassCutterHeight");  // the left column ends here
    EXPECT_EQ(all[26].first, "_ShadowTex");
    EXPECT_EQ(all.back().first, "_MinRefraction");
    // Ties single constants to their strings. The loop above cannot do that, since it only
    // compares the table with itself. Constant and string may be spelled differently, as
    // MinRefracion and "_MinRefraction", and "WaveSpeed" has no leading underscore.
    struct Field {
        int id;
        const char* name;
    };
    for (Field f : {Field{ShaderID::Color, "_Color"},
                    {ShaderID::MainTexST, "_MainTex_ST"},
                    {ShaderID::RolePos, "_RolePos"},
                    {ShaderID::ScreenCopy, "_ScreenCopyTexture"},
                    {ShaderID::ShadowMatrix, "_ShadowMatrix"},
                    {ShaderID::Disslove, "_Disslove"},
                    {ShaderID::WaveSpeed, "WaveSpeed"},
                    {ShaderID::MinRefracion, "_MinRefraction"}})
        EXPECT_EQ(f.id, PropertyId::Get(f.name)) << f.name;
}

TEST_F(PipelinePartsTest, LayerMasksUseTheLowFiveBitsOfTheLayer) {
    EXPECT_EQ(LayerUtil::GetMask(LayerUtil::ShadowObject), 1 << 11);
    // Layer 31 is the sign bit, so this mask is a negative int. Test masks with a bitwise and, not
    // with "greater than zero".
    EXPECT_EQ(LayerUtil::GetMask(LayerUtil::Hide), static_cast<int>(1u << 31));
    // 36 & 31 = 4, so layer 36 gives the same mask as layer 4.
    EXPECT_EQ(LayerUtil::GetMask(32 + 4), 1 << 4);
    EXPECT_TRUE(LayerUtil::Contains((1 << 12) | (1 << 16), LayerUtil::Role));
    // Every bit but 26 is set, so only the layer's own bit decides.
    EXPECT_FALSE(LayerUtil::Contains(~(1 << 26), LayerUtil::Displacement));
}

TEST_F(PipelinePartsTest, FindPrefersAddedShadersFallsBackToLoadedOnesAndLogsAMiss) {
    auto own = Named("Prismwork/Unlit");
    ShaderCache::Add(own);
    EXPECT_EQ(ShaderCache::Find("Prismwork/Unlit"), own) << "added before the engine's";
    auto newer = Named("Prismwork/Unlit");
    ShaderCache::Add(std::vector{newer});
    EXPECT_EQ(ShaderCache::Find("Prismwork/Unlit"), newer) << "the later one of a name replaces";

    // Known only to the engine: found every time, never kept.
    EXPECT_EQ(ShaderCache::Find("Prismwork/Diffuse"), Shader::Find("Prismwork/Diffuse"));
    EXPECT_EQ(ShaderCache::Find("Prismwork/Diffuse"), Shader::Find("Prismwork/Diffuse"));
    // One entry after two Adds and four successful lookups: the second Add replaced the first, and
    // the engine's Diffuse shader was not taken into the cache.
    EXPECT_EQ(ShaderCache::count(), 1u);

    EXPECT_EQ(ShaderCache::Find("Nope/Missing"), nullptr);
    // Asked twice on purpose: a miss is not remembered, so each call searches and logs again.
    EXPECT_EQ(ShaderCache::Find("Nope/Missing"), nullptr);
    EXPECT_THAT(Errors(), ElementsAre("Can't find shader: Nope/Missing", "Can't find shader: Nope/Missing"));

    // A destroyed entry is passed over; Clear forgets the rest.
    Object::DestroyImmediate(newer);
    // The lookup falls through to the engine's shader and not back to "own", which was dropped
    // when "newer" replaced it.
    EXPECT_EQ(ShaderCache::Find("Prismwork/Unlit"), Shader::Find("Prismwork/Unlit"));
    // Puts a live entry back, so that Clear has something to forget.
    ShaderCache::Add(own);
    ShaderCache::Clear();
    EXPECT_EQ(ShaderCache::count(), 0u);
    EXPECT_EQ(ShaderCache::Find("Prismwork/Unlit"), Shader::Find("Prismwork/Unlit"));
}

// Follows one asset name through the lookup order: packaged resources while there is no bundle,
// then the bundle first with the resources as fallback. The same template name exists in both
// places with different root names, which tells the two sources apart.
TEST_F(PipelinePartsTest, TheShaderBundleGivesShadersAndAssetsByShortNameBeforeTheResources) {
    RenderAssets::Register();
    testing_support::TempDir resources;
    Application::resourcesPath = resources.str();
    resources.Write("Base/Prefabs/RoleEffectConfig.json",
                    R"({"format": 1, "root": {"name": "FromResources"}})");
    resources.Write("Base/Prefabs/OnlyHere.json", R"({"format": 1, "root": {"name": "OnlyHere"}})");

    EXPECT_EQ(ShaderCache::Find<ObjectTemplate>("Base/Prefabs/RoleEffectConfig")->name(), "FromResources")
        << "no bundle yet: the packaged resources";

    AssetBundleBuilder b("shaders");
    b.Add(AssetKind::Shader, "shaders/Glow.shader", pipeline_test::FlatShader("Prismwork/Glow", "Geometry"));
    // Stored under "prefabs/" but asked for as "Base/Prefabs/RoleEffectConfig": in the bundle only
    // the last part of the path, without its extension, has to agree.
    b.Add(AssetKind::ObjectTemplate, "prefabs/RoleEffectConfig.json",
          R"({"format": 1, "root": {"name": "FromBundle"}})");
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_TRUE(bundle);
    ShaderCache::Add(bundle);
    EXPECT_EQ(ShaderCache::assetBundle(), bundle);
    ASSERT_TRUE(ShaderCache::Find("Prismwork/Glow"));
    EXPECT_EQ(Shader::Find("Prismwork/Glow"), nullptr) << "the bundle's shader is the cache's alone";
    EXPECT_EQ(ShaderCache::Find<ObjectTemplate>("Base/Prefabs/RoleEffectConfig")->name(), "FromBundle");
    EXPECT_EQ(ShaderCache::Find<ObjectTemplate>("Base/Prefabs/OnlyHere")->name(), "OnlyHere")
        << "not in the bundle: the resources";
    // A template of that name exists in the bundle and in the resources, yet asking for a texture
    // gives null and not an object of the wrong type.
    EXPECT_EQ(ShaderCache::Find<Texture2D>("Base/Prefabs/RoleEffectConfig"), nullptr) << "another type";

    ShaderCache::Clear();
    EXPECT_EQ(ShaderCache::assetBundle(), bundle) << "Clear keeps the bundle";
    // The typed empty pointer selects the bundle overload of Add; a bare nullptr would fit the
    // shader overload too.
    ShaderCache::Add(std::shared_ptr<AssetBundle>());
    EXPECT_EQ(ShaderCache::assetBundle(), bundle) << "a null bundle changes nothing";
    EXPECT_THAT(Errors(), testing::Contains(HasSubstr("ShaderCache.Add")));
    // The Clear in TearDown keeps the bundle, so the test unloads it itself, together with the
    // assets loaded from it.
    bundle->Unload(true);
}

TEST_F(PipelinePartsTest, GraphicsManagerSitsOnTotalManagerAndPublishesThePlayerPosition) {
    // The starting value, readable before any instance exists; the static getters and setters do
    // not need one.
    EXPECT_TRUE(GraphicsManager::IsSwimming());
    GraphicsManager::Init();
    EXPECT_EQ(GraphicsManager::Instance(), nullptr) << "no TotalManager object";

    auto holder = GameObject::Create("TotalManager");
    GraphicsManager::Init();
    // The second Init must find the first one's component and add no other, as the count below
    // checks.
    GraphicsManager::Init();
    ASSERT_NE(GraphicsManager::Instance(), nullptr);
    EXPECT_EQ(GraphicsManager::Instance()->gameObject(), holder.get());
    EXPECT_EQ(holder->GetComponents<GraphicsManager>().size(), 1u);

    GraphicsManager::SetRolePosition({1, 2, 3});
    EXPECT_EQ(GraphicsManager::RolePosition(), Vector3(1, 2, 3));
    // The same position goes to the shaders as a global vector with w = 0.
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::RolePos), Vector4(1, 2, 3, 0));
    GraphicsManager::SetIsSwimming(false);
    EXPECT_FALSE(GraphicsManager::IsSwimming());

    // Destroying the holder takes the component with it, and the static pointer has to be reset at
    // that moment, or Instance would hand out a dead object.
    Object::DestroyImmediate(holder);
    EXPECT_EQ(GraphicsManager::Instance(), nullptr) << "no dangling instance";
}

TEST_F(PipelinePartsTest, TerrainPiecesTakeTheLayeredTerrainShaderOnlyInLightMappedScenes) {
    // Both shaders must be findable: a piece carrying the first one looks up the second when it
    // wakes.
    Shader::Register(Named(TerrainRenderer::kT4MShader));
    Shader::Register(Named(TerrainRenderer::kTerrainShader));
    struct Case {
        const char* shader;
        bool lightmapped;
        const char* expected;
    };
    // Only the first case swaps the shader. The other two each remove one of the conditions: the
    // light maps, or the T4M shader to start from.
    for (Case c : {Case{TerrainRenderer::kT4MShader, true, TerrainRenderer::kTerrainShader},
                   Case{TerrainRenderer::kT4MShader, false, TerrainRenderer::kT4MShader},
                   Case{"Test/Opaque", true, "Test/Opaque"}}) {
        SCOPED_TRACE(std::string(c.shader) + (c.lightmapped ? " with light maps" : ""));
        // Set before the piece is made, since the shader is chosen on waking. One empty entry is
        // enough to count as light-mapped.
        LightmapSettings::lightmaps.assign(c.lightmapped ? 1 : 0, LightmapData{});
        // useDepthTexture is set so that the piece has something to do; without any flag it would
        // switch itself off and fail the enabled check.
        auto t = Piece<TerrainRenderer>("Terrain", {}, false, true, c.shader);
        EXPECT_EQ(t->gameObject()->GetComponent<Renderer>()->sharedMaterial()->shader()->name(), c.expected);
        EXPECT_TRUE(t->enabled());
    }
}

TEST_F(PipelinePartsTest, TerrainPiecesWithNothingToDoSwitchThemselvesOff) {
    auto none = Piece<TerrainRenderer>("NoFlags", {}, false, false);
    EXPECT_FALSE(none->enabled());
    none->renderDepth = true;
    // Flags changed after waking take effect through OnValidate, which also switches a disabled
    // piece back on.
    none->OnValidate();
    EXPECT_TRUE(none->enabled());
    EXPECT_TRUE(none->mesh()) << "the mesh a new flag needs is taken";

    // Without a material it neither receives shadows nor reads the depth texture.
    auto go = GameObject::Create("Bare");
    // Inactive while it is put together, so that waking sees the finished object with its flags
    // set.
    go->SetActive(false);
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::CreateCube();
    go->AddComponent<MeshRenderer>();
    auto bare = go->AddComponent<TerrainRenderer>();
    // Both flags are dropped on waking because the renderer has no material. Nothing is left to do
    // then, so the piece also switches itself off.
    bare->receiveShadow = bare->useDepthTexture = true;
    go->SetActive(true);
    EXPECT_FALSE(bare->receiveShadow);
    EXPECT_FALSE(bare->useDepthTexture);
    EXPECT_FALSE(bare->enabled());
}

// A renderer or mesh is fetched only when a flag needs it: receiveShadow needs the renderer,
// renderDepth the mesh. Code that uses a piece must expect null for either, while worldMatrix
// works without both by way of the transform.
TEST_F(PipelinePartsTest, CustomRenderersTakeWhatTheirFlagsNeed) {
    auto plain = Piece("Plain", {1, 2, 3}, false, false);
    EXPECT_FALSE(plain->IsValid());
    EXPECT_EQ(plain->renderer(), nullptr);
    EXPECT_EQ(plain->mesh(), nullptr);
    EXPECT_EQ(plain->worldMatrix(), plain->transform()->localToWorldMatrix());
    plain->receiveShadow = true;
    plain->OnValidate();
    EXPECT_TRUE(plain->IsValid());
    ASSERT_EQ(plain->renderer(), plain->gameObject()->GetComponent<Renderer>());
    EXPECT_EQ(plain->bounds(), plain->renderer()->bounds());

    auto caster = Piece("Caster", {}, true, false);
    EXPECT_EQ(caster->mesh(), caster->gameObject()->GetComponent<MeshFilter>()->sharedMesh);

    // A depth-only caster keeps renderDepth and nothing else.
    auto depthOnly = Piece<DepthRenderer>("DepthOnly", {}, false, true);
    EXPECT_TRUE(depthOnly->renderDepth);
    EXPECT_TRUE(depthOnly->mesh());
    depthOnly->receiveShadow = true;
    depthOnly->renderDepth = false;
    // OnValidate forces the same flags again, so later changes cannot turn it into anything but a
    // depth caster.
    depthOnly->OnValidate();
    EXPECT_FALSE(depthOnly->receiveShadow);
    EXPECT_TRUE(depthOnly->renderDepth);
    EXPECT_FALSE(depthOnly->useDepthTexture);
}

TEST_F(PipelinePartsTest, ComponentFieldsComeFromTemplatesAndBadCountsAreRefused) {
    // The child's RoleEffect refers to its renderer by object and component name. Rock has no mesh
    // or material: a plain CustomRenderer keeps its shadow and depth texture flags even so, unlike
    // a TerrainRenderer.
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Eye", "components": [
        {"type": "Camera"},
        {"type": "RenderManager", "fields": {"sceneBlockEnabled": true, "optimizeShader": false}}],
        "children": [{"name": "Rock", "components": [
            {"type": "MeshRenderer"},
            {"type": "CustomRenderer", "fields": {"receiveShadow": true, "useDepthTexture": true, "subMeshCount": 3}},
            {"type": "RoleEffect", "fields": {"renderer": {"object": "Rock", "component": "MeshRenderer"}, "subMeshCount": 2}}]}]}})",
                                   "eye");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto manager = root->GetComponent<RenderManager>();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->sceneBlockEnabled);
    EXPECT_FALSE(manager->optimizeShader);
    EXPECT_EQ(RenderManager::Of(root->GetComponent<Camera>().get()), manager.get());
    auto rock = root->transform()->Find("Rock")->gameObject();
    auto custom = rock->GetComponent<CustomRenderer>();
    // renderDepth is not in the template and stays off.
    EXPECT_TRUE(custom->receiveShadow && custom->useDepthTexture && !custom->renderDepth);
    EXPECT_EQ(custom->subMeshCount, 3);
    EXPECT_EQ(custom->renderer(), rock->GetComponent<Renderer>()) << "taken on waking";
    auto effect = rock->GetComponent<RoleEffect>();
    // The reference leads to the component of this instance, the one on the new Rock.
    EXPECT_EQ(effect->renderer, rock->GetComponent<Renderer>());
    EXPECT_EQ(effect->subMeshCount, 2);

    auto other = ManagedCamera("Other");
    RenderManager::Of(other.get())->CopyFrom(*manager);
    EXPECT_TRUE(RenderManager::Of(other.get())->sceneBlockEnabled);
    EXPECT_FALSE(RenderManager::Of(other.get())->optimizeShader);

    // Covers both ends of the range: negative counts, and counts that are too high, with 65
    // already refused. The message has to name the component type as the template wrote it, so the
    // terrain variant reports its own name.
    testing_support::ExpectFieldsRefused("CustomRenderer", R"({"subMeshCount": -1})",
                                         "CustomRenderer.subMeshCount");
    testing_support::ExpectFieldsRefused("TerrainRenderer", R"({"subMeshCount": 65})",
                                         "TerrainRenderer.subMeshCount");
    testing_support::ExpectFieldsRefused("RoleEffect", R"({"subMeshCount": 100000})",
                                         "RoleEffect.subMeshCount");
}
