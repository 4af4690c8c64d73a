#pragma once
// Script and data loading, and the small utilities the framework and the scripts share. All static.
// Thread: main.
//
// Script bundles: "script/config.bytes" (modules named "Config/...") and "script/lua.bytes" (all
// others), stored under the MD5 of the logical name + AssetDataPath::ResObscur (no case folding), in
// the writable data directory when updated, else in the package. A stored file is 8 ignored header
// bytes followed by an engine asset bundle whose byte at file offset j (j >= 8) is XORed with
// BundleKey[j mod 33]. Inside, each module is a text asset "Assets/Script/<name>.bytes" (config) or
// "Assets/Script/Lua/<name>.bytes" (code) holding Lua text or a precompiled chunk.
//
// Settings (section "GameUtils"): "BundleKey" (the 33-character ASCII key; a secret, never logged)
// and "AllowBinaryChunks" (precompiled chunks from downloaded bundles; off by default).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

namespace kestrel {
class AssetBundle;
class Object;
class SettingsSection;
}  // namespace kestrel

namespace kestrel {
class AudioClip;
}

namespace ardenvale {

class GameUtils {
public:
    using Bytes = std::vector<uint8_t>;

    static inline std::shared_ptr<kestrel::AssetBundle> ConfigBundle;
    static inline std::shared_ptr<kestrel::AssetBundle> CodeBundle;
    static inline std::optional<std::vector<std::string>> ConfigFileName;
    static inline std::optional<std::vector<std::string>> CodeFileName;
    static inline bool HaveBundle = false;
    /// The two fixed pieces of the WAV header (before the rates and after them), built on first use.
    static inline std::optional<std::pair<Bytes, Bytes>> Wav;

    /// The bundle key; empty until the settings give one.
    static inline std::string BundleKey;
    static inline bool AllowBinaryChunks = false;
    static constexpr size_t kKeyLength = 33;
    static constexpr size_t kHeaderLength = 8;

    /// Applies the "GameUtils" settings section. Throws kestrel::SettingsError (the key's value never
    /// appears in the message) for a key that is not 33 ASCII characters.
    static void ApplySettings(const kestrel::SettingsSection& section);

    /// Loads the script package: in development mode (AssetDataPath::IsScriptBundle off) lists the
    /// loose module files under "Assets/Script/Config/" and "Assets/Script/Lua/" (relative to the
    /// working directory); otherwise fetches, decrypts and opens both bundles, each followed by a wait
    /// for the end of the frame. A bundle that cannot be fetched, decrypted or opened throws
    /// std::runtime_error naming its file, after the other fields are left as they are; a downloaded
    /// one (in the writable data directory) is removed first, so that the next update fetches it again.
    static kestrel::Routine LoadABBytes();
    /// Closes both bundles with everything loaded from them and forgets the file lists.
    static void UnLoadABBytes();
    /// The module loader: the bytes of module `path`, or none when no package is loaded. Throws
    /// std::runtime_error "NotFind: <asset name>" when a package is loaded but lacks the module.
    static std::optional<Bytes> ReadAllBytesByBundle(const std::string& path);
    /// Whether the bytes ReadAllBytesByBundle gives for `path` came from the network (a bundle in
    /// the writable data directory): such chunks load as text only unless AllowBinaryChunks.
    static bool FromNetwork(const std::string& path);

    /// "file://" + data directory + "/" + h when the writable data directory holds the hashed name h
    /// of `path`, else AssetDataPath::StreamingAssetsPath + h.
    static std::string GetWWWFullPathByMd5(const std::string& path);
    /// 32 lower-case hexadecimal digits of MD5(path + AssetDataPath::ResObscur).
    static std::string HashedName(const std::string& path);
    /// Removes the 8 header bytes and undoes the XOR with BundleKey. Throws std::invalid_argument for
    /// fewer than 8 bytes and std::runtime_error when no key is configured.
    static Bytes ABDecryption(const Bytes& bt);
    /// The inverse of ABDecryption for a container, with `header` as the 8 leading bytes (used by
    /// the bundle build).
    static Bytes ABEncryption(const Bytes& bundle, const Bytes& header = Bytes(kHeaderLength, 0));

    /// The flat key lookup of common/FlatJson.h, under the name the scripts call.
    static std::string GetJson(const std::string& sFind, const std::string& sJson);

    static std::string GetBase64(const Bytes& bytes);
    /// Two lower-case hexadecimal digits per byte.
    static std::string GetStrX2(const Bytes& bytes);
    /// The UTF-8 bytes of the text (texts are UTF-8 already: the bytes as they are).
    static Bytes GetStrByte(const std::string& text);
    static std::string GetSHA256(const std::string& text);
    static Bytes GetHMACSHA256(const Bytes& bytesS, const Bytes& byteKey);

    /// Single-channel 16-bit WAV of `data` resampled from iSoundHz to iWavHZ by picking samples.
    /// Samples outside [-1, 1] saturate at the 16-bit limits. Throws std::invalid_argument for rates
    /// that are not positive.
    static Bytes GetWav(const std::vector<float>& data, int iWavHZ, int iSoundHz);
    /// Each sample × 32767, truncated toward zero (saturating), as 16-bit little-endian.
    static Bytes GetClipByte(const std::vector<float>& data);
    /// Each little-endian 16-bit pair ÷ 32767; an odd last byte is ignored.
    static std::vector<float> GetFloatByByte(const Bytes& bytes);
    /// Every sample of the clip (interleaved), then the part [start, end). Throws
    /// std::invalid_argument for a null clip or a range outside its samples.
    static std::vector<float> GetClipFloats(const std::shared_ptr<kestrel::AudioClip>& clip, int start,
                                            int end);
    /// A clip of data.size() samples with `iRoad` channels at `frequency` Hz, not streamed; with more
    /// than one channel each sample goes to every channel. Throws std::invalid_argument for empty
    /// data, a channel count or frequency the engine refuses.
    static std::shared_ptr<kestrel::AudioClip> GetClip(const std::string& name, int iRoad, int frequency,
                                                       const std::vector<float>& data);

    /// True when absent or destroyed.
    static bool IsNull(const std::shared_ptr<kestrel::Object>& obj);

    static constexpr const char* kConfigBundle = "script/config.bytes";
    static constexpr const char* kCodeBundle = "script/lua.bytes";

private:
    static std::shared_ptr<kestrel::AssetBundle> OpenBundle(const std::string& logicalName,
                                                            const Bytes& stored);
    static inline bool configFromNetwork_ = false;
    static inline bool codeFromNetwork_ = false;
};

}  // namespace ardenvale
