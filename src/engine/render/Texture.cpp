/*
 * Frees a texture's device copy on destruction, but only while the device whose serial made the
 * handle is still current.
 */
#include "engine/render/Texture.h"

#include "engine/render/Graphics.h"

namespace kestrel {

Texture::~Texture() {
    ReleaseGpu();
}

void Texture::OnObjectDestroy() {
    ReleaseGpu();
    Object::OnObjectDestroy();
}

void Texture::ReleaseGpu() {
    if (gpuHandle_ && Graphics::hasDevice() && Graphics::device().serial() == gpuDevice_)
        Graphics::device().DestroyTexture(gpuHandle_);
    // Cleared even when nothing was freed, so the destructor's call after OnObjectDestroy cannot
    // free the handle twice.
    gpuHandle_ = 0;
    gpuRevision_ = 0;
}

}  // namespace kestrel
