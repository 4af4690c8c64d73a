// Skinned meshes: bone weights and bind poses on the mesh, the bone palette of each skinned draw,
// the vertices the device moves with it, bounds that follow the skeleton, and the mesh payload's
// skin fields.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/AssetError.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/PropertyId.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"

using namespace kestrel;
using render_test::GlTest;
using render_test::Near;
using render_test::NullTest;
using render_test::ScreenPixel;

namespace {

BoneWeight Weights(std::initializer_list<std::pair<int, float>> w) {
    BoneWeight b;
    int* index[4] = {&b.boneIndex0, &b.boneIndex1, &b.boneIndex2, &b.boneIndex3};
    float* weight[4] = {&b.weight0, &b.weight1, &b.weight2, &b.weight3};
    int k = 0;
    for (auto [i, v] : w) {
        *index[k] = i;
        *weight[k] = v;
        ++k;
    }
    return b;
}

std::shared_ptr<GameObject> Bone(const std::string& name, Transform* parent, Vector3 localPosition) {
    auto go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent, false);
    go->transform()->SetLocalPosition(localPosition);
    return go;
}

/// Bind poses of the bones where they stand now.
std::vector<Matrix4x4> BindHere(const std::vector<Transform*>& bones) {
    std::vector<Matrix4x4> out;
    for (auto* b : bones)
        out.push_back(b->worldToLocalMatrix());
    return out;
}

std::shared_ptr<SkinnedMeshRenderer> MakeSkin(const std::string& name, std::shared_ptr<Mesh> mesh,
                                              std::vector<Transform*> bones, Color color = Color::white()) {
    auto r = GameObject::Create(name)->AddComponent<SkinnedMeshRenderer>();
    r->sharedMesh = std::move(mesh);
    r->SetBones(bones);
    auto m = std::make_shared<Material>(Shader::Find("Prismwork/Unlit"));
    m->SetColor("_Color", color);
    r->SetSharedMaterial(m);
    return r;
}

/// Where the skin puts a vertex: its bones' skin matrices blended by its weights.
Vector3 Skinned(const Mesh& mesh, const SkinnedMeshRenderer& r, size_t v) {
    const BoneWeight& b = mesh.boneWeights()[v];
    const int index[4] = {b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3};
    const float weight[4] = {b.weight0, b.weight1, b.weight2, b.weight3};
    Vector3 out;
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<size_t>(index[k]);
        Matrix4x4 skin = r.bones()[i]->localToWorldMatrix() * mesh.bindposes()[i];
        out += skin.MultiplyPoint3x4(mesh.vertices()[v]) * weight[k];
    }
    return out;
}

bool IsIdentity(const UniformValue& u) {
    Matrix4x4 id = Matrix4x4::identity();
    return std::equal(u.v.begin(), u.v.end(), id.data());
}

const UniformValue* Uniform(const GpuDraw& d, const char* name) {
    for (auto& u : d.uniforms)
        if (u.id == PropertyId::Get(name)) return &u;
    return nullptr;
}

}  // namespace

TEST_F(NullTest, SkinnedDrawCarriesEachBoneTimesItsBindpose) {
    // An arm: the shoulder at (0, -1, 0), the elbow 2 above it; the middle vertex half on each.
    auto shoulder = Bone("Shoulder", nullptr, {0, -1, 0});
    auto elbow = Bone("Elbow", shoulder->transform(), {0, 2, 0});
    std::vector<Transform*> bones = {shoulder->transform(), elbow->transform()};
    auto mesh = std::make_shared<Mesh>("Arm");
    mesh->SetVertices({{-0.5f, -1, 0}, {0.5f, 0, 0}, {0, 2, 0}});
    mesh->SetBoneWeights({Weights({{0, 1}}), Weights({{0, 0.5f}, {1, 0.5f}}), Weights({{1, 1}})});
    mesh->SetBindposes(BindHere(bones));
    mesh->SetTriangles({0, 1, 2});
    auto skin = MakeSkin("Body", mesh, bones);
    skin->transform()->SetPosition({0.5f, 0.25f, 0});  // not drawn through: the bones place the skin
    auto cam = MakeCamera({0, 0, -5});

    elbow->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 45));
    shoulder->transform()->SetPosition({0.5f, -1, 0.5f});
    auto expectPalette = [&](const GpuDraw& d) {
        ASSERT_EQ(d.bones.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(d.bones[i], bones[i]->localToWorldMatrix() * mesh->bindposes()[i]) << "bone " << i;
        ASSERT_TRUE(Uniform(d, "k_ObjectToWorld"));
        EXPECT_TRUE(IsIdentity(*Uniform(d, "k_ObjectToWorld")));
        auto* src = device().ProgramSource(d.program);
        ASSERT_TRUE(src);
        EXPECT_NE(src->vertex.find("#define SKINNED 1"), std::string::npos);
    };
    Frames(1);
    auto draws = device().Draws();
    ASSERT_EQ(draws.size(), 1u);
    expectPalette(draws[0]);
    // The tip really ends where the rotated elbow puts it (1 along the bone, 45 degrees over).
    Matrix4x4 tip = draws[0].bones[1];
    Vector3 t = tip.MultiplyPoint3x4(mesh->vertices()[2]);
    EXPECT_NEAR(t.x, 0.5f - std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(t.y, 1 + std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(t.z, 0.5f, 1e-5f);

    // Only the parent moves: the elbow's skin matrix follows it, in a command buffer's draw too.
    auto buffer = std::make_shared<CommandBuffer>("Outline");
    buffer->DrawRenderer(skin, skin->sharedMaterial());
    cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, buffer);
    device().ClearCalls();
    shoulder->transform()->SetPosition({0, -1, 1});
    Frames(1);
    draws = device().Draws();
    ASSERT_EQ(draws.size(), 2u);
    expectPalette(draws[0]);
    expectPalette(draws[1]);
    cam->RemoveAllCommandBuffers();

    // A bone whose object is gone holds its vertices at the renderer's transform.
    device().ClearCalls();
    Object::DestroyImmediate(elbow);
    elbow.reset();
    Frames(1);
    draws = device().Draws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].bones.size(), 2u);
    EXPECT_EQ(draws[0].bones[1], skin->transform()->localToWorldMatrix());
    EXPECT_EQ(mesh->vertices()[2], Vector3(0, 2, 0));  // the mesh itself is never changed
    EXPECT_EQ(skin->bones()[1], nullptr);

    // Also a bone whose object is freed before the renderer ever drew or read it: nothing reads
    // the freed transform (the sanitizer build would stop here).
    auto hand = GameObject::Create("Hand");
    skin->SetBones({shoulder->transform(), hand->transform()});
    skin->SetRootBone(hand->transform());
    Object::DestroyImmediate(hand);
    hand.reset();
    EXPECT_EQ(skin->bones()[1], nullptr);
    EXPECT_EQ(skin->rootBone(), nullptr);
    device().ClearCalls();
    Frames(1);
    ASSERT_EQ(device().Draws().size(), 1u);
    EXPECT_EQ(device().Draws()[0].bones[1], skin->transform()->localToWorldMatrix());
}

TEST_F(NullTest, MeshWithoutBoneWeightsDrawsUnskinnedAtTheRenderer) {
    auto skin = MakeSkin("Prop", Mesh::CreateQuad(), {});
    skin->transform()->SetPosition({1, 0, 0});
    MakeCamera({0, 0, -5});
    Frames(1);
    auto draws = device().Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].bones.empty());
    EXPECT_EQ(device().ProgramSource(draws[0].program)->vertex.find("#define SKINNED"), std::string::npos);
    ASSERT_TRUE(Uniform(draws[0], "k_ObjectToWorld"));
    EXPECT_FALSE(IsIdentity(*Uniform(draws[0], "k_ObjectToWorld")));
    EXPECT_EQ(skin->bounds().center, Vector3(1, 0, 0));
}

TEST_F(NullTest, BoundsFollowTheBonesSoAMovedCharacterIsNotCulled) {
    // The renderer's object stays at the origin; the skeleton walks off to x = 20, where the camera
    // looks. Bounds of the mesh at the renderer would be culled there.
    auto hips = Bone("Hips", nullptr, {0, 0, 0});
    auto spine = Bone("Spine", hips->transform(), {0, 1, 0});
    auto head = Bone("Head", spine->transform(), {0, 1, 0});
    auto hand = Bone("Hand", spine->transform(), {1, 0.5f, 0});
    std::vector<Transform*> bones = {hips->transform(), spine->transform(), head->transform(),
                                     hand->transform()};
    auto mesh = std::make_shared<Mesh>("Body");
    mesh->SetVertices({{0, 0, 0}, {0.3f, 1, 0}, {0, 2, 0.2f}, {1, 1.5f, 0}, {0.5f, 1.2f, -0.3f}});
    mesh->SetBoneWeights({Weights({{0, 1}}), Weights({{0, 0.3f}, {1, 0.7f}}), Weights({{2, 1}}),
                          Weights({{3, 1}}), Weights({{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}})});
    mesh->SetBindposes(BindHere(bones));
    mesh->SetTriangles({0, 1, 2, 1, 3, 4});
    auto skin = MakeSkin("Body", mesh, bones);
    MakeCamera({20, 1, -5});
    Frames(1);
    EXPECT_TRUE(device().Draws().empty()) << "the character is still at the origin";

    hips->transform()->SetPosition({20, 0, 0});
    spine->transform()->SetLocalRotation(Quaternion::Euler(0, 30, 20));
    head->transform()->SetLocalRotation(Quaternion::Euler(70, 0, 0));
    hand->transform()->SetLocalPosition({2, 1.5f, -0.5f});
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(device().Draws().size(), 1u);
    Bounds b = skin->bounds();
    for (size_t v = 0; v < 5; ++v) {
        Vector3 p = Skinned(*mesh, *skin, v);
        Bounds grown(b.center, b.size() + Vector3(1e-4f, 1e-4f, 1e-4f));
        EXPECT_TRUE(grown.Contains(p))
            << "vertex " << v << " at " << p << " outside " << b.min() << " .. " << b.max();
    }
    EXPECT_LT(b.size().x, 4.0f);  // follows the bones, not the whole walk from the origin

    // Bounds set by hand sit on the root bone.
    skin->SetRootBone(spine->transform());
    skin->SetLocalBounds(Bounds({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(skin->bounds().center, spine->transform()->position());
    EXPECT_EQ(skin->localBounds().size(), Vector3(1, 1, 1));
}

TEST_F(NullTest, SkinnedRendererFieldsTravelThroughTemplates) {
    ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    auto root = GameObject::Create("Hero");
    auto hips = Bone("Hips", root->transform(), {0, 1, 0});
    auto spine = Bone("Spine", hips->transform(), {0, 0.3f, 0});
    auto skin = root->AddComponent<SkinnedMeshRenderer>();
    skin->SetRootBone(hips->transform());
    skin->SetBones({spine->transform(), nullptr, hips->transform()});
    skin->updateWhenOffscreen = true;

    auto tpl = ObjectTemplate::FromObject(*root);
    std::string json = tpl->ToJson(false);
    EXPECT_NE(json.find(R"("rootBone":{"object":"Hips"})"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("bones":[{"object":"Hips/Spine"},null,{"object":"Hips"}])"), std::string::npos)
        << json;
    auto copy = Instantiate(tpl);
    auto copied = copy->GetComponent<SkinnedMeshRenderer>();
    ASSERT_TRUE(copied);
    ASSERT_TRUE(copied->rootBone());
    EXPECT_EQ(copied->rootBone()->gameObject()->name(), "Hips");
    EXPECT_NE(copied->rootBone(), hips->transform());
    EXPECT_EQ(copied->rootBone()->parent(), copy->transform());
    EXPECT_TRUE(copied->updateWhenOffscreen);
    ASSERT_EQ(copied->bones().size(), 3u);
    EXPECT_EQ(copied->bones()[0], copy->transform()->Find("Hips/Spine"));
    EXPECT_EQ(copied->bones()[1], nullptr);
    EXPECT_EQ(copied->bones()[2], copied->rootBone());
}

TEST_F(NullTest, MeshSkinSettersRefuseBadValuesAndUploadChecksIndices) {
    auto mesh = Mesh::CreateQuad();
    BoneWeight negative = Weights({{0, -0.5f}, {1, 1.5f}});
    BoneWeight none = Weights({});
    BoneWeight nan = Weights({{0, std::nanf("")}});
    BoneWeight high = Weights({{256, 1}});
    for (const BoneWeight& bad : {negative, none, nan, high})
        EXPECT_THROW(mesh->SetBoneWeights({bad, bad, bad, bad}), std::invalid_argument);
    EXPECT_TRUE(mesh->boneWeights().empty());
    EXPECT_THROW(mesh->SetBindposes(std::vector<Matrix4x4>(257, Matrix4x4::identity())),
                 std::invalid_argument);

    // An index past the bind poses is only known when drawn: the mesh is refused then.
    mesh->SetBoneWeights(std::vector<BoneWeight>(4, Weights({{1, 1}})));
    mesh->SetBindposes({Matrix4x4::identity()});
    EXPECT_THROW(mesh->Upload(device()), GpuError);
    mesh->SetBindposes({Matrix4x4::identity(), Matrix4x4::identity()});
    // Given up CPU copies keep what the renderer needs every frame.
    EXPECT_NO_THROW(mesh->UploadMeshData(true));
    EXPECT_TRUE(mesh->boneWeights().empty());
    EXPECT_TRUE(mesh->hasBoneWeights());
    EXPECT_EQ(mesh->bindposes().size(), 2u);
    ASSERT_EQ(mesh->boneBounds().size(), 2u);
    EXPECT_TRUE(mesh->boneBounds()[1].used);
    EXPECT_FALSE(mesh->boneBounds()[0].used);
}

// ---- pixels ----

namespace {

class SkinGlTest : public GlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {200, 200}; }

    std::shared_ptr<Camera> Ortho() {
        auto cam = MakeCamera({0, 0, -5});
        cam->orthographic = true;
        cam->orthographicSize = 3;  // 200 pixels over 6 units
        return cam;
    }
    Color32 At(const Camera& cam, Vector3 world) {
        Vector3 s = cam.WorldToScreenPoint(world);
        return ScreenPixel(static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y)));
    }
};

const Color32 kWhite{255, 255, 255, 255};
const Color32 kBlack{0, 0, 0, 255};

}  // namespace

// A strip of four quads from x = -2 to 2, the weight of the second bone rising from 0 at the left
// end to 1 at the right; that bone turns 90 degrees about the origin. Every triangle is checked
// at its centroid, computed on the CPU from the weights; only triangles whose inscribed circle
// is at least 3 pixels in radius are sampled, so rasterization rules and float rounding (well
// under a pixel) cannot decide the result. Colours within 3 levels.
TEST_F(SkinGlTest, StripBendsAsItsWeightsSay) {
    auto fixed = Bone("Fixed", nullptr, {0, 0, 0});
    auto turning = Bone("Turning", nullptr, {0, 0, 0});
    std::vector<Transform*> bones = {fixed->transform(), turning->transform()};
    std::vector<Vector3> pos;
    std::vector<BoneWeight> weights;
    for (int c = 0; c <= 4; ++c)
        for (float y : {-0.3f, 0.3f}) {
            pos.push_back({static_cast<float>(c - 2), y, 0});
            float w = static_cast<float>(c) / 4;
            weights.push_back(Weights({{0, 1 - w}, {1, w}}));
        }
    std::vector<uint32_t> tris;
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t bl = c * 2, tl = c * 2 + 1, br = c * 2 + 2, tr = c * 2 + 3;
        tris.insert(tris.end(), {bl, br, tr, bl, tr, tl});
    }
    auto mesh = std::make_shared<Mesh>("Strip");
    mesh->SetVertices(pos);
    mesh->SetBoneWeights(weights);
    mesh->SetBindposes(BindHere(bones));
    mesh->SetTriangles(tris);
    auto skin = MakeSkin("Strip", mesh, bones);
    auto cam = Ortho();

    Frames(1);
    EXPECT_TRUE(Near(At(*cam, {1.5f, 0, 0}), kWhite)) << "unbent strip";

    turning->transform()->SetRotation(Quaternion::Euler(0, 0, 90));
    Frames(1);
    auto pixelOf = [&](Vector3 w) {
        Vector3 s = cam->WorldToScreenPoint(w);
        return Vector2(s.x, s.y);
    };
    int sampled = 0;
    for (size_t t = 0; t < tris.size(); t += 3) {
        Vector3 p[3];
        Vector2 s[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = Skinned(*mesh, *skin, tris[t + static_cast<size_t>(k)]);
            s[k] = pixelOf(p[k]);
        }
        float area =
            std::abs((s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y)) / 2;
        float perimeter = (s[1] - s[0]).magnitude() + (s[2] - s[1]).magnitude() + (s[0] - s[2]).magnitude();
        if (2 * area / perimeter < 3) continue;
        ++sampled;
        EXPECT_TRUE(Near(At(*cam, (p[0] + p[1] + p[2]) / 3.0f), kWhite)) << "triangle " << t / 3;
    }
    EXPECT_GE(sampled, 4);
    // The right end swung up: where it lay is empty, and the tip is above the origin.
    EXPECT_TRUE(Near(At(*cam, {1.5f, 0, 0}), kBlack));
    EXPECT_TRUE(Near(At(*cam, {0, 1.9f, 0}), kWhite));
    EXPECT_TRUE(Near(At(*cam, {0, 2.2f, 0}), kBlack));
}

// One quad whose four corners all hang on the same four bones (in a shuffled order) with weights
// 0.4, 0.3, 0.2 and 0.1, each bone moved its own way: the quad moves by the weighted mean of the
// moves. Leaving out any one weight shifts it by at least 0.4 units (13 pixels), so the pixels 3
// pixels inside and outside each edge tell.
TEST_F(SkinGlTest, VertexWithFourWeightsMovesByTheirWeightedMean) {
    std::vector<std::shared_ptr<GameObject>> objects;
    std::vector<Transform*> bones;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(Bone("Bone" + std::to_string(i), nullptr, {0, 0, 0}));
        bones.push_back(objects.back()->transform());
    }
    auto mesh = Mesh::CreateQuad();  // -0.5 .. 0.5
    mesh->SetBoneWeights(std::vector<BoneWeight>(4, Weights({{2, 0.4f}, {0, 0.3f}, {3, 0.2f}, {1, 0.1f}})));
    mesh->SetBindposes(BindHere(bones));
    auto skin = MakeSkin("Quad", mesh, bones);
    auto cam = Ortho();
    const Vector3 moves[4] = {{-2, 0, 0}, {0, 4, 0}, {1, -1, 0}, {0, -2, 0}};
    for (int i = 0; i < 4; ++i)
        bones[static_cast<size_t>(i)]->SetPosition(moves[i]);
    Frames(1);
    Vector3 c = moves[2] * 0.4f + moves[0] * 0.3f + moves[3] * 0.2f + moves[1] * 0.1f;  // (-0.2, -0.4, 0)
    const float px = 3 * 6.0f / 200;                                                    // 3 pixels
    for (Vector3 dir : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0)}) {
        EXPECT_TRUE(Near(At(*cam, c + dir * (0.5f - px)), kWhite)) << "inside towards " << dir;
        EXPECT_TRUE(Near(At(*cam, c + dir * (0.5f + px)), kBlack)) << "outside towards " << dir;
    }
}

// Seventy skinned quads on one mesh, each on its own bone placed on a grid, drawn in one frame:
// more palettes than the device keeps at once before it reuses its storage. Each quad must be at
// its own bone (its centre pixel lit, the gaps dark), so no draw ran with another one's palette.
TEST_F(SkinGlTest, ManySkinnedDrawsInOneFrameKeepTheirOwnPalettes) {
    auto mesh = Mesh::CreateQuad();
    std::vector<Vector3> small;
    for (Vector3 v : mesh->vertices())
        small.push_back(v * 0.3f);
    mesh->SetVertices(small);
    mesh->SetBoneWeights(std::vector<BoneWeight>(4, Weights({{0, 1}})));
    mesh->SetBindposes({Matrix4x4::identity()});
    std::vector<std::shared_ptr<GameObject>> bones;
    std::vector<Vector3> spots;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 10; ++col) {
            Vector3 at(-2.5f + 0.55f * static_cast<float>(col), -1.8f + 0.6f * static_cast<float>(row), 0);
            bones.push_back(Bone("Bone", nullptr, at));
            MakeSkin("Quad", mesh, {bones.back()->transform()});
            spots.push_back(at);
        }
    auto cam = Ortho();
    Frames(1);
    for (size_t i = 0; i < spots.size(); ++i) {
        EXPECT_TRUE(Near(At(*cam, spots[i]), kWhite)) << "quad " << i << " at " << spots[i];
        EXPECT_TRUE(Near(At(*cam, spots[i] + Vector3(0.27f, 0, 0)), kBlack)) << "gap after quad " << i;
    }
}

// The normals turn with the bones: a quad facing the light, its bone tilted 60 degrees, shows
// cos 60 of the light (within 4 levels). Every shipped shader compiles its skinned variant.
TEST_F(SkinGlTest, LitSkinTurnsItsNormalsWithTheBones) {
    for (auto& shader : Shader::All())
        for (int p = 0; p < shader->passCount(); ++p)
            EXPECT_NO_THROW(shader->Program(device(), p, {"SKINNED"})) << shader->name() << " pass " << p;

    RenderSettings::ambientLight = Color(0, 0, 0, 1);
    GameObject::Create("Light")->AddComponent<Light>();  // shines along +z, onto the quad's face
    auto bone = Bone("Bone", nullptr, {0, 0, 0});
    auto mesh = Mesh::CreateQuad();
    mesh->SetBoneWeights(std::vector<BoneWeight>(4, Weights({{0, 1}})));
    mesh->SetBindposes(BindHere({bone->transform()}));
    auto skin = MakeSkin("Quad", mesh, {bone->transform()});
    skin->SetSharedMaterial(std::make_shared<Material>(Shader::Find("Prismwork/Diffuse")));
    skin->sharedMaterial()->SetColor(Color::red());
    skin->transform()->SetRotation(Quaternion::Euler(0, 80, 0));  // not what turns the skin
    auto cam = Ortho();
    Frames(1);
    EXPECT_TRUE(Near(At(*cam, {0, 0, 0}), {255, 0, 0, 255}, 4));
    bone->transform()->SetRotation(Quaternion::Euler(60, 0, 0));
    Frames(1);
    EXPECT_TRUE(Near(At(*cam, {0, 0, 0}), {128, 0, 0, 255}, 4));
}

// ---- mesh payloads ----

namespace {

std::shared_ptr<Mesh> DecodeSkin(const std::string& fields) {
    return RenderAssets::DecodeMesh(R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,2]])" +
                                        (fields.empty() ? "" : ", " + fields) + "}",
                                    "hero.ab, asset Body.mesh");
}

const std::string kTwoBinds =
    R"("bindposes": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1,  1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1])";

}  // namespace

TEST_F(NullTest, MeshPayloadReadsWeightsAndBindposes) {
    auto mesh = DecodeSkin(kTwoBinds + R"(, "boneIndices": [0,1,0,0, 1,0,0,0, 0,0,0,0],
        "boneWeights": [2,2,0,0, 1,0,0,0, 0.25,0.25,0.25,0.25])");
    ASSERT_EQ(mesh->bindposes().size(), 2u);
    EXPECT_EQ(mesh->bindposes()[1].MultiplyPoint3x4({0, 0, 0}), Vector3(5, 6, 7));  // column-major
    ASSERT_EQ(mesh->boneWeights().size(), 3u);
    EXPECT_EQ(mesh->boneWeights()[0], Weights({{0, 0.5f}, {1, 0.5f}}));  // normalised
    EXPECT_EQ(mesh->boneWeights()[1], Weights({{1, 1}}));
    EXPECT_FLOAT_EQ(mesh->boneWeights()[2].weight3, 0.25f);
    EXPECT_TRUE(DecodeSkin("")->boneWeights().empty());
}

TEST_F(NullTest, MeshPayloadRefusesBadSkinsNamingTheField) {
    const std::string w3 = R"("boneWeights": [1,0,0,0, 1,0,0,0, 1,0,0,0])";
    const std::string i3 = R"("boneIndices": [0,0,0,0, 0,0,0,0, 1,0,0,0])";
    std::string many = "\"bindposes\": [";
    for (int i = 0; i < 257 * 16; ++i)
        many += (i ? "," : "") + std::string(i % 5 == 0 ? "1" : "0");
    many += "]";
    struct Case {
        std::string fields;
        const char* says;
    } cases[] = {
        {kTwoBinds + ", " + i3, "boneWeights: missing"},
        {kTwoBinds + ", " + w3, "boneIndices: missing"},
        {kTwoBinds + R"(, "boneIndices": [0,0,0,0], )" + w3, "boneIndices: has 4 indices for 3 vertices"},
        {kTwoBinds + ", " + i3 + R"(, "boneWeights": [1,0,0,0])",
         "boneWeights: has 4 weights for 3 vertices"},
        {kTwoBinds + R"(, "boneIndices": [0,0,0,0, 0,0,2,0, 0,0,0,0], )" + w3,
         "boneIndices[6]: bone 2 is not below the 2 bind poses"},
        {i3 + ", " + w3, "boneIndices[0]: bone 0 is not below the 0 bind poses"},
        {kTwoBinds + R"(, "boneIndices": [0,0,0,0, -1,0,0,0, 0,0,0,0], )" + w3,
         "boneIndices[4]: expected a bone index"},
        {kTwoBinds + R"(, "boneIndices": [0,0,0,0, 0.5,0,0,0, 0,0,0,0], )" + w3,
         "boneIndices[4]: expected a bone index"},
        {kTwoBinds + ", " + i3 + R"(, "boneWeights": [1,0,0,0, 1,-0.5,0,0, 1,0,0,0])",
         "boneWeights[5]: is negative"},
        {kTwoBinds + ", " + i3 + R"(, "boneWeights": [1,0,0,0, 0,0,0,0, 1,0,0,0])",
         "boneWeights[4]: vertex 1 has no weight above 0"},
        {kTwoBinds + ", " + i3 + R"(, "boneWeights": [1,0,0,0, 1e39,0,0,0, 1,0,0,0])",
         "boneWeights[4]: is outside the range of a float"},
        {kTwoBinds + ", " + i3 + R"(, "boneWeights": [1,0,0,0, 3e38,3e38,0,0, 1,0,0,0])",
         "boneWeights[4]: the weights of vertex 1 do not sum to a float"},
        {R"("bindposes": [1,0,0,0, 0,1,0,0])", "bindposes: needs a multiple of 16 numbers"},
        {R"("bindposes": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,"x"])", "bindposes[15]: expected a number"},
        {R"("bindposes": {"a": 1})", "bindposes: expected an array of numbers"},
        {many, "bindposes: more than 256 bones"},
        {kTwoBinds + R"(, "boneIndices": {"a": 1}, )" + w3, "boneIndices: expected an array"},
    };
    for (auto& c : cases) {
        try {
            DecodeSkin(c.fields);
            ADD_FAILURE() << "accepted: " << c.fields;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("hero.ab, asset Body.mesh"), std::string::npos) << e.what();
        }
    }
}
