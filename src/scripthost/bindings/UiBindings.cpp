// UI module: buttons and their events, object placement helpers.

#include <stdexcept>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UIEvent.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"
#include "ui/BriskButton.h"
#include "ui/BriskButtonEvent.h"
#include "ui/BriskTools.h"
#include "ui/UIButtonScale.h"

namespace ardenvale::bindings {

using namespace ardenvale::Brisk::UI;

namespace {

/// A UI event as the scripts see it: AddListener(fn) → id, RemoveListener(id), RemoveAllListeners(),
/// GetListenerCount(), Invoke(...).
template <class E, class... A>
void ExportEvent(lua_State* L, const char* name) {
    // A... is the argument list of the event, used both for the listener's signature and for
    // Invoke, so it has to match what E itself takes. The number returned by AddListener is the
    // only way to take off a single listener later. The lambdas work on E by reference, so the
    // listeners go onto the event object the script holds.
    lua::ClassBuilder<E>(L, name)
        .Method("AddListener", [](E& e, std::function<void(A...)> f) { return e.AddListener(std::move(f)); })
        .Method("RemoveListener", [](E& e, kestrel::ListenerId id) { return e.RemoveListener(id); })
        .Method("RemoveAllListeners", [](E& e) { e.RemoveAllListeners(); })
        .Method("GetListenerCount", [](E& e) { return e.GetListenerCount(); })
        .Method("Invoke", [](E& e, A... a) { e.Invoke(a...); });
}

}  // namespace

// Registers the button classes together with the event types their properties hand out.
// UIBehaviour goes in before BriskButton and UIButtonScale, which name it as their base.
void ExportUi(lua_State* L) {
    lua::ClassBuilder<kestrel::UIBehaviour>(L, "UIBehaviour")
        .Base<kestrel::Behaviour>()
        .Method("IsActive", &kestrel::UIBehaviour::IsActive);
    // With an empty A..., listeners are called without arguments and Invoke takes none.
    ExportEvent<kestrel::UIEvent<>>(L, "UIEvent");
    // Listeners receive the BriskButton as their one argument, and a script calling Invoke has to
    // supply it too.
    ExportEvent<BriskButtonEvent, std::shared_ptr<BriskButton>>(L, "BriskButtonEvent");
    // This event is exported as a handle on its component instead of as the event itself; the
    // onDelayClick getter below creates the handles.
    ExportEventHandle<EventHandle<UIButtonScale>>(L, "UIButtonScale.DelayClickEvent");

    // The three events have setters as well as getters, so a script can replace a whole event and
    // not just edit its listeners.
    lua::ClassBuilder<BriskButton>(L, "BriskButton")
        .Base<kestrel::UIBehaviour>()
        .Property("onClick", &BriskButton::OnClick, &BriskButton::SetOnClick)
        .Property("onDoubleClick", &BriskButton::OnDoubleClick, &BriskButton::SetOnDoubleClick)
        .Property("onDelay", &BriskButton::OnDelay, &BriskButton::SetOnDelay)
        .Method("RemoveAllListeners", &BriskButton::RemoveAllListeners);

    // The six Field entries bind the data members themselves, whereas assigning Enabled runs
    // SetEnabled.
    lua::ClassBuilder<UIButtonScale>(L, "UIButtonScale")
        .Base<kestrel::UIBehaviour>()
        .Field("showPressed", &UIButtonScale::showPressed)
        .Field("pressed", &UIButtonScale::pressed)
        .Field("pressedDuration", &UIButtonScale::pressedDuration)
        .Field("showDiverge", &UIButtonScale::showDiverge)
        .Field("diverge", &UIButtonScale::diverge)
        .Field("divergeDuration", &UIButtonScale::divergeDuration)
        .Property("onDelayClick",
                  [](std::shared_ptr<UIButtonScale> b) {
                      // Each read builds a new handle, but every handle leads to the component's
                      // own event, so an id obtained through one can be removed through another.
                      // The handle holds only a weak_ptr, so a script that keeps it does not keep
                      // the component alive. The lambda captures nothing, which is what lets it
                      // convert to the plain function pointer `access`.
                      return EventHandle<UIButtonScale>{
                          b, [](UIButtonScale& s) -> kestrel::UIEvent<>& { return s.onDelayClick(); }};
                  })
        .Property("Enabled", &UIButtonScale::Enabled, &UIButtonScale::SetEnabled);

    // AddChild has two forms: the cast selects the one for a GameObject prefab, and the lambda
    // accepts any other Object and sorts it out at run time.
    lua::ClassBuilder<BriskTools>(L, "BriskTools")
        .Static(
            "AddChild",
            static_cast<std::shared_ptr<kestrel::GameObject> (*)(
                const std::shared_ptr<kestrel::GameObject>&, const std::shared_ptr<kestrel::GameObject>&)>(
                &BriskTools::AddChild),
            // An object template (the main asset of a bundle): what else is no prefab is refused.
            [](const std::shared_ptr<kestrel::GameObject>& parent,
               const std::shared_ptr<kestrel::Object>& prefab) {
                // The cast gives null both for a null prefab and for an object of another type,
                // which is why the error below looks at `prefab` again to tell the two apart.
                auto tmpl = std::dynamic_pointer_cast<kestrel::ObjectTemplate>(prefab);
                if (!tmpl)
                    throw std::invalid_argument(
                        "BriskTools.AddChild: " +
                        std::string(prefab ? "\"" + prefab->name() + "\" is neither an object nor a template"
                                           : "the prefab is null"));
                // The pointer type of `tmpl` selects the template overload of AddChild.
                return BriskTools::AddChild(parent, tmpl);
            })
        .Static("Destroy", &BriskTools::Destroy);
}

}  // namespace ardenvale::bindings
