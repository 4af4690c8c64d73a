#pragma once
// Registers the effect components under their template names: "ParticleSystem",
// "ParticleSystemRenderer", "LineRenderer", "TrailRenderer". Call once at start-up.

namespace kestrel {

void RegisterParticleComponents();

}  // namespace kestrel
