/*
 * Copies stored light-map records onto their renderers once, in Awake, so changing a record
 * afterwards does not reach its renderer.
 */
#include "render/environment/InstanceLightmapData.h"

#include <stdexcept>

#include "engine/core/Serializer.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

void InstanceLightmapData::RendererInfo::Serialize(kestrel::Serializer& s) {
    s.Ref("renderer", renderer, "Renderer");
    s.Field("lightmapIndex", lightmapIndex);
    s.Field("lightmapOffsetScale", lightmapOffsetScale);
    // Rejects an index below -1 while reading, before Awake can hand it to a renderer; -1 itself
    // is accepted.
    if (s.reading() && lightmapIndex < -1)
        throw std::invalid_argument("InstanceLightmapData.lightmapIndex: " + std::to_string(lightmapIndex) +
                                    " is neither -1 nor an index");
}

void InstanceLightmapData::Awake() {
    for (auto& info : m_RendererInfo) {
        // A record whose renderer is missing is skipped, so the remaining records still apply.
        if (kestrel::IsNull(info.renderer)) continue;
        info.renderer->lightmapIndex = info.lightmapIndex;
        info.renderer->lightmapScaleOffset = info.lightmapOffsetScale;
    }
}

void InstanceLightmapData::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.StructList("m_RendererInfo", m_RendererInfo);
}

}  // namespace ardenvale
