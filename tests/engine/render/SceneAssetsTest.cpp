// Render components in templates and scenes: a bundle's template names its mesh and material, the
// material names its texture, and what is loaded draws with them; cameras and lights come from
// scene files with their fields checked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneAsset.h"
#include "engine/core/Scene.h"
#include "engine/render/PropertyId.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "support/Png.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

// Asset bytes (a solid PNG, mesh, material, template and scene JSON) are packed into an in-memory
// bundle or written to a temporary resources folder, loaded, and instantiated into the live scene.
// Tests that draw then add or load a camera, run one frame and look at what reached the device:
// bound textures and uniforms on the recording device, pixels on the OpenGL one. Where a test
// registers the render asset types, it does so before the first load. The JSON constants and the
// bundle builder are shared, so a changed path or number in them must be matched in the assertions
// that quote it.
std::string SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // Four bytes per pixel, so a 2 x 2 image takes 16. Both sides are widened before the
    // multiplication, which keeps the product out of int arithmetic.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return testing_support::PngFromRgba(w, h, rgba);
}

// A 2 x 2 quad at z = 0, drawn from both sides.
const char* kQuad = R"({"vertices": [-1,-1,0, 1,-1,0, 1,1,0, -1,1,0], "uv": [0,0, 1,0, 1,1, 0,1],
                        "submeshes": [[0,1,2, 0,2,3, 2,1,0, 3,2,0]]})";

// The asset paths must match the entry names Props() gives the bundle, since the references are
// looked up by that text. The sorting order and lightmap offset are there so the drawing test can
// see that plain fields are read along with references.
const char* kCrate = R"({"format": 1, "root": {"name": "Crate", "components": [
    {"type": "MeshFilter", "fields": {"mesh": {"asset": "meshes/Quad.mesh"}}},
    {"type": "MeshRenderer", "fields": {"materials": [{"asset": "materials/Green.mat"}], "sortingOrder": 3,
                                        "lightmapScaleOffset": [1, 1, 0.5, 0]}}]}})";

/// "props": a green texture, a material drawing it, a quad mesh and the template "prefabs/Crate.json".
std::shared_ptr<AssetBundle> Props() {
    RenderAssets::Register();
    AssetBundleBuilder b("props");
    b.Add(AssetKind::Texture, "textures/Checker.png", SolidPng(2, 2, 0, 255, 0));
    // Scale and offset end up together in one uniform, _MainTex_ST, as (scale x, scale y, offset
    // x, offset y). These values therefore arrive in the draw as (2, 2, 0.5, 0), which the first
    // test checks.
    b.Add(AssetKind::Material, "materials/Green.mat", R"({"shader": "Prismwork/Unlit", "textures": {
        "_MainTex": {"asset": "textures/Checker.png", "scale": [2, 2], "offset": [0.5, 0]}}})");
    b.Add(AssetKind::Mesh, "meshes/Quad.mesh", kQuad);
    b.Add(AssetKind::ObjectTemplate, "prefabs/Crate.json", kCrate);
    return AssetBundle::LoadFromMemory(b.Build());
}

// Searches the draw's uniforms by the id of the name. The result points into `d`, so it is valid
// only while that draw lives, and it is null when the draw carries no such uniform; callers assert
// on it before reading.
const UniformValue* Uniform(const GpuDraw& d, const char* name) {
    int id = PropertyId::Get(name);
    for (const auto& u : d.uniforms)
        if (u.id == id) return &u;
    return nullptr;
}

/// The draws that sample the texture named `textureName`.
std::vector<GpuDraw> DrawsWithTexture(const NullDevice& device, const std::string& textureName) {
    // Holds copies, one for each matching binding. A size of 1 therefore means one draw that binds
    // the texture in one slot; a draw binding it in two slots would be listed twice.
    std::vector<GpuDraw> out;
    for (const GpuDraw& d : device.Draws())
        for (const TextureBinding& t : d.textures)
            if (device.TextureName(t.texture) == textureName) out.push_back(d);
    return out;
}

// Each fixture gets a suite name of its own here: the first for tests that inspect recorded calls,
// the second for the test that needs real pixels.
class SceneNullTest : public render_test::NullTest {};
class SceneGlTest : public render_test::GlTest {};

}  // namespace

// Follows the whole chain from template to renderer, material, texture and draw. The comparisons
// are between pointers, so they also prove that loading an asset again gives the object the
// template already refers to, not a second decoded copy.
TEST_F(SceneNullTest, BundleTemplateDrawsWithItsMaterialsTexture) {
    auto props = Props();
    ASSERT_TRUE(props);
    auto crate = Instantiate(props->LoadAsset<ObjectTemplate>("prefabs/Crate.json"));
    auto renderer = crate->GetComponent<MeshRenderer>();
    auto material = props->LoadAsset<Material>("materials/Green.mat");
    // A failed load returns null and logs the reason, so the logged errors are printed as the
    // failure message.
    ASSERT_TRUE(material) << testing::PrintToString(Logged(LogType::Error));
    EXPECT_EQ(renderer->sharedMaterial(), material);
    EXPECT_EQ(renderer->sortingOrder, 3);
    EXPECT_EQ(renderer->lightmapScaleOffset, Vector4(1, 1, 0.5f, 0));
    EXPECT_EQ(crate->GetComponent<MeshFilter>()->sharedMesh, props->LoadAsset("meshes/Quad.mesh"));
    EXPECT_EQ(material->mainTexture(), props->LoadAsset("textures/Checker.png"));

    // The default camera stands at z = -5 and looks along +z, which puts the quad at z = 0 in
    // view. The frame has to run before the draws are read, because they come from the calls
    // recorded during it.
    MakeCamera();
    Frames(1);
    auto draws = DrawsWithTexture(device(), "Checker");
    ASSERT_EQ(draws.size(), 1u) << "the quad is drawn once, sampling the material's texture";
    const UniformValue* st = Uniform(draws[0], "_MainTex_ST");
    ASSERT_TRUE(st);
    EXPECT_EQ((Vector4{st->v[0], st->v[1], st->v[2], st->v[3]}), Vector4(2, 2, 0.5f, 0));

    // Written back by stored name; a copy shares the bundle's objects.
    std::string json = ObjectTemplate::FromObject(*crate)->ToJson(false);
    // References are written as asset paths, not as the contents of the mesh or material. The
    // expected text has no spaces because ToJson(false) writes the compact form.
    EXPECT_THAT(json, HasSubstr(R"("mesh":{"asset":"meshes/Quad.mesh"})"));
    EXPECT_THAT(json, HasSubstr(R"("materials":[{"asset":"materials/Green.mat"}])"));
    auto copy = Instantiate(crate);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterial(), material);
}

// Covers a material that no bundle entry stands for: it was made at run time for one renderer and
// is then shared with a copy of the object. The copy has to keep it alive once the original is
// gone.
TEST_F(SceneNullTest, ACopyKeepsDrawingWithMaterialsTheOriginalMadeForItself) {
    auto props = Props();
    auto crate = Instantiate(props->LoadAsset<ObjectTemplate>("prefabs/Crate.json"));
    // Asking for material() also makes the private copy the renderer's own shared material, which
    // is why the copied object below is expected to carry `own` and not the bundle's material.
    auto own = crate->GetComponent<MeshRenderer>()->material();  // a private copy of the bundle's
    ASSERT_NE(own, props->LoadAsset("materials/Green.mat"));
    auto copy = Instantiate(crate);
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->sharedMaterial(), own);
    // The test's own pointer and the original object both go before the check, so neither can be
    // what keeps the material usable.
    own.reset();
    Object::DestroyImmediate(crate);
    auto kept = copy->GetComponent<MeshRenderer>()->sharedMaterial();
    EXPECT_FALSE(IsNull(kept));

    MakeCamera();
    Frames(1);
    // The original was destroyed before the frame, so the single draw is the copy's. It still
    // samples the texture that the private material took over from the bundle's.
    EXPECT_EQ(DrawsWithTexture(device(), "Checker").size(), 1u);
}

TEST_F(SceneNullTest, ResourcesTemplateFindsMeshMaterialAndTextureByPath) {
    RenderAssets::Register();
    testing_support::TempDir dir;
    // Set before the first load, since every path below is resolved against this folder.
    // References start from it too and not from the file that holds them: Materials/Green.mat
    // names "Textures/Checker.png", not a path beside itself.
    Application::resourcesPath = dir.path().string();
    dir.Write("Textures/Checker.png", SolidPng(2, 2, 0, 255, 0));
    dir.Write(
        "Materials/Green.mat",
        R"({"shader": "Prismwork/Unlit", "textures": {"_MainTex": {"asset": "Textures/Checker.png"}}})");
    dir.Write("Meshes/Quad.mesh", kQuad);
    dir.Write("Props/Crate.json", R"({"format": 1, "root": {"name": "Crate", "components": [
        {"type": "MeshFilter", "fields": {"mesh": {"asset": "Meshes/Quad.mesh"}}},
        {"type": "MeshRenderer", "fields": {"materials": [{"asset": "Materials/Green.mat"}]}}]}})");
    // The template is asked for without its extension and is found as Props/Crate.json, whereas
    // the references inside the files spell their extensions out.
    auto t = Resources::Load<ObjectTemplate>("Props/Crate");
    ASSERT_TRUE(t) << testing::PrintToString(Logged(LogType::Error));
    auto crate = Instantiate(t);
    MakeCamera();
    Frames(1);
    EXPECT_EQ(DrawsWithTexture(device(), "Checker").size(), 1u);
    std::string json = ObjectTemplate::FromObject(*crate)->ToJson(false);
    EXPECT_THAT(json, HasSubstr(R"("materials":[{"asset":"Materials/Green.mat"}])"));
}

// Each case breaks one thing in the material's "textures" block: a missing asset, an asset of
// another kind, an unknown key, too few numbers, and a bare string in place of a reference. The
// bundle itself still loads; the material is refused when it is asked for, with a null result and
// one logged error.
TEST_F(SceneNullTest, MaterialTexturesAreCheckedLikeTemplateAssets) {
    RenderAssets::Register();
    struct Case {
        const char* textures;
        const char* message;
    } cases[] = {
        {R"({"_MainTex": {"asset": "textures/None.png"}})",
         "textures._MainTex.asset: no asset \"textures/None.png\""},
        {R"({"_MainTex": {"asset": "meshes/Quad.mesh"}})", "is not a texture"},
        {R"({"_MainTex": {"asset": "textures/T.png", "tiling": [1, 1]}})",
         "textures._MainTex.tiling: unknown key"},
        {R"({"_MainTex": {"asset": "textures/T.png", "scale": [1]}})",
         "textures._MainTex.scale: expected 2 numbers"},
        {R"({"_MainTex": "textures/T.png"})", "textures._MainTex: expected null or {\"asset\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textures);
        // Gives each case a bundle name of its own, mats0 to mats4.
        AssetBundleBuilder b("mats" + std::to_string(n++));
        b.Add(AssetKind::Texture, "textures/T.png", SolidPng(1, 1, 1, 2, 3));
        b.Add(AssetKind::Mesh, "meshes/Quad.mesh", kQuad);
        b.Add(AssetKind::Material, "m.mat",
              std::string(R"({"shader": "Prismwork/Unlit", "textures": )") + c.textures + "}");
        auto bundle = AssetBundle::LoadFromMemory(b.Build());
        // Cleared after the bundle is loaded, so the single error counted below comes from loading
        // the material.
        log_.clear();
        EXPECT_EQ(bundle->LoadAsset("m.mat"), nullptr);
        auto errors = Logged(LogType::Error);
        // Must be an ASSERT, because the next line reads errors[0]. A failure here ends the test,
        // so the remaining cases do not run.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(c.message));
    }
    // Outside a bundle there is nothing to look a texture up in.
    EXPECT_THROW(
        RenderAssets::DecodeMaterial(
            R"({"shader": "Prismwork/Unlit", "textures": {"_MainTex": {"asset": "t"}}})", "loose.mat"),
        AssetError);
}

// Enums are stored as numbers: clearFlags 2 is read as SolidColor and shadows 2 as Soft. Short
// arrays are filled up: the light's three colour numbers get alpha 1, and layers after the two
// given cull distances get 0. The crate refers to assets that are not in the scene's own bundle.
const char* kTown = R"({"format": 1, "scene": "Town", "roots": [
  {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -5]}, "components": [
    {"type": "Camera", "fields": {"clearFlags": 2, "backgroundColor": [0.2, 0.4, 0.6, 1], "fieldOfView": 50,
      "nearClipPlane": 0.5, "farClipPlane": 100, "depth": 2, "rect": [0, 0, 1, 1], "cullingMask": -1,
      "orthographic": false, "orthographicSize": 3, "allowHDR": false, "layerCullDistances": [0, 50]}}]},
  {"name": "Sun", "transform": {"rotation": [50, 0, 0]}, "components": [
    {"type": "Light", "fields": {"type": 1, "color": [1, 0.5, 0.25], "intensity": 2, "shadows": 2,
      "shadowStrength": 0.8, "range": 20, "spotAngle": 45, "cullingMask": -1}}]},
  {"name": "Crate", "components": [
    {"type": "MeshFilter", "fields": {"mesh": {"asset": "meshes/Quad.mesh"}}},
    {"type": "MeshRenderer", "fields": {"materials": [{"asset": "materials/Green.mat"}]}}]}
]})";

TEST_F(SceneNullTest, SceneBundleWithCameraAndLightRendersThroughItsDependency) {
    // Kept in a local for the whole test, because the scene's mesh and material come from this
    // bundle.
    auto props = Props();
    AssetBundleBuilder b("levels/town");
    b.Add(AssetKind::Scene, "Town.scene.json", kTown);
    auto town = AssetBundle::LoadFromMemory(b.Build());
    // The town bundle holds nothing but the scene file. This link, made by bundle name before the
    // scene is looked up, is what lets its mesh and material references reach "props".
    town->SetDependencies({"props"});
    auto scene = AssetBundle::FindScene("Town");
    ASSERT_TRUE(scene) << testing::PrintToString(Logged(LogType::Error));
    scene->Instantiate();

    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_EQ(cam->fieldOfView, 50);
    EXPECT_EQ(cam->nearClipPlane, 0.5f);
    EXPECT_EQ(cam->farClipPlane, 100);
    EXPECT_EQ(cam->depth, 2);
    EXPECT_FALSE(cam->allowHDR);
    EXPECT_EQ(cam->layerCullDistances[1], 50);
    EXPECT_EQ(cam->layerCullDistances[2], 0);
    auto sun = Light::MainLight();
    ASSERT_TRUE(sun);
    EXPECT_EQ(sun->color, Color(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(sun->intensity, 2);
    EXPECT_EQ(sun->shadows, LightShadows::Soft);
    EXPECT_EQ(sun->range, 20);
    EXPECT_EQ(sun->spotAngle, 45);

    Frames(1);
    // Gathered over all recorded clears, since the test asks only that one of them uses the
    // camera's colour, not which one or how many there are.
    bool cleared = false;
    for (const DeviceCall& c : device().calls())
        if (c.op == DeviceOp::Clear && c.clearColor)
            cleared = cleared || c.color == Color(0.2f, 0.4f, 0.6f, 1);
    EXPECT_TRUE(cleared) << "the camera clears to its background colour";
    auto draws = DrawsWithTexture(device(), "Checker");
    ASSERT_EQ(draws.size(), 1u);
    // The scene's light has colour (1, 0.5, 0.25) and intensity 2, so red arrives as 2 and green
    // as 1.
    const UniformValue* light = Uniform(draws[0], "k_MainLightColor");
    ASSERT_TRUE(light);
    EXPECT_EQ((Vector4{light->v[0], light->v[1], light->v[2], light->v[3]}).x, 2);  // colour times intensity
    EXPECT_FLOAT_EQ(light->v[1], 1);

    // The live scene writes back to the same document form.
    std::string json = SceneAsset::FromScene(*SceneManager::GetActiveScene())->ToJson(false);
    // Enums go back out as the numbers they were read from. The targetTexture line shows that a
    // field absent from the source document is still written, as null.
    EXPECT_THAT(json, HasSubstr(R"("clearFlags":2)"));
    EXPECT_THAT(json, HasSubstr(R"("shadows":2)"));
    EXPECT_THAT(json, HasSubstr(R"("targetTexture":null)"));
    EXPECT_THAT(json, HasSubstr(R"("mesh":{"asset":"meshes/Quad.mesh"})"));
}

// The component takes effect on activation and is undone on deactivation without a frame in
// between. Undoing depends on the current skybox: the old one returns only while the component's
// own material is still set.
TEST_F(SceneNullTest, SceneSkySetsTheSkyWhileEnabledAndPutsBackWhatItReplaced) {
    auto before = std::make_shared<Material>(Shader::Find("Prismwork/Skybox/Gradient"));
    // The old sky and ambient light must be in place before the object is instantiated, because
    // that is when they are replaced and remembered.
    RenderSettings::skybox = before;
    RenderSettings::ambientLight = Color(0.1f, 0.1f, 0.1f, 1);
    AssetBundleBuilder b("sky");
    b.Add(AssetKind::Material, "Sky.mat", R"({"shader": "Prismwork/Skybox/Gradient"})");
    b.Add(AssetKind::ObjectTemplate, "Sky.json", R"({"format": 1, "root": {"name": "Sky", "components": [
        {"type": "SceneSky", "fields": {"material": {"asset": "Sky.mat"}, "ambientLight": [0.5, 0.4, 0.3, 1]}}]}})");
    RenderAssets::Register();
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_TRUE(bundle);
    auto sky = Instantiate(bundle->LoadAsset<ObjectTemplate>("Sky.json"));
    ASSERT_TRUE(sky);
    auto material = bundle->LoadAsset<Material>("Sky.mat");
    EXPECT_EQ(RenderSettings::skybox, material);
    EXPECT_EQ(RenderSettings::ambientLight, Color(0.5f, 0.4f, 0.3f, 1));

    sky->SetActive(false);
    EXPECT_EQ(RenderSettings::skybox, before);
    EXPECT_EQ(RenderSettings::ambientLight, Color(0.1f, 0.1f, 0.1f, 1));

    // A sky someone set since is left alone.
    sky->SetActive(true);
    auto later = std::make_shared<Material>(Shader::Find("Prismwork/Skybox/Gradient"));
    RenderSettings::skybox = later;
    sky->SetActive(false);
    EXPECT_EQ(RenderSettings::skybox, later);
    // By now the object is inactive and the skybox is `later`, so the render settings no longer
    // refer to the bundle's material.
    bundle->Unload(true);
}

// Limits are tested at or just past the edge: a field of view of 180 and a spot angle or
// orthographic size of 0 are refused, as is a far plane at 4 behind a near plane at 5. In the
// materials case null is a valid entry, so the error names index 1, where the 3 stands.
TEST_F(SceneNullTest, CameraLightAndRendererValuesOutOfRangeAreRefused) {
    struct Case {
        const char* type;
        const char* fields;
        const char* message;
    } cases[] = {
        {"Camera", R"({"clearFlags": 0})", "Camera.clearFlags: 0 is not a clear mode"},
        {"Camera", R"({"fieldOfView": 180})", "Camera.fieldOfView"},
        {"Camera", R"({"nearClipPlane": 5, "farClipPlane": 4})", "Camera.farClipPlane"},
        {"Camera", R"({"orthographicSize": 0})", "Camera.orthographicSize"},
        {"Camera",
         R"({"layerCullDistances": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})",
         "33 values for 32 layers"},
        {"Camera", R"({"targetTexture": {"asset": "rt"}})", "only templates and scenes loaded from"},
        {"Light", R"({"type": 3})", "Light.type: 3 is not a light type"},
        {"Light", R"({"spotAngle": 0})", "Light.spotAngle"},
        {"Light", R"({"intensity": -1})", "Light.intensity"},
        {"Light", R"({"shadows": 7})", "Light.shadows"},
        {"MeshRenderer", R"({"lightmapIndex": -2})", "Renderer.lightmapIndex"},
        {"MeshRenderer", R"({"materials": [null, 3]})",
         "fields.materials[1]: expected null or an asset reference"},
        {"MeshRenderer", R"({"sortingLayer": 1})", "fields.sortingLayer: the component has no field"},
        {"MeshFilter", R"({"mesh": "Quad"})", "fields.mesh: expected null or an asset reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.fields);
        // Wraps the fields in a scene with one object and one component. The error path therefore
        // starts with $.roots[0].components[0].fields in every case, and the table needs to hold
        // only the part that differs.
        std::string json =
            std::string(R"({"format": 1, "scene": "S", "roots": [{"name": "X", "components": [{"type": ")") +
            c.type + R"(", "fields": )" + c.fields + "}]}]}";
        // Caught by hand so that the message can be examined; a parse that succeeds reaches
        // ADD_FAILURE, and the loop goes on to the next case.
        try {
            SceneAsset::Parse(json, "s.scene.json");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            EXPECT_THAT(e.what(), HasSubstr("$.roots[0].components[0].fields"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST_F(SceneGlTest, BundleTemplateShowsItsTexturesPixels) {
    auto props = Props();
    auto crate = Instantiate(props->LoadAsset<ObjectTemplate>("prefabs/Crate.json"));
    ASSERT_TRUE(crate);
    MakeCamera({0, 0, -5}, {0, 0, 0, 1});
    Frames(1);
    auto [w, h] = ScreenSize();
    // With a 60 degree view from 5 units away, half the screen height spans 5 * tan(30°), about
    // 2.89 units. The quad's half size of 1 is then about 21 of 60 pixels, so it covers the centre
    // (80, 60) but stays well clear of pixel (2, 2), which shows the background.
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(w / 2, h / 2), Color32{0, 255, 0, 255}));
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(2, 2), Color32{0, 0, 0, 255}));
}
