// Chat lines reach LinkImageText from other players: any bytes must process into links and images
// without a crash, with link ranges inside the processed text and one quad per character.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Utf8.h"
#include "engine/ui/RectTransform.h"
#include "ui/LinkImageText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        kestrel::Debug::SetConsole(false);
        return true;
    }();
    (void)quiet;
    auto go = kestrel::GameObject::CreateWith<kestrel::RectTransform>("Chat");
    auto text = go->AddComponent<ardenvale::LinkImageText>();
    text->SetText(std::string(reinterpret_cast<const char*>(data), size));
    text->Rebuild();
    const int chars = static_cast<int>(kestrel::DecodeUtf8(text->text()).size());
    if (static_cast<int>(text->mesh().vertices.size()) < chars * 4) std::abort();
    for (const auto& h : text->hrefInfos())
        if (h.startIndex < 0 || h.startIndex > h.endIndex + 1 || h.endIndex >= chars * 4) std::abort();
    for (int v : text->imagesVertexIndex())
        if (v < 3 || v >= chars * 4) std::abort();
    kestrel::Object::DestroyImmediate(go);
    return 0;
}
