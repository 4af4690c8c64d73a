// Object templates and scenes arrive in downloaded bundles: any bytes must give a clear error or
// a valid document, never a crash. Asset names resolve against a few fixed assets, so the asset
// forms are reached as well.

#include <cstdint>
#include <map>
#include <string>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SceneAsset.h"
#include "engine/core/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"
#include "props/PropsComponents.h"
#include "render/environment/RenderEnvironmentComponents.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "render/post/RenderPostComponents.h"
#include "render/quality/RenderQualityComponents.h"
#include "ui/UiComponents.h"

namespace {

// Backs every parse below with one map built in the constructor. An entry is a plain Object, so an
// input can name an asset of the wrong kind for a field, such as "mesh" where a texture belongs,
// as well as one that does not exist.
class FixedAssets final : public kestrel::AssetResolver {
public:
    FixedAssets() {
        assets_["tex"] = std::make_shared<kestrel::Texture2D>(1, 1);
        assets_["mat"] = std::make_shared<kestrel::Material>();
        assets_["mesh"] = std::make_shared<kestrel::Mesh>();
        assets_["clip"] = std::make_shared<kestrel::AnimationClip>("clip");
        assets_["ctrl"] = std::make_shared<kestrel::AnimatorController>("ctrl");
        // The resolver is built outside the try blocks of the entry point, so an AssetError from
        // this text would end the run; keep it a valid template that names no assets.
        assets_["tmpl"] = kestrel::ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "T"}})", "fixed");
        kestrel::NavMeshBuilder floor;  // a scene's "navMesh"
        const kestrel::Vector3 corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
        // Both triangles share the diagonal from corner 0 to corner 2 and together cover the 4 by
        // 4 square at y = 0. Their order gives normals along +y: for 0, 2, 1 the cross product of
        // (4,0,4) and (4,0,0) is (0,16,0).
        const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
        floor.AddTriangles(corners, triangles);
        assets_["navmesh"] = floor.Build({}, "navmesh");
    }
    std::shared_ptr<kestrel::Object> Resolve(const std::string& name) override {
        auto it = assets_.find(name);
        // The match is exact and case-sensitive; an unknown name gives null, not an exception.
        return it == assets_.end() ? nullptr : it->second;
    }
    std::string Describe() const override { return "the fuzz assets"; }

private:
    std::map<std::string, std::shared_ptr<kestrel::Object>> assets_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The initializer of a static runs once, on the first input, so the registrations come before
    // any parse of fuzz input and are not repeated for later ones.
    static const bool quiet = [] {
        kestrel::Debug::SetConsole(false);
        kestrel::RegisterParticleComponents();
        kestrel::RegisterAnimComponents();
        kestrel::RegisterPhysicsComponents();
        kestrel::RegisterNavComponents();
        ardenvale::RegisterRenderQualityComponents();
        ardenvale::RegisterRenderPipelineComponents();
        ardenvale::RegisterRenderPostComponents();
        ardenvale::RegisterRenderEnvironmentComponents();
        ardenvale::RegisterPropsComponents();
        ardenvale::RegisterUiComponents();
        return true;
    }();
    (void)quiet;
    // One set of assets serves all inputs of the process, so a change made to one of them would
    // carry over to later inputs.
    static FixedAssets assets;
    // The explicit length keeps zero bytes inside the input.
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto t = kestrel::ObjectTemplate::Parse(text, "fuzz", &assets);
        // What we write reads back.
        (void)kestrel::ObjectTemplate::Parse(t->ToJson(false), "fuzz-again", &assets);
    } catch (const kestrel::AssetError&) {
    }
    // The scene parse has its own try block, so text rejected as a template is still tried as a
    // scene. Exceptions other than AssetError leave the function in both cases.
    try {
        (void)kestrel::SceneAsset::Parse(text, "fuzz", &assets);
    } catch (const kestrel::AssetError&) {
    }
    return 0;
}
