/*
 * Builds the sample panel's template from files on disk, with a small name table standing in for
 * loaded bundles. The table is filled from the bottom up: the icon, then the materials, then the
 * panel's JSON, each read with the table at hand to look up names.
 */
#include "SamplePanel.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/assets/AssetResolver.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/render/Material.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "support/TempDir.h"

namespace ui_test {

using namespace kestrel;

namespace {

struct Assets : AssetResolver {
    std::map<std::string, std::shared_ptr<Object>> byName;
    // An unknown name gives null, and leaves the table unchanged.
    std::shared_ptr<Object> Resolve(const std::string& name) override {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second;
    }
    std::string Describe() const override { return "the sample panel's files"; }
};

// A file that cannot be opened reads as an empty string.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::shared_ptr<ObjectTemplate> LoadSamplePanelTemplate() {
    RegisterParticleComponents();
    if (!Shader::Find("Prismwork/UI/Gradient"))  // the materials name the client's shaders
        Shader::LoadDirectory((testing_support::SourceDir() / "content" / "shaders").string());
    const auto dir = testing_support::SourceDir() / "content" / "sample" / "bundles";
    // Lives only for this call, as the resolver for both decoding steps.
    Assets assets;
    assets.byName["images/icon.png"] = std::make_shared<Texture2D>(4, 4);
    for (const char* m : {"materials/ButtonGradient.mat", "materials/Sparkle.mat"})
        assets.byName[m] = RenderAssets::DecodeMaterial(Read(dir / m), m, &assets);
    return ObjectTemplate::Parse(Read(dir / "templates" / "panel.json"), "panel.json", &assets);
}

}  // namespace ui_test
