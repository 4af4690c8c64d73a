// The water surfaces on NullDevice: when a viewing camera gets a reflection, the mirror camera's
// matrices and planes, the quality modes' keywords and requests, nesting, and the lifetime of the
// reflection texture and mirror cameras.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/render/Lighting.h"
#include "render/environment/EnvironmentFixture.h"
#include "render/environment/RenderEnvironmentComponents.h"
#include "render/environment/detail/Mirror.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::LayerUtil;
using ardenvale::RefractWater;
using ardenvale::ShaderQuality;
using ardenvale::UIWater;
using ardenvale::Water;
using ardenvale::WaterQuality;

// Follows a water surface through the frame of a viewing camera: the surface makes a mirror camera
// for that viewer, renders its reflection layers into its own texture and hands the texture to its
// material. The tests read the result from the surface's map of mirror cameras, which is keyed by
// the viewer's instance ID, from the device's recorded calls and from the requests collected by
// the fixture. Mirrors appear during a frame, so a frame has to run between building the scene and
// looking one up. Quality tiers are static, and the tests that depend on one set it themselves.
class WaterNullTest : public environment_test::EnvironmentTest<render_test::NullTest> {
protected:
    /// The CreateTexture calls of textures with this name, as (width, height).
    std::vector<std::pair<int, int>> TexturesNamed(const std::string& name) {
        std::vector<std::pair<int, int>> out;
        // A render texture reaches the device when it is first drawn into, not when the surface
        // creates it, so an empty result means that nothing was rendered to it.
        for (auto& c : device().calls())
            if (c.op == DeviceOp::CreateTexture && c.text == name)
                out.push_back({c.texture.width, c.texture.height});
        return out;
    }
};

TEST_F(WaterNullTest, CamerasAtOrAboveTheSurfaceGetAReflectionOfTheChosenSize) {
    struct Case {
        float cameraHeight;
        Water::ReflectResolution size;
        bool reflected;
        int edge;
    };
    // The water lies at 10. A camera exactly at that height still gets a reflection, one at 9.99
    // does not, so the comparison includes equality.
    for (Case c : {Case{10.0f, Water::ReflectResolution::Size256, true, 256},
                   Case{9.99f, Water::ReflectResolution::Size256, false, 0},
                   Case{14.0f, Water::ReflectResolution::Size512, true, 512}}) {
        SCOPED_TRACE(c.cameraHeight);
        auto water = Surface<Water>("Water", 10, [&](Water& w) { w.reflectResolution = c.size; });
        auto cam = Viewer({0, c.cameraHeight, -8});
        // Cleared after the scene is built, so that the texture calls found below come from this
        // frame.
        device().ClearCalls();
        Frames(1);
        const std::string name = "__WaterReflection" + std::to_string(water->GetInstanceID());
        // The surface owns its texture even when no camera qualifies; the difference between the
        // cases lies in the device calls and the mirror cameras.
        ASSERT_TRUE(water->reflectionTexture());
        EXPECT_EQ(water->reflectionTexture()->name(), name);
        EXPECT_EQ(water->reflectionTexture()->depth(), 16);
        EXPECT_EQ(water->reflectionCameras().size(), c.reflected ? 1u : 0u);
        if (c.reflected) {
            EXPECT_THAT(TexturesNamed(name), testing::Contains(std::pair{c.edge, c.edge})) << "drawn into";
            auto mirror = water->reflectionCameras().at(cam->GetInstanceID());
            EXPECT_EQ(mirror->gameObject()->name(), "Water Refl Camera id" +
                                                        std::to_string(water->GetInstanceID()) + " for " +
                                                        std::to_string(cam->GetInstanceID()));
            // The mirror stays disabled because the water renders it by hand; enabled, it would
            // also be drawn as a camera of its own in each frame.
            EXPECT_FALSE(mirror->enabled() || mirror->allowHDR || mirror->allowMSAA);
            EXPECT_EQ(mirror->cullingMask, LayerUtil::GetMask(LayerUtil::Reflect));
            auto material = water->gameObject()->GetComponent<Renderer>()->sharedMaterial();
            EXPECT_EQ(material->GetTexture("_ReflectionTex"), water->reflectionTexture());
        } else {
            EXPECT_TRUE(TexturesNamed(name).empty()) << "a camera under the surface draws no reflection";
        }
        // A leftover surface or viewer would add reflections to the next case.
        Object::DestroyImmediate(water->gameObject()->shared_from_this());
        Object::DestroyImmediate(cam->gameObject()->shared_from_this());
    }
}

TEST_F(WaterNullTest, MirrorPlaneLiesBelowAndClipPlaneAboveTheSurfaceByTheOffset) {
    // An offset of 0.1 on water at 10 puts the mirror plane at 9.9 and the clip plane at 10.1.
    auto water = Surface<Water>("Water", 10, [](Water& w) { w.m_ClipPlaneOffset = 0.1f; });
    auto cam = Viewer({0, 12, -8}, 20);
    cam->transform()->SetEulerAngles({20, 30, 0});
    Frames(1);
    auto mirror = water->reflectionCameras().at(cam->GetInstanceID());

    // The view is the viewer's through the mirror at 9.9: a point maps where its mirror image
    // maps for the viewer.
    for (Vector3 p : {Vector3{0, 12, 3}, Vector3{-4, 9.9f, 2}, Vector3{3, 0, 20}}) {
        // Reflection about y = 9.9 gives 2 × 9.9 - y: 12 becomes 7.8, 0 becomes 19.8, and the
        // point at 9.9 stays where it is.
        Vector3 image{p.x, 2 * 9.9f - p.y, p.z};
        Vector3 a = mirror->worldToCameraMatrix().MultiplyPoint3x4(p);
        Vector3 b = cam->worldToCameraMatrix().MultiplyPoint3x4(image);
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }
    // The near plane is the water line raised by the offset: inside just above 10.1, clipped just
    // below (points straight ahead of the mirror's view).
    auto clipZ = [&](float y) {
        // In GL clip space a point is inside the near plane when z >= -w, so the sign of z + w
        // tells which side it is on. This holds for the oblique near plane too.
        Vector4 v = mirror->projectionMatrix() * (mirror->worldToCameraMatrix() * Vector4{0, y, 6, 1});
        return v.z + v.w;  // >= 0 inside the near plane
    };
    // The probes lie 0.05 on either side of 10.1, so a clip plane at the surface itself or at 9.9
    // would fail one of them.
    EXPECT_GT(clipZ(10.15f), 0);
    EXPECT_LT(clipZ(10.05f), 0);
    EXPECT_LT(clipZ(9.0f), 0) << "nothing below the surface is reflected";
    // Placed at the viewer's mirror image through 9.9, turned by (-x, y, z).
    Vector3 pos = mirror->transform()->position();
    // 2 × 9.9 - 12 = 7.8. The position is set apart from the view matrix, so it needs a check of
    // its own.
    EXPECT_NEAR(pos.y, 2 * 9.9f - 12, 1e-4f);
    EXPECT_NEAR(pos.z, -8, 1e-4f);
    // The pitch of 20 turns into -20, which reads back as 340; the yaw of 30 is kept.
    EXPECT_NEAR(mirror->transform()->eulerAngles().x, 360 - 20, 1e-2f);
    EXPECT_NEAR(mirror->transform()->eulerAngles().y, 30, 1e-2f);
    // Copied from the viewer.
    EXPECT_EQ(mirror->fieldOfView, cam->fieldOfView);
    EXPECT_EQ(mirror->farClipPlane, cam->farClipPlane);
    EXPECT_EQ(mirror->clearFlags, cam->clearFlags);
    EXPECT_FLOAT_EQ(mirror->aspect(), cam->aspect());
}

TEST_F(WaterNullTest, ReflectionMatrixMirrorsThroughAnyPlane) {
    // x = 2, normal +x: (5, 1, 1) -> (-1, 1, 1).
    auto r = ardenvale::detail::CalculateReflectionMatrix({1, 0, 0, -2});
    // The plane is (normal, d) with normal · p + d = 0, so x = 2 has d = -2. The point is 5 - 2 =
    // 3 in front of it and moves back by twice that: 5 - 6 = -1.
    Vector3 p = r.MultiplyPoint3x4({5, 1, 1});
    EXPECT_NEAR(p.x, -1, 1e-5f);
    EXPECT_NEAR(p.y, 1, 1e-5f);
    // A plane through the origin at 45 degrees swaps x and y.
    const float h = std::sqrt(0.5f);
    // The point's distance is h × (3 - 1), about 1.41. Moving back twice that along the normal
    // takes 2 from x and adds 2 to y, so (3, 1) becomes (1, 3) and z is untouched.
    p = ardenvale::detail::CalculateReflectionMatrix({h, -h, 0, 0}).MultiplyPoint3x4({3, 1, 7});
    EXPECT_NEAR(p.x, 1, 1e-5f);
    EXPECT_NEAR(p.y, 3, 1e-5f);
    EXPECT_NEAR(p.z, 7, 1e-5f);
}

TEST_F(WaterNullTest, WaterModesSetKeywordsAndRequestsButAlwaysReflect) {
    struct Case {
        WaterQuality::Quality tier;
        bool refractive, useDepth;
        bool refractiveKeyword, depthKeyword, depthRequested;
        int distort;
    };
    // Depth needs three things at once: the High tier, refraction and useDepth. The Low tier drops
    // depth but keeps refraction, and useDepth without refraction has no effect.
    for (Case c : {Case{WaterQuality::Quality::Low, true, true, true, false, false, 1},
                   Case{WaterQuality::Quality::High, true, true, true, true, true, 1},
                   Case{WaterQuality::Quality::High, true, false, true, false, false, 1},
                   Case{WaterQuality::Quality::High, false, true, false, false, false, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.tier) * 100 + c.refractive * 10 + c.useDepth);
        // The tier is static, so each case starts from the reset state instead of from the tier of
        // the case before.
        WaterQuality::ResetForTests();
        WaterQuality::SetQualityLevel(c.tier);
        auto water = Surface<Water>("Water", 0, [&](Water& w) {
            w.IsRefractive = c.refractive;
            w.useDepth = c.useDepth;
        });
        EXPECT_EQ(water->CurrentMode(),
                  c.tier == WaterQuality::Quality::Low ? Water::WaterMode::Low : Water::WaterMode::High);
        auto cam = Viewer({0, 3, -8});
        // Emptied after the surface and the viewer are made, so the requests counted are those of
        // this one frame.
        requests_.clear();
        Frames(1);
        auto material = water->gameObject()->GetComponent<Renderer>()->sharedMaterial();
        EXPECT_EQ(material->IsKeywordEnabled("REFRACTIVE"), c.refractiveKeyword);
        EXPECT_EQ(material->IsKeywordEnabled("USE_DEPTH"), c.depthKeyword);
        EXPECT_EQ(RequestsOf(*cam).depth, c.depthRequested);
        // `distort` is a count, not a flag: one refractive surface asks this viewer once.
        EXPECT_EQ(RequestsOf(*cam).distort, c.distort);
        // The reflection is there in each case, whatever the tier and the refraction.
        EXPECT_EQ(water->reflectionCameras().size(), 1u);
        Object::DestroyImmediate(water->gameObject()->shared_from_this());
        Object::DestroyImmediate(cam->gameObject()->shared_from_this());
    }
}

TEST_F(WaterNullTest, TheTierSwitchesRegisteredSurfacesAndDestroyedOnesLeaveIt) {
    auto water = Surface<Water>("Water", 0, [](Water& w) {
        w.IsRefractive = true;
        w.useDepth = true;
    });
    auto material = water->gameObject()->GetComponent<Renderer>()->sharedMaterial();
    EXPECT_TRUE(material->IsKeywordEnabled("USE_DEPTH"));
    // No frame runs here: the tier change reaches the registered surface and updates its keywords
    // straight away.
    WaterQuality::SetQualityLevel(WaterQuality::Quality::Low);
    EXPECT_EQ(water->CurrentMode(), Water::WaterMode::Low);
    EXPECT_FALSE(material->IsKeywordEnabled("USE_DEPTH"));
    // Sets the mode on this surface alone while the tier is still Low, and the keyword has to
    // follow the mode.
    water->SetCurrentMode(Water::WaterMode::High);
    EXPECT_TRUE(material->IsKeywordEnabled("USE_DEPTH"));
    Object::DestroyImmediate(water->gameObject()->shared_from_this());
    // Destroying the surface must take it out of the registry, which the tier change below goes
    // through.
    EXPECT_TRUE(WaterQuality::WaterObjects()->empty());
    WaterQuality::SetQualityLevel(WaterQuality::Quality::High);  // nothing dangles
}

TEST_F(WaterNullTest, FirstFrameMovesToTheWaterLayerAndTakesAnOwnMaterialOfTheWaterShader) {
    auto authored = std::make_shared<Material>(Shader::Find("Test/Transparent"));
    authored->SetRenderQueue(2900);
    auto water = Surface<Water>("Water", 0, [](Water& w) { w.IsRefractive = true; });
    auto renderer = water->gameObject()->GetComponent<Renderer>();
    renderer->SetSharedMaterial(authored);
    // Called while the authored material is still in place, before the first frame swaps it, so
    // this is where a keyword could leak into the shared asset.
    water->UpdateKeywords();
    Frames(1);
    EXPECT_EQ(water->gameObject()->layer(), LayerUtil::Water);
    auto own = renderer->sharedMaterial();
    // The surface works on its own copy, because other renderers may share the authored material.
    ASSERT_NE(own, authored);
    EXPECT_EQ(own->shader()->name(), Water::kShaderName);
    // The queue of 2900 is carried over although the shader changes, so the authored drawing order
    // is kept.
    EXPECT_EQ(own->renderQueue(), 2900);
    EXPECT_TRUE(own->IsKeywordEnabled("REFRACTIVE"));
    EXPECT_EQ(authored->shader()->name(), "Test/Transparent");
    EXPECT_FALSE(authored->IsKeywordEnabled("REFRACTIVE")) << "the authored asset is left alone";
}

TEST_F(WaterNullTest, SurfacesReflectSeparatelyAndNeverInsideAnotherReflection) {
    // A sees B on its reflection layers, so B is culled by A's mirror camera: B must not render a
    // reflection for it.
    auto a =
        Surface<Water>("A", 0, [](Water& w) { w.m_ReflectLayers |= LayerUtil::GetMask(LayerUtil::Water); });
    // Half a unit above A, so it lies on the side of A's clip plane that the reflection shows.
    auto b = Surface<Water>("B", 0.5f);
    auto cam = Viewer({0, 3, -8});
    // A surface moves to the Water layer during its first frame; in the second, B is on a layer
    // that A reflects from the start.
    Frames(2);
    ASSERT_EQ(a->reflectionCameras().size(), 1u);
    // Had B answered A's mirror camera, its map would hold a second entry under that camera's ID.
    ASSERT_EQ(b->reflectionCameras().size(), 1u);
    EXPECT_TRUE(a->reflectionCameras().count(cam->GetInstanceID()));
    EXPECT_TRUE(b->reflectionCameras().count(cam->GetInstanceID()));
    EXPECT_NE(a->reflectionTexture(), b->reflectionTexture());
}

TEST_F(WaterNullTest, DisablingReleasesTextureAndMirrorsWhichComeBackWhenNeeded) {
    auto water = Surface<Water>("Water", 0);
    auto cam = Viewer({0, 3, -8});
    Frames(1);
    // Kept in shared pointers, so that both objects can still be asked whether they were
    // destroyed.
    auto texture = water->reflectionTexture();
    auto mirror = water->reflectionCameras().at(cam->GetInstanceID());
    water->SetEnabled(false);
    EXPECT_TRUE(texture->IsDestroyed());
    EXPECT_TRUE(mirror->IsDestroyed());
    EXPECT_TRUE(water->reflectionCameras().empty());
    water->SetEnabled(true);
    // Enabling makes a new texture at once, while the mirrors wait until a viewer renders.
    ASSERT_TRUE(water->reflectionTexture());
    EXPECT_NE(water->reflectionTexture(), texture);
    EXPECT_TRUE(water->reflectionCameras().empty()) << "made on the next render";
    Frames(1);
    auto again = water->reflectionCameras().at(cam->GetInstanceID());
    EXPECT_NE(again, mirror);
    // Destroyed by someone else: made again.
    Object::DestroyImmediate(again->gameObject()->shared_from_this());
    // The map may still hold an entry for the destroyed mirror, so the surface has to test whether
    // the camera is alive, not just whether the key exists.
    Frames(1);
    EXPECT_FALSE(IsNull(water->reflectionCameras().at(cam->GetInstanceID())));
    // The mirror of a viewing camera that is gone goes when the next mirror is made.
    auto gone = water->reflectionCameras().at(cam->GetInstanceID());
    // Destroying the viewer does not remove its mirror by itself; the clean-up happens when the
    // new viewer's mirror is made.
    Object::DestroyImmediate(cam->gameObject()->shared_from_this());
    auto next = Viewer({1, 3, -8});
    Frames(1);
    EXPECT_TRUE(gone->IsDestroyed());
    // One entry is left, the new viewer's, so the map does not grow as cameras come and go.
    ASSERT_EQ(water->reflectionCameras().size(), 1u);
    EXPECT_TRUE(water->reflectionCameras().count(next->GetInstanceID()));
}

TEST_F(WaterNullTest, ReflectionRendersLowDetailWithoutFogAndInvertedCullingThenRestores) {
    // Starts from High and with fog on, so that both the change during the reflection and the
    // return afterwards can be seen.
    ShaderQuality::SetQualityLevel(ShaderQuality::Quality::High);
    RenderSettings::fog = true;
    auto water = Surface<Water>("Water", 0);
    auto cam = Viewer({0, 3, -8});
    struct Seen {
        // The defaults are the opposite of what is expected, so the test fails if no mirror camera
        // reaches the callback.
        bool low = false, fog = true, inverted = false;
    } seen;
    // The callback runs for each camera before culling. It skips the viewer and records the global
    // state at the moment the mirror is about to render.
    int id = Camera::AddPreCull([&](Camera& c) {
        if (&c == cam.get()) return;
        seen = {ShaderQuality::QualityLevel() == ShaderQuality::Quality::Low, RenderSettings::fog,
                GL::invertCulling};
    });
    Frames(1);
    // The lambda refers to locals of this test, so it has to be removed before they go out of
    // scope.
    Camera::RemoveCallback(id);
    EXPECT_TRUE(seen.low && !seen.fog && seen.inverted);
    // These settings are global, so anything left changed would affect the viewer's own rendering
    // right after the mirror's.
    EXPECT_EQ(ShaderQuality::QualityLevel(), ShaderQuality::Quality::High);
    EXPECT_TRUE(RenderSettings::fog);
    EXPECT_FALSE(GL::invertCulling);
}

TEST_F(WaterNullTest, AViewerWithoutRenderManagerIsReflectedWithoutRequests) {
    auto water = Surface<Water>("Water", 0, [](Water& w) {
        w.IsRefractive = true;
        w.useDepth = true;
    });
    // The last argument leaves the render manager out. Refraction and depth would both send it
    // requests, so the surface has to cope with finding none and still reflect.
    auto cam = Viewer({0, 3, -8}, 30, false);
    Frames(1);
    EXPECT_EQ(water->reflectionCameras().size(), 1u);
}

TEST_F(WaterNullTest, RefractWaterTakesTheHiddenVariantAndAsksEveryViewerForTheScreenCopy) {
    auto surface = Surface<RefractWater>("Glass", 0, {}, "Prismwork/FX/Refract");
    auto plain = Surface<RefractWater>("Plain", 0, {}, "Test/Transparent");
    auto a = Viewer({0, 3, -8});
    auto b = Viewer({1, 3, -8});
    Frames(1);
    EXPECT_EQ(surface->gameObject()->GetComponent<Renderer>()->sharedMaterial()->shader()->name(),
              "Hidden/Prismwork/FX/Refract");
    EXPECT_EQ(plain->gameObject()->GetComponent<Renderer>()->sharedMaterial()->shader()->name(),
              "Test/Transparent")
        << "no hidden variant: the authored shader stays";
    // Two surfaces ask once each, so either viewer counts 2; the one without a hidden variant asks
    // as well.
    EXPECT_EQ(RequestsOf(*a).distort, 2);
    EXPECT_EQ(RequestsOf(*b).distort, 2);

    // Without a renderer there is no material to swap, and the component switches itself off in
    // its first frame.
    auto bare = GameObject::Create("Bare")->AddComponent<RefractWater>();
    Frames(1);
    EXPECT_FALSE(bare->enabled()) << "no renderer";
}

TEST_F(WaterNullTest, UIWaterMirrorsAboutItsOwnUpAxisClearingToItsColourAndHidesItself) {
    auto ui = Surface<UIWater>("Mirror", 0, [](UIWater& w) {
        w.backgroundColor = {0.25f, 0.5f, 0.75f, 1};
        w.m_ReflectLayers |= LayerUtil::GetMask(LayerUtil::Hide);
    });
    // Turning by 90 degrees about z takes up from +y to -x, so the mirror plane is x = 0 and no
    // longer horizontal.
    ui->transform()->SetEulerAngles({0, 0, 90});  // up axis along -x
    ui->gameObject()->SetLayer(LayerUtil::Role);
    // A Water surface at this height would give no reflection to a camera at y = -5; this one
    // must.
    auto cam = Viewer({-3, -5, -8}, 0);  // below it: no height test
    // Stays at -1 if no mirror camera renders, which can't be mistaken for a real layer.
    int layerWhileMirroring = -1;
    int id = Camera::AddPreCull([&](Camera& c) {
        if (&c != cam.get()) layerWhileMirroring = ui->gameObject()->layer();
    });
    device().ClearCalls();
    Frames(1);
    Camera::RemoveCallback(id);
    ASSERT_EQ(ui->reflectionCameras().size(), 1u);
    auto mirror = ui->reflectionCameras().begin()->second;
    // The surface moves to the Hide layer while its mirror renders and must be back on Role
    // afterwards, or it would be on the wrong layer for the viewer.
    EXPECT_EQ(layerWhileMirroring, LayerUtil::Hide);
    EXPECT_EQ(ui->gameObject()->layer(), LayerUtil::Role);
    EXPECT_EQ(mirror->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_FALSE(mirror->useOcclusionCulling);
    EXPECT_EQ(ui->reflectionTexture()->width(), 256);
    bool cleared = false;
    // Looks for a clear in exactly this colour, which shows that the background reached the device
    // and not just the camera's field.
    for (auto& c : device().calls())
        if (c.op == DeviceOp::Clear && c.clearColor && c.color == Color{0.25f, 0.5f, 0.75f, 1})
            cleared = true;
    EXPECT_TRUE(cleared);
    // Mirrored through the plane x = 0: the point (2, 1, 3) maps where (-2, 1, 3) does for the viewer.
    Vector3 a = mirror->worldToCameraMatrix().MultiplyPoint3x4({2, 1, 3});
    // Through x = 0 the sign of x changes and y and z stay, so (2, 1, 3) and (-2, 1, 3) must land
    // on the same view position.
    Vector3 b = cam->worldToCameraMatrix().MultiplyPoint3x4({-2, 1, 3});
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
    auto material = ui->gameObject()->GetComponent<Renderer>()->sharedMaterial();
    EXPECT_EQ(material->GetTexture("_ReflectionTex"), ui->reflectionTexture());
    // As with Water, disabling must release both the mirror camera and the texture.
    ui->SetEnabled(false);
    EXPECT_TRUE(mirror->IsDestroyed());
    EXPECT_FALSE(ui->reflectionTexture());
}

TEST_F(WaterNullTest, FieldsComeFromScenesAndBadOnesAreRefused) {
    // Has to come before the template is instantiated, since the component types are looked up by
    // their names.
    ardenvale::RegisterRenderEnvironmentComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Lake", "components": [
        {"type": "Water", "fields": {"reflectResolution": 2, "m_ClipPlaneOffset": 0.5, "m_ReflectLayers": 3,
            "IsRefractive": true, "useDepth": true}},
        {"type": "UIWater", "fields": {"reflectResolution": 128, "backgroundColor": [0, 0, 1, 1]}}]}})",
                                   "lake");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto w = root->GetComponent<Water>();
    // For Water the number is an enumeration value, 2 standing for 512 pixels, while UIWater below
    // takes the edge length itself.
    EXPECT_EQ(w->reflectResolution, Water::ReflectResolution::Size512);
    EXPECT_EQ(w->m_ClipPlaneOffset, 0.5f);
    EXPECT_EQ(w->m_ReflectLayers, 3);
    EXPECT_TRUE(w->IsRefractive && w->useDepth);
    // No frame has run, so the textures were made during instantiation and already with the sizes
    // from the fields, not with the defaults.
    EXPECT_EQ(w->reflectionTexture()->width(), 512);
    auto ui = root->GetComponent<UIWater>();
    EXPECT_EQ(ui->reflectionTexture()->width(), 128);
    EXPECT_EQ(ui->backgroundColor, (Color{0, 0, 1, 1}));

    // 3 names no resolution of the enumeration. The field must be refused with its name in the
    // message, not quietly replaced by a default.
    testing_support::ExpectFieldsRefused("Water", R"({"reflectResolution": 3})", "Water.reflectResolution");
    // As a length in pixels, 0 and 100000 fall outside the accepted range at either end; neither
    // could give a usable texture.
    testing_support::ExpectFieldsRefused("UIWater", R"({"reflectResolution": 0})",
                                         "UIWater.reflectResolution");
    testing_support::ExpectFieldsRefused("UIWater", R"({"reflectResolution": 100000})",
                                         "UIWater.reflectResolution");
}
