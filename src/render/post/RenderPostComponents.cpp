#include "render/post/RenderPostComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/post/PostEffect.h"
#include "render/post/UIRenderTexture.h"
#include "render/post/ZqPostEffectProxy.h"

namespace ardenvale {

void RegisterRenderPostComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<PostEffect>("PostEffect");
    ComponentRegistry::Register<ZqPostEffectProxy>("ZqPostEffectProxy");
    ComponentRegistry::Register<UIRenderTexture>("UIRenderTexture");
}

}  // namespace ardenvale
