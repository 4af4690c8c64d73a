// LinkImageText: link and image markup, link boxes and clicks, inline images and animated
// emoticons; and Sticker's frame timing.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FieldWriter.h"
#include "UiFixture.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Utf8.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "support/TempDir.h"
#include "ui/LinkImageText.h"
#include "ui/UIEventListener.h"

using namespace kestrel;
using ardenvale::HrefInfo;
using ardenvale::LinkImageText;
using ardenvale::Sticker;
using Log = std::vector<std::string>;

namespace {

// A no-break space in UTF-8: two bytes but one character, which matters because link ranges count
// characters.
const std::string kNbsp = "\xC2\xA0";

/// Sprites by name, each over its own small texture.
class SpriteShelf {
public:
    // The reference into the map lets the first request store the new sprite. Later requests for
    // the name return the same object, so tests can compare sprites by pointer.
    std::shared_ptr<Sprite> Get(const std::string& name) {
        auto& s = sprites_[name];
        if (!s) {
            s = Sprite::Create(std::make_shared<Texture2D>(4, 4));
            s->SetName(name);
        }
        return s;
    }

private:
    std::map<std::string, std::shared_ptr<Sprite>> sprites_;
};

// Texts here are laid out without drawing, and tests read the resulting mesh, link boxes and
// images. The image hook records each name it is asked for, so a test can tell a fresh load from a
// reused sprite.
class LinkImageTextTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FontLibrary::Load((testing_support::SourceDir() / "content" / "fonts" / "fonts.json").string());
        LinkImageText::ImageTexthEvent = [this](std::shared_ptr<Image> image, const std::string& id) {
            loads_.push_back(id);
            image->SetSprite(shelf_.Get(id));
        };
    }
    void TearDown() override {
        FontLibrary::Clear();
        UiTest::TearDown();
    }

    // The forced canvas update builds the mesh, boxes and images at once, so a test can read them
    // without stepping the engine.
    std::shared_ptr<LinkImageText> MakeText(const std::string& markup, Vector2 size = {600, 200}) {
        auto go = MakeRect("Chat", centre_, size);
        auto t = go->AddComponent<LinkImageText>();
        t->SetFontSize(20);
        t->SetText(markup);
        Canvas::ForceUpdateCanvases();
        return t;
    }
    /// The screen point of a point in the text's local space.
    Vector2 Screen(const LinkImageText& t, Vector2 local) {
        Vector3 w = t.transform()->TransformPoint({local.x, local.y, 0});
        return {w.x, w.y};
    }

    Vector2 centre_{640, 360};
    SpriteShelf shelf_;
    // The names in the order they were asked for, repeats included.
    std::vector<std::string> loads_;
};

// Covers both results of parsing: the text that is shown and the range of vertices each link owns.
// Ranges are half-open and count the characters of the shown text, tags included. In the first
// case "see", one space and the 12 characters of the colour tag come first, so the link's text is
// 16 to 24.
TEST_F(LinkImageTextTest, LinksBecomeColouredTextAndSpacesStopBreaking) {
    struct Case {
        std::string markup, shown;
        std::vector<std::pair<int, int>> ranges;  // character ranges of the links' text
        std::vector<bool> gradient;
    };
    // Spaces inside tags that stay in the text remain plain; only the spaces between words become
    // no-break ones. In the Chinese case the link starts at 2 + 12 = 14, which holds only if
    // characters are counted and not bytes.
    const std::vector<Case> cases = {
        {"see <a href=shop>the shop</a> now",
         "see" + kNbsp + "<color=blue>the" + kNbsp + "shop</color>" + kNbsp + "now",
         {{16, 24}},
         {false}},
        // One link of each form: only the flagged form is read.
        {"<a href=x g=1>A</a> <a href=y>B</a>",
         "<color=blue>A</color>" + kNbsp + "<a href=y>B</a>",
         {{12, 13}},
         {true}},
        {"<a href=x g=0>A</a><a href=z g=one>C</a>",
         "<color=blue>A</color><color=blue>C</color>",
         {{12, 13}, {33, 34}},
         {false, false}},
        {"商店<a href=店>东西</a>", "商店<color=blue>东西</color>", {{14, 16}}, {false}},
        {"no links, <quad name=a size=20 width=1 frame=1/>",
         "no" + kNbsp + "links," + kNbsp + "<quad name=a size=20 width=1 frame=1/>",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        auto t = MakeText(c.markup);
        EXPECT_EQ(t->text(), c.shown);
        EXPECT_EQ(t->rawText(), c.markup);
        // Stops the test on a wrong count, since the loop below indexes the link infos.
        ASSERT_EQ(t->hrefInfos().size(), c.ranges.size());
        for (size_t k = 0; k < c.ranges.size(); ++k) {
            // Every character has four vertices, even those of a tag. The range 16 to 24 becomes
            // vertices 64 to 95, and endIndex is the last vertex itself, not one past it.
            EXPECT_EQ(t->hrefInfos()[k].startIndex, c.ranges[k].first * 4);
            EXPECT_EQ(t->hrefInfos()[k].endIndex, c.ranges[k].second * 4 - 1);
            EXPECT_EQ(t->hrefInfos()[k].isGradient, c.gradient[k]);
        }
        // Removes the text at once, so that the next case does not lie on top of it.
        Object::DestroyImmediate(t->gameObjectRef());
    }
}

TEST_F(LinkImageTextTest, TheColourHookNamesEachLinksColourAndAFailingHookFallsBackToBlue) {
    // Three outcomes in one text: a hex colour, a colour name and an exception. The exception must
    // stay within its own link, so the other two keep their colours and only one error is logged.
    LinkImageText::LinkTexthEvent = [](const std::string& name) {
        if (name == "bad") throw std::runtime_error("no colour");
        return name == "guild" ? std::string("#00ff00") : std::string("red");
    };
    auto t = MakeText("<a href=guild>G</a><a href=item>I</a><a href=bad>B</a>");
    EXPECT_EQ(t->text(), "<color=#00ff00>G</color><color=red>I</color><color=blue>B</color>");
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "LinkImageText.LinkTexthEvent: no colour");
    // The glyph of the first link is drawn in green.
    const UIVertex& v = t->mesh().vertices.at(static_cast<size_t>(t->hrefInfos()[0].startIndex));
    EXPECT_EQ(v.color, Color32(0, 255, 0, 255));
}

TEST_F(LinkImageTextTest, ClickingALinkReportsItsNameOnEveryLineAndElsewhereThePassesOn) {
    // Below the text: a listener that records clicks; the text itself sits on top.
    Log below;
    // Made before the text, so the text is above it and gets each click first.
    auto under = MakeImage("Button", centre_, {600, 200});
    auto l = ardenvale::UIEventListener::Get(under);
    l->onClick = [&](std::shared_ptr<GameObject>, PointerEventData&) { below.push_back("click"); };
    // A word longer than the line wraps inside the link: two boxes.
    auto t = MakeText("go <a href=far>abcdefghijklmnopqrstuvwxyzabcdefghijklmnop</a> end", {300, 200});
    std::vector<std::string> clicked;
    t->onHrefClick().AddListener([&](std::string name) { clicked.push_back(name); });
    ASSERT_EQ(t->hrefInfos().size(), 1u);
    // A reference into the text's own list, good as long as the markup is not set again.
    const HrefInfo& info = t->hrefInfos()[0];
    ASSERT_EQ(info.boxes.size(), 2u);
    // Local y grows upwards, so a lower line has smaller values. The 1 lets the two boxes overlap
    // slightly.
    EXPECT_GT(info.boxes[0].yMin(), info.boxes[1].yMax() - 1);  // the second line is below

    for (const Rect& box : info.boxes) {
        Click(Screen(*t, box.center()));
        engine().Step(kDt);
        Run(0.5);
    }
    // Both boxes report the same link, and a click the link has used does not also reach the
    // button.
    EXPECT_EQ(clicked, (std::vector<std::string>{"far", "far"}));
    EXPECT_TRUE(below.empty());

    // Off the link, on the text: the listener below gets the click.
    Click(Screen(*t, {info.boxes[0].xMin() - 30, info.boxes[0].center().y}));
    engine().Step(kDt);
    EXPECT_EQ(clicked.size(), 2u);
    EXPECT_EQ(below, (Log{"click"}));
}

// uv1.x goes from 0 at the link's start to 1 at its end, measured over the widths of all its lines
// put together, so the gradient does not begin again on the second line.
TEST_F(LinkImageTextTest, GradientCoordinatesRunAlongTheWholeLinkAcrossLines) {
    auto t = MakeText("<a href=g g=1>abcdefghijklmnopqrstuvwxyzabcdefghijklmnop</a>", {300, 200});
    const HrefInfo& info = t->hrefInfos().at(0);
    ASSERT_EQ(info.boxes.size(), 2u);
    ASSERT_EQ(info.gradientInfos.size(), 2u);
    const auto& verts = t->mesh().vertices;
    // Starts below any valid coordinate, so the first glyph's 0 passes the rising check.
    float last = -1;
    for (int i = info.startIndex; i <= info.endIndex; i += 4) {  // each glyph's top-left corner
        float u = verts.at(static_cast<size_t>(i)).uv1.x;
        EXPECT_GE(u, last - 1e-5f) << "vertex " << i;
        EXPECT_EQ(verts[static_cast<size_t>(i)].uv1.y, 0.5f);
        last = u;
    }
    EXPECT_NEAR(verts.at(static_cast<size_t>(info.startIndex)).uv1.x, 0.0f, 1e-5f);
    // The last value belongs to the left corner of the last glyph, so it comes close to 1 without
    // having to reach it.
    EXPECT_GT(last, 0.9f);
    EXPECT_LE(last, 1.0f + 1e-5f);
    // The first glyph of the second line continues where the first line ended.
    float firstLineEnd = info.boxes[0].width / (info.boxes[0].width + info.boxes[1].width);
    // If the lines were 280 and 120 wide, the second would have to start at 280 / 400 = 0.7.
    EXPECT_NEAR(verts.at(static_cast<size_t>(info.gradientInfos[1].startIndex)).uv1.x, firstLineEnd, 1e-4f);
}

TEST_F(LinkImageTextTest, InlineImagesSitOverTheirPlaceholderWhichShowsNothing) {
    auto t = MakeText("hi <quad name=smile size=24 width=1.5 frame=1/> there");
    EXPECT_EQ(loads_, (std::vector<std::string>{"smile"}));
    ASSERT_EQ(t->imagesPool().size(), 1u);
    auto image = t->imagesPool()[0];
    EXPECT_EQ(image->gameObject()->name(), "Image");
    EXPECT_EQ(image->transform()->parent(), t->transform());
    // The image must not catch clicks meant for the text or for what lies below it.
    EXPECT_FALSE(image->raycastTarget());
    EXPECT_EQ(image->gameObject()->layer(), t->gameObject()->layer());
    EXPECT_EQ(image->sprite()->name(), "smile");
    // The height is the size, 24; the width is the size times the width factor, 24 x 1.5 = 36.
    EXPECT_EQ(image->rectTransform()->rect().size(), Vector2(36, 24));
    EXPECT_TRUE(image->enabled());

    // "hi" and the space are characters 0 to 2, so the placeholder is character 3 with vertices 12
    // to 15. The stored index is the last of them, 15.
    ASSERT_EQ(t->imagesVertexIndex(), (std::vector<int>{3 * 4 + 3}));
    const auto& verts = t->mesh().vertices;
    for (int k = 12; k < 16; ++k)
        EXPECT_EQ(verts.at(static_cast<size_t>(k)).position, verts[12].position)
            << "placeholder vertex " << k;
    // The quad collapsed onto its top-left corner; the image is placed from its lower-left one,
    // 24 pixels down.
    Vector3 topLeft = verts[12].position;
    Vector3 at = image->transform()->localPosition();
    // Half the image's width of 36 leads from the corner to the centre.
    EXPECT_FLOAT_EQ(at.x, topLeft.x + 18);
    // Down 24 to the lower edge, up 12 to the centre, then 6 lower: 18 below the top-left corner
    // in all.
    EXPECT_FLOAT_EQ(at.y, topLeft.y - 24 + 12 - 6);

    // Writing the same sprite again loads nothing; a text without images hides the pool image.
    t->SetText("again <quad name=smile size=24 width=1 frame=1/>");
    // The image is resized from 36 to 24 wide, but its sprite name is unchanged, so the hook is
    // not called.
    EXPECT_EQ(loads_.size(), 1u);
    t->SetText("plain");
    // The image is switched off, not destroyed, so it stays in the pool for the next text.
    EXPECT_FALSE(image->enabled());
    // Image children already there are used before new ones are made.
    t->SetText("<quad name=a size=10 width=1 frame=1/><quad name=b size=10 width=1 frame=1/>");
    EXPECT_EQ(t->imagesPool().size(), 2u);
    EXPECT_EQ(t->imagesPool()[0], image);
    EXPECT_EQ(t->transform()->childCount(), 2);
}

// The first tag loads all three frames and creates the sticker. The second loads only its starting
// sprite and joins that sticker, which gives four loads in place of six. One shared clock is what
// keeps both images on the same frame.
TEST_F(LinkImageTextTest, EqualEmoticonsShareOneStickerAndChangeFramesTogether) {
    auto t = MakeText(
        "<quad name=100 size=20 width=1 frame=3,0.1/> and <quad name=100 size=20 width=1 frame=3,0.1/>");
    // The frames of emoticon 100 are the sprites 100, 101 and 102, loaded once.
    EXPECT_EQ(loads_, (std::vector<std::string>{"100", "101", "102", "100"}));
    ASSERT_EQ(t->stickers().size(), 1u);
    const Sticker& s = *t->stickers().at(100);
    EXPECT_EQ(s.images.size(), 2u);
    EXPECT_FLOAT_EQ(s.constFrameTime, 0.1f);
    auto a = t->imagesPool()[0], b = t->imagesPool()[1];
    EXPECT_EQ(a->sprite()->name(), "100");

    std::vector<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        engine().Step(kDt);
        ASSERT_EQ(a->sprite(), b->sprite()) << "frame " << i;
        // Notes a name only when it differs from the last one, so the list shows the frame changes
        // and not every step. The first change is due on step 7: 6/64 s is still under 0.1 s, 7/64
        // s is past it.
        if (seen.empty() || seen.back() != a->sprite()->name()) seen.push_back(a->sprite()->name());
    }
    // 30 frames of 1/64 s: just under 0.47 s, four frame changes.
    EXPECT_EQ(seen, (std::vector<std::string>{"100", "101", "102", "100", "101"}));
}

TEST_F(LinkImageTextTest, AnimatedImageWithoutAnEmoticonNumberStaysStill) {
    // Stickers are kept under a number, and further frames are named by counting up from it.
    // "wave" gives no number, so only its own sprite is loaded and one warning is logged.
    auto t = MakeText("<quad name=wave size=20 width=1 frame=3,0.1/>");
    EXPECT_TRUE(t->stickers().empty());
    EXPECT_EQ(loads_, (std::vector<std::string>{"wave"}));
    EXPECT_EQ(Logged(LogType::Warning).size(), 1u);
}

TEST_F(LinkImageTextTest, ATemplateReadsTheMarkupAndACopyKeepsIt) {
    auto t = MakeText("<a href=shop>shop</a> <quad name=smile size=24 width=1 frame=1/>");
    auto copy = Instantiate(t->gameObjectRef());
    auto ct = copy->GetComponent<LinkImageText>();
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->rawText(), t->rawText());
    EXPECT_EQ(ct->text(), t->text());
    // The link exists in the copy only if the copy parsed the raw markup again, because the
    // converted text no longer has a link tag.
    ASSERT_EQ(ct->hrefInfos().size(), 1u);
    EXPECT_EQ(ct->hrefInfos()[0].name, "shop");
}

TEST_F(LinkImageTextTest, OverlongTextsAreShownWithoutMarkup) {
    std::string big(LinkImageText::kMaxMarkupBytes, 'a');
    // Takes the text 15 bytes over the limit. The tag then has to appear literally and create no
    // link.
    big += "<a href=x>y</a>";
    auto t = MakeText(big);
    EXPECT_EQ(t->text(), big);
    EXPECT_TRUE(t->hrefInfos().empty());
    EXPECT_EQ(Logged(LogType::Warning).size(), 1u);
}

// Drives a Sticker by hand, with no text or engine step, to check frames of unequal length.
TEST(StickerTest, FramesOfTheirOwnTimesCycleByTheirEndTimes) {
    // One texture serves all three frames; they are still separate Sprite objects, which the
    // pointer checks rely on.
    auto tex = std::make_shared<Texture2D>(2, 2);
    std::vector<std::shared_ptr<Sprite>> frames;
    for (int k = 0; k < 3; ++k)
        frames.push_back(Sprite::Create(tex));
    auto go = GameObject::CreateWith<RectTransform>("Image");
    auto image = go->AddComponent<Image>();
    Sticker s;
    s.AddImage(image);
    s.AddFrame(frames[0], 0.1f);
    s.AddFrame(frames[1], 0.2f);
    s.AddFrame(frames[2], 0.3f);
    EXPECT_FALSE(s.IsConstFrameTime());
    // The list holds the time at which each frame ends, not how long it lasts: 0.1, then 0.1 +
    // 0.2, then 0.3 + 0.3.
    EXPECT_EQ(s.frames, (std::vector<float>{0.1f, 0.3f, 0.6f}));
    EXPECT_FLOAT_EQ(s.length, 0.6f);
    struct Step {
        float dt;
        int frame;
    };
    // Times after each step: 0.05, 0.15, 0.35, 0.55, 0.65 (→ 0.05), 0.45
    for (const Step& st :
         {Step{0.05f, 0}, Step{0.1f, 1}, Step{0.2f, 2}, Step{0.2f, 2}, Step{0.1f, 0}, Step{0.4f, 2}}) {
        // The frame shown is the first whose end time lies beyond the current time: 0.15 is past
        // 0.1 but before 0.3, which gives frame 1.
        s.Update(st.dt);
        EXPECT_EQ(s.currentFrame, st.frame) << "at " << s.currentTime;
    }
    EXPECT_EQ(image->sprite(), frames[2]);
    s.Clear();
    // Clear also takes the sprite off the image, which outlives the sticker's list.
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_TRUE(s.images.empty() && s.sprites.empty() && s.frames.empty());
    EXPECT_EQ(s.length, 0);
    s.Update(1.0f);  // nothing to show: no crash, no division by zero
}

}  // namespace
