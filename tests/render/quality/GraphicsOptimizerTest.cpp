// The scene optimiser on NullDevice: which static meshes are grouped, stripped and batched, how the
// distance LODs reach the main camera's render manager, and the grass combining.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/StaticBatching.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/DistanceCuller.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "render/quality/GraphicsOptimizer.h"

using namespace kestrel;
using ardenvale::DistanceLOD;
using ardenvale::DistanceLODGroup;
using ardenvale::GraphicsOptimizer;
using ardenvale::LayerUtil;
using ardenvale::RenderManager;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class GrassDetail : public Behaviour {};
class CombinedGrass : public Behaviour {
public:
    int lightmapIndex = -1;
};

std::vector<std::shared_ptr<GameObject>> ObjectsWith(GameObject& root, bool combined) {
    std::vector<std::shared_ptr<GameObject>> out;
    if (combined) {
        for (auto& c : root.GetComponentsInChildren<CombinedGrass>(true))
            out.push_back(c->gameObjectRef());
    } else {
        for (auto& c : root.GetComponentsInChildren<GrassDetail>())
            out.push_back(c->gameObjectRef());
    }
    return out;
}

/// A cube carrying every channel: normals, tangents, colours and a second uv set.
std::shared_ptr<Mesh> FullMesh() {
    auto m = Mesh::CreateCube();
    int n = m->vertexCount();
    m->SetTangents(std::vector<Vector4>(n, Vector4{1, 0, 0, 1}));
    m->SetColors(std::vector<Color>(n, Color{1, 1, 1, 1}));
    m->SetUV2s(m->uv());
    return m;
}

/// A grass patch mesh of `n` vertices (quads of two triangles) with colours and uvs.
std::shared_ptr<Mesh> GrassMesh(int n) {
    auto m = std::make_shared<Mesh>("Grass");
    std::vector<Vector3> p;
    std::vector<Color> c;
    std::vector<Vector2> uv;
    std::vector<uint32_t> tris;
    for (int i = 0; i < n; ++i) {
        p.push_back({float(i % 2), float(i / 2 % 2), float(i / 4)});
        c.push_back({0.5f, 0.25f, 1, 1});
        uv.push_back({float(i % 2), float(i / 2 % 2)});
    }
    for (int q = 0; q + 4 <= n; q += 4)
        for (int k : {0, 1, 2, 2, 1, 3})
            tris.push_back(uint32_t(q + k));
    m->SetVertices(p);
    m->SetColors(c);
    m->SetUVs(uv);
    if (!tris.empty()) m->SetTriangles(tris);
    return m;
}

}  // namespace

class GraphicsOptimizerTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        ardenvale::RegisterRenderPipelineComponents();
        for (auto name : {
                 "Prismwork/Normalmap/Diffuse",
                 "Prismwork/Nature/Grass (Transparent Cutout)",
             })
            Shader::Register(Shader::Parse(pipeline_test::FlatShader(name, "Geometry"), name));
        root = GameObject::Create("SceneRoot");
    }
    void TearDown() override {
        GraphicsOptimizer::ResetForTests();
        StaticBatchingUtility::ClearBatches();
        LightmapSettings::lightmaps.clear();
        PipelineTest::TearDown();
    }

    std::shared_ptr<MeshRenderer> Static(const std::string& name, std::shared_ptr<Mesh> mesh, int layer,
                                         int lightmapIndex, const std::string& shader = "Test/Opaque") {
        auto r = MakeObject(name, std::move(mesh), shader);
        r->gameObject()->SetLayer(layer);
        r->gameObject()->transform()->SetParent(root->transform());
        r->lightmapIndex = lightmapIndex;
        return r;
    }
    std::shared_ptr<GameObject> Child(const std::string& name) {
        for (int i = 0; i < root->transform()->childCount(); ++i)
            if (auto go = root->transform()->GetChild(i)->gameObject(); go->name() == name) return go->ref();
        return nullptr;
    }
    static bool Batched(const MeshRenderer& r) {
        for (auto& b : StaticBatchingUtility::batches())
            for (auto& w : b->renderers)
                if (w.lock().get() == &r) return true;
        return false;
    }

    std::shared_ptr<GameObject> root;
};

TEST_F(GraphicsOptimizerTest, GroupsStaticMeshesByTheChannelsTheyNeed) {
    auto shared = FullMesh();
    auto a = Static("A", shared, LayerUtil::Scene, 0);
    auto b = Static("B", shared, LayerUtil::Scene, 1);
    auto bumpMesh = FullMesh();
    auto bump = Static("Bump", bumpMesh, LayerUtil::Default, 0, "Prismwork/Normalmap/Diffuse");
    auto taggedMesh = FullMesh(), waterMesh = FullMesh();
    auto tagged = Static("Tagged", taggedMesh, LayerUtil::Scene, 0);
    tagged->gameObject()->SetTag("NotCombine");
    auto water = Static("Water", waterMesh, LayerUtil::Water, 0);

    GraphicsOptimizer::StaticBatchingCombine(*root);

    // A and B share a lightmapped mesh with a plain shader; colours count once the mesh has them.
    EXPECT_TRUE(shared->normals().empty());
    EXPECT_TRUE(shared->tangents().empty());
    ASSERT_TRUE(Child("17"));
    EXPECT_TRUE(Batched(*a));
    EXPECT_TRUE(Batched(*b));
    // Normal-mapped and lightmapped: 1 + 2 + 4 + 16, alone in its group, so not batched.
    EXPECT_FALSE(bumpMesh->normals().empty());
    EXPECT_FALSE(bumpMesh->tangents().empty());
    EXPECT_FALSE(Child("23"));
    EXPECT_FALSE(Batched(*bump));
    // Tagged or on a layer outside the combined ones: untouched.
    for (auto& m : {taggedMesh, waterMesh}) {
        EXPECT_FALSE(m->normals().empty());
        EXPECT_FALSE(m->tangents().empty());
    }
    EXPECT_FALSE(Batched(*tagged));
    EXPECT_FALSE(Batched(*water));
}

TEST_F(GraphicsOptimizerTest, LayoutsFromTheRenderers) {
    // Each row: mesh channels (colours, normals+tangents, uv2), lightmap index, shader, layout.
    struct Row {
        bool colors, normals, uv2;
        int lightmap;
        const char* shader;
        int layout;
    };
    const Row rows[] = {
        {false, true, false, 0, "Test/Opaque", 16},
        {false, true, false, 0, "Prismwork/Normalmap/Diffuse", 22},
        {true, true, false, 0, "Prismwork/Normalmap/Diffuse", 23},
        {false, true, true, -1, "Test/Opaque", 22},
        {true, false, false, -1, "Test/Opaque", 1},
    };
    for (const auto& row : rows) {
        root = GameObject::Create("SceneRoot");
        for (int i = 0; i < 2; ++i) {
            auto m = Mesh::CreateCube();
            int n = m->vertexCount();
            if (row.colors) m->SetColors(std::vector<Color>(n, Color{1, 1, 1, 1}));
            if (row.normals)
                m->SetTangents(std::vector<Vector4>(n, Vector4{1, 0, 0, 1}));
            else
                m->SetNormals({});
            if (row.uv2) m->SetUV2s(m->uv());
            Static("S" + std::to_string(i), m, LayerUtil::Reflect, row.lightmap, row.shader);
        }
        GraphicsOptimizer::StaticBatchingCombine(*root);
        EXPECT_TRUE(Child(std::to_string(row.layout))) << row.shader << " lightmap " << row.lightmap;
        Object::DestroyImmediate(root);
    }
}

TEST_F(GraphicsOptimizerTest, AddLODsHandsTheSceneToTheMainCamera) {
    auto cam = ManagedCamera("NormCamera");
    cam->layerCullDistances.fill(50);
    auto prop = Static("Prop", Mesh::CreateCube(), LayerUtil::Scene, -1);
    prop->gameObject()->AddComponent<DistanceLOD>();
    auto group = GameObject::Create("Group");
    group->transform()->SetParent(root->transform());
    group->AddComponent<DistanceLODGroup>();
    auto outside = GameObject::Create("Outside");
    outside->AddComponent<DistanceLOD>();

    GraphicsOptimizer::StaticBatchingCombine(*root);  // ends with AddLODs

    for (float d : cam->layerCullDistances)
        EXPECT_EQ(d, 0);
    auto& culler = cam->gameObject()->GetComponent<RenderManager>()->distanceCuller();
    EXPECT_EQ(culler.LODs.size(), 1u);
    EXPECT_EQ(culler.LODGroups.size(), 1u);
}

TEST_F(GraphicsOptimizerTest, AddLODsWithoutManagerOnlyResetsTheCullDistances) {
    auto cam = MakeCamera();
    cam->gameObject()->SetName("NormCamera");
    cam->layerCullDistances.fill(50);
    root->AddComponent<DistanceLOD>();
    GraphicsOptimizer::AddLODs(*root);
    for (float d : cam->layerCullDistances)
        EXPECT_EQ(d, 0);
    GraphicsOptimizer::AddLODs(*GameObject::Create("Elsewhere"));  // nothing to find: no throw
}

class GrassCombineTest : public GraphicsOptimizerTest {
protected:
    void SetUp() override {
        GraphicsOptimizerTest::SetUp();
        GraphicsOptimizer::GrassHooks hooks;
        hooks.details = [](GameObject& r) { return ObjectsWith(r, false); };
        hooks.combined = [](GameObject& r) { return ObjectsWith(r, true); };
        hooks.addCombinedMarker = [](GameObject& go, int index) {
            go.AddComponent<CombinedGrass>()->lightmapIndex = index;
        };
        GraphicsOptimizer::SetGrassHooks(hooks);
        for (int i = 0; i < 2; ++i) {
            LightmapData d;
            d.lightmapColor = std::make_shared<Texture2D>(4, 4);
            LightmapSettings::lightmaps.push_back(d);
        }
        grass = std::make_shared<Material>(Shader::Find("Prismwork/Nature/Grass (Transparent Cutout)"));
        grass->SetName("GrassMat");
        grass->SetTexture("_MainTex", std::make_shared<Texture2D>(2, 2));
        grass->SetFloat("_Cutoff", 0.3f);
    }
    std::shared_ptr<GameObject> Patch(const std::string& name, int vertices, int lightmap, Vector3 at = {}) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(root->transform());
        go->transform()->SetPosition(at);
        go->AddComponent<MeshFilter>()->sharedMesh = GrassMesh(vertices);
        auto r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(grass);
        r->lightmapIndex = lightmap;
        r->lightmapScaleOffset = {0.5f, 0.25f, 0.1f, 0.2f};
        go->AddComponent<GrassDetail>();
        return go;
    }
    std::vector<std::shared_ptr<GameObject>> Combined() { return ObjectsWith(*root, true); }

    std::shared_ptr<Material> grass;
};

TEST_F(GrassCombineTest, CombinesPatchesPerMaterialAndLightmap) {
    Patch("P0", 4, 1, {10, 0, 0});
    Patch("P1", 8, 1, {0, 5, 0});
    Patch("Bad", 6, 1);
    Patch("Other", 4, 0);
    GraphicsOptimizer::OptimizeGrass(*root);

    EXPECT_THAT(Logged(LogType::Error), ElementsAre(HasSubstr("Invalid grass mesh: Bad")));
    auto combined = Combined();
    ASSERT_EQ(combined.size(), 2u);
    auto& first = combined[0];
    EXPECT_EQ(first->name(), "__CombinedMeshes__");
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(first->layer(), LayerUtil::Vegetation);
    EXPECT_EQ(first->GetComponent<CombinedGrass>()->lightmapIndex, 1);
    auto mesh = first->GetComponent<MeshFilter>()->sharedMesh;
    EXPECT_EQ(mesh->name(), "CombinedMesh");
    ASSERT_EQ(mesh->vertexCount(), 12);
    EXPECT_EQ(mesh->vertices()[1].x, 11);  // P0's vertex (1, 0, 0) in world space
    EXPECT_EQ(mesh->vertices()[4].y, 5);   // P1's first vertex
    EXPECT_EQ(mesh->triangles().size(), 18u);
    EXPECT_EQ(mesh->triangles()[6], 4u);  // P1's indices follow P0's vertices
    EXPECT_FLOAT_EQ(mesh->uv2()[3].x, 1 * 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(mesh->uv2()[3].y, 1 * 0.25f + 0.2f);
    auto renderer = first->GetComponent<MeshRenderer>();
    EXPECT_EQ(renderer->lightmapIndex, 1);
    auto m = renderer->sharedMaterial();
    EXPECT_EQ(m->name(), "GrassMat");
    EXPECT_EQ(m->shader()->name(), "Hidden/Prismwork/Nature/CombinedGrass (Transparent Cutout)");
    EXPECT_EQ(m->GetTexture("_LightMap"), LightmapSettings::lightmaps[1].lightmapColor);
    EXPECT_EQ(m->mainTexture(), grass->mainTexture());
    EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.3f);
    EXPECT_EQ(combined[1]->GetComponent<CombinedGrass>()->lightmapIndex, 0);

    // Running again replaces what the first run made.
    auto oldMesh = mesh;
    GraphicsOptimizer::OptimizeGrass(*root);
    EXPECT_TRUE(oldMesh->IsDestroyed());
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_EQ(Combined().size(), 2u);
}

TEST_F(GrassCombineTest, SplitsAtTwentyThousandVertices) {
    for (int i = 0; i < 5001; ++i)
        Patch("Q", 4, 0);
    GraphicsOptimizer::OptimizeGrass(*root);
    std::vector<int> counts;
    for (auto& go : Combined())
        counts.push_back(go->GetComponent<MeshFilter>()->sharedMesh->vertexCount());
    EXPECT_THAT(counts, ElementsAre(20000, 4));
}

TEST_F(GrassCombineTest, BadLightmapOrNoLightmapsCombineNothing) {
    Patch("Good", 4, 0);
    Patch("Unlit", 4, -1);
    Patch("Late", 4, 0);
    GraphicsOptimizer::OptimizeGrass(*root);
    EXPECT_THAT(Logged(LogType::Error), ElementsAre(HasSubstr("Invalid lightmap index: Unlit")));
    EXPECT_TRUE(Combined().empty());

    LightmapSettings::lightmaps.clear();
    GraphicsOptimizer::OptimizeGrass(*root);
    EXPECT_THAT(Logged(LogType::Warning), ElementsAre(HasSubstr("Grass Combing need the baked lightmaps!")));
    EXPECT_TRUE(Combined().empty());
}

TEST(GraphicsOptimizerMeshes, RejectsRunsThatDoNotFit) {
    std::vector<GraphicsOptimizer::CombineInfo> list{{GrassMesh(4), Matrix4x4::identity(), {1, 1, 0, 0}},
                                                     {GrassMesh(8), Matrix4x4::identity(), {1, 1, 0, 0}}};
    EXPECT_EQ(GraphicsOptimizer::GetCombinedMeshes(list, 0, 2, 12)->vertexCount(), 12);
    EXPECT_THROW(GraphicsOptimizer::GetCombinedMeshes(list, 0, 2, 8), std::invalid_argument);
    EXPECT_THROW(GraphicsOptimizer::GetCombinedMeshes(list, 1, 2, 12), std::invalid_argument);
}

// The combined grass drawn on GlDevice: the patch's texture, tinted by its vertex colour and lit
// by the combined mesh's own light map, where the patch was placed in the world.
class CombinedGrassGlTest : public pipeline_test::PipelineTest<render_test::GlTest> {
protected:
    void TearDown() override {
        GraphicsOptimizer::ResetForTests();
        LightmapSettings::lightmaps.clear();
        PipelineTest::TearDown();
    }
};

TEST_F(CombinedGrassGlTest, DrawsThePatchesLitByTheirLightmap) {
    ardenvale::RegisterRenderPipelineComponents();
    const char* source = "Prismwork/Nature/Grass (Transparent Cutout)";
    Shader::Register(Shader::Parse(pipeline_test::FlatShader(source, "Geometry"), source));
    auto solid = [](Color c) {
        auto t = std::make_shared<Texture2D>(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                t->SetPixel(x, y, c);
        t->Apply();
        return t;
    };
    LightmapData lit;
    lit.lightmapColor = solid({0.5f, 1, 1, 1});
    LightmapSettings::lightmaps.push_back(lit);
    GraphicsOptimizer::GrassHooks hooks;
    hooks.details = [](GameObject& r) { return ObjectsWith(r, false); };
    hooks.combined = [](GameObject& r) { return ObjectsWith(r, true); };
    hooks.addCombinedMarker = [](GameObject& go, int index) {
        go.AddComponent<CombinedGrass>()->lightmapIndex = index;
    };
    GraphicsOptimizer::SetGrassHooks(hooks);

    auto root = GameObject::Create("Grass");
    auto patch = GameObject::Create("Patch");
    patch->transform()->SetParent(root->transform());
    patch->transform()->SetPosition({-0.5f, -0.5f, 0});            // the unit quad centred in view
    patch->AddComponent<MeshFilter>()->sharedMesh = GrassMesh(4);  // colour (0.5, 0.25, 1)
    auto r = patch->AddComponent<MeshRenderer>();
    auto material = std::make_shared<Material>(Shader::Find(source));
    material->SetTexture("_MainTex", solid({1, 1, 0.5f, 1}));
    r->SetSharedMaterial(material);
    r->lightmapIndex = 0;
    patch->AddComponent<GrassDetail>();
    GraphicsOptimizer::OptimizeGrass(*root);
    Object::DestroyImmediate(patch);
    auto combined = ObjectsWith(*root, true);
    ASSERT_EQ(combined.size(), 1u);
    combined[0]->SetActive(true);

    MakeCamera({0, 0, -2});
    engine().Step(1.0 / 30);
    auto [w, h] = ScreenSize();
    // 1 x 0.5 x 0.5 = 0.25 red, 1 x 0.25 x 1 green, 0.5 x 1 x 1 blue.
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(w / 2, h / 2), Color32{64, 64, 128, 255}, 4));
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(2, 2), Color32{0, 0, 0, 255}, 3));
}
