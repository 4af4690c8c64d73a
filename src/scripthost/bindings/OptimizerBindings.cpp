// The scene optimiser: what the scripts call on a freshly loaded scene's static content.

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "render/quality/GraphicsOptimizer.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

namespace {

// Gives scripts three scene optimisation passes, four layout constants and one adjustable layer
// mask. Every pass takes a root object and sends it through this guard, which turns the shared
// pointer into a reference or throws. The reference does not own the object; the caller's pointer
// must outlive the pass, as the lambda parameters do.
kestrel::GameObject& Root(const char* where, const std::shared_ptr<kestrel::GameObject>& root) {
    // The test comes before the dereference, and the prefix names the failing call, as in
    // "GraphicsOptimizer.AddLODs: root is nil or destroyed".
    if (kestrel::IsNull(root)) throw std::invalid_argument(std::string(where) + ": root is nil or destroyed");
    return *root;
}

}  // namespace

void ExportOptimizer(lua_State* L) {
    using O = GraphicsOptimizer;
    // The mask is static, so a script's write affects later reads everywhere.
    lua::ClassBuilder<O>(L, "GraphicsOptimizer")
        .Static("StaticBatchingCombine",
                [](const std::shared_ptr<kestrel::GameObject>& root) {
                    O::StaticBatchingCombine(Root("GraphicsOptimizer.StaticBatchingCombine", root));
                })
        .Static("AddLODs",
                [](const std::shared_ptr<kestrel::GameObject>& root) {
                    O::AddLODs(Root("GraphicsOptimizer.AddLODs", root));
                })
        .Static("OptimizeGrass",
                [](const std::shared_ptr<kestrel::GameObject>& root) {
                    O::OptimizeGrass(Root("GraphicsOptimizer.OptimizeGrass", root));
                })
        .StaticProperty("Layout_Color", [] { return O::Layout_Color; })
        .StaticProperty("Layout_Normal", [] { return O::Layout_Normal; })
        .StaticProperty("Layout_Tangent", [] { return O::Layout_Tangent; })
        .StaticProperty("Layout_UV2", [] { return O::Layout_UV2; })
        .StaticProperty(
            "combineLayerMask", [] { return O::combineLayerMask; },
            [](int mask) { O::combineLayerMask = mask; });
}

}  // namespace ardenvale::bindings
