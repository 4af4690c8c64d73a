// The environment's script-facing side: the interface's mirror surface (UIWater) with its public
// settings and its per-camera step, and the world effects that scripts fade in and out.

#include "engine/core/Behaviour.h"
#include "render/environment/UIWater.h"
#include "render/environment/WorldEffect.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

void ExportEnvironment(lua_State* L) {
    using T = UIWater;
    lua::ClassBuilder<T>(L, "UIWater")
        .Base<kestrel::Behaviour>()
        .Field("reflectResolution", &T::reflectResolution)
        .Field("m_ClipPlaneOffset", &T::m_ClipPlaneOffset)
        .Field("m_ReflectLayers", &T::m_ReflectLayers)
        .Field("backgroundColor", &T::backgroundColor)
        .Method("OnWillRenderObject", &T::OnWillRenderObject);
    using W = WorldEffect;
    lua::ClassBuilder<W>(L, "WorldEffect")
        .Base<kestrel::Behaviour>()
        .Method("FadeIn", &W::FadeIn)
        .Method("FadeOut", &W::FadeOut)
        .Property(
            "clone", [](W& w) { return w.clone; }, [](W& w, bool on) { w.clone = on; });
}

}  // namespace ardenvale::bindings
