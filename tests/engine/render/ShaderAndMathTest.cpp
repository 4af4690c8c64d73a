// The shader file format, keyword variants, and camera matrices and conversions (no device needed
// for the maths; NullDevice for the program cache).

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/render/RenderFixture.h"

using namespace kestrel;
using render_test::NullTest;

namespace {
// Shader text is parsed into properties, passes and keyword groups, then compiled per variant and
// drawn on a recording device; separately, camera conversions are checked against hand-computed
// geometry. The format tests need no engine or device and use plain TEST, while the others run on
// the NullDevice fixture. This sample text serves both the parser test and the variant test, so
// its keyword order, its two passes and its numbers are all relied on below.
const char* kValid = R"(// a comment
shader "Test/Valid"
tag "RenderType" "Opaque"
tag "Queue" "Transparent+5"
property _Color color 1 0.5 0 1
property _Cutoff range 0 1 0.25
property _MainTex texture gray
keywords _ FOG_ON
keywords RED GREEN

pass "First"
cull front
ztest always
zwrite off
blend srcalpha oneminussrcalpha
colormask RG
glsl
void main() {}
endglsl
pass
glsl
void main() {}
endglsl
)";
}  // namespace

TEST(ShaderFormat, ParsesEveryPart) {
    auto s = Shader::Parse(kValid, "valid.shader");
    EXPECT_EQ(s->name(), "Test/Valid");
    EXPECT_EQ(s->GetTag("RenderType"), "Opaque");
    // An offset is added to the named queue: Transparent is 3000, and +5 makes 3005.
    EXPECT_EQ(s->renderQueue(), 3005);
    ASSERT_EQ(s->properties().size(), 3u);
    EXPECT_EQ(s->properties()[0].defaultValue, Vector4(1, 0.5f, 0, 1));
    // A range property lists minimum, maximum and default in that order, so the third number is
    // the one kept here, in x.
    EXPECT_EQ(s->properties()[1].defaultValue.x, 0.25f);
    EXPECT_EQ(s->properties()[2].defaultTexture, "gray");
    ASSERT_EQ(s->passCount(), 2);
    const RenderState& st = s->pass(0).state;
    EXPECT_EQ(st.cull, CullMode::Front);
    EXPECT_EQ(st.zTest, CompareFunction::Always);
    EXPECT_FALSE(st.zWrite);
    EXPECT_TRUE(st.blend);
    EXPECT_EQ(st.srcBlend, BlendFactor::SrcAlpha);
    // Red is bit 0 and green is bit 1, so RG gives binary 11.
    EXPECT_EQ(st.colorMask, 0x3);
    // The second pass declares no state and gets the defaults; nothing carries over from the pass
    // before it.
    EXPECT_EQ(s->pass(1).state, RenderState{});
    EXPECT_EQ(s->FindPass("First"), 0);
    // Variants: one keyword per group, the first enabled one; "_" selects nothing.
    EXPECT_EQ(s->SelectVariant({}), std::vector<std::string>{});
    EXPECT_EQ(s->SelectVariant({"GREEN", "RED"}), std::vector<std::string>{"RED"});
    // The result follows the order of the groups in the file, not of the request, so FOG_ON comes
    // before GREEN. OTHER belongs to no group and is dropped.
    EXPECT_EQ(s->SelectVariant({"GREEN", "FOG_ON", "OTHER"}), (std::vector<std::string>{"FOG_ON", "GREEN"}));
}

// Lines count from 1 and the error names the line at fault; for an unclosed glsl block that is the
// line that opened it, 3, not the end of the text. The count in the "property" message covers
// name, type and values: a colour needs 2 + 4 = 6, and the case gives 5.
TEST(ShaderFormat, RejectsBrokenFilesWithTheLine) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "no \"shader\" line"},
        {"shader \"A\"\n", "no pass"},
        {"shader \"A\"\npass\n", "has no glsl block"},
        {"shader \"A\"\npass\nglsl\nvoid main() {}\n", "x.shader:3: glsl block without endglsl"},
        {"shader \"A\"\nproperty _C colour 1 1 1 1\n", "x.shader:2: unknown property type \"colour\""},
        {"shader \"A\"\nproperty _C color 1 1 1\n", "x.shader:2: \"property\" takes 6 value(s)"},
        {"shader \"A\"\nproperty _C float one\n", "x.shader:2: \"one\" is not a number"},
        {"shader \"A\"\npass\ncull sideways\n", "x.shader:3: cull is back, front or off"},
        {"shader \"A\"\npass\nblend srcalpha often\n", "x.shader:3: unknown blend factor \"often\""},
        {"shader \"A\"\ncull back\n", "x.shader:2: \"cull\" belongs to a pass"},
        {"shader \"A\"\npass\nblend [_Src] zero\n", "x.shader:3: state property _Src is not declared"},
        {"shader \"A\"\nproperty _T texture white\npass\ncull [_T]\n",
         "x.shader:4: state property _T is not a float"},
        {"shader \"A\nfoo\n", "x.shader:1: unterminated quoted text"},
        {"shader \"A\"\nkeywords 9LIVES\n", "x.shader:2: bad keyword \"9LIVES\""},
        {"shader \"A\"\nwobble\n", "x.shader:2: unknown line \"wobble\""},
        {"shader \"A\"\ntag \"Queue\" \"Geometry+3e31\"\n", "x.shader:2: \"+3e31\" is not a whole number"},
        {"shader \"A\"\ntag \"Queue\" \"Overlay+2000\"\n",
         "x.shader:2: render queue Overlay+2000 is outside"},
    };
    for (auto& c : cases) {
        try {
            Shader::Parse(c.text, "x.shader");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ShaderFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A pass whose state comes from material floats, as the shipped opaque shaders declare it.
TEST_F(NullTest, PassStateFollowsTheMaterialsFloats) {
    MakeCamera({0, 0, -1});
    auto quad = MakeObject("Quad", Mesh::CreateQuad(), "Prismwork/Unlit");
    auto mat = quad->sharedMaterial();
    // Draws one frame and returns the state of its only draw. Clearing first keeps earlier frames
    // out of the count. With no draw it returns a default state, which would pass the first
    // comparison below, but the size check has already failed the test by then.
    auto drawn = [&] {
        device().ClearCalls();
        Frames(1);
        auto draws = device().Draws();
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? RenderState{} : draws[0].state;
    };
    EXPECT_EQ(drawn(), RenderState{});  // the defaults are the opaque state

    // The material stores these as plain numbers, and the pass turns them into its own state
    // values when it is drawn. No property switches blending on; it follows from the two factors.
    mat->SetInt("_SrcBlend", static_cast<int>(BlendMode::SrcAlpha));
    mat->SetInt("_DstBlend", static_cast<int>(BlendMode::OneMinusSrcAlpha));
    mat->SetInt("_ZWrite", 0);
    mat->SetInt("_ZTest", static_cast<int>(CompareFunction::Always));
    mat->SetInt("_Cull", static_cast<int>(CullMode::Off));
    RenderState st = drawn();
    EXPECT_TRUE(st.blend);
    EXPECT_EQ(st.srcBlend, BlendFactor::SrcAlpha);
    EXPECT_EQ(st.dstBlend, BlendFactor::OneMinusSrcAlpha);
    EXPECT_FALSE(st.zWrite);
    EXPECT_EQ(st.zTest, CompareFunction::Always);
    EXPECT_EQ(st.cull, CullMode::Off);

    // Values that are no state number fall back to the opaque default, reported once.
    mat->SetFloat("_SrcBlend", 11);
    mat->SetFloat("_ZTest", 2.5f);
    st = drawn();
    // A second frame with the same two bad values. The final count of 2 errors, not 4, shows that
    // each is reported once and not on every draw.
    drawn();
    EXPECT_EQ(st.srcBlend, BlendFactor::One);
    EXPECT_TRUE(st.blend);  // One, OneMinusSrcAlpha still blends
    EXPECT_EQ(st.zTest, CompareFunction::LessEqual);
    EXPECT_EQ(Logged(LogType::Error).size(), 2u);
}

TEST_F(NullTest, VariantsCompileOnceEachWithTheirDefines) {
    auto s = Shader::Parse(kValid, "valid.shader");
    uint32_t plain = s->Program(device(), 0, {});
    uint32_t fog = s->Program(device(), 0, {"FOG_ON", "RED"});
    EXPECT_NE(plain, fog);
    EXPECT_EQ(s->Program(device(), 0, {"FOG_ON", "RED"}), fog);
    // Three requests but two variants: the repeated keyword set returned the program already
    // compiled.
    EXPECT_EQ(s->compiledVariantCount(), 2u);
    const GpuProgramSource* src = device().ProgramSource(fog);
    ASSERT_TRUE(src);
    // Both defines are matched as one string, which also fixes their order and that they stand on
    // adjacent lines.
    EXPECT_NE(src->vertex.find("#define FOG_ON 1\n#define RED 1\n"), std::string::npos);
    EXPECT_NE(src->fragment.find("#define FRAGMENT 1"), std::string::npos);
    EXPECT_EQ(device().ProgramSource(plain)->vertex.find("FOG_ON 1"), std::string::npos);
    // The sample has passes 0 and 1, so 2 is the first index out of range.
    EXPECT_THROW(s->Program(device(), 2, {}), GpuError);
}

TEST_F(NullTest, CameraConversionsRoundTripAndMatchTheMatrices) {
    auto cam = MakeCamera({1, 2, -10});
    cam->transform()->SetRotation(Quaternion::Euler(10, 20, 0));
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho);
        cam->orthographic = ortho;
        // The point is given in the camera's own space, 7 units ahead. Viewport z must therefore
        // come back as 7 in both projections: it is the distance along the view axis, not a depth
        // buffer value.
        Vector3 world = cam->transform()->TransformPoint({0.5f, -0.3f, 7});
        Vector3 vp = cam->WorldToViewportPoint(world);
        EXPECT_NEAR(vp.z, 7, 1e-3);
        Vector3 back = cam->ViewportToWorldPoint(vp);
        EXPECT_NEAR(Vector3::Distance(back, world), 0, 1e-3);
        Vector3 screen = cam->WorldToScreenPoint(world);
        EXPECT_NEAR(screen.x, vp.x * 160, 1e-3);
        EXPECT_NEAR(Vector3::Distance(cam->ScreenToWorldPoint(screen), world), 0, 1e-3);
    }
    cam->orthographic = false;
    // The view centre lies on the forward axis; the frustum corners are symmetric around it.
    EXPECT_NEAR(Vector3::Distance(cam->ViewportToWorldPoint({0.5f, 0.5f, 4}),
                                  cam->transform()->position() + cam->transform()->forward() * 4),
                0, 1e-3);
    auto corners = cam->CalculateFrustumCorners({0, 0, 1, 1}, 2);
    // Half the height of a 60 degree view at distance 2, about 1.155. The half width is that times
    // 160 / 120, about 1.54. Corner 0 is bottom left and corner 2 lies on the top edge, with z
    // positive in front of the camera.
    float halfH = 2 * std::tan(30 * Mathf::Deg2Rad);
    EXPECT_NEAR(corners[0].x, -halfH * 160.0f / 120.0f, 1e-3);
    EXPECT_NEAR(corners[0].y, -halfH, 1e-3);
    EXPECT_NEAR(corners[2].y, halfH, 1e-3);
    EXPECT_NEAR(corners[1].z, 2, 1e-3);
    // A matrix set by hand wins until reset.
    Matrix4x4 custom = Matrix4x4::Ortho(-1, 1, -1, 1, 0.1f, 10);
    cam->SetProjectionMatrix(custom);
    EXPECT_EQ(cam->projectionMatrix(), custom);
    cam->ResetProjectionMatrix();
    // The projection goes back to one computed from the camera's fields, so it no longer equals
    // the matrix set by hand.
    EXPECT_NE(cam->projectionMatrix(), custom);
}

TEST_F(NullTest, ObliqueProjectionPutsTheNearPlaneOnTheClipPlane) {
    auto cam = MakeCamera({0, 0, 0});
    // Camera space looks down -z: the plane z = -3 tilted, keeping points farther away.
    Vector4 plane(0.2f, 0.1f, -1, -3);
    Matrix4x4 p = cam->CalculateObliqueMatrix(plane);
    // Three points that do not share a line fix the whole plane. For (1, 0, -2.8) the sum is 0.2 +
    // 2.8 - 3 = 0. The ASSERT confirms this for each point first, so a later failure is down to
    // the matrix and not to a badly chosen point.
    for (Vector3 q : {Vector3(0, 0, -3), Vector3(1, 0, -2.8f), Vector3(0, 2, -2.8f)}) {
        ASSERT_NEAR(plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w, 0, 1e-5);
        Vector4 clip = p * Vector4(q.x, q.y, q.z, 1);
        // In OpenGL clip space the near plane is where z / w equals -1.
        EXPECT_NEAR(clip.z / clip.w, -1, 1e-3);
    }
    // For this point the plane equation gives 50 - 3 = 47, on the positive side, which is the side
    // kept. Its depth must fall strictly between near and far.
    Vector4 farther = p * Vector4(0, 0, -50, 1);
    EXPECT_GT(farther.z / farther.w, -1);
    EXPECT_LT(farther.z / farther.w, 1);
}
