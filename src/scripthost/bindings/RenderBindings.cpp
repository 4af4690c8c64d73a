// Rendering framework: shader lookup and the graphics manager's player values.

#include "engine/assets/AssetBundle.h"
#include "engine/render/Shader.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/ShaderCache.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

namespace {

// ShaderCache.Add takes a shader, a bundle of shaders or a list of shaders; anything else is a
// script error rather than a silent no-op.
void AddToShaderCache(const std::shared_ptr<kestrel::Object>& o) {
    // The casts look at the object's runtime type, so a script can pass any engine object and the
    // right Add overload is picked here.
    if (auto bundle = std::dynamic_pointer_cast<kestrel::AssetBundle>(o)) {
        ShaderCache::Add(bundle);
    } else if (auto shader = std::dynamic_pointer_cast<kestrel::Shader>(o)) {
        ShaderCache::Add(shader);
    } else {
        // A null pointer fails both casts and also ends here.
        throw std::invalid_argument(
            "ShaderCache.Add: expected a Shader, an AssetBundle or a list of shaders");
    }
}

}  // namespace

// Shader and AssetBundle are registered with Object as their base, which is the type
// ShaderCache.Add receives and sorts out by cast.
void ExportRender(lua_State* L) {
    using kestrel::AssetBundle;
    using kestrel::Object;
    using kestrel::Shader;
    lua::ClassBuilder<Shader>(L, "Shader").Base<Object>();
    lua::ClassBuilder<AssetBundle>(L, "AssetBundle")
        .Base<Object>()
        .Static("LoadFromFile", [](const std::string& path) { return AssetBundle::LoadFromFile(path); })
        .Method("Unload", &AssetBundle::Unload);

    lua::ClassBuilder<ShaderCache>(L, "ShaderCache")
        .Static("Add", &AddToShaderCache,
                [](const std::vector<std::shared_ptr<Object>>& list) {
                    // Null entries are skipped, whereas a null passed alone is an error. An entry
                    // of the wrong type stops the loop with an error, and the entries before it
                    // have already been added. Bundles are accepted in the list too, since each
                    // entry takes the single-object path.
                    for (auto& o : list)
                        if (o) AddToShaderCache(o);
                })
        .Static("Find", [](const std::string& name) { return ShaderCache::Find(name); })
        .Static("Clear", &ShaderCache::Clear);

    using G = GraphicsManager;
    // Instance is read through G::Instance() at each access, so no pointer is kept here.
    lua::ClassBuilder<G>(L, "GraphicsManager")
        .Base<kestrel::Behaviour>()
        .StaticProperty("Instance", [] { return G::Instance(); })
        .Static("Init", &G::Init)
        .StaticProperty("RolePosition", &G::RolePosition, &G::SetRolePosition)
        .StaticProperty("IsSwimming", &G::IsSwimming, &G::SetIsSwimming);
}

}  // namespace ardenvale::bindings
