// The scene and character shaders drawn through OpenGL: what each one shows, and how the graphics
// level changes the pixels through the shader-detail keywords.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "render/quality/GraphicsDetails.h"
#include "render/quality/GraphicsSetup.h"

namespace ardenvale {
namespace {

using kestrel::Color;
using kestrel::Color32;
using kestrel::Mesh;
using kestrel::Shader;
using kestrel::Texture2D;
using kestrel::Vector2;
using kestrel::Vector3;
using render_test::Near;
using render_test::ScreenPixel;

constexpr int kCx = 80, kCy = 60;  // screen centre
const Color32 kBackground{0, 0, 0, 255};

const char* const kRoleShaders[] = {"Prismwork/Role/Standard", "Prismwork/Role/Mount",
                                    "Prismwork/Role/Matcap"};

// A texture of w x h texels, row by row from the bottom, sampled without filtering.
std::shared_ptr<Texture2D> Texels(int w, int h, std::vector<Color32> texels) {
    auto t = std::make_shared<Texture2D>(w, h);
    t->filterMode = kestrel::FilterMode::Point;
    t->wrapMode = kestrel::TextureWrapMode::Clamp;
    t->SetPixels32(std::move(texels));
    return t;
}

std::shared_ptr<Texture2D> Solid(Color32 c) {
    return Texels(1, 1, {c});
}

// A unit sphere of latitude and longitude bands, wound so that its outside faces front.
std::shared_ptr<Mesh> Sphere(int rings = 24, int segments = 32) {
    const float pi = 3.14159265f;
    std::vector<Vector3> v;
    std::vector<Vector2> uv;
    for (int r = 0; r <= rings; ++r) {
        float lat = -pi / 2 + pi * r / rings;
        for (int s = 0; s <= segments; ++s) {
            float lon = 2 * pi * s / segments;
            v.push_back({std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)});
            uv.push_back({float(s) / segments, float(r) / rings});
        }
    }
    std::vector<uint32_t> tris;
    auto at = [&](int r, int s) { return uint32_t(r * (segments + 1) + s); };
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        Vector3 n = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
        // Front faces wind clockwise seen from outside in this left-handed world (as the engine's
        // quad does): the cross product of their edges points inwards.
        if (Vector3::Dot(n, v[a] + v[b] + v[c]) > 0) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            add(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            add(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    auto m = std::make_shared<Mesh>("Sphere");
    m->SetVertices(v);
    m->SetNormals(v);
    m->SetUVs(uv);
    m->SetTriangles(tris);
    return m;
}

// A camera-facing quad whose left normals lean towards a light shining along +z and whose right
// normals are at right angles to it: lit per pixel its middle is bright, lit per vertex it is the
// dim average of the corners.
std::shared_ptr<Mesh> BentQuad() {
    auto m = Mesh::CreateQuad();
    const Vector3 left = Vector3{-1, 0, -1}.normalized(), right{1, 0, 0};
    m->SetNormals({left, right, right, left});
    return m;
}

int Brightness(Color32 c) {
    return c.r + c.g + c.b;
}

class QualityShadersTest : public render_test::GlTest {
protected:
    void SetUp() override {
        render_test::GlTest::SetUp();
        ClearLevels();
        kestrel::LightmapSettings::lightmaps.clear();
    }
    void TearDown() override {
        kestrel::LightmapSettings::lightmaps.clear();
        ClearLevels();
        render_test::GlTest::TearDown();
    }

    /// Levels back to their start, and no shader-detail keyword on.
    static void ClearLevels() {
        GraphicsDetails::ResetForTests();
        for (const char* k :
             {"SHADER_QUALITY_HIGH", "SHADER_QUALITY_MEDIUM", "SHADER_QUALITY_LOW", "OPTIMIZE_ON"})
            Shader::DisableKeyword(k);
    }

    std::shared_ptr<kestrel::Light> MakeLight() {
        auto go = kestrel::GameObject::Create("Light");  // shines along +z, towards what the camera sees
        return go->AddComponent<kestrel::Light>();
    }

    /// The brightest pixel of the row through the centre within 3 pixels of the shape's right
    /// silhouette, and the centre pixel.
    std::pair<Color32, Color32> EdgeAndCentre() {
        int edge = kCx;
        while (edge + 1 < 160 && !Near(ScreenPixel(edge + 1, kCy), kBackground, 1))
            ++edge;
        Color32 best = ScreenPixel(edge, kCy);
        for (int x = edge - 3; x < edge; ++x)
            if (Brightness(ScreenPixel(x, kCy)) > Brightness(best)) best = ScreenPixel(x, kCy);
        return {best, ScreenPixel(kCx, kCy)};
    }
};

TEST_F(QualityShadersTest, EveryShaderDrawsInEveryQualityVariant) {
    kestrel::RenderSettings::ambientLight = Color(0.5f, 0.5f, 0.5f, 1);
    MakeCamera({0, 0, -1});
    const char* shaders[] = {"Prismwork/Diffuse", "Prismwork/Terrain/Terrain4Layer",
                             "Prismwork/Role/Standard", "Prismwork/Role/Mount", "Prismwork/Role/Matcap"};
    const std::vector<std::string> variants[] = {
        {},
        {"SHADER_QUALITY_HIGH"},
        {"SHADER_QUALITY_MEDIUM"},
        {"SHADER_QUALITY_LOW"},
        {"OPTIMIZE_ON"},
        {"SHADER_QUALITY_LOW", "OPTIMIZE_ON"},
        {"SHADER_QUALITY_HIGH", "OPTIMIZE_ON", "FOG_ON"},
    };
    for (const char* name : shaders) {
        auto quad = MakeObject(name, Mesh::CreateQuad(), name);
        for (const auto& keywords : variants) {
            quad->sharedMaterial()->SetShaderKeywords(keywords);
            Frames(1);
            Color32 p = ScreenPixel(kCx, kCy);
            EXPECT_FALSE(Near(p, kBackground, 10)) << name << " with " << keywords.size() << " keywords";
        }
        EXPECT_EQ(quad->sharedMaterial()->shader()->compiledVariantCount(), std::size(variants)) << name;
        kestrel::Object::DestroyImmediate(quad->gameObjectRef());
    }
    EXPECT_TRUE(Logged(kestrel::LogType::Error).empty());
}

TEST_F(QualityShadersTest, TerrainShowsEachLayerWhereTheControlTextureSelectsIt) {
    kestrel::RenderSettings::ambientLight = Color(1, 1, 1, 1);  // unlit: the albedo itself
    MakeCamera({0, 0, -0.8f});                                  // the quad fills the screen
    auto terrain = MakeObject("Terrain", Mesh::CreateQuad(), "Prismwork/Terrain/Terrain4Layer");
    auto mat = terrain->sharedMaterial();
    // Quadrants: bottom left layer 0, bottom right layer 1, top left layer 2, top right layer 3.
    mat->SetTexture("_Control",
                    Texels(2, 2, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}}));
    mat->SetTexture("_Splat0", Solid({200, 0, 0, 255}));
    mat->SetTexture("_Splat1", Solid({0, 200, 0, 255}));
    mat->SetTexture("_Splat2", Solid({0, 0, 200, 255}));
    mat->SetTexture("_Splat3", Solid({200, 200, 0, 255}));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(40, 30), {200, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(120, 30), {0, 200, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(40, 90), {0, 0, 200, 255}));
    EXPECT_TRUE(Near(ScreenPixel(120, 90), {200, 200, 0, 255}));

    // Weights are shares of their sum; no weight at all shows the first layer.
    mat->SetTexture("_Control", Texels(2, 1, {{100, 100, 0, 0}, {0, 0, 0, 0}}));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(40, 60), {100, 100, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(120, 60), {200, 0, 0, 255}));

    // A layer's tiling repeats it: layer 0 as a two-texel checker tiled twice across the terrain.
    mat->SetTexture("_Control", Solid({255, 0, 0, 0}));
    auto checker = Texels(2, 1, {{200, 0, 0, 255}, {0, 0, 200, 255}});
    checker->wrapMode = kestrel::TextureWrapMode::Repeat;
    mat->SetTexture("_Splat0", checker);
    mat->SetTextureScale("_Splat0", {2, 1});
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(20, 60), {200, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(60, 60), {0, 0, 200, 255}));
    EXPECT_TRUE(Near(ScreenPixel(100, 60), {200, 0, 0, 255}));

    // A baked light map replaces the real-time light, at every graphics level.
    mat->SetTexture("_Splat0", Solid({200, 0, 0, 255}));
    kestrel::LightmapSettings::lightmaps = {{Solid({128, 128, 128, 255})}};
    terrain->lightmapIndex = 0;
    for (int level : {3, 1}) {
        GraphicsSetup::SetQualityLevel(level);
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(kCx, kCy), {100, 0, 0, 255}, 4)) << level;
    }
}

TEST_F(QualityShadersTest, TheRimLightBrightensTheSilhouette) {
    kestrel::RenderSettings::ambientLight = Color(0.3f, 0.3f, 0.3f, 1);
    MakeCamera({0, 0, -3});
    for (const char* name : kRoleShaders) {
        SCOPED_TRACE(name);
        auto role = MakeObject(name, Sphere(), name);
        auto mat = role->sharedMaterial();
        mat->SetColor(Color(0.5f, 0.5f, 0.5f, 1));
        Frames(1);
        auto [plainEdge, plainCentre] = EdgeAndCentre();

        mat->SetColor("_RimColor", Color(1, 1, 1, 1));
        mat->SetFloat("_RimPower", 1);
        Frames(1);
        auto [rimEdge, rimCentre] = EdgeAndCentre();
        EXPECT_GT(Brightness(rimEdge), Brightness(plainEdge) + 150);
        EXPECT_LT(std::abs(Brightness(rimCentre) - Brightness(plainCentre)),
                  15);  // facing the camera: no rim
        kestrel::Object::DestroyImmediate(role->gameObjectRef());
    }
}

TEST_F(QualityShadersTest, CutOutDiscardsBelowTheCutoffAndOtherModesBlend) {
    kestrel::RenderSettings::ambientLight = Color(1, 1, 1, 1);
    MakeCamera({0, 0, -0.8f}, Color(0, 0, 1, 1));
    for (const char* name : kRoleShaders) {
        SCOPED_TRACE(name);
        auto role = MakeObject(name, Mesh::CreateQuad(), name);
        auto mat = role->sharedMaterial();
        // Left texel alpha 0.2, right 0.8; the matcap's mid-grey default leaves the albedo alone.
        mat->SetMainTexture(Texels(2, 1, {{255, 0, 0, 51}, {255, 0, 0, 204}}));
        Frames(1);  // opaque by default: both halves drawn
        EXPECT_GT(ScreenPixel(40, 60).r, 200);
        EXPECT_GT(ScreenPixel(120, 60).r, 200);

        mat->SetFloat("_Mode", 1);
        mat->SetFloat("_Cutoff", 0.5f);
        Frames(1);
        EXPECT_TRUE(Near(ScreenPixel(40, 60), {0, 0, 255, 255}));  // discarded: the background shows
        EXPECT_GT(ScreenPixel(120, 60).r, 200);
        mat->SetFloat("_Cutoff", 0.1f);
        Frames(1);
        EXPECT_GT(ScreenPixel(40, 60).r, 200);

        // Transparent: blended by _SrcBlend / _DstBlend (SrcAlpha, OneMinusSrcAlpha), nothing discarded.
        mat->SetFloat("_Mode", 3);
        mat->SetFloat("_Cutoff", 0.5f);
        mat->SetFloat("_SrcBlend", 5);
        mat->SetFloat("_DstBlend", 10);
        mat->SetFloat("_ZWrite", 0);
        Frames(1);
        Color32 left = ScreenPixel(40, 60), right = ScreenPixel(120, 60);
        EXPECT_NEAR(left.r, 51, 4);
        EXPECT_NEAR(left.b, 204, 4);
        EXPECT_NEAR(right.r, 204, 4);
        EXPECT_NEAR(right.b, 51, 4);
        kestrel::Object::DestroyImmediate(role->gameObjectRef());
    }
}

TEST_F(QualityShadersTest, MatcapColoursBySideOfTheViewNormal) {
    MakeCamera({0, 0, -3});
    auto role = MakeObject("Matcap", Sphere(), "Prismwork/Role/Matcap");
    auto mat = role->sharedMaterial();
    // Left half of the capture red, right half blue; doubled over a white albedo.
    mat->SetTexture("_MatCap", Texels(2, 1, {{100, 0, 0, 255}, {0, 0, 100, 255}}));
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx - 15, kCy), {200, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(kCx + 15, kCy), {0, 0, 200, 255}));
    // No scene light is involved.
    kestrel::RenderSettings::ambientLight = Color(0, 0, 0, 1);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(kCx - 15, kCy), {200, 0, 0, 255}));
}

TEST_F(QualityShadersTest, TheGraphicsLevelSwitchesToTheCheaperPaths) {
    kestrel::RenderSettings::ambientLight = Color(0, 0, 0, 1);
    auto camera = MakeCamera({0, 0, -1});
    auto light = MakeLight();
    // Diffuse and terrain: per-pixel light at high level and without keywords, per-vertex light at
    // low level or under OPTIMIZE_ON.
    for (const char* name : {"Prismwork/Diffuse", "Prismwork/Terrain/Terrain4Layer"}) {
        SCOPED_TRACE(name);
        auto quad = MakeObject(name, BentQuad(), name);
        Frames(1);
        const int unset = ScreenPixel(kCx, kCy).r;
        GraphicsSetup::SetQualityLevel(3);
        Frames(1);
        const int high = ScreenPixel(kCx, kCy).r;
        GraphicsSetup::SetQualityLevel(1);
        Frames(1);
        const int low = ScreenPixel(kCx, kCy).r;
        GraphicsSetup::SetQualityLevel(2);  // Medium keeps shader detail high
        Shader::EnableKeyword("OPTIMIZE_ON");
        Frames(1);
        const int optimized = ScreenPixel(kCx, kCy).r;
        Shader::DisableKeyword("OPTIMIZE_ON");
        Frames(1);
        const int medium = ScreenPixel(kCx, kCy).r;

        EXPECT_GT(high, 200);
        EXPECT_NEAR(unset, high, 2);
        EXPECT_NEAR(medium, high, 2);
        EXPECT_LT(low, 130);
        EXPECT_NEAR(optimized, low, 2);
        kestrel::Object::DestroyImmediate(quad->gameObjectRef());
        ClearLevels();
    }

    // Characters: the low level drops the rim; OPTIMIZE_ON keeps it.
    light->gameObject()->SetActive(false);
    kestrel::RenderSettings::ambientLight = Color(0.3f, 0.3f, 0.3f, 1);
    camera->transform()->SetPosition({0, 0, -3});
    for (const char* name : kRoleShaders) {
        SCOPED_TRACE(name);
        auto role = MakeObject(name, Sphere(), name);
        role->sharedMaterial()->SetColor(Color(0.5f, 0.5f, 0.5f, 1));
        role->sharedMaterial()->SetColor("_RimColor", Color(1, 1, 1, 1));
        role->sharedMaterial()->SetFloat("_RimPower", 1);
        GraphicsSetup::SetQualityLevel(3);
        Frames(1);
        const int high = Brightness(EdgeAndCentre().first);
        GraphicsSetup::SetQualityLevel(1);
        Frames(1);
        const int low = Brightness(EdgeAndCentre().first);
        GraphicsSetup::SetQualityLevel(3);
        Shader::EnableKeyword("OPTIMIZE_ON");
        Frames(1);
        const int optimized = Brightness(EdgeAndCentre().first);
        Shader::DisableKeyword("OPTIMIZE_ON");

        EXPECT_GT(high, low + 150);
        EXPECT_GT(optimized, low + 100);
        kestrel::Object::DestroyImmediate(role->gameObjectRef());
        ClearLevels();
    }
}

}  // namespace
}  // namespace ardenvale
