// The render manager on NullDevice: the order of its passes around a camera's rendering, the
// registrations of each camera and frame, when the custom depth texture is drawn, and the
// character-effect draws.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/DepthRenderer.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RoleEffect.h"

using namespace kestrel;
using ardenvale::CustomRenderer;
using ardenvale::DepthRenderer;
using ardenvale::GraphicsDetails;
using ardenvale::RenderManager;
using ardenvale::RoleEffect;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr const char* kDepthProgram = "Hidden/Prismwork/Render Depth pass Depth";

// Renders another camera by hand while a managed camera culls this object, as a planar
// reflection does.
class RenderDuringCulling : public Behaviour, public IWillRenderObject {
public:
    Camera* during = nullptr;
    std::shared_ptr<Camera> other;
    void OnWillRenderObject() override {
        if (Camera::current == during && other) other->Render();
    }
};

}  // namespace

class RenderManagerNullTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {1280, 720}; }

    /// Program names of the draws recorded since the last ClearCalls, in order.
    std::vector<std::string> DrawNames() {
        std::vector<std::string> out;
        for (auto& d : device().Draws()) {
            std::string name = device().ProgramName(d.program);
            if (auto at = name.find(" ]"); at != std::string::npos) name.erase(at, 1);  // "[A ]" -> "[A]"
            out.push_back(name);
        }
        return out;
    }
    int DepthDraws() {
        auto names = DrawNames();
        return static_cast<int>(std::count(names.begin(), names.end(), kDepthProgram));
    }
    /// Number of clears of the render target made for `texture`.
    int ClearsOf(RenderTexture& texture) {
        uint32_t target = texture.Target(device());
        int n = 0;
        uint32_t bound = 0;
        for (auto& c : device().calls()) {
            if (c.op == DeviceOp::SetTarget) bound = c.handle;
            if (c.op == DeviceOp::Clear && bound == target) ++n;
        }
        return n;
    }
};

TEST_F(RenderManagerNullTest, PassesRunAroundTheCameraAndOptimizeIsOnlyOnWhileItRenders) {
    auto main = ManagedCamera("NormCamera");
    auto piece = Piece("Piece", {0, 0, 0}, true, true);
    auto glass = MakeObject("Glass", Mesh::CreateCube(), "Test/Transparent", {0, 0, 2});
    auto effect = piece->gameObject()->AddComponent<RoleEffect>();
    effect->Init(piece->gameObject()->GetComponent<Renderer>(), 1);
    effect->SetMaterial(std::make_shared<Material>(Shader::Find("Test/Effect")));
    // A plain camera that renders after the managed one, and one rendered by hand while the managed
    // camera culls (a reflection camera): neither sees the keyword.
    auto late = MakeCamera({0, 0, -6});
    late->depth = 1;
    auto reflection = MakeCamera({0, 0, -7});
    reflection->SetEnabled(false);
    auto hook = piece->gameObject()->AddComponent<RenderDuringCulling>();
    hook->during = main.get();
    hook->other = reflection;

    device().ClearCalls();
    Frames(1);

    EXPECT_THAT(DrawNames(), ElementsAre(
                                 // the reflection camera, during the managed camera's culling
                                 "Test/Opaque pass P", "Test/Transparent pass P",
                                 // after culling: the depth pass
                                 kDepthProgram,
                                 // the managed camera: opaque, the role effect, transparent
                                 "Test/Opaque pass P [OPTIMIZE_ON]", "Test/Effect pass P [OPTIMIZE_ON]",
                                 "Test/Transparent pass P [OPTIMIZE_ON]",
                                 // the later plain camera
                                 "Test/Opaque pass P", "Test/Transparent pass P"));
    EXPECT_FALSE(Shader::IsKeywordEnabled("OPTIMIZE_ON"));
    // The distortion copy, then the role-effect buffer, sit before the transparent geometry and
    // are empty between frames.
    auto buffers = main->GetCommandBuffers(CameraEvent::BeforeForwardAlpha);
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0]->name, "Bilt screen for distortion");
    EXPECT_EQ(buffers[1]->name, "RoleEffect Pass");
    for (auto& b : buffers)
        EXPECT_TRUE(b->commands().empty());

    // Without optimizeShader the managed camera draws without the keyword.
    main->gameObject()->GetComponent<RenderManager>()->optimizeShader = false;
    device().ClearCalls();
    Frames(1);
    EXPECT_THAT(DrawNames(), testing::Not(testing::Contains(HasSubstr("OPTIMIZE_ON"))));
}

TEST_F(RenderManagerNullTest, AKeywordSwitchedOnElsewhereSurvivesTheManagedCamera) {
    ManagedCamera("NormCamera");
    Shader::EnableKeyword("OPTIMIZE_ON");
    Frames(1);
    EXPECT_TRUE(Shader::IsKeywordEnabled("OPTIMIZE_ON"));
}

TEST_F(RenderManagerNullTest, RenderersRegisterWithEveryManagedCameraEachFrameAndNotAtLowDetail) {
    struct Case {
        GraphicsDetails::Quality level;
        size_t casters;  // depth casters registered with each camera
        bool requested;  // depth texture requested
    };
    for (Case c :
         {Case{GraphicsDetails::Quality::None, 2, true}, Case{GraphicsDetails::Quality::High, 2, true},
          Case{GraphicsDetails::Quality::Medium, 2, true}, Case{GraphicsDetails::Quality::Low, 1, false}}) {
        SCOPED_TRACE(static_cast<int>(c.level));
        GraphicsDetails::ResetForTests();
        if (c.level != GraphicsDetails::Quality::None) GraphicsDetails::SetQualityLevel(c.level);
        auto a = ManagedCamera("A", {0, 0, -5});
        auto b = ManagedCamera("B", {0, 0, -8});
        Piece("Piece", {0, 0, 0}, true, true);
        Piece<DepthRenderer>("DepthOnly", {1, 0, 0}, false, false);
        // Seen by the static pre-render callback, which runs before the manager's own step.
        std::vector<std::string> seen;
        int id = Camera::AddPreRender([&](Camera& cam) {
            auto* m = RenderManager::Of(&cam);
            seen.push_back(cam.gameObject()->name() + " " + std::to_string(m->depthPass().rendererCount()) +
                           (m->renderDepth() ? " requested" : ""));
        });
        Frames(2);
        Camera::RemoveCallback(id);
        std::string suffix = std::to_string(c.casters) + (c.requested ? " requested" : "");
        EXPECT_THAT(seen, ElementsAre("A " + suffix, "B " + suffix, "A " + suffix, "B " + suffix));
        for (auto& cam : {a, b}) {
            EXPECT_EQ(RenderManager::Of(cam.get())->depthPass().rendererCount(), 0u) << "kept past the frame";
            EXPECT_FALSE(RenderManager::Of(cam.get())->renderDepth());
        }
        for (auto* go : {a->gameObject(), b->gameObject()})
            Object::DestroyImmediate(go->shared_from_this());
        for (auto name : {"Piece", "DepthOnly"})
            Object::DestroyImmediate(GameObject::Find(name));
    }
}

TEST_F(RenderManagerNullTest, CamerasWithoutAManagerTakeNoRegistrations) {
    auto cam = MakeCamera();
    auto piece = Piece("Piece", {0, 0, 0}, true, true);
    auto effect = piece->gameObject()->AddComponent<RoleEffect>();
    effect->Init(piece->gameObject()->GetComponent<Renderer>(), 1);
    effect->SetMaterial(std::make_shared<Material>(Shader::Find("Test/Effect")));
    RenderManager* during = reinterpret_cast<RenderManager*>(1);
    int id = Camera::AddPreRender([&](Camera&) { during = RenderManager::Current(); });
    device().ClearCalls();
    Frames(1);
    Camera::RemoveCallback(id);
    EXPECT_EQ(during, nullptr);
    EXPECT_THAT(DrawNames(), ElementsAre("Test/Opaque pass P"));

    // A disabled manager is not found either, so nothing piles up in it.
    auto managed = ManagedCamera("Managed");
    auto* manager = RenderManager::Of(managed.get());
    ASSERT_NE(manager, nullptr);
    manager->SetEnabled(false);
    EXPECT_EQ(RenderManager::Of(managed.get()), nullptr);
    Frames(1);
    EXPECT_EQ(manager->depthPass().rendererCount(), 0u);
    EXPECT_EQ(manager->roleEffectPass().effectCount(), 0u);
}

TEST_F(RenderManagerNullTest, TheManagerTakesTheDisplacementLayerOutOfItsCamera) {
    auto cam = MakeCamera();
    cam->cullingMask = -1;
    cam->gameObject()->AddComponent<RenderManager>();
    EXPECT_FALSE(ardenvale::LayerUtil::Contains(cam->cullingMask, ardenvale::LayerUtil::Displacement));
    EXPECT_EQ(cam->cullingMask, ~(1 << 26));
}

TEST_F(RenderManagerNullTest, DepthTextureIsAThirdOfTheCameraPublishedAndGoesWithTheManager) {
    auto cam = ManagedCamera("NormCamera");
    Piece("Reader", {0, 0, 0}, false, true);  // requests the texture, casts nothing
    size_t texturesBefore = device().liveTextures();
    Frames(1);
    auto* manager = RenderManager::Of(cam.get());
    auto texture = manager->depthPass().depthTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 426);
    EXPECT_EQ(texture->height(), 240);
    EXPECT_EQ(texture->format(), RenderTextureFormat::Depth);
    EXPECT_EQ(texture->depth(), 24);
    EXPECT_EQ(texture->name(), "CustomDepth");
    EXPECT_EQ(Shader::GetGlobalTexture(Shader::PropertyToID("_CustomDepthTex")), texture);
    EXPECT_EQ(manager->depthPass().drawings(), 1) << "no casters: still cleared";
    EXPECT_EQ(ClearsOf(*texture), 1);
    EXPECT_GT(device().liveTextures(), texturesBefore);

    // Made once: a later size change of the screen keeps it.
    device().ResizeScreen(640, 360);
    cam->transform()->SetPosition({0, 1, -5});
    Frames(1);
    EXPECT_EQ(manager->depthPass().depthTexture(), texture);
    EXPECT_EQ(texture->width(), 426);

    Object::DestroyImmediate(cam->gameObject()->shared_from_this());
    EXPECT_TRUE(texture->IsDestroyed());
    EXPECT_EQ(Shader::GetGlobalTexture(Shader::PropertyToID("_CustomDepthTex")), nullptr);
    EXPECT_EQ(device().liveTextures(), texturesBefore);
}

TEST_F(RenderManagerNullTest, DepthTextureIsRedrawnOnlyWhenRequestedAndTheCameraMovedOrTurned) {
    auto cam = ManagedCamera("NormCamera");
    auto caster = Piece("Caster", {0, 0, 0}, true, false);
    auto reader = Piece("Reader", {2, 0, 0}, false, true);
    auto frame = [&] {
        device().ClearCalls();
        Frames(1);
        return DepthDraws();
    };
    EXPECT_EQ(frame(), 1) << "first request";
    EXPECT_EQ(frame(), 0) << "camera still: the texture keeps its content";
    caster->transform()->SetPosition({0, 1, 0});
    EXPECT_EQ(frame(), 0) << "a caster that moves is not redrawn while the camera stands still";
    cam->transform()->SetPosition({0, 0, -4});
    EXPECT_EQ(frame(), 1) << "moved";
    cam->transform()->SetRotation(Quaternion::Euler(0, 5, 0));
    EXPECT_EQ(frame(), 1) << "turned";
    cam->transform()->SetPosition({0, 0, -4.000001f});
    EXPECT_EQ(frame(), 0) << "within the vector tolerance";

    // Moving in a frame without a request draws nothing; the next request compares with the
    // position of the last drawing, here the same again.
    reader->useDepthTexture = false;
    cam->transform()->SetPosition({3, 0, -4});
    EXPECT_EQ(frame(), 0);
    cam->transform()->SetPosition({0, 0, -4});
    reader->useDepthTexture = true;
    EXPECT_EQ(frame(), 0);
    cam->transform()->SetPosition({0, 0, -3});
    EXPECT_EQ(frame(), 1);
}

TEST_F(RenderManagerNullTest, RoleEffectsAppendOneDrawPerSubMeshWhileEnabledAndWithAMaterial) {
    auto cam = ManagedCamera("NormCamera");
    auto mesh = Mesh::CreateCube();
    auto tris = mesh->GetTriangles(0);
    mesh->SetSubMeshCount(2);
    mesh->SetTriangles({tris.begin(), tris.begin() + 18}, 0);
    mesh->SetTriangles({tris.begin() + 18, tris.end()}, 1);
    auto body = MakeObject("Body", mesh, "Test/Opaque");
    auto effect = body->gameObject()->AddComponent<RoleEffect>();
    effect->Init(body, 2);
    auto buffer = RenderManager::Of(cam.get())->roleEffectPass().commandBuffer();
    std::vector<size_t> recorded;  // commands at the end of each rendering, before the manager clears
    int id = Camera::AddPostRender([&](Camera&) { recorded.push_back(buffer->commands().size()); });

    Frames(1);  // no material: never registers
    effect->SetMaterial(std::make_shared<Material>(Shader::Find("Test/Effect")));
    Frames(1);
    effect->SetEnabled(false);
    Frames(1);
    Camera::RemoveCallback(id);
    EXPECT_THAT(recorded, ElementsAre(0u, 2u, 0u));
    EXPECT_TRUE(buffer->commands().empty());
}

TEST_F(RenderManagerNullTest, ADepthShaderThatComesLaterIsTakenUpAndUntilThenTheTextureStaysClear) {
    auto depthShader = Shader::Find("Hidden/Prismwork/Render Depth");
    ASSERT_TRUE(depthShader);
    Shader::ClearRegistry();  // the scripts have not registered their shaders yet
    Shader::Register(Shader::Parse(pipeline_test::FlatShader("Test/Opaque", "Geometry"), "Test/Opaque"));
    auto cam = ManagedCamera("NormCamera");
    Piece("Caster", {0, 0, 0}, true, true);
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(DepthDraws(), 0);
    auto texture = RenderManager::Of(cam.get())->depthPass().depthTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(ClearsOf(*texture), 1);
    EXPECT_THAT(Logged(LogType::Error),
                testing::Contains("Can't find shader: Hidden/Prismwork/Render Depth"));

    ardenvale::ShaderCache::Add(depthShader);
    cam->transform()->SetPosition({0, 0, -4});
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(DepthDraws(), 1);
}
