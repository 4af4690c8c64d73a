#pragma once
// Registers the rendering framework's components for templates and scenes: CustomRenderer,
// DepthRenderer, TerrainRenderer, RoleEffect, RenderManager, GraphicsManager.

namespace ardenvale {

void RegisterRenderPipelineComponents();

}  // namespace ardenvale
