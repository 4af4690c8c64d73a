#pragma once
// Registers the post-processing components for templates and scenes: PostEffect,
// ZqPostEffectProxy.

namespace ardenvale {

void RegisterRenderPostComponents();

}  // namespace ardenvale
