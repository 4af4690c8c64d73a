/*
 * Picks the anisotropy level from the quality setting and frees a texture's device copy.
 */
#include "engine/render/Texture.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/render/Graphics.h"

namespace kestrel {

int Texture::anisoLevelInUse() const {
    switch (QualitySettings::anisotropicFiltering) {
        case AnisotropicFiltering::Disable:
            return 1;
        case AnisotropicFiltering::ForceEnable:
            // A level of 4 becomes 9 here.
            return std::clamp(anisoLevel, 9, 16);
        case AnisotropicFiltering::Enable:
            break;
    }
    return std::clamp(anisoLevel, 1, 16);
}

Texture::~Texture() {
    ReleaseGpu();
}

void Texture::OnObjectDestroy() {
    ReleaseGpu();
    Object::OnObjectDestroy();
}

void Texture::ReleaseGpu() {
    // A handle belongs to the device that made it, so after a device change it is only forgotten.
    // Zeroing it keeps the destructor from freeing it twice.
    if (gpuHandle_ && Graphics::hasDevice() && Graphics::device().serial() == gpuDevice_)
        Graphics::device().DestroyTexture(gpuHandle_);
    gpuHandle_ = 0;
    gpuRevision_ = 0;
}

}  // namespace kestrel
