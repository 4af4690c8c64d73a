// Settings files are edited by hand: any bytes must give a clear error or a valid file.

#include <cstdint>
#include <string>

#include "engine/io/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto file = kestrel::SettingsFile::Parse(text, "fuzz.json");
        for (const auto& name : file.sectionNames()) {
            int32_t i = 0;
            std::string s;
            kestrel::SettingsBinder b;
            b.Bind("ChannelStatus", &i);
            b.Bind("ResObscur", &s);
            try {
                b.Apply(*file.Section(name));
            } catch (const kestrel::SettingsError&) {
            }
        }
    } catch (const kestrel::SettingsError&) {
    }
    return 0;
}
