#pragma once
// Baked light-map placement for an instantiated object: when it wakes, every record whose renderer
// exists gives that renderer its light-map index and scale/offset (scale x, scale y, offset x,
// offset y). Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Renderer;
class Serializer;
}  // namespace kestrel

namespace ardenvale {

class InstanceLightmapData : public kestrel::Behaviour {
public:
    struct RendererInfo {
        std::shared_ptr<kestrel::Renderer> renderer;
        int lightmapIndex = -1;
        kestrel::Vector4 lightmapOffsetScale{1, 1, 0, 0};
        /// Fields: "renderer" (a renderer of the same tree), "lightmapIndex" (-1 or above),
        /// "lightmapOffsetScale".
        void Serialize(kestrel::Serializer& s);
    };

    InstanceLightmapData() { SetName("InstanceLightmapData"); }
    std::string TypeName() const override { return "InstanceLightmapData"; }

    std::vector<RendererInfo> m_RendererInfo;

    void Awake() override;
    /// Fields: "m_RendererInfo" (list of records).
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
