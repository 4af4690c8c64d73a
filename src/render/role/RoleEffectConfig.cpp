/*
 * Hands out character effects by number from one cached configuration component. GetData goes
 * through config(), which reuses the cached component or instantiates the template; SetConfig
 * swaps the cache. When reading, the Serialize methods throw on an effect type outside the enum or
 * on too long a list.
 */
#include "render/role/RoleEffectConfig.h"

#include <stdexcept>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/render/Material.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

namespace {
std::shared_ptr<RoleEffectConfig>& Loaded() {
    static std::shared_ptr<RoleEffectConfig> config;
    return config;
}
std::shared_ptr<kestrel::GameObject>& Holder() {
    static std::shared_ptr<kestrel::GameObject> holder;
    return holder;
}
}  // namespace

void RoleEffectConfig::EffectData::Serialize(kestrel::Serializer& s) {
    s.Field("name", name);
    s.Field("effectType", effectType);
    // Checked only when reading: a stored 3 or -1 lies outside the enum and throws before the
    // material is read.
    if (s.reading() && (static_cast<int>(effectType) < 0 || static_cast<int>(effectType) > 2))
        throw std::invalid_argument(
            "RoleEffectConfig.datas.effectType: " + std::to_string(static_cast<int>(effectType)) +
            " is not an effect type (0 to 2)");
    s.Asset("material", material);
}

void RoleEffectConfig::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.StructList("datas", datas);
    if (s.reading() && datas.size() > static_cast<size_t>(kMaxEffects))
        throw std::invalid_argument("RoleEffectConfig.datas: " + std::to_string(datas.size()) +
                                    " entries (at most " + std::to_string(kMaxEffects) + ")");
}

std::shared_ptr<RoleEffectConfig> RoleEffectConfig::config() {
    auto& c = Loaded();
    // The cache can still hold a component that has been destroyed, so a non-null pointer is not
    // enough.
    if (c && !c->IsDestroyed()) return c;
    c = nullptr;
    auto tmpl = ShaderCache::Find<kestrel::ObjectTemplate>(kAsset);
    if (!tmpl) return nullptr;
    auto go = kestrel::Instantiate(tmpl);
    if (!go) return nullptr;
    go->SetActive(false);
    kestrel::GameObject::DontDestroyOnLoad(go);
    c = go->GetComponent<RoleEffectConfig>();
    if (c) Holder() = go;
    return c;
}

void RoleEffectConfig::SetConfig(std::shared_ptr<RoleEffectConfig> c) {
    Loaded() = std::move(c);
    Holder() = nullptr;
}

const RoleEffectConfig::EffectData* RoleEffectConfig::GetData(int index) {
    auto c = config();
    // The result points into the cached list: do not keep it past SetConfig or a change of datas.
    // The -1 that RoleVision uses for no effect gives null.
    if (!c || index < 0 || static_cast<size_t>(index) >= c->datas.size()) return nullptr;
    return &c->datas[static_cast<size_t>(index)];
}

}  // namespace ardenvale
