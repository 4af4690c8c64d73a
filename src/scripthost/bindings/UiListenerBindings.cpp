// UI listeners and rich text: UIEventListener with its delegates and pointer data, LinkImageText
// with its link event and its two static hooks, TextAnimation.
//
// Script delegates of these classes report a Lua error with its traceback ("UIEventListener.onClick:
// ...") and the event goes on. A VectorDelegate receives a copy of the pointer data, which the
// script may keep.

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIBehaviour.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "ui/LinkImageText.h"
#include "ui/TextAnimation.h"
#include "ui/UIEventListener.h"

namespace ardenvale::bindings {

namespace {

using kestrel::GameObject;
using kestrel::PointerEventData;

/// Whether the class has been exported into this state already.
template <class T>
bool Exported(lua_State* L) {
    // The address of lua::Info<T>() serves as the registry key of the class, so it is unique per
    // type. A table stored there means the class is registered; a missing key yields nil. The
    // value is popped in both cases, leaving the stack as it was found.
    lua_rawgetp(L, LUA_REGISTRYINDEX, &lua::Info<T>());
    bool yes = lua_istable(L, -1);
    lua_pop(L, 1);
    return yes;
}

using ScriptVoid = std::function<void(std::shared_ptr<GameObject>)>;
using ScriptVector = std::function<void(std::shared_ptr<GameObject>, std::shared_ptr<PointerEventData>)>;

// Adapts a script function to a VectorDelegate: the delegate gets the pointer data by reference,
// the script function wants a shared_ptr. `where` is the name an error is reported under.
UIEventListener::VectorDelegate FromScript(const char* where, ScriptVector fn) {
    // An unset function gives an empty delegate. Wrapping it would produce one that looks set but
    // has nothing to call.
    if (!fn) return {};
    auto reporting = lua::detail::ReportingDelegate(where, std::move(fn));
    // A new PointerEventData is made for every call, so data a script kept from one event does not
    // change when the next one arrives.
    return [reporting](std::shared_ptr<GameObject> go, PointerEventData& data) {
        reporting(std::move(go), std::make_shared<PointerEventData>(data));
    };
}

/// A VoidDelegate field of UIEventListener as a Lua property.
#define ARDENVALE_VOID_FIELD(name)                                                            \
    Property(                                                                                 \
        #name, [](UIEventListener& l) { return l.name; },                                     \
        [](UIEventListener& l, ScriptVoid fn) {                                               \
            l.name = lua::detail::ReportingDelegate("UIEventListener." #name, std::move(fn)); \
        })
/// A VectorDelegate field: the script gets its own copy of the pointer data.
#define ARDENVALE_VECTOR_FIELD(name)                      \
    Property(                                             \
        #name, [](UIEventListener& l) { return l.name; }, \
        [](UIEventListener& l, ScriptVector fn) { l.name = FromScript("UIEventListener." #name, fn); })

}  // namespace

// Registers the listener and rich text classes, bases first: Graphic before Image and Text, and
// Text before LinkImageText. The four engine types are guarded by Exported, so one that is already
// registered is left as it is, with whatever members it was given.
void ExportUiListeners(lua_State* L) {
    // The engine's UI types these classes sit on, as far as they are not exported already.
    if (!Exported<kestrel::Sprite>(L))
        lua::ClassBuilder<kestrel::Sprite>(L, "Sprite").Base<kestrel::Object>();
    // The base named here, UIBehaviour, is not registered in this function; ExportUi does that.
    if (!Exported<kestrel::Graphic>(L))
        lua::ClassBuilder<kestrel::Graphic>(L, "Graphic")
            .Base<kestrel::UIBehaviour>()
            .Property("color", &kestrel::Graphic::color, &kestrel::Graphic::SetColor)
            .Property("raycastTarget", &kestrel::Graphic::raycastTarget, &kestrel::Graphic::SetRaycastTarget);
    // The sprite property hands out Sprite objects, which is why Sprite is dealt with first.
    if (!Exported<kestrel::Image>(L))
        lua::ClassBuilder<kestrel::Image>(L, "Image")
            .Base<kestrel::Graphic>()
            .Property("sprite", &kestrel::Image::sprite, &kestrel::Image::SetSprite);
    // LinkImageText builds on this class and binds `text` again for itself.
    if (!Exported<kestrel::Text>(L))
        lua::ClassBuilder<kestrel::Text>(L, "Text")
            .Base<kestrel::Graphic>()
            .Property("text", &kestrel::Text::text, &kestrel::Text::SetText)
            .Property("fontSize", &kestrel::Text::fontSize, &kestrel::Text::SetFontSize);

    // Everything is read-only: the data members through ReadOnly, and pointerPress, which is an
    // accessor function, through a Property without a setter. The objects that delegates receive
    // are copies, so writing to them would not influence the event anyway.
    lua::ClassBuilder<PointerEventData>(L, "PointerEventData")
        .ReadOnly("position", &PointerEventData::position)
        .ReadOnly("delta", &PointerEventData::delta)
        .ReadOnly("pressPosition", &PointerEventData::pressPosition)
        .ReadOnly("scrollDelta", &PointerEventData::scrollDelta)
        .ReadOnly("clickCount", &PointerEventData::clickCount)
        .ReadOnly("clickTime", &PointerEventData::clickTime)
        .ReadOnly("pointerId", &PointerEventData::pointerId)
        .ReadOnly("dragging", &PointerEventData::dragging)
        .ReadOnly("button", &PointerEventData::button)
        .ReadOnly("pointerEnter", &PointerEventData::pointerEnter)
        .ReadOnly("pointerDrag", &PointerEventData::pointerDrag)
        .Property("pointerPress", &PointerEventData::pointerPress);

    // Each macro line expands to one Property. onClick, for instance, becomes Property("onClick",
    // getter, setter), with its errors reported as "UIEventListener.onClick". Which macro fits
    // depends on the C++ delegate type: VECTOR for delegates that also get pointer data, VOID for
    // those that get just the GameObject. A script function on a VOID entry therefore has no
    // access to positions or buttons.
    lua::ClassBuilder<UIEventListener>(L, "UIEventListener")
        .Base<kestrel::UIBehaviour>()
        .Static("Get", &UIEventListener::Get)
        .ARDENVALE_VECTOR_FIELD(onClick)
        .ARDENVALE_VOID_FIELD(onDoubleClick)
        .ARDENVALE_VOID_FIELD(onLongPress)
        .ARDENVALE_VECTOR_FIELD(onDown)
        .ARDENVALE_VECTOR_FIELD(onUp)
        .ARDENVALE_VOID_FIELD(onEnter)
        .ARDENVALE_VOID_FIELD(onExit)
        .ARDENVALE_VOID_FIELD(onSelect)
        .ARDENVALE_VOID_FIELD(onUpdateSelect)
        .ARDENVALE_VOID_FIELD(onDeSelect)
        .ARDENVALE_VECTOR_FIELD(onDrag)
        .ARDENVALE_VECTOR_FIELD(onDragStart)
        .ARDENVALE_VECTOR_FIELD(onDragEnd)
        .ARDENVALE_VOID_FIELD(onDrop)
        .ARDENVALE_VECTOR_FIELD(onScroll)
        .ARDENVALE_VOID_FIELD(onMove)
        .Field("IsPassEvent", &UIEventListener::IsPassEvent)
        .Field("LongPressTime", &UIEventListener::LongPressTime);

    // Offers the same five members as the other script events, but is written out here because
    // AddListener has to wrap the function for error reporting first.
    lua::ClassBuilder<HrefClickEvent>(L, "HrefClickEvent")
        .Method("AddListener",
                [](HrefClickEvent& e, std::function<void(std::string)> f) {
                    // The wrapped function is what gets stored, and the returned id refers to it,
                    // so RemoveListener works as for any other event.
                    return e.AddListener(
                        lua::detail::ReportingDelegate("LinkImageText.onHrefClick", std::move(f)));
                })
        .Method("RemoveListener",
                [](HrefClickEvent& e, kestrel::ListenerId id) { return e.RemoveListener(id); })
        .Method("RemoveAllListeners", [](HrefClickEvent& e) { e.RemoveAllListeners(); })
        .Method("GetListenerCount", [](HrefClickEvent& e) { return e.GetListenerCount(); })
        .Method("Invoke", [](HrefClickEvent& e, std::string name) { e.Invoke(std::move(name)); });

    // `text` is bound through lambdas taking a LinkImageText, so reads and writes are resolved on
    // this class and not on Text. rawText has no setter; it follows from what the component does
    // with its text.
    lua::ClassBuilder<LinkImageText>(L, "LinkImageText")
        .Base<kestrel::Text>()
        .Property(
            "text", [](LinkImageText& t) { return t.text(); },
            [](LinkImageText& t, const std::string& s) { t.SetText(s); })
        .Property("rawText", [](LinkImageText& t) { return t.rawText(); })
        // Shared with the component (a reference would be pushed as a copy without listeners).
        .Property("onHrefClick",
                  [](LinkImageText& t) {
                      // This shared_ptr points at the event but shares ownership of the whole
                      // component. Listeners thus land on the component's own event, and as long
                      // as a script holds the event, the component's memory stays valid. That
                      // differs from the handle used for UIButtonScale.onDelayClick, which holds
                      // its component weakly.
                      return std::shared_ptr<HrefClickEvent>(t.shared_from_this(), &t.onHrefClick());
                  })
        .Field("linkUnderline", &LinkImageText::linkUnderline)
        .StaticProperty(
            "LinkTexthEvent", [] { return LinkImageText::LinkTexthEvent; },
            [](std::function<std::string(std::string)> f) {
                // nil puts the default back: every link blue.
                if (!f) {
                    // The hook must return a string, so nil cannot simply empty it: a caller would
                    // then run into std::bad_function_call.
                    LinkImageText::LinkTexthEvent = [](const std::string&) { return std::string("blue"); };
                    return;
                }
                // The hook is static, so one script function serves all LinkImageText components,
                // and a later assignment replaces it. It gets the link's name, and its result
                // takes the place of "blue". `f` is captured by value so that it lives as long as
                // the hook.
                LinkImageText::LinkTexthEvent = [f](const std::string& name) { return f(name); };
            })
        .StaticProperty(
            "ImageTexthEvent", [] { return LinkImageText::ImageTexthEvent; },
            [](std::function<void(std::shared_ptr<kestrel::Image>, std::string)> f) {
                // This hook returns nothing, so the usual reporting wrapper fits it.
                auto reporting =
                    lua::detail::ReportingDelegate("LinkImageText.ImageTexthEvent", std::move(f));
                // The outer lambda is installed even when the script assigns nil, so the hook
                // itself stays callable.
                LinkImageText::ImageTexthEvent = [reporting](std::shared_ptr<kestrel::Image> image,
                                                             const std::string& id) {
                    // With nothing to call, the image is passed over silently.
                    if (reporting) reporting(std::move(image), id);
                };
            });

    // `playing` has only a getter; a script changes the state through Play and Stop, while
    // duration and doLocalMoveY are plain fields it can set directly.
    lua::ClassBuilder<TextAnimation>(L, "TextAnimation")
        .Base<kestrel::Behaviour>()
        .Field("duration", &TextAnimation::duration)
        .Field("doLocalMoveY", &TextAnimation::doLocalMoveY)
        .Property("playing", &TextAnimation::playing)
        .Method("Play", &TextAnimation::Play)
        .Method("Stop", &TextAnimation::Stop);
}

}  // namespace ardenvale::bindings
