// Object templates and scenes arrive in downloaded bundles: any bytes must give a clear error or
// a valid document, never a crash.

#include <cstdint>
#include <string>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SceneAsset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto t = kestrel::ObjectTemplate::Parse(text, "fuzz");
        (void)kestrel::ObjectTemplate::Parse(t->ToJson(false), "fuzz-again");  // what we write reads back
    } catch (const kestrel::AssetError&) {
    }
    try {
        (void)kestrel::SceneAsset::Parse(text, "fuzz");
    } catch (const kestrel::AssetError&) {
    }
    return 0;
}
