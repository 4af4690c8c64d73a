// Animation for the scripts: keyframes and curves, clips, the legacy animation component with its
// states, and the animator with its state information. Wrap modes are the WrapMode table.

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/WrapMode.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

// Object and Behaviour have to be registered before this runs, since AnimationClip, Animation and
// Animator name them as bases. Within the function, the value types come before the components
// that use them.
void ExportEngineAnim(lua_State* L) {
    // The left-hand strings are the keys a script writes, as in WrapMode.Loop. Renaming one breaks
    // scripts even though the C++ still compiles.
    lua::ExportEnum<WrapMode>(L, "WrapMode",
                              {{"Default", WrapMode::Default},
                               {"Once", WrapMode::Once},
                               {"Clamp", WrapMode::Clamp},
                               {"Loop", WrapMode::Loop},
                               {"PingPong", WrapMode::PingPong},
                               {"ClampForever", WrapMode::ClampForever}});

    // The three constructors differ in their number of arguments: none, two or four.
    ClassBuilder<Keyframe>(L, "Keyframe")
        .Constructor([] { return Keyframe{}; },
                     [](float t, float v) {
                         // Without tangents both slopes are 0, so the curve is level at the key.
                         // Keyframe(0.5, 2) gives time 0.5, value 2 and tangents 0 and 0.
                         return Keyframe{t, v, 0, 0};
                     },
                     [](float t, float v, float in, float out) {
                         // The incoming tangent comes before the outgoing one. Keyframe(1, 5, 2,
                         // -2) rises into the key with slope 2 and leaves it with slope -2.
                         return Keyframe{t, v, in, out};
                     })
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);

    // AddKey(0.5, 1) reaches the two-number overload and AddKey(Keyframe(0.5, 1)) the other, which
    // the casts keep apart. The keys getter returns its result by value and has no setter, so the
    // way to alter a curve from a script is AddKey, MoveKey or RemoveKey and not the list it read.
    ClassBuilder<AnimationCurve>(L, "AnimationCurve")
        .Constructor([] { return AnimationCurve(); },
                     [](std::vector<Keyframe> keys) { return AnimationCurve(std::move(keys)); })
        .Static("Constant", &AnimationCurve::Constant)
        .Static("Linear", &AnimationCurve::Linear)
        .Static("EaseInOut", &AnimationCurve::EaseInOut)
        .Method("Evaluate", &AnimationCurve::Evaluate)
        .Method("AddKey", static_cast<int (AnimationCurve::*)(float, float)>(&AnimationCurve::AddKey),
                static_cast<int (AnimationCurve::*)(const Keyframe&)>(&AnimationCurve::AddKey))
        .Method("MoveKey", &AnimationCurve::MoveKey)
        .Method("RemoveKey", &AnimationCurve::RemoveKey)
        .Property("keys", [](AnimationCurve& c) { return c.keys(); })
        .Property("length", &AnimationCurve::length)
        .Field("preWrapMode", &AnimationCurve::preWrapMode)
        .Field("postWrapMode", &AnimationCurve::postWrapMode);

    // The three values are bound as fields, so a script's write goes straight into the clip
    // object. Each holder of the same clip sees the change.
    ClassBuilder<AnimationClip>(L, "AnimationClip")
        .Base<Object>()
        .Field("length", &AnimationClip::length)
        .Field("frameRate", &AnimationClip::frameRate)
        .Field("wrapMode", &AnimationClip::wrapMode);

    // No base is named, so a state does not offer the members of Object, and no constructor is
    // given either. A script gets a state from Animation.GetState. Writing normalizedTime runs
    // SetNormalizedTime, while time, speed, weight, wrapMode and enabled are written directly with
    // no check in between.
    ClassBuilder<AnimationState>(L, "AnimationState")
        .Property("name", [](AnimationState& s) { return s.name(); })
        .Property("clip", [](AnimationState& s) { return s.clip(); })
        .Property("length", &AnimationState::length)
        .Property("normalizedTime", &AnimationState::normalizedTime, &AnimationState::SetNormalizedTime)
        .Field("time", &AnimationState::time)
        .Field("speed", &AnimationState::speed)
        .Field("weight", &AnimationState::weight)
        .Field("wrapMode", &AnimationState::wrapMode)
        .Field("enabled", &AnimationState::enabled);

    // Play and CrossFade go through Live, which takes the script-side name of the member so that
    // its error can say which call was refused. They are lambdas, one for each argument count,
    // because a method pointer does not carry C++ default arguments. Play() and Play("run")
    // therefore need an entry each, and the form without a name leaves the choice of clip to the
    // engine.
    ClassBuilder<Animation>(L, "Animation")
        .Base<Behaviour>()
        .Property(
            "clip", [](Animation& a) { return a.clip(); }, &Animation::SetClip)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Field("wrapMode", &Animation::wrapMode)
        .Property("isPlaying", &Animation::isPlaying)
        .Method("GetClipCount", &Animation::GetClipCount)
        .Method("GetState", &Animation::GetState)
        .Method("AddClip", [](Animation& a, std::shared_ptr<AnimationClip> c,
                              const std::string& name) { return a.AddClip(std::move(c), name); })
        .Method("RemoveClip", &Animation::RemoveClip)
        .Method(
            "Play", [](Animation& a) { return Live(a, "Animation.Play").Play(); },
            [](Animation& a, const std::string& n) { return Live(a, "Animation.Play").Play(n); })
        .Method(
            "CrossFade",
            [](Animation& a, const std::string& n) { return Live(a, "Animation.CrossFade").CrossFade(n); },
            [](Animation& a, const std::string& n, float f) {
                // CrossFade("run", 0.2) comes here with f = 0.2. CrossFade("run") takes the lambda
                // above, where the engine's own value for the second argument applies.
                return Live(a, "Animation.CrossFade").CrossFade(n, f);
            })
        .Method(
            "Stop", [](Animation& a) { a.Stop(); }, [](Animation& a, const std::string& n) { a.Stop(n); })
        .Method("IsPlaying", &Animation::IsPlaying)
        .Method("Sample", &Animation::Sample)
        .Method("Rebind", &Animation::Rebind);

    // ReadOnly is used throughout because the structure reports on a state. To change what plays,
    // a script calls Play or CrossFade on the Animator.
    ClassBuilder<AnimatorStateInfo>(L, "AnimatorStateInfo")
        .ReadOnly("shortNameHash", &AnimatorStateInfo::shortNameHash)
        .ReadOnly("fullPathHash", &AnimatorStateInfo::fullPathHash)
        .ReadOnly("normalizedTime", &AnimatorStateInfo::normalizedTime)
        .ReadOnly("length", &AnimatorStateInfo::length)
        .ReadOnly("speed", &AnimatorStateInfo::speed)
        .ReadOnly("loop", &AnimatorStateInfo::loop)
        .Method("IsName", &AnimatorStateInfo::IsName);

    // Play has a lambda for one, two and three arguments, and what a script leaves out is filled
    // in by the engine: Play("run"), Play("run", 0) and Play("run", 0, 0.5). The layer stands
    // before the time, so a script that gives a time must give a layer too. In CrossFade the
    // duration is required and the layer comes last. The members bound by plain address have one
    // C++ overload each; a second overload would make the address ambiguous and call for a cast,
    // as with AnimationCurve.AddKey.
    ClassBuilder<Animator>(L, "Animator")
        .Base<Behaviour>()
        .Static("StringToHash", &Animator::StringToHash)
        .Field("speed", &Animator::speed)
        .Method("SetFloat", &Animator::SetFloat)
        .Method("SetInteger", &Animator::SetInteger)
        .Method("SetBool", &Animator::SetBool)
        .Method("SetTrigger", &Animator::SetTrigger)
        .Method("ResetTrigger", &Animator::ResetTrigger)
        .Method("GetFloat", &Animator::GetFloat)
        .Method("GetInteger", &Animator::GetInteger)
        .Method("GetBool", &Animator::GetBool)
        .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
        .Method("GetNextAnimatorStateInfo", &Animator::GetNextAnimatorStateInfo)
        .Method("IsInTransition", &Animator::IsInTransition)
        .Method(
            "Play", [](Animator& a, const std::string& s) { return a.Play(s); },
            [](Animator& a, const std::string& s, int layer) { return a.Play(s, layer); },
            [](Animator& a, const std::string& s, int layer, float t) { return a.Play(s, layer, t); })
        .Method(
            "CrossFade", [](Animator& a, const std::string& s, float d) { return a.CrossFade(s, d); },
            [](Animator& a, const std::string& s, float d, int layer) { return a.CrossFade(s, d, layer); })
        .Method("Sample", &Animator::Sample)
        .Method("Rebind", &Animator::Rebind);
}

}  // namespace ardenvale::bindings
