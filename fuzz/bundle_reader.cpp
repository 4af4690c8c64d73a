// Bundle files arrive from downloads: any bytes must open as a checked bundle or fail with a logged
// error, and every asset of a bundle that opens must load or fail the same way, never crash.

#include <cstdint>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetError.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        kestrel::Debug::SetConsole(false);
        return true;
    }();
    (void)quiet;
    try {
        kestrel::AssetBundleLayout layout = kestrel::ReadAssetBundleLayout({data, size}, "fuzz");
        for (const auto& e : layout.entries)
            if (e.offset > size || e.size > size - e.offset) __builtin_trap();  // the reader's promise
    } catch (const kestrel::AssetError&) {
    }
    if (auto bundle = kestrel::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size))) {
        for (const auto& name : bundle->GetAllAssetNames())
            (void)bundle->LoadAsset(name);
        (void)bundle->LoadAllAssets();
        (void)kestrel::AssetBundle::FindScene("fuzz");
        bundle->Unload(true);
    }
    try {
        (void)kestrel::AssetBundleManifest::Parse({data, size}, "fuzz");
    } catch (const kestrel::AssetError&) {
    }
    return 0;
}
