// The vegetation on NullDevice: the combined grass following the vegetation tier and taking its
// light maps, the displacement and grass-cut cameras with their targets, values and clearing, and
// light-map placement of instantiated objects.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/NullDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/environment/Displacement.h"
#include "render/environment/GrassCutter.h"
#include "render/environment/GrassMarkers.h"
#include "render/environment/ImageDatas.h"
#include "render/environment/InstanceLightmapData.h"
#include "render/environment/RenderEnvironmentComponents.h"
#include "render/environment/VegetationEdit.h"
#include "render/environment/VegetationSetup.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/ShaderID.h"
#include "render/quality/GraphicsOptimizer.h"
#include "render/quality/VegetationQuality.h"

using namespace kestrel;
using namespace ardenvale;

namespace {

/// Colour clears of a 512-pixel square (the grass-cut target; the screen is smaller).
size_t ColourClears(const NullDevice& d) {
    // The count covers the calls recorded since the last ClearCalls, so a test either clears the
    // record first or compares two counts. A cutter with another texture size would not be
    // counted.
    size_t n = 0;
    for (auto& c : d.calls())
        n += c.op == DeviceOp::Clear && c.clearColor && c.rect.width == 512 && c.rect.height == 512;
    return n;
}

class VegetationTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    void TearDown() override {
        // Light maps, quality tiers and shader keywords are static and would carry over into the
        // next test; they are reset before the base fixture takes the device down.
        LightmapSettings::lightmaps.clear();
        VegetationQuality::ResetForTests();
        GraphicsOptimizer::ResetForTests();
        for (const char* k : {Displacement::kKeyword, GrassCutter::kKeyword})
            Shader::DisableKeyword(k);
        PipelineTest::TearDown();
    }

    /// A combined grass mesh below `root`, its material of its own.
    std::shared_ptr<CombinedGrassMesh> Grass(GameObject& root, int lightmapIndex, bool active = true) {
        auto r = MakeObject("grass", Mesh::CreateCube(), "Test/Opaque");
        r->transform()->SetParent(root.transform());
        auto g = r->gameObject()->AddComponent<CombinedGrassMesh>();
        g->lightmapIndex = lightmapIndex;
        // Switched last, after the parent, component and index are in place, so an inactive piece
        // of grass differs from an active one in nothing else.
        r->gameObject()->SetActive(active);
        return g;
    }
};

TEST_F(VegetationTest, TheCombinedGrassFollowsTheVegetationTier) {
    auto root = GameObject::Create("grass root");
    auto on = Grass(*root, -1);
    auto off = Grass(*root, -1, false);  // inactive in the scene data
    auto setup = root->AddComponent<VegetationSetup>();
    EXPECT_EQ(VegetationSetup::Instance, setup.get());
    Frames(1);  // the first frame applies the tier (High at start)
    // This piece started inactive, so the tier overrides the flag stored in the scene instead of
    // keeping it.
    EXPECT_TRUE(off->gameObject()->activeSelf());

    VegetationQuality::SetQualityLevel(VegetationQuality::Quality::Low);
    EXPECT_FALSE(on->gameObject()->activeSelf());
    EXPECT_FALSE(off->gameObject()->activeSelf());
    // The tier is Low at this point, so an out-of-range value that fell back to some visible tier
    // would show up as grass switched on.
    setup->SetQualityLevel(7);  // not a tier: nothing changes
    EXPECT_FALSE(on->gameObject()->activeSelf());
    VegetationQuality::SetQualityLevel(VegetationQuality::Quality::High);
    EXPECT_TRUE(on->gameObject()->activeSelf());
    EXPECT_TRUE(off->gameObject()->activeSelf());

    // Two static references point to the set-up, its own Instance and the one held by
    // VegetationQuality; both must be dropped, or a later tier change would reach a destroyed
    // object.
    Object::DestroyImmediate(setup);
    EXPECT_EQ(VegetationSetup::Instance, nullptr);
    EXPECT_EQ(VegetationQuality::Setup(), nullptr);
}

TEST_F(VegetationTest, CombinedGrassTakesItsLightMapOnlyForAValidIndex) {
    auto a = std::make_shared<Texture2D>(2, 2), b = std::make_shared<Texture2D>(2, 2);
    // Two entries make 0 and 1 the valid indices, so -1 and 2 test the values just outside either
    // end.
    LightmapSettings::lightmaps = {{a}, {b}};
    auto root = GameObject::Create("grass root");
    // The root stays inactive until the grass and the set-up are in place, so the set-up starts
    // with its complete set of children.
    root->SetActive(false);
    auto second = Grass(*root, 1);
    auto none = Grass(*root, -1);
    auto past = Grass(*root, 2);  // equal to the number of light maps
    auto inactive = Grass(*root, 0, false);
    root->AddComponent<VegetationSetup>();
    root->SetActive(true);
    Frames(1);
    // Reads the shared material, which each piece has to itself through Grass; with one common
    // material the last piece handled would decide the map for all four.
    auto map = [](const std::shared_ptr<CombinedGrassMesh>& g) {
        return g->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial()->GetTexture("_LightMap");
    };
    EXPECT_EQ(map(second), b);
    // The inactive piece gets its map as well, so the search for grass must include inactive
    // children; otherwise it would lack the map once a tier switches it on.
    EXPECT_EQ(map(inactive), a);
    EXPECT_EQ(map(none), nullptr);
    // An index equal to the count is already out of range, so the bound has to be a strict
    // less-than.
    EXPECT_EQ(map(past), nullptr);
}

TEST_F(VegetationTest, TheSetUpMarksGrassPatchesMovableAndTheOptimiserFindsTheMarkers) {
    InstallGrassHooks();
    auto root = GameObject::Create("grass root");
    root->SetActive(false);
    auto patch = GameObject::Create("patch");
    patch->transform()->SetParent(root->transform());
    patch->AddComponent<DetailInfo>();
    // Set static on purpose, so that the check after activation can tell that the set-up cleared
    // the flag.
    patch->SetStatic(true);
    auto old = Grass(*root, -1);
    root->AddComponent<VegetationSetup>();
    root->SetActive(true);
    // No frame has run yet: the flag is cleared during activation itself, not on the first update.
    EXPECT_FALSE(patch->isStatic());

    // Combining again destroys the combined grass made earlier.
    GraphicsOptimizer::OptimizeGrass(*root);
    // The test still holds a shared pointer, so `old` is not null as a pointer; IsNull reports
    // that the engine object behind it was destroyed.
    EXPECT_TRUE(IsNull(old));
}

TEST_F(VegetationTest, DisplacementRendersIntoAHalfFloatTargetAndFollowsThePlayer) {
    auto cam = MakeCamera({0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 12;
    auto go = cam->gameObject();
    // Inactive while the fields are set, because the target's size and the keyword follow from
    // enabling and the first frame.
    go->SetActive(false);
    auto d = go->AddComponent<Displacement>();
    d->followPlayer = true;
    d->textureSize = 256;
    go->SetActive(true);
    EXPECT_TRUE(Shader::IsKeywordEnabled(Displacement::kKeyword));
    // Set after enabling, so the position in the checks below must have been read during the
    // frame.
    GraphicsManager::SetRolePosition({5, 1, -3});
    Frames(1);
    ASSERT_TRUE(d->rt());
    EXPECT_EQ(d->rt()->format(), RenderTextureFormat::RGHalf);
    EXPECT_EQ(d->rt()->width(), 256);
    EXPECT_EQ(d->rt()->name(), "Displacement");
    EXPECT_EQ(cam->targetTexture, d->rt());
    EXPECT_EQ(Shader::GetGlobalTexture(ShaderID::DisplaceTex), d->rt());
    EXPECT_NEAR((cam->transform()->forward() - Vector3{0, -1, 0}).magnitude(), 0, 1e-5);
    // x and z are the player's, y is the player's 1 raised by 20, and w is the camera's
    // orthographic size of 12. The shader needs all four to turn a world position into a place in
    // the target.
    EXPECT_EQ(Shader::GetGlobalVector(ShaderID::DisplaceParam), (Vector4{5, 21, -3, 12}));

    d->SetEnabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled(Displacement::kKeyword));
    // Disabling takes the keyword away; the camera's hold on the target is checked after the
    // component is destroyed, when it must not point to a texture whose owner is gone.
    Object::DestroyImmediate(d);
    EXPECT_EQ(cam->targetTexture, nullptr);
}

TEST_F(VegetationTest, ADeviceWithoutHalfFloatPairsLosesTheDisplacementCamera) {
    // Switched off before the component is added, so that it finds the format missing from the
    // start.
    device().SetFormatSupported(GpuTextureFormat::RGHalf, false);
    auto cam = MakeCamera();
    auto d = cam->gameObject()->AddComponent<Displacement>();
    Frames(1);
    // The whole camera object is deactivated, not just the component: without its target the
    // camera would otherwise draw its view to the screen.
    EXPECT_FALSE(cam->gameObject()->activeSelf());
    EXPECT_FALSE(d->rt());
}

TEST_F(VegetationTest, GrassCutMarksAreClearedOnceAfterEachEnabling) {
    auto cam = MakeCamera();
    auto c = cam->gameObject()->AddComponent<GrassCutter>();
    c->height = 0.3f;
    // Drops what was recorded during set-up, so the count below belongs to the first frame.
    device().ClearCalls();
    Frames(1);
    ASSERT_TRUE(c->rt());
    // The test leaves textureSize alone, so the 512-pixel square that ColourClears looks for is
    // the component's default size.
    EXPECT_EQ(ColourClears(device()), 1u);
    EXPECT_EQ(c->rt()->format(), RenderTextureFormat::R8);
    EXPECT_EQ(c->rt()->filterMode, FilterMode::Point);
    EXPECT_EQ(c->rt()->wrapMode, TextureWrapMode::Clamp);
    EXPECT_EQ(Shader::GetGlobalTexture(ShaderID::GrassCutterTex), c->rt());
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(ShaderID::GrassCutterHeight), 0.3f);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::Nothing);
    // Kept as the base for the later comparisons, because the record is not cleared again.
    const size_t clearsAfterFirst = ColourClears(device());
    Frames(3);
    EXPECT_EQ(ColourClears(device()), clearsAfterFirst) << "the marks accumulate";

    c->SetEnabled(false);
    EXPECT_FALSE(Shader::IsKeywordEnabled(GrassCutter::kKeyword));
    c->SetEnabled(true);
    // Enabling sets the flag at once, but the clearing itself waits for the next render, after
    // which the flags go back to Nothing.
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    Frames(3);
    // Three frames add a single clear: a second one would wipe marks drawn since the first.
    EXPECT_EQ(ColourClears(device()), clearsAfterFirst + 1);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::Nothing);
}

TEST_F(VegetationTest, GrassCutTargetsFallBackToRgbaWithoutOneChannelTargets) {
    device().SetFormatSupported(GpuTextureFormat::R8, false);
    auto c = MakeCamera()->gameObject()->AddComponent<GrassCutter>();
    Frames(1);
    ASSERT_TRUE(c->rt());
    EXPECT_EQ(c->rt()->format(), RenderTextureFormat::ARGB32);
}

TEST_F(VegetationTest, InstancedObjectsTakeTheirRecordedLightMapPlacement) {
    auto r = MakeObject("rock", Mesh::CreateCube(), "Test/Opaque");
    auto go = r->gameObject();
    go->SetActive(false);
    auto data = go->AddComponent<InstanceLightmapData>();
    // The second entry has no renderer, as when a recorded object has been deleted; it must be
    // passed over without stopping the first from being applied.
    data->m_RendererInfo = {{r, 3, {0.5f, 0.25f, 0.1f, 0.2f}}, {nullptr, 1, {}}};
    // The recorded values are in place right after activation, with no frame between, so the
    // object is never drawn with the wrong light map.
    go->SetActive(true);
    EXPECT_EQ(r->lightmapIndex, 3);
    EXPECT_EQ(r->lightmapScaleOffset, (Vector4{0.5f, 0.25f, 0.1f, 0.2f}));

    // The painting component tags its object during the first frame, which is why a frame runs
    // before the check.
    auto edit = GameObject::Create("painter")->AddComponent<VegetationEdit>();
    Frames(1);
    EXPECT_EQ(edit->gameObject()->tag(), "EditorOnly");
}

}  // namespace

namespace {

TEST(ImageDatasTest, TheToolImagesAreWholePngFilesOfTheirSizes) {
    struct Case {
        std::span<const uint8_t> bytes;
        int size;
    };
    for (auto [bytes, size] : {Case{ImageDatas::_brushMask, 64}, Case{ImageDatas::_buttonOn, 12},
                               Case{ImageDatas::_buttonOff, 12}, Case{ImageDatas::_noise, 64}}) {
        // A new texture for each image, so a size left by the previous one can't satisfy the
        // checks.
        Texture2D t;
        std::string error;
        ASSERT_TRUE(t.LoadImage(bytes.data(), bytes.size(), &error)) << error;
        EXPECT_EQ(t.width(), size);
        EXPECT_EQ(t.height(), size);
    }
    Texture2D brush;
    ASSERT_TRUE(brush.LoadImage(ImageDatas::_brushMask.data(), ImageDatas::_brushMask.size()));
    // Pixel (32, 32) is the middle of the 64-pixel mask. The alpha limits leave room for a soft
    // edge and still catch an inverted or empty mask.
    EXPECT_GT(brush.GetPixel(32, 32).a, 0.9f) << "solid at the centre";
    EXPECT_LT(brush.GetPixel(0, 0).a, 0.1f) << "clear at the corners";
}

}  // namespace
