/*
 * Loads and saves the fields of two markers that hold data and have no behaviour of their own
 * here.
 */
#include "render/environment/GrassMarkers.h"

#include <stdexcept>

#include "engine/core/Serializer.h"
#include "engine/render/Material.h"

namespace ardenvale {

void DetailInfo::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Asset("_material", _material);
    s.Field("_x", _x);
    s.Field("_z", _z);
}

void CombinedGrassMesh::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("lightmapIndex", lightmapIndex);
    // Only the lower bound is tested, and only when reading: -1 and 0 pass, -2 throws.
    if (s.reading() && lightmapIndex < -1)
        throw std::invalid_argument("CombinedGrassMesh.lightmapIndex: " + std::to_string(lightmapIndex) +
                                    " is neither -1 nor an index");
}

}  // namespace ardenvale
