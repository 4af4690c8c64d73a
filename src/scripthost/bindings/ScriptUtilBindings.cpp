// Script utilities: tween helpers, LuaUtils (engine queries, layer masks, image decoding) and
// SceneObjectExtension for the scripts.

#include "engine/anim/Animation.h"
#include "engine/core/GameObject.h"
#include "engine/render/Texture2D.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Sprite.h"
#include "scripthost/LuaUtils.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/PhysicsValues.h"
#include "scripthost/bindings/detail/BindingSupport.h"
#include "scriptutil/LuaUIUtils.h"
#include "scriptutil/PulseScale.h"

namespace ardenvale::bindings {

// Adds the tween, LuaUtils and SceneObjectExtension classes to the Lua state. Most entries bind a
// C++ static directly; a lambda stands in where an argument must be converted first, as with layer
// masks, or where one Lua name covers several call forms. Tween.Kill is such a pair: without an
// argument it calls t.Kill() and leaves the choice to the C++ default, with a boolean it passes
// the flag on.
void ExportScriptUtil(lua_State* L) {
    using kestrel::Transform;
    using kestrel::Tween;
    using kestrel::Vector2;
    using kestrel::Vector3;
    using U = LuaUIUtils;
    // Tween events have nobody to hand a failure to: a failing callback is logged with its Lua
    // traceback (lua::Reporting).
    lua::ClassBuilder<Tween>(L, "Tween")
        .Method("IsActive", &Tween::IsActive)
        .Method("IsPlaying", &Tween::IsPlaying)
        .Method("IsComplete", &Tween::IsComplete)
        .Method(
            "Kill", [](Tween& t) { t.Kill(); }, [](Tween& t, bool complete) { t.Kill(complete); });

    using V3 = Tween (*)(Transform*, Vector3, float);
    using V2 = Tween (*)(Transform*, Vector2, float);
    using F1 = Tween (*)(Transform*, float, float);
    // The casts to V3, V2 and F1 pick one C++ signature for each entry, since the address of an
    // overloaded function is ambiguous without them. DoLocalMove, DoScale, DoRotate and
    // DoLocalRotate carry a Vector3 and a Vector2 form under one Lua name, while DoMove and
    // DoMove2 keep the two forms apart. The string given to lua::Reporting is the name a failing
    // callback is logged under, so it should match the entry it sits on.
    lua::ClassBuilder<U>(L, "LuaUIUtils")
        .Static("DoMove", static_cast<V3>(&U::DoMove))
        .Static("DoMove2", static_cast<V2>(&U::DoMove2))
        .Static("DoMoveX", static_cast<F1>(&U::DoMoveX))
        .Static("DoMoveY", static_cast<F1>(&U::DoMoveY))
        .Static("DoMoveZ", static_cast<F1>(&U::DoMoveZ))
        .Static("DoLocalMove", static_cast<V3>(&U::DoLocalMove), static_cast<V2>(&U::DoLocalMove))
        .Static("DoLocalMoveX", static_cast<F1>(&U::DoLocalMoveX))
        .Static("DoLocalMoveY", static_cast<F1>(&U::DoLocalMoveY))
        .Static("DoLocalMoveZ", static_cast<F1>(&U::DoLocalMoveZ))
        .Static("DoScale", static_cast<V3>(&U::DoScale), static_cast<V2>(&U::DoScale))
        .Static("DoScaleX", static_cast<F1>(&U::DoScaleX))
        .Static("DoScaleY", static_cast<F1>(&U::DoScaleY))
        .Static("DoScaleZ", static_cast<F1>(&U::DoScaleZ))
        .Static("DoRotate", static_cast<V3>(&U::DoRotate), static_cast<V2>(&U::DoRotate))
        .Static("DoLocalRotate", static_cast<V3>(&U::DoLocalRotate), static_cast<V2>(&U::DoLocalRotate))
        .Static("DoFloat", lua::Reporting("LuaUIUtils.DoFloat", &U::DoFloat))
        .Static("SetEase", &U::SetEase)
        .Static("SetDelay", &U::SetDelay)
        .Static("SetRelative", &U::SetRelative)
        .Static("OnStart", lua::Reporting("LuaUIUtils.OnStart", &U::OnStart))
        .Static("OnUpdate", lua::Reporting("LuaUIUtils.OnUpdate", &U::OnUpdate))
        .Static("OnComplete", lua::Reporting("LuaUIUtils.OnComplete", &U::OnComplete))
        .Static("Kill", &U::Kill);

    // No members of its own are registered, so a script handles a PulseScale through what its
    // Behaviour base offers.
    lua::ClassBuilder<PulseScale>(L, "PulseScale").Base<kestrel::Behaviour>();

    using kestrel::Ray;
    using LU = LuaUtils;
    // Masks arrive as 64-bit Lua integers and pass through LayerMaskOf before LuaUtils sees them.
    // For example -1 becomes a mask with all 32 bits set, 1 << 31 (2147483648) keeps its single
    // bit as the lowest int32_t, and 1 << 32 throws std::invalid_argument, so no query runs.
    lua::ClassBuilder<LU>(L, "LuaUtils")
        .Static("GetAnimatorState", &LU::GetAnimatorState)
        .Static("ClickButton", &LU::ClickButton)
        .Static("NavMeshSamplePosition",
                [](Vector3 p, int64_t mask) { return LU::NavMeshSamplePosition(p, LayerMaskOf(mask)); })
        .Static("NavMeshSampleLongPosition",
                [](Vector3 p, int64_t mask) { return LU::NavMeshSampleLongPosition(p, LayerMaskOf(mask)); })
        .Static("NavMeshRaycast", [](Vector3 a, Vector3 b,
                                     int64_t mask) { return LU::NavMeshRaycast(a, b, LayerMaskOf(mask)); })
        .Static(
            "RaycastHitRay",
            [](Ray ray, float distance, int64_t mask) {
                // Here the distance comes before the mask; the form with start and direction takes
                // the mask first.
                return ToScript(LU::RaycastHitRay(ray, distance, LayerMaskOf(mask)));
            },
            [](Vector3 start, Vector3 direction, int64_t mask, float distance) {
                // With two vectors in front, the third argument is the mask and the fourth the
                // distance.
                return ToScript(LU::RaycastHitRay(start, direction, LayerMaskOf(mask), distance));
            })
        .Static("LeftOperation", &LU::LeftOperation)
        .Static("RLeftOperation", &LU::RLeftOperation)
        .Static("AddNotificationMessage", &LU::AddNotificationMessage)
        .Static("LoadWWWImage", &LU::LoadWWWImage)
        .Static("GetPngByte", &LU::GetPngByte);

    // The lambda hands its pointer on without testing it, so the answer for a null or destroyed
    // object is decided by IsNull alone.
    lua::ClassBuilder<SceneObjectExtension>(L, "SceneObjectExtension")
        .Static("IsNull", [](std::shared_ptr<kestrel::Object> o) { return SceneObjectExtension::IsNull(o); });
}

}  // namespace ardenvale::bindings
