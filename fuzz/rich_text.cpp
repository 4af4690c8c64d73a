// Rich text reaches the client from other players (chat): any bytes must lay out as characters
// and tags without a crash, one style per character.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Utf8.h"
#include "engine/ui/text/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u32string text = kestrel::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    auto styles = kestrel::text::ParseRichText(text);
    if (styles.size() != text.size()) std::abort();
    return 0;
}
