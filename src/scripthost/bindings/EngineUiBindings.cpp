// The engine's UI for the scripts: rect transforms, canvases, graphics (images, raw images, texts),
// sprites and sprite atlases, buttons, toggles, sliders, dropdowns, scroll views, input fields,
// layout fitters, mesh effects, the event system and its input module.
//
// Value-change events (`toggle.onValueChanged`, `slider.onValueChanged`, `input.onEndEdit`...) are
// handles onto the component's own event: listeners added through them stay on the component, and
// a handle of a destroyed component refuses every member with an error.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UIFlippable.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

/// The options a script passes to Dropdown.AddOptions: a list of texts, sprites or OptionData.
std::vector<Dropdown::OptionData> OptionsFromLua(const lua::LuaRef& list) {
    // The Lua stack must end at the height it had on entry, on the normal path and on both
    // throwing paths. In the loop the table sits at index t and the current element just above it.
    std::vector<Dropdown::OptionData> out;
    lua_State* L = list.state();
    // A reference with no Lua state gives an empty list and no error, so AddOptions is then called
    // with nothing to add.
    if (!L) return out;
    list.Push(L);
    // The absolute index is kept because -1 stops meaning the table as soon as an element is
    // pushed.
    const int t = lua_gettop(L);
    if (!lua_istable(L, t)) {
        // The table is popped before the throw, since nothing after the throw in this function
        // would do it.
        lua_pop(L, 1);
        throw std::invalid_argument("AddOptions: expected a list of texts, sprites or Dropdown.OptionData");
    }
    // The raw length ignores a __len metamethod. For a table with holes Lua may report any border:
    // {"a", nil, "b"} can give 3 or 1. With 3, the nil at position 2 ends in the error below; with
    // 1, the loop stops after "a".
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, t));
    // Lua lists start at 1, so k is also the position a script author would count.
    for (lua_Integer k = 1; k <= n; ++k) {
        // Raw access reads the stored element and skips any __index metamethod, in keeping with
        // the raw length above.
        lua_rawgeti(L, t, k);
        // The exact type is tested because lua_isstring also accepts numbers. A number such as 5
        // is therefore not taken as a text here.
        if (lua_type(L, -1) == LUA_TSTRING) {
            // The characters belong to Lua, so the option is built while the string is still on
            // the stack. A bare text gets a null image.
            out.push_back({lua_tostring(L, -1), nullptr});
        } else if (lua::Stack<Dropdown::OptionData>::Is(L, -1) && !lua_isnil(L, -1)) {
            // The nil test in this condition and the next one makes nil fail both, whatever Is
            // answers for it. A hole in the list is thus reported and not turned into an empty
            // option.
            out.push_back(lua::Stack<Dropdown::OptionData>::Get(L, -1));
        } else if (lua::Stack<std::shared_ptr<Sprite>>::Is(L, -1) && !lua_isnil(L, -1)) {
            // A bare sprite becomes an option with an empty text and that sprite as its image.
            out.push_back({{}, lua::Stack<std::shared_ptr<Sprite>>::Get(L, -1)});
        } else {
            // Two values are on the stack at this point, the element and the table, and both must
            // go.
            lua_pop(L, 2);
            // For {"a", "b", true} the message names element 3. The options gathered so far are
            // discarded with the vector, and since the caller converts the list before touching
            // the dropdown, a bad element leaves the dropdown as it was.
            throw std::invalid_argument("AddOptions: element " + std::to_string(k) +
                                        " is not a text, a sprite or a Dropdown.OptionData");
        }
        // Dropping the element keeps the stack at the same depth on each pass, however long the
        // list is.
        lua_pop(L, 1);
    }
    // This removes the table pushed at the start and restores the height on entry.
    lua_pop(L, 1);
    return out;
}

// Expands to a getter that pairs the component with a small function finding the event inside it.
// The inner lambda must spell out its reference return type: with a deduced type it would return a
// copy of the event, and listeners added to that copy would never reach the component. The
// variadic part carries the event's argument types, and at least one is required, because an empty
// list would leave a stray comma in EventHandle<C, >.
#define ARDENVALE_EVENT_PROPERTY(C, member, ...)                                                       \
    [](std::shared_ptr<C> c) {                                                                         \
        return EventHandle<C, __VA_ARGS__>{c, [](C& o) -> UIEvent<__VA_ARGS__>& { return o.member; }}; \
    }

}  // namespace

// Registers the UI classes, their enums and their event handles with the given Lua state. The
// handle types come first, ahead of the classes whose properties return them. Bases registered
// here also precede what derives from them: Graphic comes before Image, RawImage and Text, and
// Selectable before Toggle, Button, Dropdown, Slider and InputField. Keep to that order when
// adding a class.
void ExportEngineUi(lua_State* L) {
    // The template arguments must match those used by the property that returns the handle, here
    // Toggle with bool, because a different argument list is a different C++ type.
    ExportEventHandle<EventHandle<Toggle, bool>, bool>(L, "Toggle.ToggleEvent");
    ExportEventHandle<EventHandle<Slider, float>, float>(L, "Slider.SliderEvent");
    // One registration serves both onValueChanged and onEndEdit of the input field, since both
    // properties return this same handle type.
    ExportEventHandle<EventHandle<InputField, std::string>, std::string>(L, "InputField.SubmitEvent");
    // A click carries no value, so there are no argument types after the handle.
    ExportEventHandle<EventHandle<Button>>(L, "Button.ButtonClickedEvent");
    ExportEventHandle<EventHandle<Dropdown, int>, int>(L, "Dropdown.DropdownEvent");

    // The properties anchoredPosition3D and rect have a getter only, so moving or resizing goes
    // through the other properties.
    ClassBuilder<RectTransform>(L, "RectTransform")
        .Base<Transform>()
        .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
        .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
        .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
        .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
        .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
        .Property("anchoredPosition3D", &RectTransform::anchoredPosition3D)
        .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
        .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
        .Property("rect", &RectTransform::rect)
        .Method("ForceUpdateRectTransforms", &RectTransform::ForceUpdateRectTransforms);
    // An empty tag type that exists to give the builder something to name. No instance is created
    // here; the functions registered on it are static.
    struct RectTransformUtility {};
    // Both functions take the rectangle as an ordinary first argument, so scripts call them with a
    // dot and not a colon.
    ClassBuilder<RectTransformUtility>(L, "RectTransformUtility")
        .Static("RectangleContainsScreenPoint",
                [](RectTransform& rt, Vector2 p) { return rt.ContainsScreenPoint(p); })
        // The local point, or nil when the screen point does not meet the rectangle's plane.
        .Static("ScreenPointToLocalPointInRectangle",
                [](RectTransform& rt, Vector2 p) -> std::optional<Vector2> {
                    // Filled in by the call below, and handed to the script only when that call
                    // reports success.
                    Vector2 local;
                    // Failure has to be distinct from a result, because (0, 0) is a perfectly good
                    // local point. Scripts must test for nil before using the value.
                    if (!rt.ScreenPointToLocalPoint(p, local)) return std::nullopt;
                    return local;
                });

    // Gives scripts the names to use with Canvas.renderMode, which is bound just below.
    lua::ExportEnum<RenderMode>(L, "RenderMode",
                                {{"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
                                 {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
                                 {"WorldSpace", RenderMode::WorldSpace}});
    // ForceUpdateCanvases is static and takes no canvas, unlike the other members here, which work
    // on one instance. The property isRootCanvas is read-only.
    ClassBuilder<Canvas>(L, "Canvas")
        .Base<UIBehaviour>()
        .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
        .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor)
        .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
        .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
        .Property("sortingLayerName", &Canvas::sortingLayerName, &Canvas::SetSortingLayerName)
        .Property("planeDistance", &Canvas::planeDistance, &Canvas::SetPlaneDistance)
        .Property("worldCamera", &Canvas::worldCamera, &Canvas::SetWorldCamera)
        .Property("isRootCanvas", &Canvas::isRootCanvas)
        .Static("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);

    // Create accepts a texture alone or a texture with both rectangle and pivot. There is no form
    // with two arguments. The remaining members have getters only, so a script wanting another
    // rectangle or pivot creates another sprite.
    ClassBuilder<Sprite>(L, "Sprite")
        .Base<Object>()
        .Static(
            "Create", [](std::shared_ptr<Texture2D> t) { return Sprite::Create(std::move(t)); },
            [](std::shared_ptr<Texture2D> t, Rect r, Vector2 pivot) {
                // The pointer was received by value, so moving it on passes the same reference
                // along without another count update.
                return Sprite::Create(std::move(t), r, pivot);
            })
        .Property("texture", [](Sprite& s) { return s.texture(); })
        .Property("rect", &Sprite::rect)
        .Property("pivot", &Sprite::pivot)
        .Property("border", &Sprite::border)
        .Property("pixelsPerUnit", &Sprite::pixelsPerUnit);

    // Everything here reads from the atlas; no setter is bound. The texture getter is a lambda
    // with a deduced return type, which hands over a value even if the engine's accessor returns a
    // reference.
    ClassBuilder<SpriteAtlas>(L, "SpriteAtlas")
        .Base<Object>()
        .Property("spriteCount", &SpriteAtlas::spriteCount)
        .Property("texture", [](SpriteAtlas& a) { return a.texture(); })
        .Method("GetSprite", &SpriteAtlas::GetSprite)
        .Method("GetSprites", &SpriteAtlas::GetSprites);

    // Members bound here are shared by Image, RawImage and Text, which name Graphic as their base,
    // so a change to one of them affects all three.
    ClassBuilder<Graphic>(L, "Graphic")
        .Base<UIBehaviour>()
        .Property("color", &Graphic::color, &Graphic::SetColor)
        .Property("material", &Graphic::material, &Graphic::SetMaterial)
        .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget)
        .Property("depth", &Graphic::depth)
        .Property("rectTransform",
                  [](Graphic& g) {
                      // Gives null in two cases: the graphic has no game object, or the object's
                      // transform is not a RectTransform and the dynamic cast fails. The check on
                      // the game object comes first because transformRef is called through it.
                      return std::dynamic_pointer_cast<RectTransform>(
                          g.gameObjectRef() ? g.gameObjectRef()->transformRef() : nullptr);
                  })
        .Method("CrossFadeAlpha", &Graphic::CrossFadeAlpha)
        .Method("SetAllDirty", &Graphic::SetAllDirty)
        .Method("SetNativeSize", &Graphic::SetNativeSize);

    // Type and FillMethod are attached through the builder and so belong to Image. No names are
    // registered here for fillOrigin.
    ClassBuilder<Image>(L, "Image")
        .Base<Graphic>()
        .Property("sprite", &Image::sprite, &Image::SetSprite)
        .Property("type", &Image::type, &Image::SetType)
        .Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect)
        .Property("fillCenter", &Image::fillCenter, &Image::SetFillCenter)
        .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
        .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
        .Property("fillClockwise", &Image::fillClockwise, &Image::SetFillClockwise)
        .Property("fillOrigin", &Image::fillOrigin, &Image::SetFillOrigin)
        .Enum<Image::Type>("Type", {{"Simple", Image::Type::Simple},
                                    {"Sliced", Image::Type::Sliced},
                                    {"Tiled", Image::Type::Tiled},
                                    {"Filled", Image::Type::Filled}})
        .Enum<Image::FillMethod>("FillMethod", {{"Horizontal", Image::FillMethod::Horizontal},
                                                {"Vertical", Image::FillMethod::Vertical},
                                                {"Radial90", Image::FillMethod::Radial90},
                                                {"Radial180", Image::FillMethod::Radial180},
                                                {"Radial360", Image::FillMethod::Radial360}});

    // The cast selects the SetTexture overload that takes a shared Texture2D. When a member
    // function is overloaded, its bare address does not tell the binding template which one is
    // meant.
    ClassBuilder<RawImage>(L, "RawImage")
        .Base<Graphic>()
        .Property("texture", &RawImage::texture,
                  static_cast<void (RawImage::*)(std::shared_ptr<Texture2D>)>(&RawImage::SetTexture))
        .Property("uvRect", &RawImage::uvRect, &RawImage::SetUVRect);

    // The text getter returns a std::string by value or whatever the accessor yields with its
    // reference dropped, and the setter goes through SetText. The preferred sizes have no setter.
    ClassBuilder<Text>(L, "Text")
        .Base<Graphic>()
        .Property(
            "text", [](Text& t) { return t.text(); }, [](Text& t, const std::string& s) { t.SetText(s); })
        .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
        .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText)
        .Property("alignment", &Text::alignment, &Text::SetAlignment)
        .Property("preferredWidth", &Text::preferredWidth)
        .Property("preferredHeight", &Text::preferredHeight);

    // The property interactable and the method IsInteractable call two different engine functions,
    // so do not fold one into the other.
    ClassBuilder<Selectable>(L, "Selectable")
        .Base<UIBehaviour>()
        .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
        .Property("targetGraphic", &Selectable::targetGraphic, &Selectable::SetTargetGraphic)
        .Method("IsInteractable", &Selectable::IsInteractable)
        .Method("Select", &Selectable::Select);

    // A property has room for one setter, so assigning isOn goes through SetIsOn and the variant
    // without notification is a method of its own.
    ClassBuilder<Toggle>(L, "Toggle")
        .Base<Selectable>()
        .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
        .Property("onValueChanged", ARDENVALE_EVENT_PROPERTY(Toggle, onValueChanged, bool))
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);

    // The getter takes the shared pointer and not a plain reference, because the handle is built
    // from it.
    ClassBuilder<Button>(L, "Button").Base<Selectable>().Property("onClick", [](std::shared_ptr<Button> b) {
        // Written out by hand because the macro above needs at least one argument type and this
        // event has none. The reference return matters here too: it leads to the button's own
        // event and not to a copy.
        return EventHandle<Button>{b, [](Button& o) -> UIEvent<>& { return o.onClick; }};
    });

    // Scripts can build an option from nothing, from a text, or from a text and a sprite. There is
    // no form with a sprite alone, but AddOptions accepts a bare sprite in its list.
    ClassBuilder<Dropdown::OptionData>(L, "Dropdown.OptionData")
        .Constructor([] { return Dropdown::OptionData{}; },
                     [](const std::string& text) {
                         // A null image marks an option with text only, the same shape
                         // OptionsFromLua builds from a string.
                         return Dropdown::OptionData{text, nullptr};
                     },
                     [](const std::string& text, std::shared_ptr<Sprite> image) {
                         // The image arrives by value and is moved into the option, while the text
                         // is copied from the reference.
                         return Dropdown::OptionData{text, std::move(image)};
                     })
        .Field("text", &Dropdown::OptionData::text)
        .Field("image", &Dropdown::OptionData::image);
    // Because reading options yields a copy, changing an entry in it does nothing to the dropdown
    // until the list is assigned back. AddOptions takes an untyped Lua reference, since its
    // elements may be of three kinds, and converts the whole list before the dropdown is called.
    // The script name "template" maps to templateRect because template is a reserved word in C++.
    // IsExpanded is a property despite its capital letter, so scripts read it without parentheses.
    ClassBuilder<Dropdown>(L, "Dropdown")
        .Base<Selectable>()
        .Property("value", &Dropdown::value, &Dropdown::SetValue)
        // A copy of the options; assigning a list replaces them.
        .Property(
            "options", [](Dropdown& d) { return d.options(); },
            [](Dropdown& d, std::vector<Dropdown::OptionData> o) { d.SetOptions(std::move(o)); })
        .Property("onValueChanged", ARDENVALE_EVENT_PROPERTY(Dropdown, onValueChanged, int))
        .Field("template", &Dropdown::templateRect)
        .Field("captionText", &Dropdown::captionText)
        .Field("captionImage", &Dropdown::captionImage)
        .Field("itemText", &Dropdown::itemText)
        .Field("itemImage", &Dropdown::itemImage)
        .Property("IsExpanded", &Dropdown::IsExpanded)
        .Method("AddOptions", [](Dropdown& d, lua::LuaRef list) { d.AddOptions(OptionsFromLua(list)); })
        .Method("ClearOptions", &Dropdown::ClearOptions)
        .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
        .Method("Show", &Dropdown::Show)
        .Method("Hide", &Dropdown::Hide);

    // Both flags go through setters and not bare fields, so the component's own code runs whenever
    // a script changes one.
    ClassBuilder<UIFlippable>(L, "UIFlippable")
        .Base<UIBehaviour>()
        .Property("horizontal", &UIFlippable::horizontal, &UIFlippable::SetHorizontal)
        .Property("vertical", &UIFlippable::vertical, &UIFlippable::SetVertical);

    // The two layout methods are exposed next to the fit modes, so a script can call them directly
    // for one axis at a time.
    ClassBuilder<ContentSizeFitter>(L, "ContentSizeFitter")
        .Base<UIBehaviour>()
        .Property("horizontalFit", &ContentSizeFitter::horizontalFit, &ContentSizeFitter::SetHorizontalFit)
        .Property("verticalFit", &ContentSizeFitter::verticalFit, &ContentSizeFitter::SetVerticalFit)
        .Method("SetLayoutHorizontal", &ContentSizeFitter::SetLayoutHorizontal)
        .Method("SetLayoutVertical", &ContentSizeFitter::SetLayoutVertical);
    // Registered under a dotted name in a separate call, whereas Image attaches its enums through
    // the builder.
    lua::ExportEnum<ContentSizeFitter::FitMode>(
        L, "ContentSizeFitter.FitMode",
        {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
         {"MinSize", ContentSizeFitter::FitMode::MinSize},
         {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});

    // The change event carries a float even when wholeNumbers is on, as its handle type is fixed
    // at registration. Both value and normalizedValue can be assigned, each through its own
    // setter.
    ClassBuilder<Slider>(L, "Slider")
        .Base<Selectable>()
        .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
        .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
        .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
        .Property("value", &Slider::value, &Slider::SetValue)
        .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
        .Property("onValueChanged", ARDENVALE_EVENT_PROPERTY(Slider, onValueChanged, float))
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);

    // Members bound with Field are plain data members, so a write from Lua stores the value and
    // runs no setter. The normalized positions are different: they go through setter functions,
    // and the cast picks the SetNormalizedPosition overload that takes a Vector2.
    ClassBuilder<ScrollRect>(L, "ScrollRect")
        .Base<UIBehaviour>()
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Property("normalizedPosition", &ScrollRect::normalizedPosition,
                  static_cast<void (ScrollRect::*)(Vector2)>(&ScrollRect::SetNormalizedPosition))
        .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                  &ScrollRect::SetHorizontalNormalizedPosition)
        .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                  &ScrollRect::SetVerticalNormalizedPosition)
        .Method("StopMovement", &ScrollRect::StopMovement);

    // The two events share one handle type but lead to different members, so a listener on
    // onEndEdit is not added to onValueChanged. The property isFocused is read-only; focus is
    // changed through the activate and deactivate methods.
    ClassBuilder<InputField>(L, "InputField")
        .Base<Selectable>()
        .Property("text", &InputField::text, &InputField::SetText)
        .Property("characterLimit", &InputField::characterLimit, &InputField::SetCharacterLimit)
        .Property("readOnly", &InputField::readOnly, &InputField::SetReadOnly)
        .Property("isFocused", &InputField::isFocused)
        .Property("onValueChanged", ARDENVALE_EVENT_PROPERTY(InputField, onValueChanged, std::string))
        .Property("onEndEdit", ARDENVALE_EVENT_PROPERTY(InputField, onEndEdit, std::string))
        .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField);

    // The cast picks the SetSelectedGameObject overload that takes only the object.
    // IsPointerOverGameObject keeps both of its forms, without arguments and with a pointer id,
    // and Lua chooses by what it passes.
    ClassBuilder<EventSystem>(L, "EventSystem")
        .Base<UIBehaviour>()
        .StaticProperty("current", &EventSystem::current)
        .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Method("SetSelectedGameObject",
                static_cast<void (EventSystem::*)(const std::shared_ptr<GameObject>&)>(
                    &EventSystem::SetSelectedGameObject))
        .Method(
            "IsPointerOverGameObject", [](EventSystem& e) { return e.IsPointerOverGameObject(); },
            [](EventSystem& e, int id) { return e.IsPointerOverGameObject(id); });
    ClassBuilder<StandaloneInputModule>(L, "StandaloneInputModule")
        .Base<UIBehaviour>()
        .Property("eventSystem",
                  [](StandaloneInputModule& m) -> std::shared_ptr<EventSystem> {
                      // The module hands out a raw pointer that may be null, which the next line
                      // must check before calling anything on it.
                      EventSystem* e = m.eventSystem();
                      // Sharing goes through shared_from_this so that the result joins the
                      // existing ownership. A new shared_ptr made from the raw pointer would count
                      // separately and delete the object a second time. The static cast only
                      // restores the type, since e is already an EventSystem. The object must
                      // already be owned by a shared_ptr, or shared_from_this throws bad_weak_ptr.
                      return e ? std::static_pointer_cast<EventSystem>(e->shared_from_this()) : nullptr;
                  })
        .Method("IsActiveModule", &StandaloneInputModule::IsActiveModule)
        .Method("Process", &StandaloneInputModule::Process);
}

}  // namespace ardenvale::bindings
