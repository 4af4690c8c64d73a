#pragma once
// The one-triangle full-screen blit shared by the camera's post-processing and the interface's.
// The triangle "Fullscreen Triangle" has the clip-space corners (-1, -1), (-1, 3), (3, -1): it
// covers the whole viewport, and the shaders' vertex stage passes its positions through. It is
// built on first use and kept for the life of the process (its CPU copy stays). Thread: main.

#include <memory>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace ardenvale {

class FullScreen {
public:
    static const std::shared_ptr<kestrel::Mesh>& fullscreenTriangle();

    /// Makes `destination` the active target (null: the screen), sets the material's "_MainTex" to
    /// `source`, activates `pass` and draws the triangle with the identity transform. A pass that
    /// does not exist or does not compile draws nothing (the material logs it).
    static void Blit(const std::shared_ptr<kestrel::Texture>& source,
                     const std::shared_ptr<kestrel::RenderTexture>& destination, kestrel::Material& material,
                     int pass);

private:
    static std::shared_ptr<kestrel::Mesh> s_FullscreenTriangle;
};

}  // namespace ardenvale
