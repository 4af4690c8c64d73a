/*
 * Hands a group of effect component classes to the component registry, each paired with a string
 * name, in one function that keeps no state of its own.
 */
#include "render/effects/RenderEffectsComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/effects/AlphaModifier.h"
#include "render/effects/AutoWeaponTrailController.h"
#include "render/effects/EffectDelay.h"
#include "render/effects/EffectRendererAlpha.h"
#include "render/effects/ObjectPoolMove.h"
#include "render/effects/ProceduralSimple.h"
#include "render/effects/ProceduralSimpleNew.h"
#include "render/effects/RandomMigration.h"
#include "render/effects/ScaleModifier.h"
#include "render/effects/SmoothYMove.h"
#include "render/effects/TextureSheetAnimation.h"
#include "render/effects/TransformModifier.h"
#include "render/effects/UVOffsetModifier.h"
#include "render/effects/WeaponTrailController.h"
#include "render/effects/WingEffect.h"

namespace ardenvale {

// Each string repeats the class name; in RandomMigration, ScaleModifier and TransformModifier, for
// example, TypeName() returns the same text, so a rename has to change both places. A new
// component needs its header included above and a line here.
void RegisterRenderEffectsComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<ProceduralSimple>("ProceduralSimple");
    // WeaponTrailBase, the base of this class, gets no entry of its own.
    ComponentRegistry::Register<ProceduralSimpleNew>("ProceduralSimpleNew");
    ComponentRegistry::Register<AutoWeaponTrailController>("AutoWeaponTrailController");
    ComponentRegistry::Register<WeaponTrailController>("WeaponTrailController");
    ComponentRegistry::Register<EffectDelay>("EffectDelay");
    ComponentRegistry::Register<EffectRendererAlpha>("EffectRendererAlpha");
    ComponentRegistry::Register<AlphaModifier>("AlphaModifier");
    ComponentRegistry::Register<WingEffect>("WingEffect");
    ComponentRegistry::Register<ScaleModifier>("ScaleModifier");
    ComponentRegistry::Register<TransformModifier>("TransformModifier");
    ComponentRegistry::Register<UVOffsetModifier>("UVOffsetModifier");
    ComponentRegistry::Register<TextureSheetAnimation>("TextureSheetAnimation");
    ComponentRegistry::Register<SmoothYMove>("SmoothYMove");
    // SmoothYRotate has no header of its own: it is declared in SmoothYMove.h.
    ComponentRegistry::Register<SmoothYRotate>("SmoothYRotate");
    ComponentRegistry::Register<RandomMigration>("RandomMigration");
    ComponentRegistry::Register<ObjectPoolMove>("ObjectPoolMove");
}

}  // namespace ardenvale
