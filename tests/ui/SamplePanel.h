#pragma once
// The sample game's panel template (content/sample/bundles/templates/panel.json) read as its bundle
// reads it: the materials and the icon it names are resolved from the sample bundles' files (a 4 x 4
// texture stands in for the icon, which lives in another bundle). Registers the particle components
// its button row needs and reads the client's shaders when none is registered yet.

#include <memory>

#include "engine/assets/ObjectTemplate.h"

namespace ui_test {

std::shared_ptr<kestrel::ObjectTemplate> LoadSamplePanelTemplate();

}  // namespace ui_test
