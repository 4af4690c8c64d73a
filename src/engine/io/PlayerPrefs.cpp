/*
 * Keeps typed preferences in a map in memory and mirrors them to one JSON file. Getters and
 * setters touch just the map, under the store's mutex; a real change bumps a generation counter.
 * An after-frame hook calls Save when that counter differs from the one last written. Open loads
 * the file, lays values set earlier over it and marks the result clean or changed; Close saves and
 * then empties the store. Save copies the state to text under the lock and writes the disk without
 * it, so other threads are not held up by a slow write.
 */
#include "engine/io/PlayerPrefs.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "engine/io/Json.h"
#include "engine/io/Path.h"

namespace kestrel {

namespace {

constexpr const char* kFormat = "kestrel-prefs";
// ParseStore accepts exactly this number. Raising it makes existing files count as unusable, so
// LoadOrRecover would move them aside unless ParseStore also learns to read the earlier version.
constexpr int kVersion = 1;
// Matches kWriteNanAndInfFlag on the writer. Without it one stored NaN would make the whole file
// fail to parse at the next start.
constexpr unsigned kParseFlags = rapidjson::kParseNanAndInfFlag;

using Value = std::variant<int, float, std::string>;
using Entries = std::map<std::string, Value>;

struct Store {
    std::mutex mutex;
    Entries entries;
    bool open = false;
    std::string file;
    uint64_t generation = 0;       // bumped by every change
    // Save records the generation it serialized, not the current one. If generation 5 is being
    // written while a setter moves the store to 6, this becomes 5 and the store stays dirty.
    uint64_t savedGeneration = 0;  // the generation on disk
    // Cleared by a successful save, Open and Close, so the next run of failures is logged again.
    bool failing = false;          // the last save failed (and was logged)
    // Stays true through Close, so reopening does not register a second hook.
    bool hookAdded = false;

    bool dirty() const { return generation != savedGeneration; }
    void Changed() { ++generation; }
};

Store& S() {
    static Store* s = new Store();  // outlives static destruction: a late Save must not crash
    return *s;
}

/// A problem with the store file's content.
struct FormatError {
    std::string problem;
};

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                     rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Passes the length explicitly, so a key with a zero byte is written whole rather than cut short.
std::string JsonString(const std::string& s) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The alternative held by the variant decides the "type" text, which ParseStore uses to pick the
// same alternative again. A float is widened to double before writing: 0.1f comes out as
// 0.10000000149011612, which narrows back to the same float.
std::string JsonEntry(const Value& value) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("type");
    if (const int* i = std::get_if<int>(&value)) {
        w.String("int");
        w.Key("value");
        w.Int(*i);
    } else if (const float* f = std::get_if<float>(&value)) {
        w.String("float");
        w.Key("value");
        w.Double(static_cast<double>(*f));
    } else {
        const auto& s = std::get<std::string>(value);
        w.String("string");
        w.Key("value");
        w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    }
    w.EndObject();
    std::string out(buffer.GetString(), buffer.GetSize());
    // One space after each ':' and ',' outside strings, for people who read the file.
    std::string spaced;
    // Tracks whether the scan is inside a string, so that stored text never gains spaces:
    // {"type":"string","value":"a:b"} becomes {"type": "string", "value": "a:b"}.
    bool inString = false;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        spaced += c;
        if (inString) {
            // Copies the escaped character together with its backslash, so \" does not end the
            // string. The writer never ends its output on a backslash, so the extra step stays in
            // range.
            if (c == '\\')
                spaced += out[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':' || c == ',') {
            spaced += ' ';
        }
    }
    return spaced;
}

/// One entry a line, keys sorted, so that the file reads well and diffs small.
std::string Serialize(const Entries& entries) {
    std::string out = std::string("{\n  \"format\": \"") + kFormat +
                      "\",\n  \"version\": " + std::to_string(kVersion) + ",\n  \"entries\": {";
    bool first = true;
    for (const auto& [key, value] : entries) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    " + JsonString(key) + ": " + JsonEntry(value);
    }
    // With no entries `first` is still true and the brace closes on the same line, giving
    // "entries": {}.
    out += first ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

// Also used for string values, not only names. The value must already be known to be a string.
std::string KeyOf(const rapidjson::Value& name) {
    return std::string(name.GetString(), name.GetStringLength());
}

// Stops at the first problem by throwing FormatError, so one bad entry rejects the whole file and
// no partial result gets out. Messages name the key and type but leave out the value.
Entries ParseStore(const std::string& text) {
    rapidjson::Document doc;
    if (auto error = ParseJson<kParseFlags>(doc, text))
        throw FormatError{"invalid JSON at byte " + std::to_string(error->offset) + ": " + error->message};
    if (!doc.IsObject()) throw FormatError{"the top level is not an object"};
    auto format = doc.FindMember("format");
    if (format == doc.MemberEnd() || !format->value.IsString() || KeyOf(format->value) != kFormat)
        throw FormatError{std::string("\"format\" is not \"") + kFormat + "\""};
    auto version = doc.FindMember("version");
    if (version == doc.MemberEnd() || !version->value.IsInt())
        throw FormatError{"\"version\" is missing or not an integer"};
    if (version->value.GetInt() != kVersion)
        throw FormatError{"version " + std::to_string(version->value.GetInt()) + " is not supported"};
    auto entries = doc.FindMember("entries");
    if (entries == doc.MemberEnd() || !entries->value.IsObject())
        throw FormatError{"\"entries\" is missing or not an object"};

    Entries out;
    for (auto& m : entries->value.GetObject()) {
        std::string key = KeyOf(m.name);
        std::string where = "entry \"" + key + "\"";
        if (!m.value.IsObject()) throw FormatError{where + " is not an object"};
        auto type = m.value.FindMember("type");
        auto value = m.value.FindMember("value");
        if (type == m.value.MemberEnd() || !type->value.IsString())
            throw FormatError{where + " has no \"type\" text"};
        if (value == m.value.MemberEnd()) throw FormatError{where + " has no \"value\""};
        std::string t = KeyOf(type->value);
        const rapidjson::Value& v = value->value;
        Value parsed;
        if (t == "int") {
            // A number written as 1.0 is a double to RapidJSON and is refused here, as is
            // 2147483648.
            if (!v.IsInt())
                throw FormatError{where + " of type int has a value that is not a 32-bit integer"};
            parsed = v.GetInt();
        } else if (t == "float") {
            if (!v.IsNumber()) throw FormatError{where + " of type float has a value that is not a number"};
            double d = v.GetDouble();
            // Tests finite numbers only, so NaN and the infinities pass. A finite 1e39 must be
            // stopped before the cast, because narrowing a double outside the float range is
            // undefined.
            if (std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX))
                throw FormatError{where + " of type float has a value out of range"};
            parsed = static_cast<float>(d);
        } else if (t == "string") {
            if (!v.IsString()) throw FormatError{where + " of type string has a value that is not a string"};
            parsed = KeyOf(v);
        } else {
            throw FormatError{where + " has the unknown type \"" + t + "\""};
        }
        // RapidJSON keeps repeated members, so the duplicate shows up as a refused emplace. The
        // message uses `where`, built before `key` was moved from.
        if (!out.emplace(std::move(key), std::move(parsed)).second)
            throw FormatError{where + " appears twice"};
    }
    return out;
}

/// Reads the store file. A missing file is an empty store; anything else that goes wrong is
/// reported, the file moved aside, and an empty store returned with `replace` set.
Entries LoadOrRecover(const std::string& file, bool& replace) {
    replace = false;
    std::error_code ec;
    // Looks at the link itself rather than its target, so a dangling link counts as present and
    // goes through recovery instead of passing for a first start.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};  // a first start
    std::string problem;
    try {
        return ParseStore(File::ReadAllText(file));
    } catch (const IoError& e) {
        problem = e.reason();
    } catch (const FormatError& e) {
        problem = e.problem;
    }
    std::string aside = file + ".corrupt";
    std::string message = "PlayerPrefs: the store file " + file + " is unusable (" + problem + ")";
    try {
        // Clears a directory standing at the target name; a plain file there is left to
        // File::Move.
        if (File::DirectoryExists(aside)) File::Delete(aside);
        File::Move(file, aside);
        message += "; kept aside as " + aside + " and replaced by an empty store";
    } catch (const IoError& e) {
        message += "; it could not be kept aside (" + e.reason() + "); starting with an empty store";
    }
    Debug::LogError(message);
    // Set even when the move failed, so Open still tries to write a fresh file in place of the
    // unusable one.
    replace = true;
    return {};
}

// Does no conversion: an int 3 read with GetFloat gives the default. The result is a copy, so no
// reference into the map leaves the lock.
template <class T>
T Get(const std::string& key, const T& defaultValue) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(key);
    if (it == s.entries.end()) return defaultValue;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return defaultValue;
}

// Storing an equal value of the same type leaves the generation alone, so setting the same value
// every frame causes no disk writes. A value of another type replaces the old one.
template <class T>
void Set(const std::string& key, T value) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(key);
    if (it != s.entries.end()) {
        if (const T* old = std::get_if<T>(&it->second); old && *old == value) {
            if constexpr (std::is_same_v<T, float>) {
                // 0.0f and -0.0f compare equal, so the sign decides whether this is a change. NaN
                // never equals itself and therefore always counts as one.
                if (std::signbit(*old) == std::signbit(value)) return;
            } else {
                return;
            }
        }
        it->second = std::move(value);
    } else {
        s.entries.emplace(key, std::move(value));
    }
    s.Changed();
}

}  // namespace

void PlayerPrefs::Open(const std::string& directory) {
    auto& s = S();
    // Must come before the merge below; otherwise the previous directory's values would be taken
    // for values set before Open and carried into the new file.
    if (s.open) Close();
    if (!s.hookAdded) {
        s.hookAdded = true;
        Engine::Get().AddHook(FramePhase::AfterFrame, [] {
            if (S().open && S().dirty()) Save();
        });
    }
    std::string file = Path::Combine(directory, kFileName);
    try {
        // A failure is only logged. Opening goes on, and the values are still usable in memory.
        File::CreateDirectories(directory);
    } catch (const IoError& e) {
        Debug::LogError("PlayerPrefs: " + std::string(e.what()));
    }
    bool replace = false;
    Entries loaded = LoadOrRecover(file, replace);
    {
        std::lock_guard lock(s.mutex);
        // Read before the entries are replaced. Early values are not in the file yet, so they must
        // leave the store dirty.
        bool pending = !s.entries.empty();
        for (auto& [key, value] : s.entries)
            loaded[key] = std::move(value);  // set before Open: newer
        s.entries = std::move(loaded);
        s.file = file;
        s.open = true;
        s.failing = false;
        // Declares the loaded state clean, then Changed() undoes that if needed. After three sets
        // before Open both counters are 3, and Changed() makes the generation 4, so the next frame
        // end saves.
        s.savedGeneration = s.generation;
        if (pending || replace) s.Changed();
    }
    // Runs after the lock scope because Save takes the same non-recursive mutex.
    if (replace) Save();
}

// Saves before taking the lock, since Save locks too. The generation is not reset; making both
// counters equal is enough to leave the emptied store clean.
void PlayerPrefs::Close() {
    auto& s = S();
    if (s.open && s.dirty()) Save();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
    s.open = false;
    s.file.clear();
    s.failing = false;
    s.savedGeneration = s.generation;
}

bool PlayerPrefs::isOpen() {
    std::lock_guard lock(S().mutex);
    return S().open;
}

std::string PlayerPrefs::filePath() {
    std::lock_guard lock(S().mutex);
    return S().file;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    return Get<int>(key, defaultValue);
}
void PlayerPrefs::SetInt(const std::string& key, int value) {
    Set<int>(key, value);
}
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return Get<float>(key, defaultValue);
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
    Set<float>(key, value);
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Get<std::string>(key, defaultValue);
}
// Set takes its value by copy, so the text is copied before the lock is taken and then moved into
// the map.
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    Set<std::string>(key, value);
}

bool PlayerPrefs::HasKey(const std::string& key) {
    std::lock_guard lock(S().mutex);
    return S().entries.count(key) > 0;
}

// Deleting an absent key is not a change and causes no write.
void PlayerPrefs::DeleteKey(const std::string& key) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (s.entries.erase(key)) s.Changed();
}

void PlayerPrefs::DeleteAll() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (s.entries.empty()) return;
    s.entries.clear();
    s.Changed();
}

// Can be true before Open, since setters count changes then as well.
bool PlayerPrefs::dirty() {
    std::lock_guard lock(S().mutex);
    return S().dirty();
}

bool PlayerPrefs::Save() {
    auto& s = S();
    std::string file;
    std::string text;
    uint64_t generation;
    {
        // Path, generation and text are taken under one lock so that they describe the same state.
        std::lock_guard lock(s.mutex);
        if (!s.open) return false;
        if (!s.dirty()) return true;
        file = s.file;
        generation = s.generation;
        text = Serialize(s.entries);
    }
    try {
        File::WriteAllTextAtomic(file, text);
    } catch (const IoError& e) {
        bool first;
        {
            std::lock_guard lock(s.mutex);
            // Reads the flag before setting it, so only the first failure of a run logs. The
            // savedGeneration stays as it was, which keeps the store dirty for the next frame's
            // attempt.
            first = !s.failing;
            s.failing = true;
        }
        if (first) Debug::LogError("PlayerPrefs: cannot save the store: " + std::string(e.what()));
        return false;
    }
    std::lock_guard lock(s.mutex);
    // If the store has moved to another file or been closed during the write, the result says
    // nothing about the current store, so its counters are left alone.
    if (s.file == file) {
        s.savedGeneration = generation;
        s.failing = false;
    }
    return true;
}

}  // namespace kestrel
