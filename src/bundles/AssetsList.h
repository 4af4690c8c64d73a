#pragma once
// A component carrying a list of assets for the scripts to read. Scene and template files have no
// asset references, so the list is filled by code (a loader or a script), not from the file.
// Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace ardenvale {

class AssetsList : public kestrel::Behaviour {
public:
    std::string TypeName() const override { return "AssetsList"; }

    std::vector<std::shared_ptr<kestrel::Object>> Assets;
};

/// Registers "AssetsList" for templates and scenes.
void RegisterBundleComponents();

}  // namespace ardenvale
