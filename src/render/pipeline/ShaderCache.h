#pragma once
// Shader and asset lookup for the rendering framework: shaders added by the scripts (usually from
// the one shader bundle they register) come first, then the engine's registry of loaded shaders.
// Entries live for the process until Clear(). Thread: main.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace kestrel {
class AssetBundle;
class Shader;
}  // namespace kestrel

namespace ardenvale {

class ShaderCache {
public:
    /// Adds every shader the bundle holds and keeps the bundle as the shader bundle (replacing an
    /// earlier one). A null or closed bundle is logged and changes nothing.
    static void Add(const std::shared_ptr<kestrel::AssetBundle>& bundle);
    static void Add(const std::vector<std::shared_ptr<kestrel::Shader>>& shaders);
    /// Keeps the shader under its name; a later shader of the same name replaces it. Null is ignored.
    static void Add(const std::shared_ptr<kestrel::Shader>& shader);

    /// The added shader of that name while it is alive, else the engine's loaded shader of that name
    /// (not kept here). Neither: logs "Can't find shader: <name>" and returns null.
    static std::shared_ptr<kestrel::Shader> Find(const std::string& name);

    /// Any asset: with a shader bundle, the asset named by the last path segment of `name` from it;
    /// failing that, the packaged resource at `name` (Resources::LoadAsset, which logs a miss).
    static std::shared_ptr<kestrel::Object> FindAsset(const std::string& name);
    template <class T>
    static std::shared_ptr<T> Find(const std::string& name) {
        return std::dynamic_pointer_cast<T>(FindAsset(name));
    }

    /// Forgets the added shaders; the shader bundle stays.
    static void Clear();

    static const std::shared_ptr<kestrel::AssetBundle>& assetBundle();
    /// Shaders added and not cleared.
    static size_t count();

private:
    static std::unordered_map<std::string, std::shared_ptr<kestrel::Shader>>& shaderDict();
};

}  // namespace ardenvale
