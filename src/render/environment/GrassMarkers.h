#pragma once
// The two grass markers. DetailInfo sits on each painted grass patch before combining: its
// material and its cell (_x, _z), read when the scene optimiser merges the patches.
// CombinedGrassMesh sits on each combined grass mesh with the index of its baked light map (-1:
// none). Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"

namespace kestrel {
class Material;
class Serializer;
}  // namespace kestrel

namespace ardenvale {

class DetailInfo : public kestrel::Behaviour {
public:
    DetailInfo() { SetName("DetailInfo"); }
    std::string TypeName() const override { return "DetailInfo"; }

    std::shared_ptr<kestrel::Material> _material;
    int _x = 0, _z = 0;

    /// Fields: "_material" (material asset), "_x", "_z".
    void Serialize(kestrel::Serializer& s) override;
};

class CombinedGrassMesh : public kestrel::Behaviour {
public:
    CombinedGrassMesh() { SetName("CombinedGrassMesh"); }
    std::string TypeName() const override { return "CombinedGrassMesh"; }

    int lightmapIndex = -1;

    /// Fields: "lightmapIndex" (-1 or above).
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
