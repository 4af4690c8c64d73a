/*
 * Loads and saves grass painting settings as plain data and tags the object at start; the settings
 * steer no behaviour here.
 */
#include "render/environment/VegetationEdit.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"

namespace ardenvale {

void Vegetation::Prototype::Serialize(kestrel::Serializer& s) {
    s.Field("_shapeMode", _shapeMode);
    s.Asset("_material", _material);
    s.Field("_minWidth", _minWidth);
    s.Field("_maxWidth", _maxWidth);
    s.Field("_minHeight", _minHeight);
    s.Field("_maxHeight", _maxHeight);
    s.Field("_noiseSpread", _noiseSpread);
    s.Field("_healthyColor", _healthyColor);
    s.Field("_dryColor", _dryColor);
    // An enum read from data can hold other integers than its named values, so it is checked after
    // loading: 2, for example, is refused and named in the message. Writing skips the check.
    if (s.reading() && _shapeMode != ShapeMode::Single && _shapeMode != ShapeMode::Cross)
        throw std::invalid_argument(
            "Vegetation.Prototype._shapeMode: " + std::to_string(static_cast<int>(_shapeMode)) +
            " is neither Single nor Cross");
}

void VegetationEdit::Start() {
    gameObject()->SetTag("EditorOnly");
}

void VegetationEdit::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("_editMode", _editMode);
    s.Field("_layerMask", _layerMask);
    s.Field("_brushSize", _brushSize);
    s.Field("_density", _density);
    s.Field("_isKeepInDeep", _isKeepInDeep);
    s.Field("_scaleInLightmap", _scaleInLightmap);
    s.Field("_castShadows", _castShadows);
    s.Asset("_noiseTexture", _noiseTexture);
    // Prototypes have their own field list in Prototype::Serialize(), so a new member of the
    // struct is added there.
    s.StructList("_prototypes", _prototypes);
}

}  // namespace ardenvale
