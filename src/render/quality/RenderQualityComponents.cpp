/*
 * Makes the Benchmark component available to kestrel's component registry under the name
 * "Benchmark".
 */
#include "render/quality/RenderQualityComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/quality/Benchmark.h"

namespace ardenvale {

void RegisterRenderQualityComponents() {
    kestrel::ComponentRegistry::Register<Benchmark>("Benchmark");
}

}  // namespace ardenvale
