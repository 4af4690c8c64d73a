#pragma once
// Shared by the effects that write uv1: makes the canvas that draws a graphic pass uv1 to its
// shaders.

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace ardenvale::detail {

/// Adds TexCoord1 to the extra shader channels of the root canvas above `graphic` (nothing when the
/// graphic is null or under no canvas).
inline void EnsureUv1Channel(const kestrel::Graphic* graphic) {
    using Ch = kestrel::AdditionalCanvasShaderChannels;
    if (!graphic) return;
    kestrel::Canvas* canvas = graphic->canvas();
    if (!canvas) return;
    kestrel::Canvas* root = canvas->rootCanvas();
    if (!kestrel::HasChannel(root->additionalShaderChannels(), Ch::TexCoord1))
        root->SetAdditionalShaderChannels(root->additionalShaderChannels() | Ch::TexCoord1);
}

}  // namespace ardenvale::detail
