#include "ui/UiComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "ui/BriskButton.h"
#include "ui/BriskEmptyImage.h"
#include "ui/Glow.h"
#include "ui/Gradient.h"
#include "ui/GradientMask.h"
#include "ui/IrregulaButton.h"
#include "ui/LinkImageText.h"
#include "ui/MaskImage.h"
#include "ui/Mirror.h"
#include "ui/NestedScrollRect.h"
#include "ui/OrderInLayer.h"
#include "ui/ShieldUI.h"
#include "ui/SpinWithMouse.h"
#include "ui/TextAnimation.h"
#include "ui/TextLick.h"
#include "ui/UIButtonScale.h"
#include "ui/UIEffectOrderInLayer.h"
#include "ui/UIEventListener.h"
#include "ui/UISpriteAnimation.h"

namespace ardenvale {

void RegisterUiComponents() {
    using kestrel::ComponentRegistry;
    kestrel::RegisterUiComponents();  // the engine types the widgets sit on
    kestrel::RegisterTextComponents();
    ComponentRegistry::Register<Brisk::UI::BriskButton>("BriskButton");
    ComponentRegistry::Register<Brisk::UI::UIButtonScale>("UIButtonScale");
    ComponentRegistry::Register<IrregulaButton>("IrregulaButton");
    ComponentRegistry::Register<BriskEmptyImage>("BriskEmptyImage");
    ComponentRegistry::Register<Halyard::Effects::Glow>("Glow");
    ComponentRegistry::Register<Halyard::Effects::Gradient>("Gradient");
    ComponentRegistry::Register<Halyard::Effects::GradientMask>("GradientMask");
    ComponentRegistry::Register<MaskImage>("MaskImage");
    ComponentRegistry::Register<Halyard::Effects::Mirror>("Mirror");
    ComponentRegistry::Register<OrderInLayer>("OrderInLayer");
    ComponentRegistry::Register<UIEffectOrderInLayer>("UIEffectOrderInLayer");
    ComponentRegistry::Register<UISpriteAnimation>("UISpriteAnimation");
    ComponentRegistry::Register<TextLick>("TextLick");
    ComponentRegistry::Register<ShieldUI>("ShieldUI");
    ComponentRegistry::Register<SpinWithMouse>("SpinWithMouse");
    ComponentRegistry::Register<NestedScrollRect>("NestedScrollRect");
    ComponentRegistry::Register<UIEventListener>("UIEventListener");
    ComponentRegistry::Register<LinkImageText>("LinkImageText");
    ComponentRegistry::Register<TextAnimation>("TextAnimation");
}

}  // namespace ardenvale
