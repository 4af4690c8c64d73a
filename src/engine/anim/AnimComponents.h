#pragma once
// Registers the anim facility with the asset layer: the component types "Animation" and "Animator"
// with the ComponentRegistry, and the decoders of bundle kinds AnimationClip and AnimatorController
// with AssetDecoders.
// Safe to call more than once. Thread: main, at start-up.

namespace kestrel {

void RegisterAnimComponents();

}  // namespace kestrel
