// The shadow pass on NullDevice: its settings and their limits, which receivers it takes, what one
// rendering with receivers records (the map, the globals, one draw per sub-mesh after the opaque
// geometry) and that renderings without receivers leave everything as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "render/pipeline/ShaderID.h"
#include "render/pipeline/ShadowPass.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::CustomRenderer;
using ardenvale::GraphicsDetails;
using ardenvale::LayerUtil;
using ardenvale::RenderManager;
using ardenvale::ShaderID;
using ardenvale::ShadowPass;
using ardenvale::ShadowType;
using testing::ElementsAre;

namespace {

constexpr const char* kShadowProgram = "Hidden/Prismwork/Shadow pass Shadow";
constexpr const char* kCasterProgram = "Hidden/Prismwork/Render Depth pass Opaque";

class ShadowPassNullTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    /// The managed camera at the origin looking along +z, a light shining down and forwards.
    void SetUp() override {
        PipelineTest::SetUp();
        camera_ = ManagedCamera("NormCamera", {0, 0, 0});
        manager_ = RenderManager::Of(camera_.get());
        light_ = GameObject::Create("Sun");
        light_->transform()->SetRotation(Quaternion::Euler(50, 20, 0));
        light_->AddComponent<Light>();
        pass().shadowTransform = light_;
    }
    ShadowPass& pass() { return manager_->shadowPass(); }

    /// A receiver cube of the given size at `position`.
    std::shared_ptr<CustomRenderer> Receiver(const std::string& name, Vector3 position, float size = 1,
                                             std::shared_ptr<Mesh> mesh = Mesh::CreateCube()) {
        auto r = MakeObject(name, std::move(mesh), "Test/Opaque", position);
        r->transform()->SetLocalScale({size, size, size});
        auto go = r->gameObject();
        go->SetActive(false);
        auto c = go->AddComponent<CustomRenderer>();
        c->receiveShadow = true;
        go->SetActive(true);
        return c;
    }
    /// A caster cube on the shadow layer.
    std::shared_ptr<MeshRenderer> Caster(Vector3 position) {
        auto r = MakeObject("Caster", Mesh::CreateCube(), "Test/Opaque", position);
        r->gameObject()->SetLayer(LayerUtil::ShadowObject);
        return r;
    }
    std::vector<std::string> DrawNames() {
        std::vector<std::string> out;
        for (auto& d : device().Draws()) {
            std::string name = device().ProgramName(d.program);
            if (auto at = name.find(" ]"); at != std::string::npos) name.erase(at, 1);  // "[A ]" -> "[A]"
            out.push_back(name);
        }
        return out;
    }
    /// Receivers the pass holds when the camera's culling is over (before the manager renders).
    size_t ReceiversAfterCulling() {
        size_t n = 0;
        int id = Camera::AddPreRender([&](Camera& c) {
            if (&c == camera_.get()) n = pass().receiverCount();
        });
        Frames(1);
        Camera::RemoveCallback(id);
        return n;
    }

    std::shared_ptr<Camera> camera_;
    RenderManager* manager_ = nullptr;
    std::shared_ptr<GameObject> light_;
};

}  // namespace

TEST_F(ShadowPassNullTest, DefaultsBiasMatrixAndParamArePublishedAtInit) {
    ShadowPass& p = pass();
    EXPECT_EQ(p.shadowCol, Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(p.cullingMask, 1 << 11);
    EXPECT_EQ(p.shadowType, ShadowType::LiSPSM);
    EXPECT_EQ(p.shadowStart, 10);
    EXPECT_EQ(p.shadowDistance, 30);
    EXPECT_EQ(p.bias, 0);
    EXPECT_EQ(p.shadowMapResolution, 1024);
    EXPECT_EQ(p.shadowTexFormat(), RenderTextureFormat::Shadowmap);
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::ShadowParam), Vector4(0.5f, 0.5f, 0.5f, 30));
    // Clip space to texture space: halve and shift x, y and depth (OpenGL depth is not reversed).
    Matrix4x4 expected = Matrix4x4::identity();
    expected(0, 0) = expected(1, 1) = expected(2, 2) = 0.5f;
    expected(0, 3) = expected(1, 3) = expected(2, 3) = 0.5f;
    EXPECT_EQ(p.shadowBias(), expected);
    EXPECT_EQ(ShadowPass().clipPlaneNormalAbs(), Vector3(0, 0, 1));
}

TEST_F(ShadowPassNullTest, ReversedDepthNegatesTheProjectionsDepthRowAndAddsTheBias) {
    // A point at clip depth z (w 1) lands at map depth 0.5 z + 0.5 - bias; on a reversed-depth
    // device the projection's depth is negated, and the bias pushes the other way.
    Matrix4x4 projection = Matrix4x4::Ortho(-2, 2, -2, 2, 1, 11);
    Matrix4x4 view = Matrix4x4::identity();
    Vector3 p(1, -1, -3.5f);  // clip z = -0.5
    struct Case {
        bool reversed;
        float depth;
    };
    for (Case c : {Case{false, 0.25f - 0.01f}, Case{true, 0.75f + 0.01f}}) {
        SCOPED_TRACE(c.reversed);
        Matrix4x4 m =
            ShadowPass::WorldToMap(ShadowPass::BiasMatrix(0.01f, c.reversed), projection, view, c.reversed);
        Vector3 t = m.MultiplyPoint(p);
        EXPECT_NEAR(t.x, 0.75f, 1e-5f);
        EXPECT_NEAR(t.y, 0.25f, 1e-5f);
        EXPECT_NEAR(t.z, c.depth, 1e-5f);
    }
}

TEST_F(ShadowPassNullTest, ValidationRaisesTheLimitsThenRefreshesBiasMaskAndParam) {
    Receiver("Ground", {0, 0, 15});
    Frames(1);  // the shadow camera exists from here on
    ASSERT_NE(pass().shadowCamera(), nullptr);
    ShadowPass& p = pass();
    p.shadowStart = 0.05f;
    p.shadowDistance = 0.5f;
    p.bias = 0.01f;
    p.shadowCol = Color(0.2f, 0.3f, 0.4f, 1);
    p.cullingMask = 1 << 12;
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::ShadowParam), Vector4(0.5f, 0.5f, 0.5f, 30)) << "not yet";
    manager_->OnValidate();
    EXPECT_FLOAT_EQ(p.shadowStart, 0.1f);
    EXPECT_FLOAT_EQ(p.shadowDistance, 1.0f);
    EXPECT_FLOAT_EQ(p.shadowBias()(2, 3), 0.49f);
    EXPECT_EQ(p.shadowCamera()->cullingMask, 1 << 12);
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::ShadowParam), Vector4(0.2f, 0.3f, 0.4f, 1))
        << "the raised distance";
    // Values within the limits stay.
    p.shadowStart = 2;
    p.shadowDistance = 50;
    manager_->OnValidate();
    EXPECT_EQ(p.shadowStart, 2);
    EXPECT_EQ(p.shadowDistance, 50);

    // Copying takes the settings but publishes nothing.
    auto other = ManagedCamera("Other", {5, 0, 0});
    ShadowPass& q = RenderManager::Of(other.get())->shadowPass();
    Shader::SetGlobalVector(ShaderID::ShadowParam, Vector4(9, 9, 9, 9));
    RenderManager::Of(other.get())->CopyFrom(*manager_);
    EXPECT_EQ(q.shadowTransform, light_);
    EXPECT_EQ(q.shadowCol, p.shadowCol);
    EXPECT_EQ(q.cullingMask, 1 << 12);
    EXPECT_EQ(q.shadowStart, 2);
    EXPECT_EQ(q.shadowDistance, 50);
    EXPECT_FLOAT_EQ(q.bias, 0.01f);
    EXPECT_FLOAT_EQ(q.shadowBias()(2, 3), 0.5f);
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::ShadowParam), Vector4(9, 9, 9, 9));
}

TEST_F(ShadowPassNullTest, SettingsComeFromTemplatesAndBadValuesAreRefused) {
    ardenvale::RegisterRenderPipelineComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Eye", "components": [
        {"type": "Camera"},
        {"type": "RenderManager", "fields": {"shadowTransform": {"object": "Sun"}, "shadowCol": [0.1, 0.2, 0.3, 1],
         "cullingMask": 4096, "shadowType": 0, "shadowStart": 0.01, "shadowDistance": 40, "bias": 0.002}}],
        "children": [{"name": "Sun"}]}})",
                                   "eye");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    ShadowPass& p = root->GetComponent<RenderManager>()->shadowPass();
    EXPECT_EQ(p.shadowTransform.get(), root->transform()->Find("Sun")->gameObject());
    EXPECT_EQ(p.shadowCol, Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(p.cullingMask, 4096);
    EXPECT_EQ(p.shadowType, ShadowType::SSM);
    EXPECT_FLOAT_EQ(p.shadowStart, 0.1f) << "validated after reading";
    EXPECT_EQ(p.shadowDistance, 40);
    EXPECT_FLOAT_EQ(p.shadowBias()(2, 3), 0.498f);
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::ShadowParam), Vector4(0.1f, 0.2f, 0.3f, 40));

    testing_support::ExpectFieldsRefused("RenderManager", R"({"shadowType": 4})", "shadowType");
    testing_support::ExpectFieldsRefused("RenderManager", R"({"shadowType": -1})", "shadowType");
}

TEST_F(ShadowPassNullTest, MapFormatFollowsWhatTheDeviceOffers) {
    struct Case {
        std::vector<GpuTextureFormat> refused;
        RenderTextureFormat format;
        const char* program;  // the shadow material's variant
    };
    const Case cases[] = {
        {{}, RenderTextureFormat::Shadowmap, kShadowProgram},
        {{GpuTextureFormat::Shadowmap16},
         RenderTextureFormat::Depth,
         "Hidden/Prismwork/Shadow pass Shadow [SHADOW_DEPTH_TEXTURE]"},
        {{GpuTextureFormat::Shadowmap16, GpuTextureFormat::Depth16},
         RenderTextureFormat::ARGB32,
         "Hidden/Prismwork/Shadow pass Shadow [SHADOW_COLOR_TEXTURE]"},
    };
    Receiver("Ground", {0, 0, 15});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        for (auto f : c.refused)
            device().SetFormatSupported(f, false);
        auto cam = ManagedCamera("Eye", {0, 0, 0});
        camera_->SetEnabled(false);
        ShadowPass& p = RenderManager::Of(cam.get())->shadowPass();
        EXPECT_EQ(p.shadowTexFormat(), c.format);
        p.shadowTransform = light_;
        // This engine makes depth buffers as depth textures: the colour map still needs one to draw.
        if (c.format == RenderTextureFormat::ARGB32)
            device().SetFormatSupported(GpuTextureFormat::Depth16, true);
        std::shared_ptr<RenderTexture> map;
        int id = Camera::AddPostRender([&](Camera& seen) {
            if (&seen == cam.get()) map = p.shadowTex();
        });
        device().ClearCalls();
        Frames(1);  // a format the device refuses would throw here
        Camera::RemoveCallback(id);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->format(), c.format);
        EXPECT_EQ(map->width(), 1024);
        EXPECT_EQ(map->depth(), 16);
        EXPECT_EQ(map->filterMode, FilterMode::Bilinear);
        EXPECT_EQ(map->wrapMode, TextureWrapMode::Clamp);
        EXPECT_THAT(DrawNames(), testing::Contains(c.program));
        Object::DestroyImmediate(cam->gameObject()->shared_from_this());
        for (auto f : c.refused)
            device().SetFormatSupported(f, true);
    }
}

TEST_F(ShadowPassNullTest, AManagerWokenBeforeTheDeviceExistedAsksTheDeviceLater) {
    Graphics::SetDevice(nullptr);
    auto cam = ManagedCamera("Early", {0, 0, 0});
    camera_->SetEnabled(false);
    ShadowPass& p = RenderManager::Of(cam.get())->shadowPass();
    p.shadowTransform = light_;
    Graphics::SetDevice(device_);
    Receiver("Ground", {0, 0, 15});
    Frames(1);
    EXPECT_EQ(p.shadowTexFormat(), RenderTextureFormat::Shadowmap);
}

TEST_F(ShadowPassNullTest, RenderingsWithoutReceiversMakeNoMapAndDrawNothing) {
    Caster({0, 1, 15});
    Receiver("Beyond", {0, 0, 60});  // registers, but lies beyond the cut-off
    auto sentinel = std::make_shared<Texture2D>(1, 1);
    Shader::SetGlobalTexture(ShaderID::ShadowTex, sentinel);
    Shader::SetGlobalMatrix(ShaderID::ShadowMatrix, Matrix4x4::zero());
    size_t pool = RenderTexture::temporaryPoolSize();
    device().ClearCalls();
    Frames(2);
    EXPECT_EQ(pass().shadowCamera(), nullptr);
    EXPECT_EQ(light_->GetComponent<Camera>(), nullptr);
    EXPECT_TRUE(camera_->GetCommandBuffers(CameraEvent::AfterForwardOpaque).empty());
    EXPECT_EQ(RenderTexture::temporaryPoolSize(), pool);
    EXPECT_EQ(Shader::GetGlobalTexture(ShaderID::ShadowTex), sentinel);
    EXPECT_EQ(Shader::GetGlobalMatrix(ShaderID::ShadowMatrix), Matrix4x4::zero());
    for (auto& name : DrawNames()) {
        EXPECT_NE(name, kShadowProgram);
        EXPECT_NE(name, kCasterProgram);
    }

    // No light object: receivers in range are refused as well.
    pass().shadowTransform = nullptr;
    Receiver("Near", {0, 0, 15});
    EXPECT_EQ(ReceiversAfterCulling(), 0u);
    EXPECT_EQ(pass().shadowCamera(), nullptr);
}

TEST_F(ShadowPassNullTest, ReceiversAreDrawnOncePerSubMeshAfterTheOpaqueGeometry) {
    // A mesh of three sub-meshes (one face each of a quad's two triangles and a third one).
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    mesh->SetSubMeshCount(3);
    mesh->SetTriangles({0, 2, 1}, 0);
    mesh->SetTriangles({0, 3, 2}, 1);
    mesh->SetTriangles({0, 3, 1}, 2);
    auto receiver = Receiver("Ground", {0, 0, 15}, 4, mesh);
    receiver->subMeshCount = 3;
    auto caster = Caster({0, 1, 14});
    auto glass = MakeObject("Glass", Mesh::CreateCube(), "Test/Transparent", {2, 0, 12});

    std::vector<RenderCommand> recorded;
    std::shared_ptr<RenderTexture> map;
    int id = Camera::AddPostRender([&](Camera& c) {
        if (&c != camera_.get()) return;
        auto buffers = c.GetCommandBuffers(CameraEvent::AfterForwardOpaque);
        ASSERT_EQ(buffers.size(), 1u);
        EXPECT_EQ(buffers[0]->name, "Shadow");
        recorded = buffers[0]->commands();
        map = pass().shadowTex();
    });
    device().ClearCalls();
    Frames(1);
    Camera::RemoveCallback(id);

    ASSERT_EQ(recorded.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const RenderCommand& c = recorded[static_cast<size_t>(i)];
        EXPECT_EQ(c.type, CommandType::DrawRenderer);
        EXPECT_EQ(c.renderer, receiver->renderer());
        EXPECT_EQ(c.material, pass().shadowMaterial());
        EXPECT_EQ(c.subMesh, i);
        EXPECT_EQ(c.pass, -1);
    }
    EXPECT_EQ(pass().shadowMaterial()->shader()->name(), "Hidden/Prismwork/Shadow");
    // The caster into the map first, then the camera: opaque, the three shadow draws, transparent.
    // (The receiver's own draws are three, one a sub-mesh, and the caster is seen as well.)
    const std::string opaque = "Test/Opaque pass P [OPTIMIZE_ON]";
    EXPECT_THAT(DrawNames(),
                ElementsAre(kCasterProgram, opaque, opaque, opaque, opaque, kShadowProgram, kShadowProgram,
                            kShadowProgram, "Test/Transparent pass P [OPTIMIZE_ON]"));
    auto draws = device().Draws();
    std::vector<int> starts;
    for (auto& d : draws)
        if (device().ProgramName(d.program) == kShadowProgram) starts.push_back(d.indexStart);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_THAT(starts, ElementsAre(mesh->subMeshStart(0), mesh->subMeshStart(1), mesh->subMeshStart(2)));

    // Published for the frame: the map and world to map texture space.
    ASSERT_TRUE(map);
    EXPECT_EQ(Shader::GetGlobalTexture(ShaderID::ShadowTex), map);
    Camera* shadowCamera = pass().shadowCamera();
    ASSERT_NE(shadowCamera, nullptr);
    EXPECT_EQ(shadowCamera->gameObject(), light_.get());
    EXPECT_FALSE(shadowCamera->enabled());
    EXPECT_EQ(shadowCamera->cullingMask, 1 << 11);
    EXPECT_EQ(shadowCamera->targetTexture, nullptr) << "detached after rendering";
    Matrix4x4 world =
        pass().shadowBias() * shadowCamera->projectionMatrix() * shadowCamera->worldToCameraMatrix();
    EXPECT_EQ(Shader::GetGlobalMatrix(ShaderID::ShadowMatrix), world);
    // After the frame the map is back in the pool and the buffer is empty.
    EXPECT_EQ(pass().shadowTex(), nullptr);
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0u);
    EXPECT_TRUE(camera_->GetCommandBuffers(CameraEvent::AfterForwardOpaque)[0]->commands().empty());
    EXPECT_EQ(pass().receiverCount(), 0u);

    // Next frame: the same buffer and material, the pooled map again.
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(camera_->GetCommandBuffers(CameraEvent::AfterForwardOpaque).size(), 1u);
    auto names = DrawNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kShadowProgram)), 3);

    // Destroying the manager takes the buffer off the camera.
    Object::DestroyImmediate(manager_->shared_from_this());
    EXPECT_TRUE(camera_->GetCommandBuffers(CameraEvent::AfterForwardOpaque).empty());
}

TEST_F(ShadowPassNullTest, ReceiversBeyondTheShadowDistanceAlongTheViewAreRefused) {
    // The camera stands off the origin and looks along +x: the cut-off is 30 m along +x from it.
    camera_->transform()->SetPosition({5, 2, -3});
    camera_->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    struct Case {
        float along, size;
        bool accepted;
    };
    const Case cases[] = {
        {15, 1, true},     // inside
        {31, 4, true},     // straddles the plane: its near half is inside
        {29.9f, 0, true},  // a point just inside
        {32, 2, false},    // wholly beyond (31 .. 33)
        {60, 10, false},
        {-10, 1, true},  // behind the camera: only the far side counts (it is culled anyway)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        auto r = Receiver("R", {5 + c.along, 2, -3}, c.size);
        pass().UpdateClipPlane();
        size_t before = pass().receiverCount();
        pass().AddReceiver(*r);
        EXPECT_EQ(pass().receiverCount() - before, c.accepted ? 1u : 0u);
        pass().EndFrame();
        Object::DestroyImmediate(r->gameObject()->shared_from_this());
    }
    pass().UpdateClipPlane();
    EXPECT_LT(Vector3::Distance(pass().clipPlane().normal, Vector3(-1, 0, 0)), 1e-5f);
    EXPECT_NEAR(pass().clipPlane().distance, 35, 1e-4f);

    // Through the camera's own culling: a straddling receiver and one beyond, in view.
    Receiver("Straddling", {5 + 31, 2, -3}, 4);
    Receiver("Beyond", {5 + 40, 2, -3}, 4);
    EXPECT_EQ(ReceiversAfterCulling(), 1u);
}

TEST_F(ShadowPassNullTest, TheShadowCameraFollowsANewLightObject) {
    Receiver("Ground", {0, 0, 15});
    Frames(1);
    Camera* first = pass().shadowCamera();
    ASSERT_NE(first, nullptr);
    auto moon = GameObject::Create("Moon");
    moon->transform()->SetRotation(Quaternion::Euler(80, -40, 0));
    pass().shadowTransform = moon;
    Frames(1);
    ASSERT_NE(pass().shadowCamera(), nullptr);
    EXPECT_EQ(pass().shadowCamera()->gameObject(), moon.get());
    EXPECT_EQ(pass().shadowCamera()->transform()->forward(), moon->transform()->forward());
    EXPECT_EQ(camera_->GetCommandBuffers(CameraEvent::AfterForwardOpaque).size(), 1u) << "attached once";

    // The types that build nothing leave the shadow camera as it was.
    for (ShadowType t : {ShadowType::PSM, ShadowType::TSM}) {
        pass().shadowType = t;
        Matrix4x4 before = pass().shadowCamera()->projectionMatrix();
        camera_->transform()->SetPosition({1, 2, 3});
        Frames(1);
        EXPECT_EQ(pass().shadowCamera()->projectionMatrix(), before);
    }
}

TEST_F(ShadowPassNullTest, TheLightObjectCanStillBeCopiedAfterShadowsWereRendered) {
    Receiver("Ground", {0, 0, 15});
    Frames(1);
    ASSERT_NE(pass().shadowCamera(), nullptr);
    std::shared_ptr<GameObject> copy;
    EXPECT_NO_THROW(copy = Instantiate(light_));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetComponent<Camera>(), nullptr);
}
