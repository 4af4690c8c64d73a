#pragma once
// The grass painting settings of the authoring tool, carried by the game as data: brush, density,
// light-map scale, shadows, the noise texture and the kinds of grass (Vegetation::Prototype). On
// its first frame the object is tagged "EditorOnly". Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Material;
class Serializer;
class Texture2D;
}  // namespace kestrel

namespace ardenvale {

namespace Vegetation {

enum class ShapeMode { Single = 0, Cross = 1 };

/// One kind of painted grass.
struct Prototype {
    ShapeMode _shapeMode = ShapeMode::Single;
    std::shared_ptr<kestrel::Material> _material;
    float _minWidth = 1, _maxWidth = 2;
    float _minHeight = 1, _maxHeight = 2;
    float _noiseSpread = 0.1f;
    kestrel::Color _healthyColor{0.263f, 0.976f, 0.165f, 1};
    kestrel::Color _dryColor{0.804f, 0.737f, 0.102f, 1};
    /// Fields: every member by its name; "_shapeMode" 0 (Single) or 1 (Cross).
    void Serialize(kestrel::Serializer& s);
};

}  // namespace Vegetation

class VegetationEdit : public kestrel::Behaviour {
public:
    VegetationEdit() { SetName("VegetationEdit"); }
    std::string TypeName() const override { return "VegetationEdit"; }

    bool _editMode = true;
    int _layerMask = -1;  // all layers
    float _brushSize = 5;
    float _density = 5;
    bool _isKeepInDeep = false;
    float _scaleInLightmap = 1;
    bool _castShadows = true;
    std::shared_ptr<kestrel::Texture2D> _noiseTexture;
    std::vector<Vegetation::Prototype> _prototypes;

    void Start() override;
    /// Fields: every member by its name; "_prototypes" a list of prototypes.
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
