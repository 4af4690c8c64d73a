/*
 * Start-up hook that registers two component types under their names and installs the decoders for
 * the clip and controller asset kinds.
 */
#include "engine/anim/AnimComponents.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/ComponentRegistry.h"

namespace kestrel {

void RegisterAnimComponents() {
    ComponentRegistry::Register<Animation>("Animation");
    ComponentRegistry::Register<Animator>("Animator");
    AnimationClip::RegisterDecoder();
    AnimatorController::RegisterDecoder();
}

}  // namespace kestrel
