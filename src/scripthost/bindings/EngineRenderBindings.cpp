// Rendering objects for the scripts: textures and render textures, materials, renderers (mesh,
// skinned, line, trail, particle), particle systems with their modules, more of the camera, and
// audio sources and listeners.
//
// A particle system's modules (`ps.main`, `ps.shape`, `ps.emission`, `ps.sizeOverLifetime`) are
// handles onto the system: setting a field of a module changes the system, as long as it lives; a
// module of a destroyed system refuses every member with an error.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/particles/LineRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/particles/TrailRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/Texture2D.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

/// A module of a particle system, reached through the system it belongs to.
template <int Tag>
struct ModuleHandle {
    // A weak pointer, so a script that keeps `ps.main` in a variable does not keep the system
    // alive. The struct has no constructor of its own, which lets the properties below build it as
    // `MainHandle{ps}`.
    std::weak_ptr<ParticleSystem> system;
    // Gives the system for one access, or throws. `member` is the full name of the field as
    // scripts know it and opens the error text, as in "MainModule.duration: the particle system
    // has been destroyed". The module getters and setters all reach the system through here, so a
    // stale handle can neither read nor write.
    ParticleSystem& Get(const char* member) const {
        auto s = system.lock();
        // A system can be gone in two ways: lock() gives null once the last shared owner has let
        // go, and IsDestroyed() catches one that was destroyed while a shared pointer still keeps
        // its memory. The null test has to come first, because the second test dereferences `s`.
        if (!s || s->IsDestroyed())
            throw std::runtime_error(std::string(member) + ": the particle system has been destroyed");
        // `s` gives up its share on return, so the reference does not keep the system alive.
        // Callers use it within the same expression and must not store it.
        return *s;
    }
};
using MainHandle = ModuleHandle<0>;
using ShapeHandle = ModuleHandle<1>;
using EmissionHandle = ModuleHandle<2>;
using SizeHandle = ModuleHandle<3>;

// The most points a script may give a line: a count is checked before anything is allocated.
constexpr int kMaxLinePositions = 1 << 16;

// Shared by the two ways a script can size a line, the positionCount setter and SetPositions, so
// both have the same limit. It throws before the renderer is touched, so a refused call leaves the
// line as it was.
int LinePositionCount(int count) {
    // The limit itself is allowed: 65536 passes, 65537 throws.
    if (count > kMaxLinePositions)
        throw std::invalid_argument("LineRenderer.positionCount: " + std::to_string(count) +
                                    " is more than " + std::to_string(kMaxLinePositions));
    // The count comes back unchanged, so the check can be written inside the call that uses it, as
    // the positionCount setter does.
    return count;
}

}  // namespace

// Registers the classes in one Lua state; a second state needs its own call. Within this function
// a base comes before the classes that name it, as Texture before Texture2D, and the nested
// ParticleSystem names come before ParticleSystem itself. Members are bound by address where that
// is enough. A lambda stands in where a default argument should stay optional, since a function's
// address carries no defaults, or where the value or the arguments need work first.
void ExportEngineRender(lua_State* L) {
    // Both sizes have a getter and no setter, so scripts can read them but not assign them, here
    // and in the two texture classes derived from this one.
    ClassBuilder<Texture>(L, "Texture")
        .Base<Object>()
        .Property("width", &Texture::width)
        .Property("height", &Texture::height);

    // The overloads differ in argument count. Leaving out `mips` calls the engine with that
    // argument missing, so the engine's own default decides, for the constructor and for Apply
    // alike. If the engine changes a default, scripts that use the short form follow it without a
    // change here.
    ClassBuilder<Texture2D>(L, "Texture2D")
        .Base<Texture>()
        .Constructor([](int w, int h) { return std::make_shared<Texture2D>(w, h); },
                     [](int w, int h, bool mips) { return std::make_shared<Texture2D>(w, h, mips); })
        .Property("mipmapCount", &Texture2D::mipmapCount)
        .Method("LoadImage",
                [](Texture2D& t, const std::vector<uint8_t>& bytes) { return t.LoadImage(bytes); })
        .Method("Reinitialize", &Texture2D::Reinitialize)
        .Method("GetPixel", &Texture2D::GetPixel)
        .Method("SetPixel", &Texture2D::SetPixel)
        .Method(
            "Apply", [](Texture2D& t) { t.Apply(); }, [](Texture2D& t, bool mips) { t.Apply(mips); });

    // The names are listed by hand, here and in the other enums of this function. An enumerator
    // added to the engine stays unknown to scripts until it gets an entry, and a renamed one stops
    // this from compiling.
    lua::ExportEnum<RenderTextureFormat>(L, "RenderTextureFormat",
                                         {{"ARGB32", RenderTextureFormat::ARGB32},
                                          {"Depth", RenderTextureFormat::Depth},
                                          {"ARGBHalf", RenderTextureFormat::ARGBHalf},
                                          {"Shadowmap", RenderTextureFormat::Shadowmap},
                                          {"Default", RenderTextureFormat::Default},
                                          {"DefaultHDR", RenderTextureFormat::DefaultHDR},
                                          {"RGHalf", RenderTextureFormat::RGHalf},
                                          {"R8", RenderTextureFormat::R8},
                                          {"RGB111110Float", RenderTextureFormat::RGB111110Float}});
    // The constructor needs at least width, height and depth, while GetTemporary also takes width
    // and height alone. A texture from GetTemporary is handed back through ReleaseTemporary, which
    // is separate from the Release of a texture's own storage. `active` is static, so a script
    // that sets it changes it for all other users too, and has to read the old value first if it
    // wants to put it back.
    ClassBuilder<RenderTexture>(L, "RenderTexture")
        .Base<Texture>()
        .Constructor([](int w, int h, int depth) { return std::make_shared<RenderTexture>(w, h, depth); },
                     [](int w, int h, int depth, RenderTextureFormat f) {
                         // Only this form lets the script choose the format; the three-argument
                         // form leaves it to the engine's default.
                         return std::make_shared<RenderTexture>(w, h, depth, f);
                     })
        .Property("format", &RenderTexture::format)
        .Property("depth", &RenderTexture::depth)
        .Field("antiAliasing", &RenderTexture::antiAliasing)
        .Field("useMipMap", &RenderTexture::useMipMap)
        .Method("Create", &RenderTexture::Create)
        .Method("IsCreated", &RenderTexture::IsCreated)
        .Method("Release", &RenderTexture::Release)
        .StaticProperty(
            "active", [] { return RenderTexture::active; },
            [](std::shared_ptr<RenderTexture> t) { RenderTexture::active = std::move(t); })
        .Static(
            "GetTemporary", [](int w, int h) { return RenderTexture::GetTemporary(w, h); },
            [](int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth); },
            [](int w, int h, int depth, RenderTextureFormat f) {
                // Width, height, depth and format are passed on in the order the script gives
                // them. The shorter forms drop arguments from the end, so a format can't be given
                // without a depth.
                return RenderTexture::GetTemporary(w, h, depth, f);
            })
        .Static("ReleaseTemporary", &RenderTexture::ReleaseTemporary);

    // Both constructors take one argument, so its type decides: a Shader gives a new material
    // using it, a Material gives a new material built from that one. SetFloat, SetColor and
    // SetVector are overloaded in the engine, and the static_casts pick the form that takes a
    // property name as a string; a bare address would be ambiguous and not compile. `shader` and
    // `color` are read through lambdas, which return by value. The keyword list and the pass count
    // have no setter; keywords change through EnableKeyword and DisableKeyword.
    ClassBuilder<Material>(L, "Material")
        .Base<Object>()
        .Constructor([](std::shared_ptr<Shader> s) { return std::make_shared<Material>(std::move(s)); },
                     [](Material& source) { return std::make_shared<Material>(source); })
        .Property(
            "shader", [](Material& m) { return m.shader(); }, &Material::SetShader)
        .Property("renderQueue", &Material::renderQueue, &Material::SetRenderQueue)
        .Property(
            "color", [](Material& m) { return m.color(); }, [](Material& m, Color c) { m.SetColor(c); })
        .Property("mainTexture", &Material::mainTexture, &Material::SetMainTexture)
        .Property("shaderKeywords", &Material::shaderKeywords)
        .Property("passCount", &Material::passCount)
        .Method("EnableKeyword", &Material::EnableKeyword)
        .Method("DisableKeyword", &Material::DisableKeyword)
        .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
        .Method("SetFloat", static_cast<void (Material::*)(const std::string&, float)>(&Material::SetFloat))
        .Method("SetInt", &Material::SetInt)
        .Method("SetColor", static_cast<void (Material::*)(const std::string&, Color)>(&Material::SetColor))
        .Method("SetVector",
                static_cast<void (Material::*)(const std::string&, Vector4)>(&Material::SetVector))
        .Method("SetTexture", [](Material& m, const std::string& n,
                                 std::shared_ptr<Texture> t) { m.SetTexture(n, std::move(t)); })
        .Method("GetFloat", &Material::GetFloat)
        .Method("GetColor", &Material::GetColor)
        .Method("GetVector", &Material::GetVector)
        .Method("GetTexture", &Material::GetTexture)
        .Method("HasProperty", &Material::HasProperty)
        .Method("SetTextureScale", &Material::SetTextureScale)
        .Method("SetTextureOffset", &Material::SetTextureOffset)
        .Method("GetTextureScale", &Material::GetTextureScale)
        .Method("GetTextureOffset", &Material::GetTextureOffset)
        .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial);

    // The members here are shared by the mesh, skinned, line, trail and particle renderers, which
    // name this class as their base. `materials` has no setter, so a script replaces the whole
    // list through `sharedMaterials`. Both lists are returned by value: changing an entry of a
    // returned list does not change the renderer until a list is assigned back. The layer name and
    // the materials are written through engine setters, while sorting order, layer id and lightmap
    // index are bound as plain fields.
    ClassBuilder<Renderer>(L, "Renderer")
        .Base<Behaviour>()
        .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::SetSharedMaterial)
        .Property(
            "sharedMaterials", [](Renderer& r) { return r.sharedMaterials(); }, &Renderer::SetSharedMaterials)
        .Property("material", &Renderer::material, &Renderer::SetMaterial)
        .Property("materials", [](Renderer& r) { return r.materials(); })
        .Property("bounds", &Renderer::bounds)
        .Property("isVisible", &Renderer::isVisible)
        .Field("sortingOrder", &Renderer::sortingOrder)
        .Field("sortingLayerID", &Renderer::sortingLayerID)
        .Property("sortingLayerName", &Renderer::sortingLayerName, &Renderer::SetSortingLayerName)
        .Field("lightmapIndex", &Renderer::lightmapIndex);
    // Adds no members of its own. It is registered so that scripts have the type by name, with
    // what it gets from Renderer.
    ClassBuilder<MeshRenderer>(L, "MeshRenderer").Base<Renderer>();
    // The bones are written as a whole through SetBones; there is no member for changing a single
    // bone.
    ClassBuilder<SkinnedMeshRenderer>(L, "SkinnedMeshRenderer")
        .Base<Renderer>()
        .Property("bones", &SkinnedMeshRenderer::bones, &SkinnedMeshRenderer::SetBones);

    // A line can get its points in two ways: set positionCount and then fill in points with
    // SetPosition, or hand over the whole list with SetPositions. Either way the number of points
    // goes through LinePositionCount before the engine sees it. The reading side of positionCount
    // needs no check and is bound directly.
    ClassBuilder<LineRenderer>(L, "LineRenderer")
        .Base<Renderer>()
        .Property("positionCount", &LineRenderer::positionCount,
                  [](LineRenderer& l, int n) { l.SetPositionCount(LinePositionCount(n)); })
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("loop", &LineRenderer::loop)
        .Field("widthCurve", &LineRenderer::widthCurve)
        .Field("widthMultiplier", &LineRenderer::widthMultiplier)
        .Method("SetPosition", &LineRenderer::SetPosition)
        .Method("GetPosition", &LineRenderer::GetPosition)
        .Method("SetPositions",
                [](LineRenderer& l, std::vector<Vector3> p) {
                    // Called for its exception alone; the result is dropped. The size is cut to
                    // one above the limit before the cast, because a very large size_t would not
                    // fit an int and could come out small or negative. So 100 points give 100 and
                    // pass, while 5,000,000,000 points give 65537 and throw. The error text
                    // therefore names 65537 for any list that is too long.
                    LinePositionCount(static_cast<int>(std::min<size_t>(p.size(), kMaxLinePositions + 1)));
                    // `p` is this call's own vector, so it can be moved on without a second copy
                    // of the points.
                    l.SetPositions(std::move(p));
                })
        .Method("SetWidth", &LineRenderer::SetWidth)
        .Method("SetColors", &LineRenderer::SetColors);

    // Unlike a line, a trail has a positionCount that scripts can only read, and no SetPosition.
    // They can look at its points with GetPosition and drop them with Clear, and they influence
    // new ones through fields such as `time`, `minVertexDistance` and `emitting`.
    ClassBuilder<TrailRenderer>(L, "TrailRenderer")
        .Base<Renderer>()
        .Field("time", &TrailRenderer::time)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .Field("widthCurve", &TrailRenderer::widthCurve)
        .Field("widthMultiplier", &TrailRenderer::widthMultiplier)
        .Field("emitting", &TrailRenderer::emitting)
        .Property("positionCount", &TrailRenderer::positionCount)
        .Method("GetPosition", &TrailRenderer::GetPosition)
        .Method("Clear", &TrailRenderer::Clear);

    // From here to the shape types come the enums used with particle systems and their renderer.
    // They are exported ahead of the classes, so all the names are in place by the time those are
    // registered.
    lua::ExportEnum<ParticleSystemCurveMode>(L, "ParticleSystemCurveMode",
                                             {{"Constant", ParticleSystemCurveMode::Constant},
                                              {"Curve", ParticleSystemCurveMode::Curve},
                                              {"TwoCurves", ParticleSystemCurveMode::TwoCurves},
                                              {"TwoConstants", ParticleSystemCurveMode::TwoConstants}});
    lua::ExportEnum<ParticleSystemSortMode>(L, "ParticleSystemSortMode",
                                            {{"None", ParticleSystemSortMode::None},
                                             {"Distance", ParticleSystemSortMode::Distance},
                                             {"OldestInFront", ParticleSystemSortMode::OldestInFront},
                                             {"YoungestInFront", ParticleSystemSortMode::YoungestInFront}});
    lua::ExportEnum<ParticleSystemRenderSpace>(L, "ParticleSystemRenderSpace",
                                               {{"View", ParticleSystemRenderSpace::View},
                                                {"World", ParticleSystemRenderSpace::World},
                                                {"Local", ParticleSystemRenderSpace::Local},
                                                {"Facing", ParticleSystemRenderSpace::Facing}});
    lua::ExportEnum<ParticleSystemRenderMode>(
        L, "ParticleSystemRenderMode",
        {{"Billboard", ParticleSystemRenderMode::Billboard},
         {"HorizontalBillboard", ParticleSystemRenderMode::HorizontalBillboard},
         {"VerticalBillboard", ParticleSystemRenderMode::VerticalBillboard}});
    lua::ExportEnum<SpriteMaskInteraction>(
        L, "SpriteMaskInteraction",
        {{"None", SpriteMaskInteraction::None},
         {"VisibleInsideMask", SpriteMaskInteraction::VisibleInsideMask},
         {"VisibleOutsideMask", SpriteMaskInteraction::VisibleOutsideMask}});
    lua::ExportEnum<ParticleSystemSimulationSpace>(
        L, "ParticleSystemSimulationSpace",
        {{"Local", ParticleSystemSimulationSpace::Local}, {"World", ParticleSystemSimulationSpace::World}});
    lua::ExportEnum<ParticleSystemShapeType>(L, "ParticleSystemShapeType",
                                             {{"Sphere", ParticleSystemShapeType::Sphere},
                                              {"Hemisphere", ParticleSystemShapeType::Hemisphere},
                                              {"Cone", ParticleSystemShapeType::Cone},
                                              {"Box", ParticleSystemShapeType::Box}});

    // Two of the constructors take two arguments, and the second one's type tells them apart: (1,
    // 3) gives the form with two numbers, (2, curve) the form with a multiplier and an
    // AnimationCurve. The data members are bound as plain fields, so a script that writes
    // `constantMax` on an existing curve doesn't change `mode` with it and has to set that as well
    // if the kind of curve is to change. `constant` can only be read.
    ClassBuilder<MinMaxCurve>(L, "ParticleSystem.MinMaxCurve")
        .Constructor([](float c) { return MinMaxCurve(c); },
                     [](float a, float b) { return MinMaxCurve(a, b); },
                     [](float m, AnimationCurve c) { return MinMaxCurve(m, std::move(c)); })
        .Field("mode", &MinMaxCurve::mode)
        .Field("constantMin", &MinMaxCurve::constantMin)
        .Field("constantMax", &MinMaxCurve::constantMax)
        .Field("curveMultiplier", &MinMaxCurve::curveMultiplier)
        .Field("curveMin", &MinMaxCurve::curveMin)
        .Field("curveMax", &MinMaxCurve::curveMax)
        .Property("constant", &MinMaxCurve::constant)
        .Method(
            "Evaluate", [](MinMaxCurve& c, float t) { return c.Evaluate(t); },
            [](MinMaxCurve& c, float t, float lerp) { return c.Evaluate(t, lerp); });

// Binds one field of one module as a property. #Field turns the field's name into the script's
// name, so the two can't differ, and decltype gives the setter the field's own type without naming
// it here. Both lambdas call Get first, so a dead system throws before anything is read or
// written. The getter returns by value: a field of class type reaches the script as a copy, and
// changing a part of that copy has no effect on the system until the script assigns the whole
// value back.
#define ARDENVALE_MODULE_FIELD(Builder, Handle, Module, Field, Where) \
    Builder.Property(                                                 \
        #Field, [](Handle& h) { return h.Get(Where).Module.Field; },  \
        [](Handle& h, decltype(ParticleSystem::Module.Field) v) { h.Get(Where).Module.Field = v; })

    // The builder is a named variable here, unlike in the classes above, because each use of the
    // macro is a statement of its own that adds to it.
    ClassBuilder<MainHandle> main(L, "ParticleSystem.MainModule");
    // The first `main` is the builder above, the second the member of ParticleSystem. The line
    // becomes main.Property("duration", ...), with a getter that returns
    // h.Get("MainModule.duration").main.duration and a setter that assigns to the same place.
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, duration, "MainModule.duration");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, loop, "MainModule.loop");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, prewarm, "MainModule.prewarm");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, startDelay, "MainModule.startDelay");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, startLifetime, "MainModule.startLifetime");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, startSpeed, "MainModule.startSpeed");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, startSize, "MainModule.startSize");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, startColor, "MainModule.startColor");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, gravityModifier, "MainModule.gravityModifier");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, simulationSpace, "MainModule.simulationSpace");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, simulationSpeed, "MainModule.simulationSpeed");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, maxParticles, "MainModule.maxParticles");
    ARDENVALE_MODULE_FIELD(main, MainHandle, main, playOnAwake, "MainModule.playOnAwake");

    // The last argument is written by hand and used only in the error text. Nothing checks it
    // against the field, so a line copied for a new field needs its text changed too; the compiler
    // won't notice if it is not.
    ClassBuilder<ShapeHandle> shape(L, "ParticleSystem.ShapeModule");
    ARDENVALE_MODULE_FIELD(shape, ShapeHandle, shape, enabled, "ShapeModule.enabled");
    ARDENVALE_MODULE_FIELD(shape, ShapeHandle, shape, shapeType, "ShapeModule.shapeType");
    ARDENVALE_MODULE_FIELD(shape, ShapeHandle, shape, angle, "ShapeModule.angle");
    ARDENVALE_MODULE_FIELD(shape, ShapeHandle, shape, radius, "ShapeModule.radius");
    ARDENVALE_MODULE_FIELD(shape, ShapeHandle, shape, scale, "ShapeModule.scale");
    ARDENVALE_MODULE_FIELD(shape, ShapeHandle, shape, randomDirectionAmount,
                           "ShapeModule.randomDirectionAmount");

    // The handle types hold the same data and differ only in their tag number. That makes each a
    // separate C++ type, so each module can be registered as a class with its own members.
    ClassBuilder<EmissionHandle> emission(L, "ParticleSystem.EmissionModule");
    ARDENVALE_MODULE_FIELD(emission, EmissionHandle, emission, enabled, "EmissionModule.enabled");
    ARDENVALE_MODULE_FIELD(emission, EmissionHandle, emission, rateOverTime, "EmissionModule.rateOverTime");

    // Here the names differ in length: the handle is SizeHandle, the member of ParticleSystem is
    // sizeOverLifetime, and scripts see the class as SizeOverLifetimeModule.
    ClassBuilder<SizeHandle> size(L, "ParticleSystem.SizeOverLifetimeModule");
    ARDENVALE_MODULE_FIELD(size, SizeHandle, sizeOverLifetime, enabled, "SizeOverLifetimeModule.enabled");
    // `size` stands for two things: first the builder variable, then the field inside the
    // sizeOverLifetime module.
    ARDENVALE_MODULE_FIELD(size, SizeHandle, sizeOverLifetime, size, "SizeOverLifetimeModule.size");
    ARDENVALE_MODULE_FIELD(size, SizeHandle, sizeOverLifetime, sizeMultiplier,
                           "SizeOverLifetimeModule.sizeMultiplier");
#undef ARDENVALE_MODULE_FIELD

    // The particle system's own table was made by the nested module names above; add its class.
    ClassBuilder<ParticleSystem>(L, "ParticleSystem")
        .Base<Behaviour>()
        .Property("main", [](std::shared_ptr<ParticleSystem> ps) { return MainHandle{ps}; })
        .Property("shape", [](std::shared_ptr<ParticleSystem> ps) { return ShapeHandle{ps}; })
        .Property("emission", [](std::shared_ptr<ParticleSystem> ps) { return EmissionHandle{ps}; })
        .Property("sizeOverLifetime", [](std::shared_ptr<ParticleSystem> ps) { return SizeHandle{ps}; })
        .Property("isPlaying", &ParticleSystem::isPlaying)
        .Property("isPaused", &ParticleSystem::isPaused)
        .Property("isStopped", &ParticleSystem::isStopped)
        .Property("isEmitting", &ParticleSystem::isEmitting)
        .Property("time", &ParticleSystem::time)
        .Property("particleCount", &ParticleSystem::particleCount)
        .Method(
            "Play", [](ParticleSystem& p) { Live(p, "ParticleSystem.Play").Play(); },
            [](ParticleSystem& p, bool children) { Live(p, "ParticleSystem.Play").Play(children); })
        .Method(
            "Pause", [](ParticleSystem& p) { p.Pause(); },
            [](ParticleSystem& p, bool children) { p.Pause(children); })
        .Method(
            "Stop", [](ParticleSystem& p) { p.Stop(); },
            [](ParticleSystem& p, bool children) { p.Stop(children); })
        .Method(
            "Clear", [](ParticleSystem& p) { p.Clear(); },
            [](ParticleSystem& p, bool children) { p.Clear(children); })
        .Method(
            "Simulate", [](ParticleSystem& p, float t) { Live(p, "ParticleSystem.Simulate").Simulate(t); },
            [](ParticleSystem& p, float t, bool children) {
                // Live receives the system and the name the script called, and the engine call is
                // made on what it returns. Play, Simulate and Emit are routed this way in every
                // overload, so a new overload of one of them should be as well. The short forms
                // leave `children` to the engine's default.
                Live(p, "ParticleSystem.Simulate").Simulate(t, children);
            })
        .Method("Emit", [](ParticleSystem& p, int n) { Live(p, "ParticleSystem.Emit").Emit(n); })
        .Method(
            "IsAlive", [](ParticleSystem& p) { return p.IsAlive(); },
            [](ParticleSystem& p, bool children) { return p.IsAlive(children); });

    // This is a class apart from ParticleSystem: how particles are drawn is set here, how they are
    // made and move is set on the system and its modules. Materials and sorting order come from
    // Renderer.
    ClassBuilder<ParticleSystemRenderer>(L, "ParticleSystemRenderer")
        .Base<Renderer>()
        .Field("renderMode", &ParticleSystemRenderer::renderMode)
        .Field("sortMode", &ParticleSystemRenderer::sortMode)
        .Field("alignment", &ParticleSystemRenderer::alignment)
        .Field("maskInteraction", &ParticleSystemRenderer::maskInteraction);

    // More of the camera (its first members are with the physics queries).
    lua::ExportEnum<CameraClearFlags>(L, "CameraClearFlags",
                                      {{"Skybox", CameraClearFlags::Skybox},
                                       {"SolidColor", CameraClearFlags::SolidColor},
                                       {"Depth", CameraClearFlags::Depth},
                                       {"Nothing", CameraClearFlags::Nothing}});
    // This builder names no base and adds to a class that has members from elsewhere, so it relies
    // on a second ClassBuilder for the same type extending the first one. The methods are bound by
    // bare address, which works while each has one form; giving one an overload in the engine
    // would make its line ambiguous and call for a static_cast, as in Material. The pixel sizes
    // are read-only.
    ClassBuilder<Camera>(L, "Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("allowHDR", &Camera::allowHDR)
        .Field("targetTexture", &Camera::targetTexture)
        .Property("pixelRect", &Camera::pixelRect)
        .Property("pixelWidth", &Camera::pixelWidth)
        .Property("pixelHeight", &Camera::pixelHeight)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
        .Method("Render", &Camera::Render);

    // `clip` and `time` are written through engine setters, the other writable members as plain
    // fields. PlayOneShot without a volume leaves it to the engine's default. Whether the source
    // is playing can only be read; scripts change it with Play, Pause, UnPause and Stop.
    ClassBuilder<AudioSource>(L, "AudioSource")
        .Base<Behaviour>()
        .Property(
            "clip", [](AudioSource& a) { return a.clip(); }, &AudioSource::SetClip)
        .Field("volume", &AudioSource::volume)
        .Field("pitch", &AudioSource::pitch)
        .Field("loop", &AudioSource::loop)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("panStereo", &AudioSource::panStereo)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Field("priority", &AudioSource::priority)
        .Property("isPlaying", &AudioSource::isPlaying)
        .Property("time", &AudioSource::time, &AudioSource::SetTime)
        .Method("Play", &AudioSource::Play)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("Stop", &AudioSource::Stop)
        .Method(
            "PlayOneShot", [](AudioSource& a, std::shared_ptr<AudioClip> c) { a.PlayOneShot(c); },
            [](AudioSource& a, std::shared_ptr<AudioClip> c, float v) { a.PlayOneShot(c, v); });
    // Both members are static: they belong to the class, not to one listener, so setting
    // AudioListener.volume from any script changes the one value that all of them share.
    ClassBuilder<AudioListener>(L, "AudioListener")
        .Base<Behaviour>()
        .StaticField("volume", &AudioListener::volume)
        .StaticField("pause", &AudioListener::pause);
}

}  // namespace ardenvale::bindings
