// The preference store file lies in the data directory, where a crash, a full disk or a hand edit can
// damage it: any bytes must open as a store (or be reported once and kept aside for an empty store)
// without a throw, and whatever the store then holds must save and read back without a complaint.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/io/PlayerPrefs.h"

using kestrel::PlayerPrefs;

namespace {

int errors = 0;

const std::string& Directory() {
    static const std::string dir = [] {
        kestrel::Debug::SetConsole(false);
        kestrel::Debug::MarkMainThread();
        kestrel::Debug::AddReceiver([](const std::string&, const std::string&, kestrel::LogType type) {
            if (type == kestrel::LogType::Error) ++errors;
        });
        auto d = std::filesystem::temp_directory_path() / ("fuzz_player_prefs." + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = Directory();
    const std::string file = dir + "/" + PlayerPrefs::kFileName;
    std::filesystem::remove_all(file + ".corrupt");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    errors = 0;
    PlayerPrefs::Open(dir);
    bool keptAside = std::filesystem::exists(file + ".corrupt");
    if (errors > 1 || keptAside != (errors == 1)) std::abort();
    if (keptAside && PlayerPrefs::HasKey("UserID")) std::abort();  // the replacement is empty

    // What the store holds now is written by Save and must read back as it is.
    PlayerPrefs::SetString("fuzz.marker",
                           std::string(reinterpret_cast<const char*>(data), size < 16 ? size : 16));
    if (!PlayerPrefs::Save()) std::abort();
    PlayerPrefs::Close();
    errors = 0;
    PlayerPrefs::Open(dir);
    if (errors != 0) std::abort();
    if (PlayerPrefs::GetString("fuzz.marker") !=
        std::string(reinterpret_cast<const char*>(data), size < 16 ? size : 16))
        std::abort();
    PlayerPrefs::Close();
    return 0;
}
