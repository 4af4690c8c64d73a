/*
 * Ties each post-processing component type to the name it is registered under, in one function
 * that has to run before those names can be resolved.
 */
#include "render/post/RenderPostComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/post/LoginFade.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectVolume.h"
#include "render/post/SceneDistort.h"
#include "render/post/SceneDistortRenderer.h"
#include "render/post/SceneFade.h"
#include "render/post/UIRenderTexture.h"
#include "render/post/ZqPostEffectProxy.h"

namespace ardenvale {

void RegisterRenderPostComponents() {
    using kestrel::ComponentRegistry;
    // The name is a separate string, so renaming a class does not change it; for PostEffect and
    // PostEffectVolume it equals what TypeName returns.
    ComponentRegistry::Register<PostEffect>("PostEffect");
    ComponentRegistry::Register<ZqPostEffectProxy>("ZqPostEffectProxy");
    ComponentRegistry::Register<PostEffectVolume>("PostEffectVolume");
    ComponentRegistry::Register<SceneDistort>("SceneDistort");
    ComponentRegistry::Register<SceneDistortRenderer>("SceneDistortRenderer");
    ComponentRegistry::Register<SceneFade>("SceneFade");
    ComponentRegistry::Register<LoginFade>("LoginFade");
    ComponentRegistry::Register<UIRenderTexture>("UIRenderTexture");
}

}  // namespace ardenvale
