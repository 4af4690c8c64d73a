#include "ui/UiComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "ui/BriskButton.h"
#include "ui/BriskEmptyImage.h"
#include "ui/IrregulaButton.h"
#include "ui/LinkImageText.h"
#include "ui/TextAnimation.h"
#include "ui/UIButtonScale.h"
#include "ui/UIEventListener.h"

namespace ardenvale {

void RegisterUiComponents() {
    using kestrel::ComponentRegistry;
    kestrel::RegisterUiComponents();  // the engine types the widgets sit on
    kestrel::RegisterTextComponents();
    ComponentRegistry::Register<Brisk::UI::BriskButton>("BriskButton");
    ComponentRegistry::Register<Brisk::UI::UIButtonScale>("UIButtonScale");
    ComponentRegistry::Register<IrregulaButton>("IrregulaButton");
    ComponentRegistry::Register<BriskEmptyImage>("BriskEmptyImage");
    ComponentRegistry::Register<UIEventListener>("UIEventListener");
    ComponentRegistry::Register<LinkImageText>("LinkImageText");
    ComponentRegistry::Register<TextAnimation>("TextAnimation");
}

}  // namespace ardenvale
