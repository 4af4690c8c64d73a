/*
 * Turns JSON text into named sections and copies their values into bound variables. Parse checks
 * the shape and rejects duplicates up front, then builds section handles that point into one
 * shared parsed document. Section hands them out and marks them as used, so CheckAllSectionsUsed
 * belongs after the last lookup. A SettingsBinder collects its bindings first; Apply then converts
 * each value of a section and assigns only if all of them fit.
 */
#include "engine/io/Settings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "engine/io/File.h"
#include "engine/io/Json.h"

namespace kestrel {

namespace {

// Malformed UTF-8 inside strings is a parse error. NaN and Infinity are not enabled, so those
// words are errors too.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag;

// Needs a string value; a caller handling anything but a member name checks the type first.
std::string Text(const rapidjson::Value& v) {
    return std::string(v.GetString(), v.GetStringLength());
}

[[noreturn]] void Fail(const std::string& file, const std::string& problem) {
    throw SettingsError("settings file " + file + ": " + problem);
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

}  // namespace

// ---- SettingsSection

std::vector<std::string> SettingsSection::keys() const {
    std::vector<std::string> out;
    for (const auto& m : object_->GetObject())
        out.push_back(Text(m.name));
    return out;
}

const rapidjson::Value* SettingsSection::Find(const std::string& key) const {
    // Refers to the bytes of `key` without copying them, which is fine because `name` is gone
    // before `key` is.
    rapidjson::Value name(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    auto it = object_->FindMember(name);
    return it == object_->MemberEnd() ? nullptr : &it->value;
}

// ---- SettingsFile

struct SettingsFile::Data {
    std::string path;
    // Not resized after Parse, so the pointers given out by Section() stay good while any copy of
    // the SettingsFile holds this data.
    std::vector<SettingsSection> sections;
    // Runs parallel to `sections`. Copies of a SettingsFile share it, so a section looked up
    // through one copy counts as used for all.
    std::vector<bool> used;
};

SettingsFile SettingsFile::Load(const std::string& path) {
    std::string text;
    try {
        text = File::ReadAllText(path);
    } catch (const IoError& e) {
        Fail(path, "cannot read: " + e.reason());
    }
    return Parse(text, path);
}

SettingsFile SettingsFile::Parse(const std::string& text, const std::string& name) {
    // Shared because every section keeps it as `owner_`. A section copied out of the file can
    // therefore outlive the SettingsFile.
    auto doc = std::make_shared<rapidjson::Document>();
    if (auto error = ParseJson<kParseFlags>(*doc, text))
        Fail(name,
             "invalid JSON at " + TextPosition::Of(text, error->offset).ToString() + ": " + error->message);
    if (!doc->IsObject()) Fail(name, "the top level must be an object of sections");

    SettingsFile file;
    file.data_ = std::make_shared<Data>();
    file.data_->path = name;
    // RapidJSON keeps repeated members and a lookup finds just the first, so without this check a
    // second section of the same name would go unnoticed.
    std::set<std::string> sectionNames;
    for (const auto& m : doc->GetObject()) {
        std::string section = Text(m.name);
        if (!sectionNames.insert(section).second) Fail(name, "section \"" + section + "\" appears twice");
        if (!m.value.IsObject()) Fail(name, "section \"" + section + "\" must be an object of settings");
        std::set<std::string> keys;
        // Covers the settings directly in the section; objects nested inside a setting's value are
        // not searched for repeats.
        for (const auto& s : m.value.GetObject())
            if (!keys.insert(Text(s.name)).second)
                Fail(name, section + "." + Text(s.name) + " appears twice");
        SettingsSection s;
        s.owner_ = doc;
        // Points into the document, which must not be modified from here on.
        s.object_ = &m.value;
        s.name_ = section;
        s.fileName_ = name;
        file.data_->sections.push_back(std::move(s));
    }
    file.data_->used.assign(file.data_->sections.size(), false);
    return file;
}

const SettingsSection* SettingsFile::Section(const std::string& name) const {
    for (size_t i = 0; i < data_->sections.size(); ++i)
        if (data_->sections[i].name() == name) {
            // The lookup itself marks the section, whether or not the caller goes on to apply it.
            data_->used[i] = true;
            return &data_->sections[i];
        }
    return nullptr;
}

std::vector<std::string> SettingsFile::sectionNames() const {
    std::vector<std::string> out;
    for (const auto& s : data_->sections)
        out.push_back(s.name());
    return out;
}

void SettingsFile::CheckAllSectionsUsed() const {
    std::vector<std::string> problems;
    for (size_t i = 0; i < data_->sections.size(); ++i)
        if (!data_->used[i])
            problems.push_back("section \"" + data_->sections[i].name() + "\" is not read by anything");
    if (!problems.empty()) Fail(data_->path, Join(problems));
}

const std::string& SettingsFile::path() const {
    return data_->path;
}

// ---- SettingsBinder

void SettingsBinder::Add(const std::string& key, const void* target, std::string expected, Stage stage) {
    // Mistakes in the binding code throw std::invalid_argument at once, unlike problems in a file.
    // Refusing duplicates also means that Apply finds at most one binding for a key.
    if (!target) throw std::invalid_argument("SettingsBinder: \"" + key + "\" is bound to nothing");
    if (IsBound(key)) throw std::invalid_argument("SettingsBinder: \"" + key + "\" is bound twice");
    bindings_.push_back({key, std::move(expected), std::move(stage)});
}

bool SettingsBinder::IsBound(const std::string& key) const {
    return std::any_of(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.key == key; });
}

// Like the other overloads, the stage only checks and copies the value; the function it returns
// does the assignment later, without going back to the JSON. Numbers 0 and 1 are not accepted as
// booleans.
void SettingsBinder::Bind(const std::string& key, bool* target) {
    Add(key, target, "true or false",
        [target](const rapidjson::Value& v, std::string*) -> std::function<void()> {
            if (!v.IsBool()) return {};
            return [target, b = v.GetBool()] { *target = b; };
        });
}

void SettingsBinder::Bind(const std::string& key, int32_t* target) {
    Add(key, target, "an integer",
        [target](const rapidjson::Value& v, std::string* problem) -> std::function<void()> {
            if (v.IsInt()) return [target, i = v.GetInt()] { *target = i; };
            // An integer that is merely too large, such as 3000000000, gets the range message. For
            // 1.5 or "7" the problem stays empty and Apply reports "must be an integer".
            if (v.IsInt64() || v.IsUint64()) *problem = "must be an integer from -2147483648 to 2147483647";
            return {};
        });
}

void SettingsBinder::Bind(const std::string& key, int64_t* target) {
    Add(key, target, "an integer",
        [target](const rapidjson::Value& v, std::string* problem) -> std::function<void()> {
            if (v.IsInt64()) return [target, i = v.GetInt64()] { *target = i; };
            // Reached only by integers above the signed range, such as 9223372036854775808, since
            // smaller ones already passed IsInt64.
            if (v.IsUint64())
                *problem = "must be an integer from -9223372036854775808 to 9223372036854775807";
            return {};
        });
}

void SettingsBinder::Bind(const std::string& key, float* target) {
    Add(key, target, "a number",
        [target](const rapidjson::Value& v, std::string* problem) -> std::function<void()> {
            if (!v.IsNumber()) return {};
            double d = v.GetDouble();
            // Checked on the double before the cast: 1e39 is a finite double but does not fit a
            // float.
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) {
                *problem = "must be a number within the range of a float";
                return {};
            }
            return [target, f = static_cast<float>(d)] { *target = f; };
        });
}

// Integers are accepted too; beyond 2^53 they may be rounded. No range check is needed, as the
// parser already rejects a number too large for a double.
void SettingsBinder::Bind(const std::string& key, double* target) {
    Add(key, target, "a number", [target](const rapidjson::Value& v, std::string*) -> std::function<void()> {
        if (!v.IsNumber()) return {};
        return [target, d = v.GetDouble()] { *target = d; };
    });
}

void SettingsBinder::Bind(const std::string& key, std::string* target) {
    Add(key, target, "a string", [target](const rapidjson::Value& v, std::string*) -> std::function<void()> {
        if (!v.IsString()) return {};
        return [target, s = Text(v)] { *target = s; };
    });
}

void SettingsBinder::Bind(const std::string& key, std::vector<std::string>* target) {
    Add(key, target, "a list of strings",
        [target](const rapidjson::Value& v, std::string*) -> std::function<void()> {
            if (!v.IsArray()) return {};
            std::vector<std::string> list;
            for (const auto& item : v.GetArray()) {
                // One item that is not a string rejects the whole list. An empty list is valid and
                // empties the target, because the assignment replaces the old content rather than
                // adding to it.
                if (!item.IsString()) return {};
                list.push_back(Text(item));
            }
            return [target, list = std::move(list)] { *target = list; };
        });
}

void SettingsBinder::Apply(const SettingsSection& section) const {
    std::vector<std::string> problems;
    std::vector<std::function<void()>> assignments;
    // Walks the settings present in the section, not the bindings, so a bound name missing from
    // the section keeps its variable's current value.
    for (const auto& key : section.keys()) {
        std::string where = section.name() + "." + key;
        auto it =
            std::find_if(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.key == key; });
        if (it == bindings_.end()) {
            problems.push_back(where + " is not a known setting");
            continue;
        }
        std::string problem;
        std::function<void()> assign;
        try {
            // Find cannot give null here, since the key came from the section itself.
            assign = it->stage(*section.Find(key), &problem);
        } catch (const std::exception&) {
            assign = nullptr;  // a custom parser that throws rejects the value like one that says no
        }
        if (!assign) {
            // With no precise problem the text comes from the binding, for example
            // "AssetDataPath.IsLog must be true or false".
            problems.push_back(where + " " + (problem.empty() ? "must be " + it->expected : problem));
            continue;
        }
        assignments.push_back(std::move(assign));
    }
    // Must stay ahead of the assignments: throwing here leaves every target untouched, even those
    // whose values were fine.
    if (!problems.empty()) Fail(section.fileName(), Join(problems));
    for (auto& assign : assignments)
        assign();
}

}  // namespace kestrel
