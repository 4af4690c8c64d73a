/*
 * Parses, writes and queries the dependency lists between bundles. Parse first settles the JSON
 * types and then runs Check on the plain list; Write runs the same Check before it emits anything.
 * The constructor builds a name index over the stored list, and both dependency queries go through
 * Direct, which searches that index. Nothing changes after construction, so pointers into the
 * stored list stay valid as long as the manifest does.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "engine/assets/AssetError.h"
#include "engine/io/Json.h"

namespace kestrel {

namespace {

/// Empty when the list is consistent, else the first problem.
std::string Check(const std::vector<AssetBundleManifest::Bundle>& bundles, std::string& path) {
    // All names are collected before any dependency is looked at, so a bundle may depend on one
    // listed after it.
    std::set<std::string> names;
    for (size_t i = 0; i < bundles.size(); ++i) {
        // Set ahead of each test, so that on a return path already names the failing element, such
        // as "$.bundles[1].dependencies[0]".
        path = "$.bundles[" + std::to_string(i) + "].name";
        if (bundles[i].first.empty()) return "a bundle name is empty";
        if (!names.insert(bundles[i].first).second)
            return "the bundle \"" + bundles[i].first + "\" is listed twice";
    }
    for (size_t i = 0; i < bundles.size(); ++i) {
        const auto& [name, deps] = bundles[i];
        std::set<std::string> seen;
        for (size_t d = 0; d < deps.size(); ++d) {
            path = "$.bundles[" + std::to_string(i) + "].dependencies[" + std::to_string(d) + "]";
            // Needs its own test, as a bundle's own name is listed and would pass the next one.
            // Longer cycles, such as a to b to a, are accepted.
            if (deps[d] == name) return "the bundle \"" + name + "\" depends on itself";
            if (!names.count(deps[d]))
                return "the bundle \"" + name + "\" depends on \"" + deps[d] + "\", which is not listed";
            if (!seen.insert(deps[d]).second)
                return "the bundle \"" + name + "\" names the dependency \"" + deps[d] + "\" twice";
        }
    }
    // The loops leave the last visited position in path, which must not be taken for an error
    // location.
    path.clear();
    return {};
}

}  // namespace

// Expects a list that passed Check: with unique names, each name has one index entry. Sorting the
// index rather than bundles_ preserves the stored order for GetAllAssetBundles.
AssetBundleManifest::AssetBundleManifest(std::vector<Bundle> bundles)
    : Object("AssetBundleManifest"), bundles_(std::move(bundles)) {
    index_.reserve(bundles_.size());
    for (size_t i = 0; i < bundles_.size(); ++i)
        index_.emplace_back(bundles_[i].first, i);
    std::sort(index_.begin(), index_.end());
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::span<const uint8_t> payload,
                                                                const std::string& source) {
    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    rapidjson::Document doc;
    if (auto error = ParseJson<rapidjson::kParseDefaultFlags>(doc, text))
        throw AssetError(
            source, {},
            "not JSON: " + error->message + " at " + TextPosition::Of(text, error->offset).ToString());
    if (!doc.IsObject()) throw AssetError(source, "$", "a manifest is a JSON object");
    auto format = doc.FindMember("format");
    // IsInt is tested before GetInt is called, because the rapidjson getters require a value of
    // the matching type. The other fields follow the same pattern.
    if (format == doc.MemberEnd() || !format->value.IsInt())
        throw AssetError(source, "$.format", "missing or not an integer");
    if (format->value.GetInt() != kFormat)
        throw AssetError(source, "$.format",
                         "manifest format " + std::to_string(format->value.GetInt()) +
                             " is not supported (this build reads " + std::to_string(kFormat) + ")");
    auto list = doc.FindMember("bundles");
    if (list == doc.MemberEnd() || !list->value.IsArray())
        throw AssetError(source, "$.bundles", "missing or not an array");

    std::vector<Bundle> bundles;
    bundles.reserve(list->value.Size());
    for (rapidjson::SizeType i = 0; i < list->value.Size(); ++i) {
        const std::string at = "$.bundles[" + std::to_string(i) + "]";
        const rapidjson::Value& b = list->value[i];
        if (!b.IsObject()) throw AssetError(source, at, "not an object");
        auto name = b.FindMember("name");
        if (name == b.MemberEnd() || !name->value.IsString())
            throw AssetError(source, at + ".name", "missing or not a string");
        // Taking the length from rapidjson keeps a name with an embedded NUL whole.
        Bundle bundle{std::string(name->value.GetString(), name->value.GetStringLength()), {}};
        auto deps = b.FindMember("dependencies");
        // A missing "dependencies" member means none; only a member of another type is an error.
        if (deps != b.MemberEnd()) {
            if (!deps->value.IsArray()) throw AssetError(source, at + ".dependencies", "not an array");
            for (rapidjson::SizeType d = 0; d < deps->value.Size(); ++d) {
                const rapidjson::Value& v = deps->value[d];
                if (!v.IsString())
                    throw AssetError(source, at + ".dependencies[" + std::to_string(d) + "]", "not a string");
                bundle.second.emplace_back(v.GetString(), v.GetStringLength());
            }
        }
        bundles.push_back(std::move(bundle));
    }
    std::string path;
    if (std::string problem = Check(bundles, path); !problem.empty()) throw AssetError(source, path, problem);
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<AssetBundleManifest>(new AssetBundleManifest(std::move(bundles)));
}

std::string AssetBundleManifest::Write(const std::vector<Bundle>& bundles) {
    std::string path;
    if (std::string problem = Check(bundles, path); !problem.empty()) throw std::invalid_argument(problem);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("format");
    w.Int(kFormat);
    w.Key("bundles");
    w.StartArray();
    for (const auto& [name, deps] : bundles) {
        w.StartObject();
        w.Key("name");
        w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        w.Key("dependencies");
        w.StartArray();
        for (const std::string& d : deps)
            w.String(d.data(), static_cast<rapidjson::SizeType>(d.size()));
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Binary search by name. Null means the name is not listed, which differs from a pointer to an
// empty list. The pointer refers into bundles_ and must not outlive the manifest.
const std::vector<std::string>* AssetBundleManifest::Direct(const std::string& name) const {
    auto it = std::lower_bound(
        index_.begin(), index_.end(), name,
        [](const std::pair<std::string, size_t>& e, const std::string& n) { return e.first < n; });
    // lower_bound gives the first name not less than the one sought: looking for "b" among "a" and
    // "c" lands on "c", hence the comparison.
    if (it == index_.end() || it->first != name) return nullptr;
    return &bundles_[it->second].second;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    out.reserve(bundles_.size());
    for (const Bundle& b : bundles_)
        out.push_back(b.first);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& name) const {
    const auto* direct = Direct(name);
    return direct ? *direct : std::vector<std::string>();
}

// With a naming b and c, and b naming c and a, the queue starts as b, c. Taking b appends c and a;
// c is then output once, and the second c and the a are skipped, giving b, c.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& name) const {
    std::vector<std::string> out;
    const auto* first = Direct(name);
    if (!first) return out;
    // Starting with the queried name in the set keeps it out of the result when a cycle leads back
    // to it.
    std::unordered_set<std::string> seen{name};
    std::deque<const std::string*> queue;
    for (const std::string& d : *first)
        queue.push_back(&d);
    while (!queue.empty()) {
        // The reference is to the string inside bundles_, not to the queue slot, so it survives
        // the pop.
        const std::string& d = *queue.front();
        queue.pop_front();
        // Repeats are filtered here rather than when queued, so a bundle can wait in the queue
        // several times but is expanded once, which also ends cycles.
        if (!seen.insert(d).second) continue;
        out.push_back(d);
        if (const auto* next = Direct(d))
            for (const std::string& n : *next)
                queue.push_back(&n);
    }
    return out;
}

}  // namespace kestrel
