// Post-processing control: the post-effect manager and the scene transition's statics.

#include "engine/render/Camera.h"
#include "render/post/PostEffectsManager.h"
#include "render/post/SceneDistort.h"
#include "render/post/ZqPostEffectProxy.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

namespace {

// Proxies reach the scripts as the behaviours they are (shown as their most derived exported class).
std::shared_ptr<kestrel::Behaviour> AsBehaviour(std::shared_ptr<ZqPostEffectProxy> proxy) {
    // The conversion to the base keeps shared ownership of the same object, and an empty proxy
    // pointer stays empty.
    return proxy;
}

}  // namespace

void ExportPostControl(lua_State* L) {
    using kestrel::Camera;
    using CameraRef = std::shared_ptr<Camera>;
    using M = PostEffectsManager;
    // Instance is asked for again on each read, so this binding caches no manager. Both proxy
    // calls pass through AsBehaviour, which keeps their script-side type the same whether a proxy
    // was created or looked up.
    lua::ClassBuilder<M>(L, "PostEffectsManager")
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Method("CreatePostEffectProxy",
                [](M& m, CameraRef camera) { return AsBehaviour(m.CreatePostEffectProxy(camera)); })
        .Method("GetPostEffectProxy",
                [](M& m, CameraRef camera) { return AsBehaviour(m.GetPostEffectProxy(camera)); })
        .Method("StartRadialBlur",
                [](M& m, CameraRef camera, float fadeInTime) { m.StartRadialBlur(camera, fadeInTime); })
        .Method("EndRadialBlur", [](M& m, float fadeOutTime) { m.EndRadialBlur(fadeOutTime); })
        .Method(
            "SetDOFEnabled",
            [](M& m, bool enable, CameraRef camera, float focalDistance, float smoothness, float blurWidth) {
                // Scripts give the switch before the camera, the reverse of what StartRadialBlur's
                // camera-first order might suggest. The three floats follow as focal distance,
                // smoothness and blur width; they share a type, so swapping two would still
                // compile.
                m.SetDOFEnabled(enable, camera, focalDistance, smoothness, blurWidth);
            })
        .Method("SetVignettingEnabled",
                [](M& m, bool enable, CameraRef camera) { m.SetVignettingEnabled(enable, camera); })
        .Method("DisableAllPostEffects", [](M& m, CameraRef camera) { m.DisableAllPostEffects(camera); })
        .Method("RevertAllPostEffects", [](M& m, CameraRef camera) { m.RevertAllPostEffects(camera); })
        .Method("Update", [](M& m) { m.Update(); });

    // Both fades are static, so scripts start them without holding a SceneDistort. FadeIn takes
    // the source camera first and the target second; both have the same type, so a swapped pair
    // raises no type error.
    lua::ClassBuilder<SceneDistort>(L, "SceneDistort")
        .Base<kestrel::Behaviour>()
        .Static("FadeIn", [](CameraRef source, CameraRef target) { SceneDistort::FadeIn(source, target); })
        .Static("FadeOut", [] { SceneDistort::FadeOut(); });
}

}  // namespace ardenvale::bindings
