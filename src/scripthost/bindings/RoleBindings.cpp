// Character visuals: RoleVision, the timed fades, dissolve, flash and numbered effects a script
// gives a character. Every member refuses a destroyed component.

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/render/Material.h"
#include "render/role/RoleVision.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

// Registers RoleVision's script interface in one builder chain and keeps no state of its own.
// Actions are member functions wrapped by Checked, and state is read through Live, both given the
// full member name for their errors. The five properties have a getter and no setter, so scripts
// change fades, flashes and effects only through the methods. IsRoleMaterial is static and needs
// no component, so it goes through neither wrapper. The two enumerations give scripts names for
// the fade states and effect types.
void ExportRole(lua_State* L) {
    using T = RoleVision;
    using lua::ClassBuilder;
    // The strings are the names scripts look up, so spellings such as "FadeInDisslove" and
    // "curretEffectID" must stay as they are or existing scripts lose the member. Each name is
    // repeated in its Checked or Live call, and both have to change together for errors to name
    // the right member.
    ClassBuilder<T>(L, "RoleVision")
        .Base<kestrel::Behaviour>()
        .Enum<T::FadeState>("FadeState", {{"None", T::FadeState::None},
                                          {"FadeIn", T::FadeState::FadeIn},
                                          {"FadeOut", T::FadeState::FadeOut}})
        .Enum<T::EffectType>(
            "EffectType",
            {{"None", T::EffectType::None}, {"Replace", T::EffectType::Replace}, {"Add", T::EffectType::Add}})
        .Static("IsRoleMaterial",
                [](const std::shared_ptr<kestrel::Material>& m) { return RoleVision::IsRoleMaterial(m); })
        .Method("FadeInTransparent", Checked("RoleVision.FadeInTransparent", &T::FadeInTransparent))
        .Method("FadeOutTransparent", Checked("RoleVision.FadeOutTransparent", &T::FadeOutTransparent))
        .Method("DisableTransparent", Checked("RoleVision.DisableTransparent", &T::DisableTransparent))
        .Method("FadeInDisslove", Checked("RoleVision.FadeInDisslove", &T::FadeInDisslove))
        .Method("FadeOutDisslove", Checked("RoleVision.FadeOutDisslove", &T::FadeOutDisslove))
        .Method("DisableDisslove", Checked("RoleVision.DisableDisslove", &T::DisableDisslove))
        .Method("ApplyFlash", Checked("RoleVision.ApplyFlash", &T::ApplyFlash))
        .Method("DisableFlash", Checked("RoleVision.DisableFlash", &T::DisableFlash))
        .Method("ApplyEffect", Checked("RoleVision.ApplyEffect", &T::ApplyEffect))
        .Method("DisableEffect", Checked("RoleVision.DisableEffect", &T::DisableEffect))
        .Method("DisableAllEffects", Checked("RoleVision.DisableAllEffects", &T::DisableAllEffects))
        .Property("transparentFadeState",
                  [](T& t) { return Live(t, "RoleVision.transparentFadeState").transparentFadeState; })
        .Property("dissloveFadeState",
                  [](T& t) { return Live(t, "RoleVision.dissloveFadeState").dissloveFadeState; })
        .Property("flashing", [](T& t) { return Live(t, "RoleVision.flashing").flashing; })
        .Property("currentEffect", [](T& t) { return Live(t, "RoleVision.currentEffect").currentEffect; })
        .Property("curretEffectID", [](T& t) { return Live(t, "RoleVision.curretEffectID").curretEffectID; });
}

}  // namespace ardenvale::bindings
