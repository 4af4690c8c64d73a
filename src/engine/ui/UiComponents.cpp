/*
 * Fills the ComponentRegistry with the UI types, tying each C++ class to the name that templates
 * use for it. It is one flat pass at start-up and has to run before a UI template that uses these
 * names is loaded. A new UI component needs its include above and a line in the function.
 */
#include "engine/ui/UiComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/BaseMeshEffect.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UIFlippable.h"

namespace kestrel {

void RegisterUiComponents() {
    // The string is what templates refer to, so changing one breaks the templates that use it,
    // even if the class keeps its name.
    ComponentRegistry::Register<RectTransform>("RectTransform");
    // Types entered with RegisterBase can be the declared type of a reference but are not offered
    // as components to create.
    ComponentRegistry::RegisterBase<UIBehaviour>("UIBehaviour");
    ComponentRegistry::RegisterBase<Graphic>("Graphic");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<CanvasScaler>("CanvasScaler");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<RawImage>("RawImage");
    ComponentRegistry::Register<RectMask2D>("RectMask2D");
    ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentRegistry::Register<EventSystem>("EventSystem");
    // Selectable is a base of Toggle, yet it goes through Register because it is also usable as a
    // component of its own.
    ComponentRegistry::Register<Selectable>("Selectable");
    ComponentRegistry::Register<Toggle>("Toggle");
    ComponentRegistry::Register<ToggleGroup>("ToggleGroup");
    ComponentRegistry::Register<Slider>("Slider");
    ComponentRegistry::Register<ScrollRect>("ScrollRect");
    ComponentRegistry::Register<InputField>("InputField");
    ComponentRegistry::RegisterBase<BaseMeshEffect>("BaseMeshEffect");
    ComponentRegistry::Register<Shadow>("Shadow");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<Dropdown>("Dropdown");
    ComponentRegistry::Register<LayoutElement>("LayoutElement");
    ComponentRegistry::Register<ContentSizeFitter>("ContentSizeFitter");
    ComponentRegistry::Register<StandaloneInputModule>("StandaloneInputModule");
    ComponentRegistry::Register<UIFlippable>("UIFlippable");
    SpriteAtlas::Register();
    // Text is missing from the list above because this call registers it.
    RegisterTextComponents();
}

}  // namespace kestrel
