/*
 * Loads script modules from two XOR-masked asset bundles or from loose files and hands out their
 * bytes by module name; it also holds small helpers for digests and 16-bit audio. LoadABBytes
 * picks each bundle's address, fetches it and passes the bytes through OpenBundle and ABDecryption
 * before storing the result in static fields. ReadAllBytesByBundle and FromNetwork then answer
 * from those fields until UnLoadABBytes clears them. ApplySettings has to supply the key before a
 * bundle can be opened. The audio helpers share PutSample, so WAV files and raw clips round alike.
 */
#include "scripthost/GameUtils.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/AssetDataPath.h"
#include "common/FlatJson.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/io/Digest.h"
#include "engine/io/File.h"
#include "engine/io/Settings.h"
#include "engine/net/WebRequest.h"

namespace ardenvale {

namespace {

const char* const kConfigPrefix = "Config/";
const char* const kConfigDir = "Assets/Script/Config/";
const char* const kCodeDir = "Assets/Script/Lua/";

// `dir` must end with "/", because its last character is cut off unchecked. A missing directory
// gives an empty list rather than an error, so lookups fail later with "NotFind".
std::vector<std::string> ListModuleFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::string root = dir.substr(0, dir.size() - 1);  // without the trailing "/"
    if (!kestrel::File::DirectoryExists(root)) return out;
    for (std::string path : kestrel::File::ListFiles(root, true)) {
        // Asset names are built with forward slashes and compared as whole strings, so a path left
        // with backslashes would not match.
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.size() >= 6 && path.compare(path.size() - 6, 6, ".bytes") == 0) out.push_back(path);
    }
    return out;
}

// Lowest byte first: 36 in four bytes becomes 24 00 00 00 in hexadecimal. `bytes` may be at most
// 4, since shifting a 32-bit value by 32 is undefined.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int16_t Sample16(float f) {
    // × 32767 truncated toward zero; values outside the 16-bit range saturate, NaN is silence.
    if (std::isnan(f)) return 0;
    // 0.5 gives 16383.5 and becomes 16383, -1.0 gives -32767, and 2.0 gives 65534, which is
    // clamped to 32767. Clamping precedes the cast because converting an out-of-range double to an
    // integer is undefined.
    double v = std::trunc(static_cast<double>(f) * 32767.0);
    v = std::clamp(v, -32768.0, 32767.0);
    return static_cast<int16_t>(v);
}

void PutSample(std::vector<uint8_t>& out, float f) {
    auto s = static_cast<uint16_t>(Sample16(f));
    out.push_back(static_cast<uint8_t>(s & 0xff));
    out.push_back(static_cast<uint8_t>(s >> 8));
}

}  // namespace

void GameUtils::ApplySettings(const kestrel::SettingsSection& section) {
    // The binder writes into copies, so when Apply throws, the current key and flag both stay as
    // they were.
    std::string key = BundleKey;
    bool allow = AllowBinaryChunks;
    kestrel::SettingsBinder b;
    b.Bind<std::string>("BundleKey", &key, "a text of exactly 33 ASCII characters",
                        [](const rapidjson::Value& v) -> std::optional<std::string> {
                            if (!v.IsString() || v.GetStringLength() != kKeyLength) return std::nullopt;
                            std::string s(v.GetString(), v.GetStringLength());
                            for (unsigned char c : s)
                                if (c < 0x20 || c > 0x7e) return std::nullopt;
                            return s;
                        });
    b.Bind("AllowBinaryChunks", &allow);
    b.Apply(section);
    BundleKey = key;
    AllowBinaryChunks = allow;
}

// ---------------------------------------------------------------------------------------------
// Script package.

std::string GameUtils::HashedName(const std::string& path) {
    return kestrel::Md5Hex(path + AssetDataPath::ResObscur);
}

std::string GameUtils::GetWWWFullPathByMd5(const std::string& path) {
    std::string h = HashedName(path);
    std::string dir = kestrel::Application::persistentDataPath;
    // Trailing slashes go so that the address has one separator: "/data//" becomes "/data".
    // LoadABBytes repeats this trimming and compares the two addresses as text, so both places
    // must stay alike.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!dir.empty() && kestrel::File::Exists(dir + "/" + h)) return "file://" + dir + "/" + h;
    return AssetDataPath::StreamingAssetsPath + h;
}

GameUtils::Bytes GameUtils::ABDecryption(const Bytes& bt) {
    if (bt.size() < kHeaderLength)
        throw std::invalid_argument("GameUtils.ABDecryption: " + std::to_string(bt.size()) +
                                    " bytes are shorter than the 8-byte header");
    if (BundleKey.size() != kKeyLength)
        throw std::runtime_error(
            "GameUtils.ABDecryption: no script bundle key is configured (GameUtils.BundleKey)");
    Bytes out(bt.size() - kHeaderLength);
    // The key position follows the offset in the stored file, not in the result: result byte 0
    // uses BundleKey[8], byte 24 uses BundleKey[32], and byte 25 wraps to BundleKey[0].
    // ABEncryption uses the same expression; changing one alone breaks the round trip.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = bt[i + kHeaderLength] ^ static_cast<uint8_t>(BundleKey[(i + kHeaderLength) % kKeyLength]);
    return out;
}

GameUtils::Bytes GameUtils::ABEncryption(const Bytes& bundle, const Bytes& header) {
    if (header.size() != kHeaderLength)
        throw std::invalid_argument("GameUtils.ABEncryption: the header is 8 bytes");
    if (BundleKey.size() != kKeyLength)
        throw std::runtime_error(
            "GameUtils.ABEncryption: no script bundle key is configured (GameUtils.BundleKey)");
    Bytes out(header);
    out.reserve(header.size() + bundle.size());
    for (size_t i = 0; i < bundle.size(); ++i)
        out.push_back(bundle[i] ^ static_cast<uint8_t>(BundleKey[(i + kHeaderLength) % kKeyLength]));
    return out;
}

std::shared_ptr<kestrel::AssetBundle> GameUtils::OpenBundle(const std::string& logicalName,
                                                            const Bytes& stored) {
    std::string file = logicalName + " (" + HashedName(logicalName) + ")";
    Bytes plain;
    try {
        plain = ABDecryption(stored);
        // Checked here first so that a bad bundle is one error naming the script bundle.
        kestrel::ReadAssetBundleLayout(plain, file);
    } catch (const std::exception& e) {
        // A file that is too short and a missing key both reach the caller as one
        // std::runtime_error that names the bundle.
        throw std::runtime_error("GameUtils.LoadABBytes: script bundle " + file +
                                 " cannot be opened: " + e.what());
    }
    auto bundle = kestrel::AssetBundle::LoadFromMemory(std::move(plain));
    if (!bundle)
        throw std::runtime_error("GameUtils.LoadABBytes: script bundle " + file + " cannot be opened");
    return bundle;
}

kestrel::Routine GameUtils::LoadABBytes() {
    // Set before anything is loaded, so from here on ReadAllBytesByBundle throws for a module it
    // lacks instead of returning none, even while a fetch is running or after one has failed.
    HaveBundle = true;
    if (!AssetDataPath::IsScriptBundle) {
        ConfigFileName = ListModuleFiles(kConfigDir);
        CodeFileName = ListModuleFiles(kCodeDir);
        co_return;
    }
    for (const char* name : {kConfigBundle, kCodeBundle}) {
        std::string url = GetWWWFullPathByMd5(name);
        // Bundles in the writable data directory were downloaded by the update.
        std::string dir = kestrel::Application::persistentDataPath;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        bool fromNetwork = url == "file://" + dir + "/" + HashedName(name);
        auto request = kestrel::WebRequest::Get(url);
        co_await request;
        std::shared_ptr<kestrel::AssetBundle> bundle;
        try {
            if (!request.error().empty())
                throw std::runtime_error("GameUtils.LoadABBytes: script bundle " + std::string(name) + " (" +
                                         HashedName(name) + ") cannot be read: " + request.error());
            bundle = OpenBundle(name, request.data());
        } catch (const std::exception& e) {
            // A downloaded bundle that cannot be read or decrypted goes, so that the next start's
            // update fetches it again (a missing key is a setting, not a damaged file).
            if (fromNetwork && BundleKey.size() == kKeyLength) {
                const std::string path = dir + "/" + HashedName(name);
                // A failed deletion is logged and swallowed, so the rethrow below still passes on
                // the original load error.
                try {
                    kestrel::File::Delete(path);
                    kestrel::Debug::LogWarning("GameUtils.LoadABBytes: removed the damaged " + path +
                                               "; the next start fetches it again");
                } catch (const std::exception& removal) {
                    kestrel::Debug::LogError(std::string("GameUtils.LoadABBytes: ") + removal.what());
                }
            }
            throw;
        }
        if (name == std::string(kConfigBundle)) {
            ConfigBundle = bundle;
            configFromNetwork_ = fromNetwork;
        } else {
            CodeBundle = bundle;
            codeFromNetwork_ = fromNetwork;
        }
        co_await kestrel::WaitForEndOfFrame{};
    }
}

void GameUtils::UnLoadABBytes() {
    // Unloading comes before the resets, which drop the pointers it needs. The key and the
    // binary-chunk setting are kept for the next LoadABBytes.
    if (ConfigBundle) ConfigBundle->Unload(true);
    if (CodeBundle) CodeBundle->Unload(true);
    ConfigBundle.reset();
    CodeBundle.reset();
    ConfigFileName.reset();
    CodeFileName.reset();
    configFromNetwork_ = codeFromNetwork_ = false;
    HaveBundle = false;
}

std::optional<GameUtils::Bytes> GameUtils::ReadAllBytesByBundle(const std::string& path) {
    if (!HaveBundle) return std::nullopt;
    // rfind with position 0 tests the start of the path alone. "Config/Item" becomes
    // "Assets/Script/Config/Item.bytes", while "Main" becomes "Assets/Script/Lua/Main.bytes".
    bool config = path.rfind(kConfigPrefix, 0) == 0;
    std::string asset = (config ? std::string("Assets/Script/") : std::string(kCodeDir)) + path + ".bytes";
    const auto& bundle = config ? ConfigBundle : CodeBundle;
    const auto& files = config ? ConfigFileName : CodeFileName;
    if (bundle) {
        auto text = bundle->Contains(asset) ? bundle->LoadAsset<kestrel::TextAsset>(asset) : nullptr;
        if (!text) throw std::runtime_error("NotFind: " + asset);
        auto b = text->bytes();
        return Bytes(b.begin(), b.end());
    }
    // The list made by LoadABBytes decides, not the disk: a file added afterwards is not found
    // until the next load.
    if (files && std::find(files->begin(), files->end(), asset) != files->end())
        return kestrel::File::ReadAllBytes(asset);
    throw std::runtime_error("NotFind: " + asset);
}

bool GameUtils::FromNetwork(const std::string& path) {
    return path.rfind(kConfigPrefix, 0) == 0 ? (ConfigBundle && configFromNetwork_)
                                             : (CodeBundle && codeFromNetwork_);
}

// ---------------------------------------------------------------------------------------------
// Texts and digests.

std::string GameUtils::GetJson(const std::string& sFind, const std::string& sJson) {
    // The namespace has to be written out: an unqualified GetJson would find this member itself
    // and recurse without end.
    return ardenvale::GetJson(sFind, sJson);
}

std::string GameUtils::GetBase64(const Bytes& bytes) {
    return kestrel::Base64Encode(bytes);
}

std::string GameUtils::GetStrX2(const Bytes& bytes) {
    return kestrel::HexOf(bytes);
}

GameUtils::Bytes GameUtils::GetStrByte(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string GameUtils::GetSHA256(const std::string& text) {
    return kestrel::Sha256Hex(text);
}

GameUtils::Bytes GameUtils::GetHMACSHA256(const Bytes& bytesS, const Bytes& byteKey) {
    try {
        // The order is swapped here: this function takes the message first, HmacSha256 takes the
        // key first.
        return kestrel::HmacSha256(byteKey, bytesS);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("GameUtils.GetHMACSHA256: ") + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Audio samples.

GameUtils::Bytes GameUtils::GetWav(const std::vector<float>& data, int iWavHZ, int iSoundHz) {
    if (iWavHZ <= 0 || iSoundHz <= 0)
        throw std::invalid_argument("GameUtils.GetWav: sample rates must be positive");
    // Built once and reused. The cut falls at the size field, which varies between calls: the
    // first piece is the "RIFF" tag, the second runs from "WAVE" to the channel count.
    if (!Wav) {
        Bytes head = {'R', 'I', 'F', 'F'};
        Bytes mid = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        PutLe(mid, 16, 4);
        PutLe(mid, 1, 2);  // PCM
        PutLe(mid, 1, 2);  // one channel
        Wav = std::make_pair(std::move(head), std::move(mid));
    }
    // The distance moved in the source per output sample: 48000 Hz to 16000 Hz gives 3 and picks
    // samples 0, 3, 6; 8000 Hz to 16000 Hz gives 0.5 and uses each sample twice. Nothing is
    // interpolated.
    const float step = static_cast<float>(iSoundHz) / static_cast<float>(iWavHZ);
    const auto n = static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(data.size()) / step) * 2);
    Bytes out = Wav->first;
    // The field counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for the
    // data chunk's header make 36, plus the samples.
    PutLe(out, n + 36, 4);
    out.insert(out.end(), Wav->second.begin(), Wav->second.end());
    PutLe(out, static_cast<uint32_t>(iWavHZ), 4);
    PutLe(out, static_cast<uint32_t>(iWavHZ) * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, n, 4);
    out.reserve(out.size() + n + 2);
    for (float p = 0; p < static_cast<float>(data.size()); p += step) {
        PutSample(out, data[static_cast<size_t>(p)]);
        if (p + step == p) break;  // a step too small for single precision would never end the loop
    }
    return out;
}

GameUtils::Bytes GameUtils::GetClipByte(const std::vector<float>& data) {
    Bytes out;
    out.reserve(data.size() * 2);
    for (float f : data)
        PutSample(out, f);
    return out;
}

std::vector<float> GameUtils::GetClipFloats(const std::shared_ptr<kestrel::AudioClip>& clip, int start,
                                            int end) {
    if (kestrel::IsNull(clip)) throw std::invalid_argument("GameUtils.GetClipFloats: no clip");
    std::vector<float> all(static_cast<size_t>(clip->samples()) * static_cast<size_t>(clip->channels()));
    clip->GetData(all, 0);
    // `start` and `end` count single interleaved values: a stereo clip of 100 samples per channel
    // accepts an `end` of up to 200. The sign tests run before the cast, which would turn a
    // negative `end` into a huge number.
    if (start < 0 || end < start || static_cast<size_t>(end) > all.size())
        throw std::invalid_argument("GameUtils.GetClipFloats: range [" + std::to_string(start) + ", " +
                                    std::to_string(end) + ") is outside the clip's " +
                                    std::to_string(all.size()) + " samples");
    return std::vector<float>(all.begin() + start, all.begin() + end);
}

std::shared_ptr<kestrel::AudioClip> GameUtils::GetClip(const std::string& name, int iRoad, int frequency,
                                                       const std::vector<float>& data) {
    if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("GameUtils.GetClip: too many samples");
    auto clip = kestrel::AudioClip::Create(name, static_cast<int>(data.size()), iRoad, frequency, false);
    // With two channels, {a, b} is spread to {a, a, b, b}, while the length passed to Create stays
    // counted per channel.
    if (iRoad > 1) {
        std::vector<float> spread;
        spread.reserve(data.size() * static_cast<size_t>(iRoad));
        for (float f : data)
            spread.insert(spread.end(), static_cast<size_t>(iRoad), f);
        clip->SetData(spread, 0);
    } else {
        clip->SetData(data, 0);
    }
    return clip;
}

std::vector<float> GameUtils::GetFloatByByte(const Bytes& bytes) {
    std::vector<float> out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The cast to int16_t restores the sign: bytes ff 7f give 32767 and so 1.0, bytes 00 80
        // give -32768, slightly below -1.0.
        auto v = static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        out.push_back(static_cast<float>(v) / 32767.0f);
    }
    return out;
}

bool GameUtils::IsNull(const std::shared_ptr<kestrel::Object>& obj) {
    return kestrel::IsNull(obj);
}

}  // namespace ardenvale
