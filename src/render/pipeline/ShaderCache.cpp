/*
 * Resolves shaders from a table by name and other assets from one remembered bundle, each with an
 * engine lookup as fallback. Table and bundle are independent: a new bundle leaves earlier shaders
 * in the table unless their names match, and Clear leaves the bundle.
 */
#include "render/pipeline/ShaderCache.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/Shader.h"

namespace ardenvale {

using kestrel::Shader;

namespace {
std::shared_ptr<kestrel::AssetBundle>& bundleRef() {
    static std::shared_ptr<kestrel::AssetBundle> b;
    return b;
}
}  // namespace

std::unordered_map<std::string, std::shared_ptr<Shader>>& ShaderCache::shaderDict() {
    static std::unordered_map<std::string, std::shared_ptr<Shader>> d;
    return d;
}

void ShaderCache::Add(const std::shared_ptr<kestrel::AssetBundle>& bundle) {
    if (!bundle || !bundle->isOpen()) {
        kestrel::Debug::LogError("ShaderCache.Add: the shader bundle is missing or already unloaded");
        return;
    }
    for (auto& asset : bundle->LoadAllAssets())
        if (auto shader = std::dynamic_pointer_cast<Shader>(asset)) Add(shader);
    bundleRef() = bundle;
}

void ShaderCache::Add(const std::vector<std::shared_ptr<Shader>>& shaders) {
    for (auto& s : shaders)
        Add(s);
}

void ShaderCache::Add(const std::shared_ptr<Shader>& shader) {
    if (kestrel::IsNull(shader)) return;
    // The key is the shader's own name, not its asset name in the bundle.
    shaderDict()[shader->name()] = shader;
}

std::shared_ptr<Shader> ShaderCache::Find(const std::string& name) {
    auto& d = shaderDict();
    // A destroyed entry is passed over but stays in the table until it is replaced or cleared.
    if (auto it = d.find(name); it != d.end() && !kestrel::IsNull(it->second)) return it->second;
    if (auto s = Shader::Find(name); !kestrel::IsNull(s)) return s;
    kestrel::Debug::LogError("Can't find shader: " + name);
    return nullptr;
}

std::shared_ptr<kestrel::Object> ShaderCache::FindAsset(const std::string& name) {
    auto& bundle = bundleRef();
    if (bundle && bundle->isOpen()) {
        auto slash = name.find_last_of('/');
        // "Effects/Fire/Glow" is looked up in the bundle as "Glow", so paths that differ only in
        // their folders find the same asset. The fallback below uses the full name.
        std::string shortName = slash == std::string::npos ? name : name.substr(slash + 1);
        if (auto asset = bundle->LoadAsset(shortName); !kestrel::IsNull(asset)) return asset;
    }
    return kestrel::Resources::LoadAsset(name);
}

void ShaderCache::Clear() {
    shaderDict().clear();
}

// Null until a bundle has been added, and the bundle may have been closed since.
const std::shared_ptr<kestrel::AssetBundle>& ShaderCache::assetBundle() {
    return bundleRef();
}

size_t ShaderCache::count() {
    return shaderDict().size();
}

}  // namespace ardenvale
