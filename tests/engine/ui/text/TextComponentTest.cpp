// The Text graphic: its mesh, its font by name, its caches and its fields.

#include <gtest/gtest.h>

#include <string>

#include "TextTestSupport.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Utf8.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/text/FontFace.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using text_test::IsDegenerate;

namespace {

// Runs each test inside the engine fixture with the content fonts loaded, since a Text finds its
// font by name in the shared FontLibrary.
class TextComponentTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        text_test::LoadContentFonts();
    }
    // Undoes SetUp in reverse: the fonts go first, while the engine is still up.
    void TearDown() override {
        FontLibrary::Clear();
        EngineTest::TearDown();
    }

    // Makes a label of font size 24 without naming a font, so it draws with the library's default
    // one. The object is created with a RectTransform, which is what makes the static_cast valid.
    // Tests that look up glyphs themselves must ask for size 24 as well.
    std::shared_ptr<Text> MakeText(const std::string& content, Vector2 size = {400, 100}) {
        auto go = GameObject::CreateWith<RectTransform>("Label");
        static_cast<RectTransform*>(go->transform())->SetSizeDelta(size);
        auto text = go->AddComponent<Text>();
        text->SetFontSize(24);
        text->SetText(content);
        return text;
    }
    // Reduces mesh vertices to the generator's vertex type, dropping all but x and y of uv0, so
    // that the two lists can be compared with ==.
    static std::vector<TextVertex> ToTextVerts(const UIMesh& mesh) {
        std::vector<TextVertex> out;
        for (const auto& v : mesh.vertices)
            out.push_back({v.position, v.color, {v.uv0.x, v.uv0.y}});
        return out;
    }
};

}  // namespace

// Characters of the tags count too: they keep their quads, so quad k always belongs to code point
// k. That is how the green check finds its vertex: 2 leading characters plus the 15 of
// "<color=#00781f>" make the "1" character 17, whose first vertex is 68.
TEST_F(TextComponentTest, MeshHasOneQuadPerCharacterDrawnFromTheFontAtlas) {
    const std::string content = "您有<color=#00781f>1.5MB</color>资源包需要更新，是否确定下载？";
    auto text = MakeText(content);
    text->Rebuild();
    const UIMesh& mesh = text->mesh();
    size_t n = kestrel::DecodeUtf8(content).size();
    ASSERT_EQ(mesh.vertices.size(), 4 * n);
    ASSERT_EQ(mesh.indices.size(), 6 * n);
    for (size_t k = 0; k < n; ++k) {
        const int b = static_cast<int>(4 * k);
        // Two triangles share the diagonal from corner 0 to corner 2; for k = 1 the indices are 4,
        // 5, 6, 6, 7, 4.
        EXPECT_EQ(std::vector<int>(mesh.indices.begin() + 6 * k, mesh.indices.begin() + 6 * k + 6),
                  (std::vector<int>{b, b + 1, b + 2, b + 2, b + 3, b}));
    }
    EXPECT_EQ(text->mainTexture(), FontLibrary::GetDefault()->texture());
    EXPECT_EQ(ToTextVerts(mesh), text->cachedTextGenerator().verts());
    // Text 12's size parameter is green, the rest white.
    EXPECT_EQ(mesh.vertices[4 * 2 + 4 * 15].color, (Color32{0x00, 0x78, 0x1f, 0xff}));
    EXPECT_EQ(mesh.vertices[0].color, (Color32{255, 255, 255, 255}));
    // The glyph's texels are really in the atlas under its uvs.
    const auto& tex = *text->mainTexture();
    // Corner 0 is top left and corner 2 bottom right. The v coordinate grows upwards, so the loop
    // over rows starts at the bottom-right corner's y and ends at the top-left one's.
    Vector4 uvTopLeft = mesh.vertices[0].uv0, uvBottomRight = mesh.vertices[2].uv0;
    int opaque = 0;
    for (int y = static_cast<int>(uvBottomRight.y * tex.height()); y < uvTopLeft.y * tex.height(); ++y)
        for (int x = static_cast<int>(uvTopLeft.x * tex.width()); x < uvBottomRight.x * tex.width(); ++x)
            opaque += tex.GetPixel32(x, y).a > 128 ? 1 : 0;
    // A loose lower bound is enough: it tells a drawn glyph from an empty patch without depending
    // on the exact rasterised shape.
    EXPECT_GT(opaque, 20);
}

// No Rebuild is called here: a setter only marks the text dirty, and the next frame rebuilds it
// because it sits below a Canvas.
TEST_F(TextComponentTest, UnderACanvasEachFrameRebuildsWhatChanged) {
    Screen::SetResolution(800, 600);
    auto canvasGo = GameObject::CreateWith<RectTransform>("Canvas");
    canvasGo->AddComponent<Canvas>();
    auto text = MakeText("连接服务器配置...");
    text->transform()->SetParent(canvasGo->transform(), false);
    Frames(1);
    EXPECT_FALSE(text->verticesDirty());
    // Seven Chinese characters and three dots make 10 quads.
    EXPECT_EQ(text->mesh().vertices.size(), 4u * 10);
    text->SetText("서버 연결...");
    EXPECT_TRUE(text->verticesDirty());
    Frames(1);
    EXPECT_FALSE(text->verticesDirty());
    // Two syllables, a space, two syllables and three dots make 8; the space has a quad as well.
    EXPECT_EQ(text->mesh().vertices.size(), 4u * 8);
}

TEST_F(TextComponentTest, ChangesOfTextSettingsAndRectangleRedoTheLayout) {
    auto text = MakeText("hello world hello world");
    text->SetFontName("DejaVu Sans");
    text->Rebuild();
    EXPECT_FALSE(text->verticesDirty());
    EXPECT_EQ(text->cachedTextGenerator().lines().size(), 1u);

    // Half of the full width is one "hello world" plus half a space, so with 10 added one pair of
    // words fits but a third word does not, which gives two lines. The width is read before the
    // rectangle changes.
    static_cast<RectTransform*>(text->transform())->SetSizeDelta({text->preferredWidth() / 2 + 10, 100});
    EXPECT_TRUE(text->verticesDirty());
    text->Rebuild();
    EXPECT_EQ(text->cachedTextGenerator().lines().size(), 2u);

    text->SetColor(Color::red());
    text->Rebuild();
    EXPECT_EQ(text->mesh().vertices[0].color, (Color32{255, 0, 0, 255}));

    text->SetAlignment(TextAnchor::UpperRight);
    text->Rebuild();
    float right = static_cast<RectTransform*>(text->transform())->rect().xMax();
    // The first pen position plus the line's width must end at the right edge, whatever the first
    // glyph's own offset is.
    EXPECT_NEAR(text->cachedTextGenerator().lines()[0].width +
                    text->cachedTextGenerator().characters()[0].cursorPos.x,
                right, 1e-3);

    text->SetText("short");
    text->Rebuild();
    EXPECT_EQ(text->mesh().vertices.size(), 20u);
}

// Glyph uvs are fractions of the atlas size, so when the atlas grows, the uvs already stored in a
// mesh point at the wrong texels. The font is private to this test, which lets it start from a
// small atlas holding little more than the "A".
TEST_F(TextComponentTest, AtlasGrowthMarksTheTextDirtyAndTheRebuildTakesTheNewUvs) {
    auto font = std::make_shared<Font>(
        "small", text::FontFace::Open("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2), nullptr,
        512);
    auto text = MakeText("A");
    text->SetFont(font);
    text->Rebuild();
    EXPECT_FALSE(text->verticesDirty());
    // Corner 3 of the only quad is the bottom-left one, which matches the minimum x and y of the
    // glyph's uv rectangle.
    Vector4 before = text->mesh().vertices[3].uv0;
    std::u32string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 60; ++c)
        many.push_back(c);
    font->RequestCharactersInTexture(many, 48);
    // Without real growth the checks below would prove nothing, so the test stops here if the 60
    // glyphs still fitted.
    ASSERT_GT(font->texture()->width(), Font::kInitialAtlasSize);
    EXPECT_TRUE(text->verticesDirty());
    text->Rebuild();
    CharacterInfo info;
    // Asked for only after the growth, because the uvs returned refer to the atlas as it is now;
    // 24 is the size set by MakeText.
    ASSERT_TRUE(font->GetCharacterInfo(U'A', info, 24));
    Vector4 after = text->mesh().vertices[3].uv0;  // bottom-left
    EXPECT_NE(after, before);
    EXPECT_FLOAT_EQ(after.x, info.uv.xMin());
    EXPECT_FLOAT_EQ(after.y, info.uv.yMin());
}

TEST_F(TextComponentTest, UnknownFontIsLoggedOnceAndTheTextShowsNothing) {
    auto text = MakeText("abc");
    text->SetFontName("No Such Font");
    text->Rebuild();
    text->SetText("abcd");
    text->Rebuild();
    // Two rebuilds with two different texts have failed by now, yet only one error may be logged
    // for the name.
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_NE(Logged(LogType::Error)[0].find("\"No Such Font\""), std::string::npos);
    // The mesh keeps four vertices per character even without a font, 16 for "abcd", but the quads
    // have no area.
    ASSERT_EQ(text->mesh().vertices.size(), 16u);
    for (size_t q = 0; q < 4; ++q)
        EXPECT_TRUE(IsDegenerate(text->cachedTextGenerator().verts(), q));
    EXPECT_EQ(text->mainTexture(), nullptr);
    // The failure is not final: a valid name makes the same component draw again.
    text->SetFontName("DejaVu Sans");
    text->Rebuild();
    EXPECT_FALSE(IsDegenerate(text->cachedTextGenerator().verts(), 0));
}

TEST_F(TextComponentTest, PreferredSizeFollowsTheTextAndTheRectangleWidth) {
    auto text = MakeText("ab");
    text->SetFontName("DejaVu Sans");
    auto font = text->font();
    CharacterInfo a, b;
    // The glyphs are requested at the label's size before their advances are looked up.
    font->RequestCharactersInTexture(U"ab", 24);
    ASSERT_TRUE(font->GetCharacterInfo(U'a', a, 24));
    ASSERT_TRUE(font->GetCharacterInfo(U'b', b, 24));
    EXPECT_FLOAT_EQ(text->preferredWidth(), a.advance + font->GetKerning(U'a', U'b', 24) + b.advance);
    float lh = font->GetMetrics(24).lineHeight;
    EXPECT_FLOAT_EQ(text->preferredHeight(), lh);
    text->SetText("ab ab ab ab ab ab ab ab");
    // Half of the width holds four of the eight "ab" with their three spaces, and the 5 extra
    // units are too few for a fifth, so there are two lines. The height of 10 is less than either
    // result and does not limit the preferred height.
    static_cast<RectTransform*>(text->transform())->SetSizeDelta({text->preferredWidth() / 2 + 5, 10});
    EXPECT_FLOAT_EQ(text->preferredHeight(), 2 * lh);
}

TEST_F(TextComponentTest, SettersRefuseValuesOutsideTheirRange) {
    auto text = MakeText("x");
    EXPECT_THROW(text->SetAlignment(static_cast<TextAnchor>(9)), std::invalid_argument);
    EXPECT_THROW(text->SetFontStyle(static_cast<FontStyle>(4)), std::invalid_argument);
    EXPECT_THROW(text->SetLineSpacing(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    // The refused 9 has left the alignment at its initial value.
    EXPECT_EQ(text->alignment(), TextAnchor::UpperLeft);
}

TEST_F(TextComponentTest, InputFieldShowsItsTextThroughTheTextComponent) {
    auto label = MakeText("");
    auto input = GameObject::CreateWith<RectTransform>("Input")->AddComponent<InputField>();
    input->SetTextComponent(label);
    input->SetText("Kết nối");
    EXPECT_EQ(label->text(), "Kết nối");
    // The input field writes through the ITextTarget interface, so the text is read back both from
    // the component and through that interface.
    EXPECT_EQ(static_cast<ITextTarget&>(*label).GetText(), "Kết nối");
}

TEST_F(TextComponentTest, FieldsTravelThroughTemplatesAndBadValuesAreRefused) {
    // The component types must be registered before a template that names them is parsed.
    RegisterUiComponents();
    RegisterTextComponents();
    const std::string json = R"({"format": 1, "root": {"name": "Label",
        "transform": {"type": "RectTransform"},
        "components": [{"type": "Text", "fields": {
            "text": "您有<color=#00781f>1.5MB</color>", "font": "DejaVu Sans", "fontSize": 30, "fontStyle": 1,
            "alignment": 4, "lineSpacing": 1.5, "horizontalOverflow": 1, "verticalOverflow": 1,
            "supportRichText": false, "color": [1, 0, 0, 1]}}]}})";
    auto go = Instantiate(ObjectTemplate::Parse(json, "label.json"));
    auto text = go->GetComponent<Text>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "您有<color=#00781f>1.5MB</color>");
    EXPECT_EQ(text->fontName(), "DejaVu Sans");
    // Compares pointers: the name in the template leads to the library's own Font object, not to a
    // second copy.
    EXPECT_EQ(text->font(), FontLibrary::Get("DejaVu Sans"));
    EXPECT_EQ(text->fontSize(), 30);
    // Enumerations are stored as numbers: here 1 stands for Bold, 4 for MiddleCenter and 1 for
    // Overflow in both directions.
    EXPECT_EQ(text->fontStyle(), FontStyle::Bold);
    EXPECT_EQ(text->alignment(), TextAnchor::MiddleCenter);
    EXPECT_EQ(text->lineSpacing(), 1.5f);
    EXPECT_EQ(text->horizontalOverflow(), HorizontalWrapMode::Overflow);
    EXPECT_EQ(text->verticalOverflow(), VerticalWrapMode::Overflow);
    EXPECT_FALSE(text->supportRichText());
    EXPECT_EQ(text->color(), Color::red());

    // Written back and read again: the same values.
    auto copy = Instantiate(ObjectTemplate::Parse(ObjectTemplate::FromObject(*go)->ToJson(), "copy"));
    auto again = copy->GetComponent<Text>();
    EXPECT_EQ(again->text(), text->text());
    EXPECT_EQ(again->alignment(), TextAnchor::MiddleCenter);
    EXPECT_EQ(again->fontName(), "DejaVu Sans");

    // Each value is refused by Parse itself, before any object is created from the template.
    for (const char* bad : {R"("alignment": 9)", R"("fontStyle": -1)", R"("horizontalOverflow": 2)",
                            R"("lineSpacing": "NaN")"}) {
        std::string broken = R"({"format": 1, "root": {"name": "L", "transform": {"type": "RectTransform"},
            "components": [{"type": "Text", "fields": {)" +
                             std::string(bad) + "}}]}}";
        try {
            ObjectTemplate::Parse(broken, "broken.json");
            // Reached only if Parse did not throw; it records a failure and lets the loop go on to
            // the next value.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::exception& e) {
            // The message must name the component's field, so that the faulty entry can be found
            // in the template.
            EXPECT_NE(std::string(e.what()).find("Text."), std::string::npos) << e.what();
        }
    }
}
