// The UI listeners and rich text as a game's scripts use them: Lua installs the delegates and
// hooks, the test injects input and drives frames, Lua's records are read back.

#include <gtest/gtest.h>

#include <string>

#include "SamplePanel.h"
#include "UiFixture.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Application.h"
#include "engine/ui/Font.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/TempDir.h"
#include "ui/LinkImageText.h"
#include "ui/TextAnimation.h"

using namespace kestrel;

namespace {

// Drives UI listeners, rich-text links and an animated emoticon from Lua chunks that run in one
// Lua state per test. The chunks install delegates that append strings to a Lua table through
// note(); the C++ side injects pointer input, steps the engine and compares what Log() hands back.
// Injected input is delivered on the next frame, so a Step() or Run() has to come between a click
// and the read of the log. Log() also empties the table, so each comparison covers only what
// happened since the previous one.
class UiScriptTest : public ui_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FontLibrary::Load((testing_support::SourceDir() / "content" / "fonts" / "fonts.json").string());
        ardenvale::bindings::ExportAll(env.L());
        // note() looks up the global log at each call, so it goes on working after Log() has
        // replaced the table with a new one.
        Lua("log = {}; function note(s) log[#log + 1] = s end");
    }
    void TearDown() override {
        FontLibrary::Clear();
        UiTest::TearDown();
    }
    void Lua(const std::string& chunk) { env.DoString(chunk, "test"); }
    // Joins the entries with '|' in the order they were noted; with no entries the result is an
    // empty string. The text is copied into a std::string before the pop, because Lua guarantees
    // the pointer only while the value is on the stack.
    std::string Log() {
        lua_State* L = env.L();
        env.DoString("return table.concat(log, '|')", "test").Push(L);
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        Lua("log = {}");
        return out;
    }
    void Step() { engine().Step(kDt); }

    // Being a member, the Lua state outlives TearDown() and closes only when the fixture is
    // destroyed.
    ardenvale::LuaEnv env;
};

// The first two calls to Get check that asking again for the same object returns the same listener
// instead of adding another. onDown raises an error on purpose, to show that a failing delegate
// does not stop up, click and double click from arriving.
TEST_F(UiScriptTest, ListenerDelegatesReceiveTheObjectAndACopyOfThePointerData) {
    MakeImage("Bag", {640, 360});
    Lua(R"(
        local l = UIEventListener.Get(GameObject.Find("Bag"))
        assert(UIEventListener.Get(GameObject.Find("Bag")) == l)
        l.LongPressTime = 0.5
        l.onClick = function(go, data)
            saved = data
            note(string.format("click %s %d,%d x%d", go.name, data.position.x, data.position.y, data.clickCount))
        end
        l.onDoubleClick = function(go) note("double " .. go.name) end
        l.onLongPress = function(go) note("long " .. go.name) end
        l.onDown = function(go, data) error("down fails") end
        l.onUp = function(go, data) note("up") end
    )");
    // The image covers x 590 to 690 and y 330 to 390, so (630, 350) hits it away from its centre
    // and the log shows the pointer's position, not the object's. The second click comes one frame
    // later and raises the click count to 2, with the double click reported after its own click.
    Click({630, 350});
    Step();
    Click({630, 350});
    Step();
    EXPECT_EQ(Log(), "up|click Bag 630,350 x1|up|click Bag 630,350 x2|double Bag");
    // The failing delegate is reported with the script's traceback; the event went on.
    auto errors = Logged(LogType::Exception);
    // One for each of the two presses.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("UIEventListener.onDown:"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("down fails"), std::string::npos) << errors[0];
    // The data the script kept is its own copy.
    Lua("note(string.format('%d %d', saved.position.x, saved.clickCount))");
    EXPECT_EQ(Log(), "630 2");

    Run(0.5);
    // The press is held for 0.7 s against a LongPressTime of 0.5, so the long press is reported
    // while the pointer is still down, ahead of the up.
    Down({640, 360});
    Run(0.7);
    Up({640, 360});
    Step();
    EXPECT_EQ(Log(), "long Bag|up");  // no click after a long press

    // Assigning nil removes just this delegate; onUp stays installed, which is why the click below
    // still logs "up".
    Lua("UIEventListener.Get(GameObject.Find('Bag')).onClick = nil");
    Run(0.5);
    Click({640, 360});
    Step();
    EXPECT_EQ(Log(), "up");
}

// The link handler turns the name "guild" into the colour of the tag. The image handler is called
// once per animation frame: name=7 with frame=2,0.2 asks for ids 7 and 8. In text the spaces
// between words become non-breaking (C2 A0) while those inside the quad tag stay plain; rawText
// returns the string as it was set.
TEST_F(UiScriptTest, ChatTextWithAColouredLinkAndAnEmoticonReportsTheLinkToTheScript) {
    auto chat = MakeRect("Chat", {640, 360}, {600, 100})->AddComponent<ardenvale::LinkImageText>();
    chat->SetFontSize(20);
    Lua(R"(
        LinkImageText.LinkTexthEvent = function(name) return name == "guild" and "#00ff00" or "red" end
        LinkImageText.ImageTexthEvent = function(image, id) note("load " .. id) end
        local chat = GameObject.Find("Chat"):GetComponent("LinkImageText")
        chat.onHrefClick:AddListener(function(name) note("link " .. name) end)
        chat.text = "join <a href=guild>us</a> <quad name=7 size=20 width=1 frame=2,0.2/>"
        note(chat.text)
        note(chat.rawText)
    )");
    EXPECT_EQ(Log(),
              "load 7|load 8|join\xC2\xA0<color=#00ff00>us</color>\xC2\xA0<quad name=7 size=20 width=1 "
              "frame=2,0.2/>|"
              "join <a href=guild>us</a> <quad name=7 size=20 width=1 frame=2,0.2/>");
    // Lays the text out now, so that the link's boxes can be read without waiting for a frame.
    Canvas::ForceUpdateCanvases();
    ASSERT_EQ(chat->hrefInfos().size(), 1u);
    Vector2 c = chat->hrefInfos()[0].boxes.at(0).center();
    // The box is in the text's local space; the transformed point serves directly as the screen
    // position to click.
    Vector3 w = chat->transform()->TransformPoint({c.x, c.y, 0});
    Click({w.x, w.y});
    Step();
    EXPECT_EQ(Log(), "link guild");

    // nil puts the default colour back.
    Lua(R"(
        LinkImageText.LinkTexthEvent = nil
        local chat = GameObject.Find("Chat"):GetComponent("LinkImageText")
        chat.text = "<a href=x>y</a>"
        note(chat.text)
    )");
    EXPECT_EQ(Log(), "<color=blue>y</color>");
}

// The animation already plays before any frame has run, and Stop() takes effect at once, so no
// Step() is needed here.
TEST_F(UiScriptTest, TextAnimationIsReachedByItsName) {
    auto row = MakeRect("Loading", {640, 360});
    MakeRect("L", {640, 360}, {10, 10}, row.get());
    row->AddComponent<ardenvale::TextAnimation>();
    Lua(R"(
        local a = GameObject.Find("Loading"):GetComponent("TextAnimation")
        note(tostring(a.playing))
        a:Stop()
        note(tostring(a.playing))
        a.duration = 0.5
        note(tostring(a.duration))
    )");
    EXPECT_EQ(Log(), "true|false|0.5");
}

// The sample game's chat panel: the panel template of the sample bundles and the Chat module of the
// sample scripts, used as the sample game uses them.
TEST_F(UiScriptTest, TheSampleChatPanelShowsAnAnimatedEmoticonAndReportsItsLink) {
    const auto content = testing_support::SourceDir() / "content";
    Application::resourcesPath = (content / "resources").string();
    auto tmpl = ui_test::LoadSamplePanelTemplate();
    lua_State* L = env.L();
    // A chunk is plain text and cannot take a C++ argument, so the template is handed over as a
    // global. lua_setglobal pops the value and leaves the stack balanced.
    ardenvale::lua::Stack<std::shared_ptr<Object>>::Push(L, tmpl);
    lua_setglobal(L, "panelTemplate");
    Lua("Chat = dofile('" + (content / "sample" / "scripts" / "Game" / "Chat.lua").string() + "')");
    // chat is a global on purpose: the test fetches it by name below. On a mismatch the chunk
    // notes the actual raw text, so the failure message shows it.
    env.DoString(R"(
        local panel = BriskTools.AddChild(nil, panelTemplate)
        chat = Chat.show(panel, function(name) note("link " .. name) end)
        note(chat.rawText == Chat.WELCOME and "shown" or chat.rawText)
    )",
                 "test");
    EXPECT_EQ(Log(), "shown");
    env.DoString("return chat", "test").Push(L);
    auto chat = ardenvale::lua::Stack<std::shared_ptr<ardenvale::LinkImageText>>::Get(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(chat, nullptr);
    Canvas::ForceUpdateCanvases();

    // The emoticon cycles through the three sprites of the panel.
    ASSERT_EQ(chat->stickers().size(), 1u);
    const auto& sticker = *chat->stickers().begin()->second;
    ASSERT_EQ(sticker.sprites.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_NE(sticker.sprites[k], nullptr) << k;
        EXPECT_EQ(sticker.sprites[k]->texture()->name(), "Emoticons/" + std::to_string(100 + k));
    }
    auto image = chat->imagesPool().at(0);
    EXPECT_EQ(image->sprite(), sticker.sprites[0]);
    // 0.2 s takes 13 frames of 1/64 s (0.203 s), enough for one change of sprite and too short for
    // a second.
    Run(0.2);
    EXPECT_EQ(image->sprite(), sticker.sprites[1]);

    ASSERT_EQ(chat->hrefInfos().size(), 1u);
    Vector2 c = chat->hrefInfos()[0].boxes.at(0).center();
    Vector3 w = chat->transform()->TransformPoint({c.x, c.y, 0});
    Click({w.x, w.y});
    Step();
    EXPECT_EQ(Log(), "link guild");
    auto lines = Logged(LogType::Log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Sample: chat link guild"), lines.end());
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

}  // namespace
