// The environment's script surface: world effects that scripts fade in and out.

#include "render/environment/WorldEffect.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

void ExportEnvironment(lua_State* L) {
    using W = WorldEffect;
    lua::ClassBuilder<W>(L, "WorldEffect")
        .Base<kestrel::Behaviour>()
        .Method("FadeIn", &W::FadeIn)
        .Method("FadeOut", &W::FadeOut)
        .Property(
            "clone", [](W& w) { return w.clone; }, [](W& w, bool on) { w.clone = on; });
}

}  // namespace ardenvale::bindings
