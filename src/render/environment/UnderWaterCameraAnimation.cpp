/*
 * Caches the object's animation player at start and raises the swimming mark while it plays; a
 * missing or destroyed player leaves the mark untouched.
 */
#include "render/environment/UnderWaterCameraAnimation.h"

#include "engine/anim/Animation.h"
#include "engine/core/GameObject.h"
#include "render/pipeline/GraphicsManager.h"

namespace ardenvale {

void UnderWaterCameraAnimation::Start() {
    animation = gameObject()->GetComponent<kestrel::Animation>();
}

void UnderWaterCameraAnimation::LateUpdate() {
    auto player = animation.lock();
    if (!kestrel::IsNull(player) && player->isPlaying()) GraphicsManager::SetIsSwimming(true);
}

}  // namespace ardenvale
