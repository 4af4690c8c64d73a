// Effect animation: the weapon trails the scripts start and end, the staggered parts and the timed
// fade-out of effects.

#include "engine/anim/Animation.h"
#include "engine/core/Transform.h"
#include "render/effects/AlphaModifier.h"
#include "render/effects/EffectDelay.h"
#include "render/effects/EffectRendererAlpha.h"
#include "render/effects/ProceduralSimple.h"
#include "render/effects/ProceduralSimpleNew.h"
#include "render/effects/WeaponTrailBase.h"
#include "render/effects/WingEffect.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// Base classes come before the classes that name them: Behaviour has to be registered before this
// runs, and WeaponTrailBase before the two trails built on it.
void ExportEffects(lua_State* L) {
    using W = WeaponTrailBase;
    // StartTrail and EndTrail are wrapped in lambdas without a return, so a script gets no result
    // from them whatever the C++ methods return.
    lua::ClassBuilder<W>(L, "WeaponTrailBase")
        .Base<kestrel::Behaviour>()
        .Method("SetHostInfo",
                [](W& w, kestrel::Transform* root, std::shared_ptr<kestrel::Animation> anim) {
                    // The animation arrives as a shared_ptr and is moved on, while the root is a
                    // plain pointer that carries no ownership.
                    w.SetHostInfo(root, std::move(anim));
                })
        .Method("StartTrail", [](W& w) { w.StartTrail(); })
        .Method("EndTrail", [](W& w) { w.EndTrail(); })
        .Property("IsUpdating", [](W& w) { return w.IsUpdating(); })
        .Field("_time", &W::_time);
    // Nothing is added beyond the base, so a script drives this trail through the members
    // registered for WeaponTrailBase.
    lua::ClassBuilder<ProceduralSimple>(L, "ProceduralSimple").Base<W>();
    lua::ClassBuilder<ProceduralSimpleNew>(L, "ProceduralSimpleNew").Base<W>();
    lua::ClassBuilder<EffectDelay>(L, "EffectDelay")
        .Base<kestrel::Behaviour>()
        .Field("Targets", &EffectDelay::Targets)
        .Field("DelayTime", &EffectDelay::DelayTime);
    lua::ClassBuilder<EffectRendererAlpha>(L, "EffectRendererAlpha")
        .Base<kestrel::Behaviour>()
        .Method("SetAlpha", &EffectRendererAlpha::SetAlpha);
    lua::ClassBuilder<WingEffect>(L, "WingEffect")
        .Base<kestrel::Behaviour>()
        .Method("Show", &WingEffect::Show)
        .Method("Hide", &WingEffect::Hide)
        .Method("OnUpdate", &WingEffect::OnUpdate);
    // Scripts hold a WingEffect by shared_ptr, but the modifier's methods take a plain pointer.
    // e.get() unwraps it without handing over ownership.
    lua::ClassBuilder<AlphaModifier>(L, "AlphaModifier")
        .Base<kestrel::Behaviour>()
        .Method("AddEffect", [](AlphaModifier& m, std::shared_ptr<WingEffect> e) { m.AddEffect(e.get()); })
        .Method("RemoveEffect",
                [](AlphaModifier& m, std::shared_ptr<WingEffect> e) { m.RemoveEffect(e.get()); });
}

}  // namespace ardenvale::bindings
