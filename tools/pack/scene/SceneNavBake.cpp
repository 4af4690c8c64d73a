/*
 * Turns a scene's JSON text into an encoded navigation mesh payload, built from the meshes of its
 * active static objects. The entry point parses the text, and a recursive walk carries each
 * object's world matrix down from the roots, validating the JSON it reads on the way. MeshFilter
 * components found on static objects have their mesh looked up by name, decoded once per name and
 * added to one shared builder. Only after every root has been walked does that builder produce the
 * Detour data that gets encoded. Problems end the bake with a PackError that starts with the
 * source name, except a scene whose "navMesh" names another asset, which just sets a warning.
 */
#include "scene/SceneNavBake.h"

#include <rapidjson/document.h>

#include <cmath>
#include <map>
#include <memory>

#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetError.h"
#include "engine/core/Strings.h"
#include "engine/io/Json.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderAssets.h"

namespace pack {

namespace {

using JsonValue = rapidjson::Value;

constexpr int kMaxDepth = 256;  // as the scene reader allows

// Passes the length explicitly, so a string holding an escaped NUL character is not cut short
// there.
std::string Str(const JsonValue& v) {
    return std::string(v.GetString(), v.GetStringLength());
}

// `obj` must already be known to be a JSON object, since FindMember requires one; callers test
// IsObject first. A key that is present with a null value gives a non-null pointer, so callers
// have to tell "absent" and "null" apart themselves.
const JsonValue* Member(const JsonValue& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

class SceneWalk {
public:
    SceneWalk(const std::string& source, const PackedMeshLookup& lookup, const std::string& lookedIn)
        : source_(source), lookup_(lookup), lookedIn_(lookedIn) {}

    // Walks depth first. `path` grows with the recursion, for example "$.roots[0].children[2]", so
    // an error points at the exact object.
    void Object(const JsonValue& v, const std::string& path, const kestrel::Matrix4x4& parent, int depth) {
        // Roots start at depth 0, so depth 255 is the deepest accepted. The limit also bounds the
        // recursion on the call stack.
        if (depth >= kMaxDepth)
            Fail(path, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!v.IsObject()) Fail(path, "expected an object");
        // Returning here skips the whole subtree, so nothing below an inactive object is validated
        // or baked either.
        if (!Flag(v, "active", path, true)) return;  // nor is anything below it active
        // Computed for non-static objects too, because a static child still needs its parent's
        // transform.
        const kestrel::Matrix4x4 world = parent * Local(v, path);
        // The flag is not inherited: a static parent does not make its children static, and a
        // static child of a non-static parent is still baked.
        if (Flag(v, "static", path, false)) Meshes(v, path, world);
        if (const JsonValue* children = Member(v, "children")) {
            if (!children->IsArray()) Fail(path + ".children", "expected an array");
            for (rapidjson::SizeType i = 0; i < children->Size(); ++i)
                Object((*children)[i], path + ".children[" + std::to_string(i) + "]", world, depth + 1);
        }
    }

    kestrel::NavMeshBuilder builder;
    // Counts meshes added to the builder, not distinct assets: two objects sharing one mesh count
    // as 2.
    int meshes = 0;

private:
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw PackError(source_ + ": cannot bake a navigation mesh: " + path + ": " + problem);
    }

    bool Flag(const JsonValue& v, const char* key, const std::string& path, bool fallback) const {
        const JsonValue* f = Member(v, key);
        if (!f) return fallback;
        if (!f->IsBool()) Fail(path + "." + key, "expected a boolean");
        return f->GetBool();
    }

    std::vector<float> Floats(const JsonValue& v, const std::string& path, size_t n, size_t alt) const {
        if (!v.IsArray() || (v.Size() != n && v.Size() != alt))
            Fail(path, "expected an array of " + std::to_string(n) +
                           (alt ? " or " + std::to_string(alt) : "") + " numbers");
        std::vector<float> out;
        for (const JsonValue& e : v.GetArray()) {
            if (!e.IsNumber() || !std::isfinite(e.GetDouble())) Fail(path, "expected finite numbers");
            out.push_back(static_cast<float>(e.GetDouble()));
        }
        return out;
    }

    kestrel::Matrix4x4 Local(const JsonValue& v, const std::string& path) const {
        const JsonValue* t = Member(v, "transform");
        if (!t) return kestrel::Matrix4x4::identity();
        const std::string at = path + ".transform";
        if (!t->IsObject()) Fail(at, "expected an object");
        // A key missing from "transform" leaves its default in place, so an object giving just a
        // position keeps scale one and the identity rotation.
        kestrel::Vector3 position, scale = kestrel::Vector3::one();
        kestrel::Quaternion rotation = kestrel::Quaternion::identity();
        if (const JsonValue* p = Member(*t, "position")) {
            auto f = Floats(*p, at + ".position", 3, 0);
            position = {f[0], f[1], f[2]};
        }
        if (const JsonValue* r = Member(*t, "rotation")) {
            auto f = Floats(*r, at + ".rotation", 3, 4);
            // The array length picks the form: three numbers are Euler angles, four are quaternion
            // components.
            if (f.size() == 3) {
                rotation = kestrel::Quaternion::Euler(f[0], f[1], f[2]);
            } else {
                const kestrel::Quaternion q{f[0], f[1], f[2], f[3]};
                // Checked before normalizing, which cannot give a usable rotation from a zero or
                // non-finite length. (0, 0, 0, 2) has length 2 and is accepted and scaled to unit
                // length; (0, 0, 0, 0) is refused.
                const float length = std::sqrt(kestrel::Quaternion::Dot(q, q));
                if (!std::isfinite(length) || length < 1e-6f)
                    Fail(at + ".rotation", "a rotation quaternion must have a finite, non-zero length");
                rotation = q.normalized();
            }
        }
        if (const JsonValue* s = Member(*t, "scale")) {
            auto f = Floats(*s, at + ".scale", 3, 0);
            scale = {f[0], f[1], f[2]};
        }
        return kestrel::Matrix4x4::TRS(position, rotation, scale);
    }

    void Meshes(const JsonValue& v, const std::string& path, const kestrel::Matrix4x4& world) {
        const JsonValue* components = Member(v, "components");
        if (!components) return;
        if (!components->IsArray()) Fail(path + ".components", "expected an array");
        for (rapidjson::SizeType i = 0; i < components->Size(); ++i) {
            const JsonValue& c = (*components)[i];
            const std::string at = path + ".components[" + std::to_string(i) + "]";
            if (!c.IsObject()) Fail(at, "expected an object");
            const JsonValue* type = Member(c, "type");
            // Other component types are passed over, as are entries without a string "type".
            if (!type || !type->IsString() || Str(*type) != "MeshFilter") continue;
            const JsonValue* fields = Member(c, "fields");
            const JsonValue* mesh = fields && fields->IsObject() ? Member(*fields, "mesh") : nullptr;
            // A MeshFilter with no mesh assigned is legal and adds nothing, while a mesh value of
            // the wrong shape fails below.
            if (!mesh || mesh->IsNull()) continue;
            const JsonValue* name = mesh->IsObject() ? Member(*mesh, "asset") : nullptr;
            if (!name || !name->IsString())
                Fail(at + ".fields.mesh", "expected an asset reference {\"asset\": name}");
            Add(Str(*name), world, at + ".fields.mesh");
        }
    }

    void Add(const std::string& name, const kestrel::Matrix4x4& world, const std::string& path) {
        // operator[] inserts an empty pointer for a new name, and the reference lets the decode
        // below fill that entry in place. Later uses of the same name skip both lookup and decode.
        // Keys compare exactly, so spellings differing in case are decoded separately.
        auto& mesh = decoded_[name];
        if (!mesh) {
            const std::vector<uint8_t>* payload = lookup_(name);
            if (!payload) Fail(path, "the mesh \"" + name + "\" is not packed in " + lookedIn_);
            try {
                mesh = kestrel::RenderAssets::DecodeMesh(
                    std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()),
                    "mesh \"" + name + "\"");
            } catch (const std::exception& e) {
                // Rethrown through Fail so the message also names the scene and the component that
                // refers to the mesh.
                Fail(path, e.what());
            }
        }
        try {
            builder.AddMesh(*mesh, world);
        } catch (const std::exception& e) {
            Fail(path, e.what());
        }
        ++meshes;
    }

    // References, not copies: the caller's arguments must outlive the walk.
    const std::string& source_;
    const PackedMeshLookup& lookup_;
    const std::string& lookedIn_;
    std::map<std::string, std::shared_ptr<kestrel::Mesh>> decoded_;
};

}  // namespace

SceneNavBake BakeSceneNavMesh(std::string_view sceneJson, const std::string& source,
                              const kestrel::NavMeshBuildSettings& agent, const PackedMeshLookup& lookup,
                              const std::string& lookedIn, const std::string& navMeshName) {
    rapidjson::Document doc;
    if (auto error = kestrel::ParseJson<rapidjson::kParseDefaultFlags>(doc, sceneJson))
        throw PackError(source + ": not JSON: " + error->message + " at " +
                        kestrel::TextPosition::Of(sceneJson, error->offset).ToString());
    const JsonValue* roots = doc.IsObject() ? Member(doc, "roots") : nullptr;
    if (!roots || !roots->IsArray())
        throw PackError(source + ": cannot bake a navigation mesh: not a scene (no \"roots\" array)");
    SceneWalk walk(source, lookup, lookedIn);
    for (rapidjson::SizeType i = 0; i < roots->Size(); ++i)
        walk.Object((*roots)[i], "$.roots[" + std::to_string(i) + "]", kestrel::Matrix4x4::identity(), 0);
    // Tested before building, so a scene without usable geometry gets a message saying what to
    // change.
    if (walk.meshes == 0)
        throw PackError(source +
                        ": cannot bake a navigation mesh: no active static object has a mesh (mark the "
                        "floors and obstacles \"static\": true)");

    SceneNavBake bake;
    const JsonValue* named = Member(doc, "navMesh");
    const JsonValue* asset = named && named->IsObject() ? Member(*named, "asset") : nullptr;
    // Either the full stored name or its short form counts as a match, ignoring case. A mismatch
    // does not stop the bake.
    if (!asset || !asset->IsString() ||
        !(kestrel::EqualsIgnoreCase(Str(*asset), navMeshName) ||
          kestrel::EqualsIgnoreCase(Str(*asset), kestrel::AssetShortName(navMeshName))))
        bake.warning = source + ": the scene bakes \"" + navMeshName +
                       "\" but its \"navMesh\" does not name it, so loading the scene does not make it the "
                       "active navigation mesh";
    try {
        bake.payload = kestrel::NavMesh::Encode(walk.builder.BuildDetourData(agent));
    } catch (const std::exception& e) {
        throw PackError(source + ": cannot bake a navigation mesh: " + e.what());
    }
    return bake;
}

}  // namespace pack
