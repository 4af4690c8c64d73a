/*
 * Prepares the packed world in a fixed order: pack, point the engine's paths at the result,
 * register, open the scene, then install the sprite lookup. The paths are static members and stay
 * set after the call.
 */
#include "support/SampleWorld.h"

#include <stdexcept>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/render/RenderAssets.h"
#include "support/PackTool.h"
#include "support/TempDir.h"

namespace testing_support {

void OpenSampleWorld(const std::string& streaming, const std::string& persistent) {
    const std::string source = (SourceDir() / "content" / "sample-world" / "src").string();
    // The single quotes keep paths with spaces whole in the shell, so neither path may itself
    // contain a single quote.
    auto packed = RunPackTool("bundles --src '" + source + "' --out '" + streaming + "'");
    if (packed.code != 0) throw std::runtime_error("packing the sample world failed: " + packed.output);
    kestrel::Application::streamingAssetsPath = streaming;
    kestrel::Application::persistentDataPath = persistent;
    kestrel::RenderAssets::Register();
    ardenvale::RegisterFrameworkComponents();
    kestrel::AssetBundle::InstallSceneLoader();
    if (!ardenvale::OpenPackagedScene("World"))
        throw std::runtime_error("no scene bundle of the packed sample world holds the scene World");
    ardenvale::InstallPackagedSpriteResolver();
}

}  // namespace testing_support
