// The script bundles are downloaded by the update and read at every start: any stored bytes must
// decrypt and open as a bundle or fail with an exception, and each module of a bundle that opens must
// read back as the bytes stored for it, never crash.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetError.h"
#include "engine/core/Log.h"
#include "scripthost/GameUtils.h"

using ardenvale::GameUtils;

namespace {

// The key the corpus files are encrypted with (fuzz/corpus/script_bundle).
const char* const kKey = "Fuzz-Key-0123456789-abcdefghijklm";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        kestrel::Debug::SetConsole(false);
        GameUtils::BundleKey = kKey;
        return true;
    }();
    (void)ready;
    GameUtils::Bytes plain;
    kestrel::AssetBundleLayout layout;
    try {
        plain = GameUtils::ABDecryption(GameUtils::Bytes(data, data + size));
        if (plain.size() + GameUtils::kHeaderLength != size) std::abort();
        layout = kestrel::ReadAssetBundleLayout(plain, "fuzz");
    } catch (const std::invalid_argument&) {
        if (size >= GameUtils::kHeaderLength) std::abort();
        return 0;
    } catch (const kestrel::AssetError&) {
        return 0;
    }
    auto bundle = kestrel::AssetBundle::LoadFromMemory(plain);
    if (!bundle) return 0;
    GameUtils::CodeBundle = GameUtils::ConfigBundle = bundle;
    GameUtils::HaveBundle = true;
    const std::string code = "Assets/Script/Lua/", suffix = ".bytes";
    for (const auto& e : layout.entries) {
        const std::string& n = e.name;
        if (e.kind != kestrel::AssetKind::Text || n.rfind(code, 0) != 0 ||
            n.size() < code.size() + suffix.size() ||
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string module = n.substr(code.size(), n.size() - code.size() - suffix.size());
        if (module.rfind("Config/", 0) == 0) continue;  // such names are looked up in the config bundle
        auto stored = std::span<const uint8_t>(plain).subspan(e.offset, e.size);
        try {
            auto bytes = GameUtils::ReadAllBytesByBundle(module);
            if (!bytes || !std::equal(bytes->begin(), bytes->end(), stored.begin(), stored.end()))
                std::abort();
        } catch (const std::runtime_error&) {
            std::abort();  // a module the bundle stores
        }
    }
    try {
        (void)GameUtils::ReadAllBytesByBundle("Config/../../never");
        (void)GameUtils::ReadAllBytesByBundle("never/a module");
    } catch (const std::runtime_error&) {
    }
    GameUtils::UnLoadABBytes();
    return 0;
}
