/*
 * Turns JSON text into a checked tree of object records, builds live objects from that tree, and
 * writes live objects back in the same format. Reading has two passes: TreeParser fills the
 * records, parents before children, and CheckFields then serializes detached prototype components
 * to resolve their references and assets. The results are kept in maps keyed by the address of the
 * JSON value, so the document must live, unchanged, as long as the tree. Instantiate runs
 * Serialize again on live components and looks the same addresses up. Writing gives each object a
 * path first, then emits the nodes, so references may point forward.
 */
#include "engine/assets/detail/ObjectTree.h"

#include <cxxabi.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/assets/AssetError.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/SceneAsset.h"
#include "engine/assets/detail/JsonFields.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/io/Json.h"

namespace kestrel::detail {

namespace {

// Bounds the recursion of ParseObject, which calls itself once per level of children. Roots have
// depth 0, so depth 255 is the deepest accepted and depth 256 throws.
constexpr int kMaxDepth = 256;

// The value must be a string. The stored length is passed along, so a string with an embedded zero
// byte is not cut short.
std::string Str(const JsonValue& v) {
    return std::string(v.GetString(), v.GetStringLength());
}

// Passing the allocator makes RapidJSON copy the characters into the document, so the value may
// outlive `s`.
JsonValue Text(const std::string& s, JsonAllocator& alloc) {
    return JsonValue(s.data(), static_cast<rapidjson::SizeType>(s.size()), alloc);
}

std::string Demangle(const char* mangled) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, which the caller has to release with free. On
    // failure it returns null, which free accepts, and the mangled name is used instead.
    char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string s = status == 0 && out ? out : mangled;
    std::free(out);
    return s;
}

/// Unknown and duplicate keys are errors: a misspelt key would otherwise be dropped without a word.
void CheckKeys(const JsonValue& obj, std::initializer_list<const char*> allowed, const std::string& source,
               const std::string& path) {
    std::set<std::string> seen;
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
        std::string key = Str(it->name);
        bool known = false;
        for (const char* a : allowed)
            known = known || key == a;
        if (!known) throw AssetError(source, JsonPathMember(path, key), "unknown key");
        if (!seen.insert(key).second) throw AssetError(source, JsonPathMember(path, key), "duplicate key");
    }
}

// Used for "fields" objects, whose allowed keys depend on the component: unknown ones are left for
// JsonFieldReader::Finish to report. Looks at the object's own members and does not descend into
// nested values.
void CheckNoDuplicates(const JsonValue& obj, const std::string& source, const std::string& path) {
    std::set<std::string> seen;
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it)
        if (!seen.insert(Str(it->name)).second)
            throw AssetError(source, JsonPathMember(path, Str(it->name)), "duplicate key");
}

// Returns a pointer into the document, or null when the key is absent; `obj` must be an object.
// With repeated members RapidJSON answers the first, so a later one would go unnoticed without the
// duplicate checks.
const JsonValue* Find(const JsonValue& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

/// "Material" for kestrel::Material: the type name as messages give it.
std::string AssetTypeName(const std::type_info& type) {
    std::string s = Demangle(type.name());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the prefix is 9 characters long.
    if (s.rfind("kestrel::", 0) == 0) s.erase(0, 9);
    return s;
}

/// The dynamic type of an asset (taken through a reference, which clang accepts without a warning).
const std::type_info& TypeOfObject(const Object& object) {
    return typeid(object);
}

}  // namespace

// emplace leaves an existing entry alone. Adding the same asset twice under one name therefore
// succeeds, while a second asset under a name already taken returns false and the first one stays.
bool WrittenAssets::Add(const std::string& name, const std::shared_ptr<Object>& asset) {
    auto [it, added] = assets_.emplace(name, asset);
    return added || it->second == asset;
}

// Answers null for a name that was not added.
std::shared_ptr<Object> WrittenAssets::Resolve(const std::string& name) {
    auto it = assets_.find(name);
    return it == assets_.end() ? nullptr : it->second;
}

// ---- paths ----

std::string EscapePathName(const std::string& name) {
    // A closing bracket needs no escape, because SplitPath reads an index only after an unescaped
    // '['. For example a/b[1] becomes a\/b\[1], which splits back into the single name a/b[1].
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == '/' || c == '[') out += '\\';
        out += c;
    }
    return out;
}

// Splits on unescaped slashes and takes a trailing [digits] as the segment's index: Door[2]/Knob
// gives Door with index 2, then Knob with its index left at the default. The empty path gives no
// segments. The one malformed input is a backslash with nothing after it, which returns false.
bool SplitPath(const std::string& path, std::vector<PathSegment>& out) {
    out.clear();
    if (path.empty()) return true;
    std::string name;
    size_t bracket = std::string::npos;  // position in `name` of the last unescaped '['
    bool lastWasClose = false;           // the segment so far ends with an unescaped ']'
    auto finish = [&]() -> bool {
        PathSegment seg;
        seg.name = name;
        if (lastWasClose && bracket != std::string::npos) {
            // For Door[2] the bracket is at 4 and the size is 7, so this takes 7 - 4 - 2 = 1
            // character from position 5, the "2".
            std::string digits = name.substr(bracket + 1, name.size() - bracket - 2);
            // Nine digits always fit in an int, so atoi cannot overflow. Anything else between the
            // brackets, or nothing, is no index: the whole text then stays part of the name.
            bool ok = !digits.empty() && digits.size() <= 9;
            for (char c : digits)
                ok = ok && c >= '0' && c <= '9';
            if (ok) {
                seg.name = name.substr(0, bracket);
                seg.index = std::atoi(digits.c_str());
            }
        }
        out.push_back(std::move(seg));
        name.clear();
        bracket = std::string::npos;
        lastWasClose = false;
        return true;
    };
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '\\') {
            if (i + 1 >= path.size()) return false;
            // The escaped character goes in as it is, without the bracket bookkeeping below, so an
            // escaped bracket neither opens nor closes an index.
            name += path[++i];
            lastWasClose = false;
        } else if (c == '/') {
            finish();
        } else {
            if (c == '[') bracket = name.size();
            lastWasClose = c == ']';
            name += c;
        }
    }
    // No slash follows the last segment, so it is closed here. A path that ends in a slash
    // therefore ends with a segment of empty name.
    return finish();
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // The input stream is tested and not `ss`: copying an empty file inserts no characters and
    // sets the fail bit on `ss`, yet the right answer is an empty string and not a failure.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

// ---- parsing ----

class TreeParser {
public:
    // Keeps references into the tree, including its source name, so source_ and doc_ must be set
    // before Run is called.
    explicit TreeParser(ObjectTree& tree) : t_(tree), src_(tree.source_) {}

    void Run() {
        const JsonValue& top = *t_.doc_;
        if (!top.IsObject()) Fail("$", std::string("expected an object, found ") + JsonKindName(top));
        // The version is checked before the keys, so that a document of another format version is
        // reported as such and not as having an unknown key.
        const JsonValue* format = Find(top, "format");
        if (!format)
            Fail("$", "missing \"format\" (the format version; this build reads " +
                          std::to_string(kTemplateFormat) + ")");
        if (!format->IsInt())
            Fail("$.format", std::string("expected an integer, found ") + JsonKindName(*format));
        if (format->GetInt() != kTemplateFormat)
            Fail("$.format", "unsupported format version " + std::to_string(format->GetInt()) +
                                 " (this build reads " + std::to_string(kTemplateFormat) + ")");
        if (t_.kind_ == TreeKind::Template) {
            CheckKeys(top, {"format", "root"}, src_, "$");
            const JsonValue* root = Find(top, "root");
            if (!root) Fail("$", "missing \"root\" (the template's root object)");
            ParseObject(*root, "$.root", -1, 0);
        } else {
            // "navMesh" is merely let through here. It is an asset reference, so
            // CheckReferences::NavMesh looks at it once the records are complete.
            CheckKeys(top, {"format", "scene", "roots", "navMesh"}, src_, "$");
            const JsonValue* name = Find(top, "scene");
            if (!name) Fail("$", "missing \"scene\" (the scene's name)");
            if (!name->IsString())
                Fail("$.scene", std::string("expected a string, found ") + JsonKindName(*name));
            t_.sceneName_ = Str(*name);
            const JsonValue* roots = Find(top, "roots");
            if (!roots) Fail("$", "missing \"roots\" (the scene's root objects)");
            if (!roots->IsArray())
                Fail("$.roots", std::string("expected an array, found ") + JsonKindName(*roots));
            // An empty array passes and gives a scene without objects. A parent of -1 marks a
            // root.
            for (rapidjson::SizeType i = 0; i < roots->Size(); ++i)
                ParseObject((*roots)[i], JsonPathIndex("$.roots", i), -1, 0);
        }
    }

private:
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw AssetError(src_, path, problem);
    }

    // Adds one object and then its descendants to records_, depth first. A root with children A
    // and B, where A has a child C, gives root 0, A 1, C 2, B 3. Instantiate depends on a parent
    // having a lower index than its children.
    void ParseObject(const JsonValue& v, const std::string& path, int parent, int depth) {
        if (depth >= kMaxDepth)
            Fail(path, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!v.IsObject()) Fail(path, std::string("expected an object, found ") + JsonKindName(v));
        CheckKeys(v, {"name", "active", "layer", "tag", "static", "transform", "components", "children"},
                  src_, path);

        // The record is filled as a local and moved into records_ when complete. An optional key
        // that is absent leaves the default of ObjectRecord in place.
        ObjectRecord rec;
        rec.parent = parent;
        rec.jsonPath = path;
        const JsonValue* name = Find(v, "name");
        if (!name) Fail(path, "missing \"name\"");
        if (!name->IsString())
            Fail(path + ".name", std::string("expected a string, found ") + JsonKindName(*name));
        rec.name = Str(*name);
        if (const JsonValue* a = Find(v, "active")) {
            if (!a->IsBool())
                Fail(path + ".active", std::string("expected a boolean, found ") + JsonKindName(*a));
            rec.active = a->GetBool();
        }
        if (const JsonValue* l = Find(v, "layer")) {
            // IsInt comes first because GetInt may be called only on a value that holds an int;
            // 1.0 is refused as well as -1 and 32.
            if (!l->IsInt() || l->GetInt() < 0 || l->GetInt() > 31)
                Fail(path + ".layer", "expected an integer layer from 0 to 31");
            rec.layer = l->GetInt();
        }
        if (const JsonValue* tag = Find(v, "tag")) {
            if (!tag->IsString())
                Fail(path + ".tag", std::string("expected a string, found ") + JsonKindName(*tag));
            rec.tag = Str(*tag);
        }
        if (const JsonValue* st = Find(v, "static")) {
            if (!st->IsBool())
                Fail(path + ".static", std::string("expected a boolean, found ") + JsonKindName(*st));
            rec.isStatic = st->GetBool();
        }
        if (const JsonValue* tr = Find(v, "transform")) ParseTransform(*tr, path + ".transform", rec);
        if (const JsonValue* comps = Find(v, "components")) {
            std::string cpath = path + ".components";
            if (!comps->IsArray())
                Fail(cpath, std::string("expected an array, found ") + JsonKindName(*comps));
            for (rapidjson::SizeType i = 0; i < comps->Size(); ++i)
                rec.components.push_back(ParseComponent((*comps)[i], JsonPathIndex(cpath, i)));
        }

        // The index is fixed before the push, and the parent is reached by index. A reference to a
        // record could not be kept across the recursion below, since records_ may reallocate as it
        // grows.
        int index = static_cast<int>(t_.records_.size());
        if (parent < 0)
            t_.roots_.push_back(index);
        else
            t_.records_[parent].children.push_back(index);
        t_.records_.push_back(std::move(rec));

        // Children are parsed after the push, since they add themselves to this record's child
        // list by its index.
        if (const JsonValue* children = Find(v, "children")) {
            std::string kpath = path + ".children";
            if (!children->IsArray())
                Fail(kpath, std::string("expected an array, found ") + JsonKindName(*children));
            for (rapidjson::SizeType i = 0; i < children->Size(); ++i)
                ParseObject((*children)[i], JsonPathIndex(kpath, i), index, depth + 1);
        }
    }

    // Fills the transform part of `rec`, leaving the defaults for absent keys. The type, when
    // given, must be registered, be a transform type and be creatable.
    void ParseTransform(const JsonValue& v, const std::string& path, ObjectRecord& rec) {
        if (!v.IsObject()) Fail(path, std::string("expected an object, found ") + JsonKindName(v));
        CheckKeys(v, {"type", "position", "rotation", "scale", "fields"}, src_, path);
        if (const JsonValue* type = Find(v, "type")) {
            if (!type->IsString())
                Fail(path + ".type", std::string("expected a string, found ") + JsonKindName(*type));
            rec.transformType = Str(*type);
            if (!ComponentRegistry::IsRegistered(rec.transformType))
                Fail(path + ".type", "unknown component type \"" + rec.transformType + "\"");
            if (!ComponentRegistry::IsTransformType(rec.transformType) ||
                !ComponentRegistry::IsCreatable(rec.transformType))
                Fail(path + ".type", "\"" + rec.transformType + "\" is not a transform type");
        }
        float f[4];
        if (const JsonValue* p = Find(v, "position")) {
            ReadFloatArray(*p, f, 3, 0, src_, path + ".position");
            rec.position = {f[0], f[1], f[2]};
        }
        // Three numbers are Euler angles and four are a quaternion in the order x, y, z, w, which
        // is the form WriteNode emits. The count returned tells the two apart.
        if (const JsonValue* r = Find(v, "rotation")) {
            size_t n = ReadFloatArray(*r, f, 3, 4, src_, path + ".rotation");
            if (n == 3) {
                rec.rotation = Quaternion::Euler(f[0], f[1], f[2]);
            } else {
                Quaternion q{f[0], f[1], f[2], f[3]};
                float len = std::sqrt(Quaternion::Dot(q, q));
                // Rejects a quaternion that has no direction, such as four zeros, and one whose
                // squared length overflows a float. One of another length, such as 0, 0, 0, 2,
                // passes and is stored as read.
                if (!std::isfinite(len) || len < 1e-6f)
                    Fail(path + ".rotation", "a rotation quaternion must have a finite, non-zero length");
                rec.rotation = q;
            }
        }
        if (const JsonValue* s = Find(v, "scale")) {
            ReadFloatArray(*s, f, 3, 0, src_, path + ".scale");
            rec.scale = {f[0], f[1], f[2]};
        }
        if (const JsonValue* fields = Find(v, "fields")) {
            rec.transformFieldsPath = path + ".fields";
            if (!fields->IsObject())
                Fail(rec.transformFieldsPath,
                     std::string("expected an object, found ") + JsonKindName(*fields));
            CheckNoDuplicates(*fields, src_, rec.transformFieldsPath);
            // Borrowed from the document, which the tree owns through doc_. Null, when the key is
            // absent, means that the transform's Serialize is not run by the reading side.
            rec.transformFields = fields;
        }
    }

    // Checks a component's shape and type but not the contents of its fields. Those need a
    // component to say what it expects and the finished records for references, so CheckFields
    // handles them.
    ComponentRecord ParseComponent(const JsonValue& v, const std::string& path) {
        if (!v.IsObject()) Fail(path, std::string("expected an object, found ") + JsonKindName(v));
        CheckKeys(v, {"type", "enabled", "fields"}, src_, path);
        ComponentRecord c;
        c.jsonPath = path;
        c.fieldsPath = path + ".fields";
        const JsonValue* type = Find(v, "type");
        if (!type) Fail(path, "missing \"type\"");
        if (!type->IsString())
            Fail(path + ".type", std::string("expected a string, found ") + JsonKindName(*type));
        c.type = Str(*type);
        if (!ComponentRegistry::IsRegistered(c.type))
            Fail(path + ".type", "unknown component type \"" + c.type + "\"");
        // Tested before the creatable check, so that a transform type listed among the components
        // gets the message that says where it belongs.
        if (ComponentRegistry::IsTransformType(c.type))
            Fail(path + ".type",
                 "\"" + c.type + "\" is a transform type; it belongs in the object's \"transform\"");
        if (!ComponentRegistry::IsCreatable(c.type))
            Fail(path + ".type", "component type \"" + c.type + "\" is a base type and cannot be created");
        // An absent key leaves `enabled` unset, which differs from true: CheckFields refuses a set
        // value on a component that is not a behaviour.
        if (const JsonValue* e = Find(v, "enabled")) {
            if (!e->IsBool())
                Fail(path + ".enabled", std::string("expected a boolean, found ") + JsonKindName(*e));
            c.enabled = e->GetBool();
        }
        if (const JsonValue* fields = Find(v, "fields")) {
            if (!fields->IsObject())
                Fail(c.fieldsPath, std::string("expected an object, found ") + JsonKindName(*fields));
            CheckNoDuplicates(*fields, src_, c.fieldsPath);
            c.fields = fields;
        }
        return c;
    }

    ObjectTree& t_;
    const std::string& src_;
};

/// Resolves reference values against the records while a template is checked, keeping the result
/// for Instantiate. The components themselves are detached prototypes made only for the check.
class CheckReferences final : public ReferenceSource {
public:
    // Each entry of `protos` belongs to the record of the same index: slot 0 is the transform and
    // slot s is component s - 1. All the arguments are borrowed and must outlive this object.
    CheckReferences(ObjectTree& tree, const std::vector<std::vector<std::shared_ptr<Component>>>& protos,
                    std::map<const JsonValue*, RefTarget>& out)
        : t_(tree), protos_(protos), out_(out) {}

    // Answers null even for a good reference, because no live object exists yet. What counts is
    // the entry in out_, keyed by the address of the JSON value, which BuildReferences looks up
    // later.
    std::shared_ptr<GameObject> ResolveObject(const JsonValue& ref, const std::string& path) override {
        if (ref.IsNull()) return nullptr;
        if (!ref.IsObject())
            Fail(path, std::string("expected null or an object reference, found ") + JsonKindName(ref));
        if (Find(ref, "external")) {
            CheckKeys(ref, {"external"}, t_.source_, path);
            RefTarget target{-1, -1, External(ref, path)};
            // An empty entry in externals_ is let through and reads as null when the tree is
            // instantiated; an entry that holds something must be a game object.
            if (!std::dynamic_pointer_cast<GameObject>(t_.externals_[target.external]) &&
                t_.externals_[target.external])
                Fail(path, "the external reference is not an object");
            out_[&ref] = target;
            return nullptr;
        }
        CheckKeys(ref, {"object"}, t_.source_, path);
        out_[&ref] = RefTarget{Record(ref, path), -1, -1};
        return nullptr;
    }

    // Picks a slot of the object that the path names. With "component" given, slots count by exact
    // type name; without it, by whether they are of the field's expected type, which includes
    // derived types. Like ResolveObject it records the target and returns null.
    std::shared_ptr<Component> ResolveComponent(const JsonValue& ref, const std::string& expected,
                                                const std::string& path) override {
        if (ref.IsNull()) return nullptr;
        if (!ref.IsObject())
            Fail(path, std::string("expected null or a component reference, found ") + JsonKindName(ref));
        // An unregistered expected type is a matter of the field's declaration, not of the
        // reference, so it gets its own message.
        if (!expected.empty() && !ComponentRegistry::IsRegistered(expected))
            Fail(path, "the field expects the unknown component type \"" + expected + "\"");
        if (Find(ref, "external")) {
            CheckKeys(ref, {"external"}, t_.source_, path);
            int e = External(ref, path);
            auto c = std::dynamic_pointer_cast<Component>(t_.externals_[e]);
            if (t_.externals_[e] && (!c || !ComponentRegistry::IsA(*c, expected)))
                Fail(path, "the external reference is not a " + expected);
            out_[&ref] = RefTarget{-1, -1, e};
            return nullptr;
        }
        CheckKeys(ref, {"object", "component", "index"}, t_.source_, path);
        int record = Record(ref, path);
        std::string objectPath = Str(*Find(ref, "object"));
        int index = 0;
        if (const JsonValue* i = Find(ref, "index")) {
            if (!i->IsInt() || i->GetInt() < 0) Fail(path + ".index", "expected a non-negative integer");
            index = i->GetInt();
        }
        const auto& slots = protos_[record];
        int found = -1;
        std::string wanted;
        if (const JsonValue* type = Find(ref, "component")) {
            if (!type->IsString())
                Fail(path + ".component", std::string("expected a string, found ") + JsonKindName(*type));
            wanted = Str(*type);
            int seen = 0;
            // `seen` moves on only for a slot of the wanted type, so index 1 finds the second slot
            // of that type whatever stands between. The loop stops at the first hit.
            for (size_t s = 0; s < slots.size() && found < 0; ++s)
                if (SlotType(record, s) == wanted && seen++ == index) found = static_cast<int>(s);
        } else {
            wanted = expected.empty() ? "component" : expected;
            int seen = 0;
            for (size_t s = 0; s < slots.size() && found < 0; ++s)
                if (ComponentRegistry::IsA(*slots[s], expected) && seen++ == index)
                    found = static_cast<int>(s);
        }
        if (found < 0)
            Fail(path, "reference \"" + objectPath + "\" names an object that has no " + wanted +
                           (index ? " of index " + std::to_string(index) : std::string()));
        // Matters when "component" named the type: a slot found by exact name may still be of a
        // type the field cannot hold.
        if (!ComponentRegistry::IsA(*slots[found], expected))
            Fail(path, "reference \"" + objectPath + "\" names a " + SlotType(record, found) + ", not a " +
                           expected);
        out_[&ref] = RefTarget{record, found, -1};
        return nullptr;
    }

    /// A scene's "navMesh": an asset reference (or null) of the type the navigation module declared.
    void NavMesh() {
        // Must run before the tree is handed out, as it stores the result in navMesh_. A template,
        // or a scene without the key, leaves navMesh_ as it was.
        if (t_.kind_ != TreeKind::Scene) return;
        const JsonValue* ref = Find(*t_.doc_, "navMesh");
        if (!ref) return;
        const SceneAsset::NavMeshHandling& handling = SceneAsset::navMeshHandling();
        // Tested before the value is looked at, so even a null "navMesh" is refused when no
        // navigation mesh type has been declared.
        if (!handling.type.type)
            Fail("$.navMesh",
                 "this program has no navigation meshes (the navigation module is not registered)");
        t_.navMesh_ = ResolveAsset(*ref, handling.type, "$.navMesh");
    }

    // Unlike the two resolvers above, this returns the real asset: NavMesh stores it, and a
    // prototype's asset field receives it. `type.type` must not be null, since it is dereferenced
    // for the messages.
    std::shared_ptr<Object> ResolveAsset(const JsonValue& ref, const AssetType& type,
                                         const std::string& path) override {
        if (ref.IsNull()) return nullptr;
        const std::string typeName = AssetTypeName(*type.type);
        if (!ref.IsObject())
            Fail(path, "expected null or an asset reference {\"asset\": name} of a " + typeName + ", found " +
                           JsonKindName(ref));
        if (Find(ref, "external")) {
            CheckKeys(ref, {"external"}, t_.source_, path);
            int e = External(ref, path);
            const auto& asset = t_.externals_[e];
            if (asset && !type.accepts(*asset)) Fail(path, "the external reference is not a " + typeName);
            out_[&ref] = RefTarget{-1, -1, e};
            return asset;
        }
        CheckKeys(ref, {"asset"}, t_.source_, path);
        const JsonValue* n = Find(ref, "asset");
        if (!n) Fail(path, "an asset reference needs \"asset\" (the asset's stored name)");
        if (!n->IsString() || n->GetStringLength() == 0)
            Fail(path + ".asset", std::string("expected the asset's name, found ") +
                                      (n->IsString() ? "an empty string" : JsonKindName(*n)));
        std::string name = Str(*n);
        // FromDocument sets resolver_ for the length of the check, and it may be null there too: a
        // document without asset names needs no resolver.
        if (!t_.resolver_)
            Fail(path, "cannot look up asset \"" + name +
                           "\": only templates and scenes loaded from an asset bundle or the resources "
                           "directory may name assets");
        std::shared_ptr<Object> asset;
        try {
            // Whatever standard exception the lookup throws is turned into an AssetError that
            // names the field and the asset.
            asset = t_.resolver_->Resolve(name);
        } catch (const std::exception& e) {
            Fail(path, "cannot load asset \"" + name + "\": " + e.what());
        }
        if (IsNull(asset)) Fail(path, "no asset \"" + name + "\" in " + t_.resolver_->Describe());
        if (!type.accepts(*asset))
            Fail(path, "asset \"" + name + "\" is a " + AssetTypeName(TypeOfObject(*asset)) + ", not a " +
                           typeName);
        // Keeping the pointer here holds a share in the asset as long as the tree lives, and lets
        // instances be made without the resolver.
        t_.assets_[&ref] = asset;
        return asset;
    }

private:
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw AssetError(t_.source_, path, problem);
    }

    // Slot 0 is the transform, so component slots are one ahead of r.components.
    std::string SlotType(int record, size_t slot) const {
        const ObjectRecord& r = t_.records_[record];
        return slot == 0 ? r.transformType : r.components[slot - 1].type;
    }

    // The caller must have seen that "external" is present. The value is an index into externals_,
    // so with 2 externals 0 and 1 are good and 2 is out of range.
    int External(const JsonValue& ref, const std::string& path) const {
        const JsonValue& e = *Find(ref, "external");
        if (!e.IsInt() || e.GetInt() < 0 || e.GetInt() >= static_cast<int>(t_.externals_.size()))
            Fail(path + ".external", t_.externals_.empty()
                                         ? "external references exist only in copies of live objects"
                                         : "external reference index out of range");
        return e.GetInt();
    }

    // Walks a path to a record index. In a template it starts at the root, so the empty path names
    // the root itself; in a scene the first segment picks one of the roots, so an empty path is an
    // error.
    int Record(const JsonValue& ref, const std::string& path) const {
        const JsonValue* p = Find(ref, "object");
        if (!p) Fail(path, "a reference needs \"object\" (a path from the template root)");
        if (!p->IsString())
            Fail(path + ".object", std::string("expected a string, found ") + JsonKindName(*p));
        std::string text = Str(*p);
        std::vector<PathSegment> segs;
        if (!SplitPath(text, segs)) Fail(path + ".object", "malformed reference path \"" + text + "\"");
        const std::vector<int>* level = nullptr;
        int at = -1;
        if (t_.kind_ == TreeKind::Template) {
            at = t_.roots_[0];
        } else {
            if (segs.empty())
                Fail(path + ".object", "a scene reference begins with the name of a root object");
            level = &t_.roots_;
        }
        for (const PathSegment& seg : segs) {
            // `level` is set for the first segment of a scene path alone; after that the
            // candidates are the children of the record reached so far.
            const std::vector<int>& candidates = level ? *level : t_.records_[at].children;
            level = nullptr;
            int seen = 0, next = -1;
            for (int c : candidates)
                if (t_.records_[c].name == seg.name && seen++ == seg.index) {
                    next = c;
                    break;
                }
            if (next < 0)
                Fail(path + ".object", "reference \"" + text + "\" names no object of the " +
                                           (t_.kind_ == TreeKind::Template ? "template" : "scene"));
            at = next;
        }
        return at;
    }

    ObjectTree& t_;
    const std::vector<std::vector<std::shared_ptr<Component>>>& protos_;
    std::map<const JsonValue*, RefTarget>& out_;
};

namespace {

// Builds a detached prototype of each component and serializes those that have fields, which
// reveals wrong kinds of values, unknown fields and bad references before a live object is made.
// The prototypes are dropped on return; `refs` keeps the resolved targets.
void CheckFields(ObjectTree& tree, std::map<const JsonValue*, RefTarget>& refs) {
    const auto& records = tree.records();
    // Filled completely before the first field is read, because a reference may name a component
    // of a later record.
    std::vector<std::vector<std::shared_ptr<Component>>> protos(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const ObjectRecord& r = records[i];
        protos[i].push_back(ComponentRegistry::Create(r.transformType));
        for (const ComponentRecord& c : r.components) {
            auto proto = ComponentRegistry::Create(c.type);
            // `c.enabled` is set whenever the key is present, so "enabled": true is refused here
            // as well as false.
            if (c.enabled && !dynamic_cast<Behaviour*>(proto.get()))
                throw AssetError(tree.source(), c.jsonPath + ".enabled",
                                 "\"" + c.type + "\" is not a behaviour and has no enabled switch");
            protos[i].push_back(std::move(proto));
        }
    }
    CheckReferences check(tree, protos, refs);
    check.NavMesh();
    for (size_t i = 0; i < records.size(); ++i) {
        const ObjectRecord& r = records[i];
        for (size_t s = 0; s < protos[i].size(); ++s) {
            const JsonValue* fields = s == 0 ? r.transformFields : r.components[s - 1].fields;
            // A prototype without a "fields" object is not serialized at all, and neither is the
            // live component in Instantiate, so both passes meet the same JSON values.
            if (!fields) continue;
            const std::string& path = s == 0 ? r.transformFieldsPath : r.components[s - 1].fieldsPath;
            JsonFieldReader reader(fields, tree.source(), path, check);
            try {
                protos[i][s]->Serialize(reader);
            } catch (const AssetError&) {
                // An AssetError already carries its own path and goes through unchanged.
                throw;
            } catch (const std::exception& e) {
                // A component that refuses a value (out of range, say) says so in its own words.
                throw AssetError(tree.source(), path, e.what());
            }
            // Must come after Serialize, since the reader can tell which members are unknown only
            // once the component has listed its fields. Instantiate does not repeat this check.
            reader.Finish();
        }
    }
}

}  // namespace

std::shared_ptr<const ObjectTree> ObjectTree::Parse(std::string_view text, std::string source, TreeKind kind,
                                                    AssetResolver* assets) {
    auto doc = std::make_shared<rapidjson::Document>();
    // Full precision trades speed for exactly rounded numbers. Iterative parsing keeps deeply
    // nested input from exhausting the stack before kMaxDepth can apply, and the last flag rejects
    // invalid UTF-8.
    constexpr unsigned kFlags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag |
                                rapidjson::kParseValidateEncodingFlag;
    if (auto error = ParseJson<kFlags>(*doc, text))
        throw AssetError(source, TextPosition::Of(text, error->offset).ToString(),
                         "malformed JSON: " + error->message);
    // Text comes with an empty list of externals, so a reference of the form {"external": 0} in it
    // fails the range check.
    return FromDocument(std::move(doc), std::move(source), kind, {}, assets);
}

// The tree takes over the document and the externals but borrows `assets` for the length of this
// call. The caller must not change the document afterwards: the records point into it and the maps
// are keyed by addresses within it. A failed check throws and the half-made tree is freed.
std::shared_ptr<const ObjectTree> ObjectTree::FromDocument(std::shared_ptr<rapidjson::Document> doc,
                                                           std::string source, TreeKind kind,
                                                           std::vector<std::shared_ptr<Object>> externals,
                                                           AssetResolver* assets) {
    std::shared_ptr<ObjectTree> tree(new ObjectTree());
    tree->doc_ = std::move(doc);
    tree->source_ = std::move(source);
    tree->kind_ = kind;
    tree->externals_ = std::move(externals);
    tree->resolver_ = assets;
    // Order matters: the check walks the records and follows reference paths through them, so
    // parsing must be complete.
    TreeParser(*tree).Run();
    CheckFields(*tree, tree->refs_);
    // The resolver may be gone once this returns; the assets it found stay in assets_.
    tree->resolver_ = nullptr;
    return tree;
}

// ---- instantiation ----

class BuildReferences final : public ReferenceSource {
public:
    // The counterpart of CheckReferences for live objects. `objects` and `comps` are borrowed,
    // share the order of records_, and must be completely filled before the first lookup.
    BuildReferences(const ObjectTree& tree, const std::vector<std::shared_ptr<GameObject>>& objects,
                    const std::vector<std::vector<std::shared_ptr<Component>>>& comps)
        : t_(tree), objects_(objects), comps_(comps) {}

    std::shared_ptr<GameObject> ResolveObject(const JsonValue& ref, const std::string& path) override {
        if (ref.IsNull()) return nullptr;
        RefTarget target = Target(ref, path);
        if (target.external >= 0) {
            auto go = std::dynamic_pointer_cast<GameObject>(t_.externals_[target.external]);
            // An external was recorded by pointer, so it may have been destroyed since the check;
            // the field then reads as null.
            return IsNull(go) ? nullptr : go;
        }
        return objects_[target.record];
    }

    // The expected type is ignored, because CheckReferences has already matched the chosen slot or
    // external against it.
    std::shared_ptr<Component> ResolveComponent(const JsonValue& ref, const std::string&,
                                                const std::string& path) override {
        if (ref.IsNull()) return nullptr;
        RefTarget target = Target(ref, path);
        if (target.external >= 0) {
            auto c = std::dynamic_pointer_cast<Component>(t_.externals_[target.external]);
            return IsNull(c) ? nullptr : c;
        }
        // The slot number found on the prototypes fits here because Instantiate fills `comps` in
        // the same order: the transform, then the components as recorded.
        return comps_[target.record][target.slot];
    }

    std::shared_ptr<Object> ResolveAsset(const JsonValue& ref, const AssetType&,
                                         const std::string& path) override {
        if (ref.IsNull()) return nullptr;
        // An asset destroyed since the check (its bundle unloaded with its objects) reads as null.
        if (auto it = t_.assets_.find(&ref); it != t_.assets_.end())
            return IsNull(it->second) ? nullptr : it->second;
        // A reference that is not in assets_ was recorded by CheckReferences as an external, so
        // target.external is a valid index here.
        RefTarget target = Target(ref, path);
        const auto& asset = t_.externals_[target.external];
        return IsNull(asset) ? nullptr : asset;
    }

private:
    RefTarget Target(const JsonValue& ref, const std::string& path) const {
        auto it = t_.refs_.find(&ref);
        // Every reference was resolved when the tree was checked; a miss means a component lists
        // different fields on a second call of Serialize().
        if (it == t_.refs_.end())
            throw AssetError(t_.source_, path, "reference was not met when the template was checked");
        return it->second;
    }

    const ObjectTree& t_;
    const std::vector<std::shared_ptr<GameObject>>& objects_;
    const std::vector<std::vector<std::shared_ptr<Component>>>& comps_;
};

// Works in three steps: create the objects and components under inactive roots, fill their fields,
// then activate the roots that are recorded as active. Returns the roots in recorded order. If a
// step throws, what was created is destroyed and the exception goes on to the caller.
std::vector<std::shared_ptr<GameObject>> ObjectTree::Instantiate(Transform* parent,
                                                                 const std::string& rootSuffix) const {
    std::vector<std::shared_ptr<GameObject>> objects(records_.size());
    std::vector<std::vector<std::shared_ptr<Component>>> comps(records_.size());
    std::vector<std::shared_ptr<GameObject>> roots;
    try {
        for (size_t i = 0; i < records_.size(); ++i) {
            const ObjectRecord& r = records_[i];
            auto transform = std::dynamic_pointer_cast<Transform>(ComponentRegistry::Create(r.transformType));
            if (!transform)
                throw AssetError(source_, r.jsonPath, "\"" + r.transformType + "\" is not a transform");
            bool isRoot = r.parent < 0;
            auto go = GameObject::CreateWithTransform(isRoot ? r.name + rootSuffix : r.name, transform);
            objects[i] = go;
            // Inactive from here on: nothing wakes until the whole tree exists.
            if (isRoot) {
                // The root's recorded flag is put off to the end of the method. Setting it here
                // could wake components whose fields are not yet read.
                go->SetActive(false);
                roots.push_back(go);
                if (parent) transform->SetParent(parent, false);
            } else {
                // A child can take its own flag at once: its components are attached further down,
                // when it already hangs below the inactive root.
                go->SetActive(r.active);
                // Records list parents before children, so objects[r.parent] is already filled.
                transform->SetParent(objects[r.parent]->transform(), false);
            }
            go->SetLayer(r.layer);
            go->SetTag(r.tag);
            go->SetStatic(r.isStatic);
            // Set after the parent, so the recorded values stand as the local pose whatever
            // SetParent did to it.
            transform->SetLocalPosition(r.position);
            transform->SetLocalRotation(r.rotation);
            transform->SetLocalScale(r.scale);
            comps[i].push_back(transform);
            for (const ComponentRecord& c : r.components) {
                auto component = ComponentRegistry::Create(c.type);
                // Only an explicit false has an effect. It is applied before Attach, so the object
                // receives the component already disabled.
                if (c.enabled && !*c.enabled)
                    if (auto b = std::dynamic_pointer_cast<Behaviour>(component)) b->SetEnabled(false);
                go->Attach(component);
                comps[i].push_back(std::move(component));
            }
        }
        // Fields wait until every object and component exists, because a reference may point to a
        // later record.
        BuildReferences refs(*this, objects, comps);
        for (size_t i = 0; i < records_.size(); ++i) {
            const ObjectRecord& r = records_[i];
            for (size_t s = 0; s < comps[i].size(); ++s) {
                const JsonValue* fields = s == 0 ? r.transformFields : r.components[s - 1].fields;
                if (!fields) continue;
                JsonFieldReader reader(fields, source_,
                                       s == 0 ? r.transformFieldsPath : r.components[s - 1].fieldsPath, refs);
                comps[i][s]->Serialize(reader);
            }
        }
        for (size_t k = 0; k < roots.size(); ++k)
            if (records_[roots_[k]].active) roots[k]->SetActive(true);
    } catch (...) {
        // Backwards, so children go before their parents. Entries not reached before the failure
        // are null, and ones already destroyed are skipped.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (*it && !(*it)->IsDestroyed()) Object::DestroyImmediate(*it);
        throw;
    }
    return roots;
}

// ---- writing ----

namespace {

// Writes live objects as JSON nodes and answers the references the field writers meet. MapPaths
// has to run before WriteNode: a path is needed for the node itself and for references to objects
// not written yet.
class TreeWriter final : public ReferenceSink {
public:
    TreeWriter(TreeKind kind, std::vector<std::shared_ptr<Object>>* externals, bool rootsInWorldSpace,
               WrittenAssets* assets)
        : kind_(kind), externals_(externals), rootsInWorldSpace_(rootsInWorldSpace), assets_(assets) {}

    void MapPaths(const std::vector<GameObject*>& roots) {
        roots_.insert(roots.begin(), roots.end());
        if (kind_ == TreeKind::Template) {
            // The root's path is empty and its children's paths have no leading slash, which
            // matches how CheckReferences::Record starts at the template root.
            MapChildren(*roots[0], "");
            paths_[roots[0]] = "";
        } else {
            std::map<std::string, int> counts;
            for (GameObject* r : roots) {
                // Roots of the same name are numbered in the order given: two called Lamp get the
                // paths Lamp and Lamp[1].
                std::string p = Segment(r->name(), counts[r->name()]++);
                paths_[r] = p;
                MapChildren(*r, p + "/");
            }
        }
    }

    JsonValue WriteObject(const std::shared_ptr<GameObject>& target, JsonAllocator& alloc,
                          const std::string& where) override {
        if (IsNull(target)) return JsonValue(rapidjson::kNullType);
        JsonValue ref(rapidjson::kObjectType);
        auto it = paths_.find(target.get());
        // An object without a path is outside the written set. It becomes an external when the
        // caller gave a list for them, and an error otherwise.
        if (it == paths_.end()) return External(target, alloc, where);
        ref.AddMember("object", Text(it->second, alloc), alloc);
        return ref;
    }

    JsonValue WriteComponent(const std::shared_ptr<Component>& target, JsonAllocator& alloc,
                             const std::string& where) override {
        // A component that no longer belongs to an object cannot be named by a path, so it is
        // written as null, as a destroyed one is.
        if (IsNull(target) || !target->gameObject()) return JsonValue(rapidjson::kNullType);
        GameObject* owner = target->gameObject();
        auto it = paths_.find(owner);
        if (it == paths_.end()) return External(target, alloc, where);
        std::string type = ComponentRegistry::NameOf(*target);
        if (type.empty())
            throw AssetError(where, {}, "references a component of unregistered type " + TypeOf(*target));
        int index = 0;
        // Counts the components of the same registered name ahead of the target, just as the
        // reader counts when "component" is given: the second of two Light components gets index
        // 1.
        for (const auto& c : Components(*owner)) {
            if (c == target) break;
            if (ComponentRegistry::NameOf(*c) == type) ++index;
        }
        JsonValue ref(rapidjson::kObjectType);
        ref.AddMember("object", Text(it->second, alloc), alloc);
        ref.AddMember("component", Text(type, alloc), alloc);
        // The reader takes 0 for an absent index, so 0 need not be written.
        if (index > 0) ref.AddMember("index", index, alloc);
        return ref;
    }

    JsonValue WriteAsset(const std::shared_ptr<Object>& asset, JsonAllocator& alloc,
                         const std::string& where) override {
        if (IsNull(asset)) return JsonValue(rapidjson::kNullType);
        if (externals_) return External(asset, alloc, where);  // a copy shares the asset itself
        std::string name = StoredAssetName(*asset);
        if (name.empty())
            throw AssetError(
                where, {},
                "holds the " + AssetTypeName(TypeOfObject(*asset)) + " \"" + asset->name() +
                    "\", which was not loaded from an asset bundle or the resources directory, so "
                    "it has no stored name to write");
        // Reading finds an asset by its name alone, so two assets under one name could not be told
        // apart. Without an assets_ collection this is not checked.
        if (assets_ && !assets_->Add(name, asset))
            throw AssetError(
                where, {},
                "holds an asset stored as \"" + name + "\", a name another written asset already has");
        JsonValue ref(rapidjson::kObjectType);
        ref.AddMember("asset", Text(name, alloc), alloc);
        return ref;
    }

    // Writes one object and, through recursion, its children. `go` must have been given a path by
    // MapPaths, or at() throws. Errors name the object by that path, or by its own name for a
    // template's root, whose path is empty.
    JsonValue WriteNode(GameObject& go, JsonAllocator& alloc) {
        const std::string& path = paths_.at(&go);
        std::string where = "object \"" + (path.empty() ? go.name() : path) + "\"";
        JsonValue node(rapidjson::kObjectType);
        node.AddMember("name", Text(go.name(), alloc), alloc);
        // Values that equal a default are left out. The defaults tested in this method must agree
        // with those of ObjectRecord, since reading falls back on them for an absent key; a change
        // to one needs the same change to the other.
        if (!go.activeSelf()) node.AddMember("active", false, alloc);
        if (go.layer() != 0) node.AddMember("layer", go.layer(), alloc);
        if (go.tag() != "Untagged") node.AddMember("tag", Text(go.tag(), alloc), alloc);
        if (go.isStatic()) node.AddMember("static", true, alloc);

        Transform* t = go.transform();
        JsonValue tr(rapidjson::kObjectType);
        std::string ttype = ComponentRegistry::NameOf(*t);
        if (ttype.empty()) throw AssetError(where, {}, "transform of unregistered type " + TypeOf(*t));
        if (ttype != "Transform") tr.AddMember("type", Text(ttype, alloc), alloc);
        auto floats = [&](std::initializer_list<float> values) {
            JsonValue a(rapidjson::kArrayType);
            for (float f : values)
                a.PushBack(FloatToJson(f, alloc), alloc);
            return a;
        };
        // Lets a root that has a parent outside the written set keep its place once read without
        // that parent. Children stay local, and so does the scale, even for a root.
        bool world = rootsInWorldSpace_ && roots_.count(&go) > 0;
        Vector3 p = world ? t->position() : t->localPosition(), s = t->localScale();
        Quaternion q = world ? t->rotation() : t->localRotation();
        if (!(p == Vector3::zero())) tr.AddMember("position", floats({p.x, p.y, p.z}), alloc);
        if (!(q == Quaternion::identity())) tr.AddMember("rotation", floats({q.x, q.y, q.z, q.w}), alloc);
        if (!(s == Vector3::one())) tr.AddMember("scale", floats({s.x, s.y, s.z}), alloc);
        JsonValue tfields(rapidjson::kObjectType);
        JsonFieldWriter twriter(tfields, alloc, *this, where + " transform");
        t->Serialize(twriter);
        // AddMember moves the value and leaves `tfields` null, so the count has to be taken first.
        if (tfields.MemberCount() > 0) tr.AddMember("fields", tfields, alloc);
        if (tr.MemberCount() > 0) node.AddMember("transform", tr, alloc);

        JsonValue comps(rapidjson::kArrayType);
        for (const auto& c : Components(go)) {
            // The object's component list includes its transform, which has been written above,
            // and the reader refuses transform types among "components".
            if (c.get() == t) continue;
            std::string type = ComponentRegistry::NameOf(*c);
            if (type.empty())
                throw AssetError(where, {}, "has a component of unregistered type " + TypeOf(*c));
            JsonValue rec(rapidjson::kObjectType);
            rec.AddMember("type", Text(type, alloc), alloc);
            // The key is written for a disabled behaviour and for nothing else, since reading
            // rejects "enabled" on other components.
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled())
                rec.AddMember("enabled", false, alloc);
            JsonValue fields(rapidjson::kObjectType);
            JsonFieldWriter writer(fields, alloc, *this, where + " component " + type);
            c->Serialize(writer);
            if (fields.MemberCount() > 0) rec.AddMember("fields", fields, alloc);
            comps.PushBack(rec, alloc);
        }
        if (!comps.Empty()) node.AddMember("components", comps, alloc);

        JsonValue children(rapidjson::kArrayType);
        for (GameObject* child : Children(go))
            children.PushBack(WriteNode(*child, alloc), alloc);
        if (!children.Empty()) node.AddMember("children", children, alloc);
        return node;
    }

private:
    static std::string TypeOf(const Component& c) { return Demangle(typeid(c).name()); }

    // Index 0 is left out except for an empty name: a child without a name becomes [0], because an
    // empty path would mean the template root. A second Wheel becomes Wheel[1], while a name that
    // itself ends in [1] has its bracket escaped and is not taken for an index.
    static std::string Segment(const std::string& name, int index) {
        std::string s = EscapePathName(name);
        if (index > 0 || name.empty()) s += "[" + std::to_string(index) + "]";
        return s;
    }

    // Shared by MapChildren and WriteNode. Both must skip the same destroyed objects in the same
    // order, or the indexes in the paths would not match the children written.
    static std::vector<GameObject*> Children(const GameObject& go) {
        std::vector<GameObject*> out;
        Transform* t = go.transform();
        for (int i = 0; i < t->childCount(); ++i) {
            GameObject* c = t->GetChild(i)->gameObject();
            if (c && !c->IsDestroyed()) out.push_back(c);
        }
        return out;
    }

    // Also used to count component indexes, so a destroyed component is missing from both the
    // count and the output. The result holds shared pointers, which keep the components alive
    // while they are written.
    static std::vector<std::shared_ptr<Component>> Components(const GameObject& go) {
        std::vector<std::shared_ptr<Component>> out;
        for (const auto& c : go.components())
            if (!c->IsDestroyed()) out.push_back(c);
        return out;
    }

    void MapChildren(GameObject& go, const std::string& prefix) {
        // Counts start afresh for each parent, since an index tells apart siblings of one name and
        // nothing more.
        std::map<std::string, int> counts;
        for (GameObject* c : Children(go)) {
            std::string p = prefix + Segment(c->name(), counts[c->name()]++);
            paths_[c] = p;
            MapChildren(*c, p + "/");
        }
    }

    // Writes the target as a position in externals_, adding it on first use: the first outside
    // target gets 0, the next one 1, and a repeat reuses its number. The numbers hold only if
    // FromDocument is given the list in this same order.
    JsonValue External(const std::shared_ptr<Object>& target, JsonAllocator& alloc,
                       const std::string& where) {
        if (!externals_)
            throw AssetError(where, {},
                             "references \"" + target->name() + "\", which is outside the written objects");
        int index = -1;
        for (size_t i = 0; i < externals_->size(); ++i)
            if ((*externals_)[i] == target) index = static_cast<int>(i);
        if (index < 0) {
            index = static_cast<int>(externals_->size());
            externals_->push_back(target);
        }
        JsonValue ref(rapidjson::kObjectType);
        ref.AddMember("external", index, alloc);
        return ref;
    }

    TreeKind kind_;
    // Null when references to outside objects are errors and assets are written by stored name.
    // Otherwise borrowed from the caller and extended while writing.
    std::vector<std::shared_ptr<Object>>* externals_;
    bool rootsInWorldSpace_;
    WrittenAssets* assets_;
    std::set<const GameObject*> roots_;
    // Paths of the objects being written; an object missing from here counts as outside.
    std::unordered_map<const GameObject*, std::string> paths_;
};

}  // namespace

// Produces the document form that FromDocument reads. A template takes exactly one root, a scene
// any number, and no root may be null or destroyed. Pass `externals` to allow links to objects
// outside the roots, or null to make such links an error.
std::shared_ptr<rapidjson::Document> ObjectTree::Write(const std::vector<GameObject*>& roots, TreeKind kind,
                                                       const std::string& sceneName,
                                                       std::vector<std::shared_ptr<Object>>* externals,
                                                       bool rootsInWorldSpace, WrittenAssets* assets) {
    if (kind == TreeKind::Template && roots.size() != 1)
        throw std::invalid_argument("a template has exactly one root object");
    for (GameObject* r : roots)
        if (IsNull(r)) throw std::invalid_argument("cannot write a destroyed object");
    auto doc = std::make_shared<rapidjson::Document>();
    doc->SetObject();
    auto& alloc = doc->GetAllocator();
    TreeWriter writer(kind, externals, rootsInWorldSpace, assets);
    // Comes before the first WriteNode, so that an object early in the tree can refer to a later
    // one.
    writer.MapPaths(roots);
    doc->AddMember("format", kTemplateFormat, alloc);
    if (kind == TreeKind::Template) {
        doc->AddMember("root", writer.WriteNode(*roots[0], alloc), alloc);
    } else {
        doc->AddMember("scene", Text(sceneName, alloc), alloc);
        JsonValue list(rapidjson::kArrayType);
        for (GameObject* r : roots)
            list.PushBack(writer.WriteNode(*r, alloc), alloc);
        doc->AddMember("roots", list, alloc);
    }
    return doc;
}

// Serializes the document the tree was made from, not the records, so keys that were absent from
// it stay absent here.
std::string ObjectTree::ToJson(bool pretty) const {
    rapidjson::StringBuffer buf;
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
        w.SetIndent(' ', 2);
        // Puts arrays on one line, so a position takes one line and not one for each number.
        w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
        doc_->Accept(w);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        doc_->Accept(w);
    }
    std::string out(buf.GetString(), buf.GetSize());
    if (pretty) out += '\n';
    return out;
}

}  // namespace kestrel::detail
