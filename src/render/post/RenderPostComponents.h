#pragma once
// Registers the post-processing components for templates and scenes: PostEffect,
// ZqPostEffectProxy, PostEffectVolume, SceneDistort, SceneDistortRenderer, SceneFade, LoginFade.

namespace ardenvale {

void RegisterRenderPostComponents();

}  // namespace ardenvale
