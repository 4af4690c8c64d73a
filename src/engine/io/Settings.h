#pragma once
// Settings files: how release values (hosts, keys, switches) reach the code without being compiled
// in. A settings file is one JSON object whose members are named sections, each an object of
// settings:
//
//   {
//     "AssetDataPath": {"ChannelStatus": 0, "IsLog": true},
//     "SDKForAndroid": {"CrashReportAppId": "..."}
//   }
//
// The owner of a section binds its setting names to its variables and applies the section:
//
//   SettingsFile file = SettingsFile::Load(path);
//   if (const SettingsSection* s = file.Section("AssetDataPath")) {
//       SettingsBinder b;
//       b.Bind("ChannelStatus", &AssetDataPath::ChannelStatus);
//       b.Apply(*s);
//   }
//   file.CheckAllSectionsUsed();  // a section nobody read is an error, like a misspelt key
//
// Every problem throws SettingsError with a one-line message that starts with
// "settings file <path>: " and names the section and setting and what was expected. Values never
// appear in messages: they can be secrets. Thread: main (or one thread at a time).

#include <rapidjson/fwd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrel {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One section of a loaded settings file. Copies share the file's parsed content.
class SettingsSection {
public:
    const std::string& name() const { return name_; }
    /// The file's path (or the name given to SettingsFile::Parse).
    const std::string& fileName() const { return fileName_; }
    /// Setting names in file order.
    std::vector<std::string> keys() const;
    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    /// The JSON value of a setting, or null when absent. Valid while the section lives.
    const rapidjson::Value* Find(const std::string& key) const;

private:
    friend class SettingsFile;
    std::shared_ptr<const void> owner_;  // keeps the parsed document alive
    const rapidjson::Value* object_ = nullptr;
    std::string name_;
    std::string fileName_;
};

class SettingsFile {
public:
    /// Reads and parses a settings file. Throws SettingsError when it cannot be read, is not JSON
    /// (with the line and column of the problem), is not an object of object sections, or names a
    /// section or a setting twice.
    static SettingsFile Load(const std::string& path);
    /// The same for text in memory; `name` stands for the path in messages.
    static SettingsFile Parse(const std::string& text, const std::string& name);

    /// The section of that name, or null when the file has none. Marks the section as used.
    const SettingsSection* Section(const std::string& name) const;
    /// Section names in file order.
    std::vector<std::string> sectionNames() const;
    /// Throws SettingsError naming every section that Section() was never asked for.
    void CheckAllSectionsUsed() const;
    const std::string& path() const;

private:
    struct Data;
    std::shared_ptr<Data> data_;
};

/// Names bound to variables, applied from one section all-or-nothing.
class SettingsBinder {
public:
    /// Binds `key` to `*target`. Each key once; the target must outlive the binder's use.
    void Bind(const std::string& key, bool* target);
    void Bind(const std::string& key, int32_t* target);
    void Bind(const std::string& key, int64_t* target);
    /// A JSON number, integer or not, within the float range.
    void Bind(const std::string& key, float* target);
    void Bind(const std::string& key, double* target);
    void Bind(const std::string& key, std::string* target);
    void Bind(const std::string& key, std::vector<std::string>* target);
    /// A setting of another type: `parse` turns the JSON value into a T, or gives nullopt when it
    /// does not fit; the error then reads "<Section>.<key> must be <expected>".
    template <class T>
    void Bind(const std::string& key, T* target, std::string expected,
              std::type_identity_t<std::function<std::optional<T>(const rapidjson::Value&)>> parse) {
        Add(key, target, std::move(expected),
            [target, parse = std::move(parse)](const rapidjson::Value& v,
                                               std::string*) -> std::function<void()> {
                std::optional<T> parsed = parse(v);
                if (!parsed) return {};
                return [target, value = std::move(*parsed)] { *target = value; };
            });
    }

    bool IsBound(const std::string& key) const;

    /// Sets the bound variable of every setting in the section. When the section holds a setting
    /// that is not bound or a value of the wrong type, throws SettingsError naming all of them and
    /// changes nothing.
    void Apply(const SettingsSection& section) const;

private:
    /// Converts a JSON value into the assignment to make. Gives an empty function when the value does
    /// not fit, optionally with a more precise problem than "must be <expected>".
    using Stage = std::function<std::function<void()>(const rapidjson::Value&, std::string* problem)>;
    void Add(const std::string& key, const void* target, std::string expected, Stage stage);

    struct Binding {
        std::string key;
        std::string expected;
        Stage stage;
    };
    std::vector<Binding> bindings_;
};

}  // namespace kestrel
