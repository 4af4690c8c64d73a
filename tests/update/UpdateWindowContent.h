#pragma once
// What the update window draws with, loaded as the launch does: the UI resources and fonts of the
// content folder, and the engine's and the framework's UI components.

#include <string>

#include "engine/core/Application.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "ui/UiComponents.h"

namespace update_test {

inline void LoadUpdateWindowContent(const std::string& contentDir) {
    kestrel::Application::resourcesPath = contentDir + "/resources";
    kestrel::FontLibrary::Load(contentDir + "/fonts/fonts.json");
    kestrel::RegisterUiComponents();
    kestrel::RegisterTextComponents();
    ardenvale::RegisterUiComponents();
}

}  // namespace update_test
