// UI effects and small widgets: mesh effects, sorting-order helpers, sprite animations, link
// underlines, the UI shield, spinning models by drag, nested scroll views.

#include "engine/core/Transform.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "ui/Glow.h"
#include "ui/Gradient.h"
#include "ui/GradientMask.h"
#include "ui/MaskImage.h"
#include "ui/Mirror.h"
#include "ui/NestedScrollRect.h"
#include "ui/OrderInLayer.h"
#include "ui/ShieldUI.h"
#include "ui/SpinWithMouse.h"
#include "ui/TextLick.h"
#include "ui/UIEffectOrderInLayer.h"
#include "ui/UISpriteAnimation.h"

namespace ardenvale::bindings {

using namespace ardenvale::Halyard::Effects;

// Registers the effect and widget components, each under its UIBehaviour or Behaviour base. Enum
// properties cross into Lua as plain integers and are range-checked on the way back, and object or
// function arguments that may be nil are handled in small lambdas.
void ExportUiEffects(lua_State* L) {
    // The glow settings are bound as bare data members, so Refresh is there for a script to call
    // once after changing several of them.
    lua::ClassBuilder<Glow>(L, "Glow")
        .Base<kestrel::UIBehaviour>()
        .Field("outline", &Glow::outline)
        .Field("m_GlowColor", &Glow::m_GlowColor)
        .Field("m_GlowDistance", &Glow::m_GlowDistance)
        .Field("m_GlowStep", &Glow::m_GlowStep)
        .Field("m_FadePower", &Glow::m_FadePower)
        .Method("Refresh", [](Glow& g) {
            // Marking the vertices dirty asks the graphic to rebuild its mesh. Without a graphic,
            // Refresh does nothing.
            if (auto* graphic = g.graphic()) graphic->SetVerticesDirty();
        });
    // This class and the next two add no members of their own; scripts see them as UIBehaviour.
    lua::ClassBuilder<Gradient>(L, "Gradient").Base<kestrel::UIBehaviour>();
    lua::ClassBuilder<GradientMask>(L, "GradientMask").Base<kestrel::UIBehaviour>();
    lua::ClassBuilder<MaskImage>(L, "MaskImage").Base<kestrel::UIBehaviour>();
    // mirrorType is read and written as an integer because the enum itself is not exported to Lua
    // here.
    lua::ClassBuilder<Mirror>(L, "Mirror")
        .Base<kestrel::UIBehaviour>()
        .Property(
            "mirrorType", [](Mirror& m) { return static_cast<int>(m.mirrorType()); },
            [](Mirror& m, int t) {
                // The check has to come before the cast, which would turn any integer into a
                // MirrorType without complaint. Values 0, 1 and 2 pass; -1 or 3 throws and leaves
                // the current type as it was.
                if (t < 0 || t > 2) throw std::invalid_argument("Mirror.mirrorType: not one of 0..2");
                m.SetMirrorType(static_cast<Mirror::MirrorType>(t));
            })
        .Method("SetNativeSize", &Mirror::SetNativeSize);

    // mIndex can be reached in two ways: assigning the field writes the member alone, while
    // SetIndex goes through the component's method.
    lua::ClassBuilder<OrderInLayer>(L, "OrderInLayer")
        .Base<kestrel::Behaviour>()
        .Field("mIndex", &OrderInLayer::mIndex)
        .Property(
            "layoutType", [](OrderInLayer& o) { return static_cast<int>(o.layoutType()); },
            [](OrderInLayer& o, int t) {
                // Same rule as for Mirror: an integer outside 0..2 throws before SetLayoutType is
                // called, so the old layout type stays.
                if (t < 0 || t > 2) throw std::invalid_argument("OrderInLayer.layoutType: not one of 0..2");
                o.SetLayoutType(static_cast<OrderInLayer::LayoutType>(t));
            })
        .Method("SetIndex", &OrderInLayer::SetIndex)
        .Method("OnPanelChange", &OrderInLayer::OnPanelChange)
        .Method("UpdateSortingOrder", &OrderInLayer::UpdateSortingOrder);
    lua::ClassBuilder<UIEffectOrderInLayer>(L, "UIEffectOrderInLayer")
        .Base<kestrel::Behaviour>()
        .Method("SetSortingOrder", &UIEffectOrderInLayer::SetSortingOrder);
    // The Lua names repeat the C++ member names letter for letter, and scripts depend on that
    // spelling. FrameCount has only a getter, while IsPlaying is a plain field that a script can
    // also write.
    lua::ClassBuilder<UISpriteAnimation>(L, "UISpriteAnimation")
        .Base<kestrel::Behaviour>()
        .Field("speed", &UISpriteAnimation::speed)
        .Field("IsPlaying", &UISpriteAnimation::IsPlaying)
        .Field("Foward", &UISpriteAnimation::Foward)
        .Field("AutoPlay", &UISpriteAnimation::AutoPlay)
        .Field("Loop", &UISpriteAnimation::Loop)
        .Field("IsSetNativeSize", &UISpriteAnimation::IsSetNativeSize)
        .Property("FrameCount", &UISpriteAnimation::FrameCount)
        .Method("Play", &UISpriteAnimation::Play)
        .Method("PlayReverse", &UISpriteAnimation::PlayReverse)
        .Method("Pause", &UISpriteAnimation::Pause)
        .Method("Resume", &UISpriteAnimation::Resume)
        .Method("Stop", &UISpriteAnimation::Stop)
        .Method("Rewind", &UISpriteAnimation::Rewind)
        .Method("SetSprite", &UISpriteAnimation::SetSprite);
    lua::ClassBuilder<TextLick>(L, "TextLick")
        .Base<kestrel::Behaviour>()
        .Method("CreateLink", &TextLick::CreateLink);
    lua::ClassBuilder<ShieldUI>(L, "ShieldUI")
        .Base<kestrel::Behaviour>()
        .Method("ButtonCloseOnClickEvent", &ShieldUI::ButtonCloseOnClickEvent)
        .Method("ButtonOpenOnClickEvent", &ShieldUI::ButtonOpenOnClickEvent);
    // Speed and Active are plain fields, but CallBack and SetTarget need lambdas because both must
    // cope with nil.
    lua::ClassBuilder<SpinWithMouse>(L, "SpinWithMouse")
        .Base<kestrel::UIBehaviour>()
        .Field("Speed", &SpinWithMouse::Speed)
        .Field("Active", &SpinWithMouse::Active)
        .Property(
            "CallBack", [](SpinWithMouse& s) { return s.CallBack; },
            [](SpinWithMouse& s, EventWithVector2 f) {
                // Calling an empty std::function throws std::bad_function_call, so an empty value
                // is replaced by a function that does nothing. After assigning nil, a script
                // therefore reads back a function and not nil.
                s.CallBack = f ? std::move(f) : EventWithVector2([](kestrel::Vector2) {});
            })
        .Method("SetTarget", [](SpinWithMouse& s, kestrel::Transform* t) {
            // shared_from_this joins the ownership the transform already has; a new shared_ptr
            // made from the raw pointer would be a second owner and delete it twice. The cast is
            // needed because the pointer comes back as a base type. nil clears the target.
            s.SetTarget(t ? std::static_pointer_cast<kestrel::Transform>(t->shared_from_this()) : nullptr);
        });
    lua::ClassBuilder<NestedScrollRect>(L, "NestedScrollRect")
        .Base<kestrel::UIBehaviour>()
        .Field("thisIsUpAndDown", &NestedScrollRect::thisIsUpAndDown);
}

}  // namespace ardenvale::bindings
