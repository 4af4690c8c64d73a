/*
 * Queues itself while a camera culls, then records its extra draws when RoleEffectPass calls
 * Render after culling. Because the two steps are apart, Render tests the material again and does
 * not rely on the earlier test.
 */
#include "render/pipeline/RoleEffect.h"

#include <stdexcept>
#include <string>

#include "engine/core/Serializer.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "render/pipeline/RenderManager.h"

namespace ardenvale {

namespace {
constexpr int kMaxSubMeshes = 64;
}

void RoleEffect::Render(kestrel::CommandBuffer& commandBuffer) const {
    if (kestrel::IsNull(renderer) || kestrel::IsNull(material)) return;
    for (int s = 0; s < subMeshCount; ++s)
        commandBuffer.DrawRenderer(renderer, material, s, -1);
}

void RoleEffect::OnWillRenderObject() {
    if (kestrel::IsNull(material)) return;
    // A camera without an enabled manager gets no extra draw.
    if (RenderManager* manager = RenderManager::Current()) manager->AddRoleEffect(*this);
}

void RoleEffect::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Asset("material", material);
    s.Ref("renderer", renderer, "Renderer");
    s.Field("subMeshCount", subMeshCount);
    // Only values read from data are checked, 0 and 64 included; Init takes its count as given.
    if (s.reading() && (subMeshCount < 0 || subMeshCount > kMaxSubMeshes))
        throw std::invalid_argument("RoleEffect.subMeshCount: " + std::to_string(subMeshCount) +
                                    " is not a sub-mesh count (0 to " + std::to_string(kMaxSubMeshes) + ")");
}

}  // namespace ardenvale
