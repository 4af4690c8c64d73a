#pragma once
// The table of numbered character effects: a component on the configuration template
// "Base/Prefabs/RoleEffectConfig" (found through ShaderCache::Find<ObjectTemplate>), one EffectData
// per effect number. An effect either replaces every material of the character (Replace) or is drawn
// as an extra pass over it (Add, through RoleEffect). The configuration is loaded once per process
// on first use and kept (a failed load is tried again on the next use). Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace kestrel {
class Material;
}

namespace ardenvale {

class RoleEffectConfig : public kestrel::Behaviour {
public:
    enum class EffectType { None = 0, Replace = 1, Add = 2 };

    struct EffectData {
        std::string name;
        EffectType effectType = EffectType::None;
        std::shared_ptr<kestrel::Material> material;
        void Serialize(kestrel::Serializer& s);
    };

    static constexpr const char* kAsset = "Base/Prefabs/RoleEffectConfig";
    static constexpr int kMaxEffects = 4096;

    RoleEffectConfig() { SetName("RoleEffectConfig"); }
    std::string TypeName() const override { return "RoleEffectConfig"; }

    std::vector<EffectData> datas;

    /// The entry for effect number `index` of the loaded configuration; null when no configuration
    /// could be loaded or `index` is not an entry of it.
    static const EffectData* GetData(int index);
    /// The loaded configuration (loading it on first use); null when it cannot be loaded.
    static std::shared_ptr<RoleEffectConfig> config();
    /// Replaces the process's configuration (null: load from the asset again on next use).
    static void SetConfig(std::shared_ptr<RoleEffectConfig> c);

    /// Field: "datas", a list (at most kMaxEffects) of {"name", "effectType" (0 .. 2), "material"
    /// (a material asset)}.
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
