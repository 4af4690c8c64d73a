/*
 * Decodes shader text and JSON materials and meshes into engine objects, and registers those
 * decoders by AssetKind. The JSON decoders parse into a local document, check each member they
 * read and pass it to the new object's setters, so an exception midway means the caller receives
 * no object. The errors raised here are AssetErrors that, for JSON, carry the source and the path
 * of the offending member, such as "submeshes[1][4]". A material depends on other assets: its
 * shader must already be known to Shader::Find, and its textures come through the AssetResolver.
 */
#include "engine/render/RenderAssets.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/io/Json.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace kestrel {

namespace {

using Value = rapidjson::Value;

// Parses into the caller's document (a moved rapidjson document trips over its own parse stack).
void ParseObject(rapidjson::Document& doc, std::string_view json, const std::string& source) {
    // The parser reports a byte offset, which TextPosition turns into a position in the text for
    // the message.
    if (auto err = ParseJson<rapidjson::kParseDefaultFlags>(doc, json))
        throw AssetError(
            source, "", "not JSON (" + TextPosition::Of(json, err->offset).ToString() + "): " + err->message);
    // Valid JSON such as [1, 2] stops here. Member relies on this, because FindMember may only be
    // called on an object.
    if (!doc.IsObject()) throw AssetError(source, "", "expected a JSON object");
}

// Reads a flat array of numbers whose length must divide evenly into groups of `multiple`. With 3,
// nine numbers pass and seven throw, as 7 % 3 is 1. An empty array passes for any group size, so
// callers that need values check the count themselves.
std::vector<float> Floats(const Value& v, const std::string& source, const std::string& path,
                          size_t multiple) {
    if (!v.IsArray()) throw AssetError(source, path, "expected an array of numbers");
    std::vector<float> out;
    out.reserve(v.Size());
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        if (!v[i].IsNumber())
            throw AssetError(source, path + "[" + std::to_string(i) + "]", "expected a number");
        const double d = v[i].GetDouble();
        // Tested as a double, before the cast, since a value such as 1e39 does not fit a float.
        // Written as a negated "<=" so that a NaN, for which every comparison is false, would be
        // refused too.
        if (!(std::abs(d) <= std::numeric_limits<float>::max()))
            throw AssetError(source, path + "[" + std::to_string(i) + "]", "is outside the range of a float");
        out.push_back(static_cast<float>(d));
    }
    if (out.size() % multiple != 0)
        throw AssetError(source, path,
                         "needs a multiple of " + std::to_string(multiple) + " numbers, has " +
                             std::to_string(out.size()));
    return out;
}

Vector4 Vec4(const Value& v, const std::string& source, const std::string& path) {
    // A group size of 1 lets any length through, so that three or eight numbers get the plainer
    // message below.
    auto f = Floats(v, source, path, 1);
    if (f.size() != 4) throw AssetError(source, path, "expected 4 numbers");
    return {f[0], f[1], f[2], f[3]};
}

// Returns null for an absent member, which callers use to tell optional members from wrong ones.
// The pointer leads into the document and is valid only as long as that lives. `obj` must be an
// object.
const Value* Member(const Value& obj, const char* name) {
    auto it = obj.FindMember(name);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// Bind poses (16 numbers a bone, column-major) and, both or neither, bone indices (4 integers a
// vertex, each below the bind pose count) and weights (4 numbers a vertex, not negative, not all 0,
// normalised to sum 1).
void ReadSkin(const Value& doc, Mesh& mesh, size_t count, const std::string& source) {
    std::vector<Matrix4x4> bind;
    if (const Value* b = Member(doc, "bindposes")) {
        // The size is checked before Floats runs, so an oversized array is refused without being
        // converted.
        if (b->IsArray() && b->Size() > static_cast<rapidjson::SizeType>(kMaxBones) * 16)
            throw AssetError(source, "bindposes", "more than " + std::to_string(kMaxBones) + " bones");
        auto f = Floats(*b, source, "bindposes", 16);
        bind.resize(f.size() / 16);
        // The file stores columns one after another while the matrix is addressed as (row,
        // column). For bone 1, column 3, row 0 the source is f[16 + 12 + 0], that is f[28].
        for (size_t i = 0; i < bind.size(); ++i)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    bind[i](r, c) = f[i * 16 + static_cast<size_t>(c) * 4 + static_cast<size_t>(r)];
    }
    const Value* indices = Member(doc, "boneIndices");
    const Value* weights = Member(doc, "boneWeights");
    // The two negations turn the pointers into booleans, so the test is true when exactly one is
    // present. The error path names the absent member and the message names the one that needs it.
    if (!indices != !weights)
        throw AssetError(
            source, indices ? "boneWeights" : "boneIndices",
            std::string("missing: ") + (indices ? "boneIndices" : "boneWeights") + " needs it (4 a vertex)");
    std::vector<BoneWeight> bw;
    if (indices) {
        if (!indices->IsArray()) throw AssetError(source, "boneIndices", "expected an array of bone indices");
        // Once this and the weight count below hold, the index v * 4 + k in the loop stays inside
        // both arrays.
        if (indices->Size() != count * 4)
            throw AssetError(source, "boneIndices",
                             "has " + std::to_string(indices->Size()) + " indices for " +
                                 std::to_string(count) + " vertices (4 a vertex)");
        auto w = Floats(*weights, source, "boneWeights", 4);
        if (w.size() != count * 4)
            throw AssetError(source, "boneWeights",
                             "has " + std::to_string(w.size()) + " weights for " + std::to_string(count) +
                                 " vertices (4 a vertex)");
        bw.resize(count);
        for (size_t v = 0; v < count; ++v) {
            int idx[4];
            float sum = 0;
            for (size_t k = 0; k < 4; ++k) {
                const size_t at = v * 4 + k;
                const Value& i = (*indices)[static_cast<rapidjson::SizeType>(at)];
                // Indices must be JSON integers: 1.0 is parsed as a double and is refused, as is
                // -1.
                if (!i.IsInt() || i.GetInt() < 0)
                    throw AssetError(source, "boneIndices[" + std::to_string(at) + "]",
                                     "expected a bone index");
                // With two bind poses only bones 0 and 1 pass, and without "bindposes" no index
                // does. The rule also holds for a slot whose weight is 0, so unused slots still
                // need a valid bone.
                if (static_cast<size_t>(i.GetInt()) >= bind.size())
                    throw AssetError(source, "boneIndices[" + std::to_string(at) + "]",
                                     "bone " + std::to_string(i.GetInt()) + " is not below the " +
                                         std::to_string(bind.size()) + " bind poses");
                if (w[at] < 0)
                    throw AssetError(source, "boneWeights[" + std::to_string(at) + "]", "is negative");
                idx[k] = i.GetInt();
                sum += w[at];
            }
            // Each weight fits a float, but their sum may not: 3e38 + 3e38 becomes infinity, and
            // dividing by it would turn the weights into 0.
            if (!std::isfinite(sum))
                throw AssetError(source, "boneWeights[" + std::to_string(v * 4) + "]",
                                 "the weights of vertex " + std::to_string(v) + " do not sum to a float");
            // Four zero weights would make the division below 0 / 0 and store NaN.
            if (!(sum > 0))
                throw AssetError(source, "boneWeights[" + std::to_string(v * 4) + "]",
                                 "vertex " + std::to_string(v) + " has no weight above 0");
            BoneWeight& b = bw[v];
            b.boneIndex0 = idx[0];
            b.boneIndex1 = idx[1];
            b.boneIndex2 = idx[2];
            b.boneIndex3 = idx[3];
            // Weights 2, 1, 1, 0 have the sum 4 and are stored as 0.5, 0.25, 0.25, 0.
            b.weight0 = w[v * 4] / sum;
            b.weight1 = w[v * 4 + 1] / sum;
            b.weight2 = w[v * 4 + 2] / sum;
            b.weight3 = w[v * 4 + 3] / sum;
        }
    }
    // Both setters run even for a mesh without skin data, then with empty vectors. An
    // invalid_argument from either one is reported under "bindposes".
    try {
        mesh.SetBindposes(std::move(bind));
        mesh.SetBoneWeights(std::move(bw));
    } catch (const std::invalid_argument& e) {
        throw AssetError(source, "bindposes", e.what());
    }
}

}  // namespace

// Translates the parser's ShaderFormatError into the AssetError used by the other decoders,
// keeping its message unchanged. Other exceptions pass through.
std::shared_ptr<Shader> RenderAssets::DecodeShader(std::string_view text, const std::string& source) {
    try {
        return Shader::Parse(std::string(text), source);
    } catch (const ShaderFormatError& e) {
        throw AssetError(e.what());
    }
}

// Builds a material from its JSON. The shader is resolved first because the Material is
// constructed from it; the remaining members are optional. Unknown members at the top level are
// ignored. `assets` may be null, in which case a material that names a texture is refused.
std::shared_ptr<Material> RenderAssets::DecodeMaterial(std::string_view json, const std::string& source,
                                                       AssetResolver* assets) {
    rapidjson::Document doc;
    ParseObject(doc, json, source);
    const Value* shaderName = Member(doc, "shader");
    if (!shaderName || !shaderName->IsString())
        throw AssetError(source, "shader", "expected the shader's name");
    auto shader = Shader::Find(shaderName->GetString());
    if (!shader)
        throw AssetError(source, "shader",
                         std::string("no shader named \"") + shaderName->GetString() + "\"");
    auto m = std::make_shared<Material>(shader);
    if (const Value* n = Member(doc, "name")) {
        if (!n->IsString()) throw AssetError(source, "name", "expected a string");
        m->SetName(n->GetString());
    }
    if (const Value* q = Member(doc, "renderQueue")) {
        // IsInt is tested first because GetInt may only be called on an integer value; 2000.0
        // counts as a double and is refused.
        if (!q->IsInt() || q->GetInt() < -1 || q->GetInt() > 5000)
            throw AssetError(source, "renderQueue", "expected -1 or a queue from 0 to 5000");
        m->SetRenderQueue(q->GetInt());
    }
    if (const Value* k = Member(doc, "keywords")) {
        if (!k->IsArray()) throw AssetError(source, "keywords", "expected an array of strings");
        for (rapidjson::SizeType i = 0; i < k->Size(); ++i) {
            if (!(*k)[i].IsString())
                throw AssetError(source, "keywords[" + std::to_string(i) + "]", "expected a string");
            m->EnableKeyword((*k)[i].GetString());
        }
    }
    // Walks one optional group of named properties and hands `apply` the name, the value and a
    // path for errors, such as "floats.gloss" for the member "gloss". An absent group is skipped,
    // while one that is not an object throws.
    auto eachMember = [&](const char* group, auto&& apply) {
        const Value* g = Member(doc, group);
        if (!g) return;
        if (!g->IsObject()) throw AssetError(source, group, "expected an object");
        for (auto it = g->MemberBegin(); it != g->MemberEnd(); ++it)
            apply(std::string(it->name.GetString()), it->value,
                  std::string(group) + "." + it->name.GetString());
    };
    eachMember("floats", [&](const std::string& name, const Value& v, const std::string& path) {
        if (!v.IsNumber()) throw AssetError(source, path, "expected a number");
        m->SetFloat(name, v.GetFloat());
    });
    eachMember("colors", [&](const std::string& name, const Value& v, const std::string& path) {
        Vector4 c = Vec4(v, source, path);
        m->SetColor(name, Color(c.x, c.y, c.z, c.w));
    });
    eachMember("vectors", [&](const std::string& name, const Value& v, const std::string& path) {
        m->SetVector(name, Vec4(v, source, path));
    });
    eachMember("textures", [&](const std::string& name, const Value& v, const std::string& path) {
        // An explicit null still calls SetTexture, unlike a property left out of the group, and
        // needs no resolver.
        if (v.IsNull()) {
            m->SetTexture(name, nullptr);
            return;
        }
        if (!v.IsObject())
            throw AssetError(source, path, "expected null or {\"asset\": name, \"scale\", \"offset\"}");
        // Keys are checked strictly here, so a misspelt "ofset" is an error instead of a silently
        // missing offset.
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            std::string key = it->name.GetString();
            if (key != "asset" && key != "scale" && key != "offset")
                throw AssetError(source, path + "." + key, "unknown key");
        }
        const Value* a = Member(v, "asset");
        if (!a || !a->IsString() || a->GetStringLength() == 0)
            throw AssetError(source, path + ".asset", "expected the texture's asset name");
        std::string assetName = a->GetString();
        // Tested only once a texture is really named, so materials without textures, or with null
        // ones, decode without a resolver.
        if (!assets)
            throw AssetError(
                source, path + ".asset",
                "cannot look up texture \"" + assetName +
                    "\": only materials loaded from an asset bundle or the resources directory may "
                    "name textures");
        std::shared_ptr<Object> found;
        // A failure while loading the texture is wrapped with this material's source and slot, so
        // the message shows which reference led to it.
        try {
            found = assets->Resolve(assetName);
        } catch (const std::exception& e) {
            throw AssetError(source, path + ".asset",
                             "cannot load texture \"" + assetName + "\": " + e.what());
        }
        if (IsNull(found))
            throw AssetError(source, path + ".asset",
                             "no asset \"" + assetName + "\" in " + assets->Describe());
        // The lookup goes by name alone and may return another kind of object, which makes this
        // cast null.
        auto texture = std::dynamic_pointer_cast<Texture>(found);
        if (!texture)
            throw AssetError(source, path + ".asset", "asset \"" + assetName + "\" is not a texture");
        m->SetTexture(name, texture);
        // Returns false and leaves `out` alone when the key is absent, so the setters below are
        // skipped and the material keeps the scale or offset it has. A present key with anything
        // but two numbers throws.
        auto pair = [&](const char* key, Vector2& out) {
            const Value* p = Member(v, key);
            if (!p) return false;
            auto f = Floats(*p, source, path + "." + key, 1);
            if (f.size() != 2) throw AssetError(source, path + "." + key, "expected 2 numbers");
            out = {f[0], f[1]};
            return true;
        };
        if (Vector2 scale; pair("scale", scale)) m->SetTextureScale(name, scale);
        if (Vector2 offset; pair("offset", offset)) m->SetTextureOffset(name, offset);
    });
    return m;
}

// Builds a mesh from its JSON. Vertices are read first because their count is what every other
// vertex array is measured against. Skin data, submeshes, bounds and the upload follow in that
// order. Only "vertices" and a non-empty "submeshes" are required.
std::shared_ptr<Mesh> RenderAssets::DecodeMesh(std::string_view json, const std::string& source) {
    rapidjson::Document doc;
    ParseObject(doc, json, source);
    auto mesh = std::make_shared<Mesh>();
    if (const Value* n = Member(doc, "name")) {
        if (!n->IsString()) throw AssetError(source, "name", "expected a string");
        mesh->SetName(n->GetString());
    }
    const Value* v = Member(doc, "vertices");
    if (!v) throw AssetError(source, "vertices", "missing");
    auto pos = Floats(*v, source, "vertices", 3);
    // Exact, since Floats has refused lengths that are not a multiple of 3: twelve numbers give
    // four vertices.
    size_t count = pos.size() / 3;
    // Reads an optional array with `width` numbers a vertex. Absent gives an empty vector, and a
    // count that differs from the vertices throws: for four vertices, a "uv" of six numbers has 6
    // / 2 = 3 entries and is refused. A non-empty result therefore holds exactly count * width
    // numbers, which the loops below index without further checks.
    auto stream = [&](const char* name, size_t width) -> std::vector<float> {
        const Value* s = Member(doc, name);
        if (!s) return {};
        auto f = Floats(*s, source, name, width);
        if (f.size() / width != count)
            throw AssetError(source, name,
                             "has " + std::to_string(f.size() / width) + " entries for " +
                                 std::to_string(count) + " vertices");
        return f;
    };
    std::vector<Vector3> p(count), nrm;
    for (size_t i = 0; i < count; ++i)
        p[i] = {pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]};
    mesh->SetVertices(std::move(p));
    // Empty means the stream is absent or the mesh has no vertices; in both cases the setter is
    // not called.
    if (auto f = stream("normals", 3); !f.empty()) {
        for (size_t i = 0; i < count; ++i)
            nrm.push_back({f[i * 3], f[i * 3 + 1], f[i * 3 + 2]});
        mesh->SetNormals(std::move(nrm));
    }
    if (auto f = stream("tangents", 4); !f.empty()) {
        std::vector<Vector4> t;
        for (size_t i = 0; i < count; ++i)
            t.push_back({f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]});
        mesh->SetTangents(std::move(t));
    }
    if (auto f = stream("colors", 4); !f.empty()) {
        std::vector<Color> c;
        for (size_t i = 0; i < count; ++i)
            c.push_back({f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]});
        mesh->SetColors(std::move(c));
    }
    for (const char* uvName : {"uv", "uv2"}) {
        if (auto f = stream(uvName, 2); !f.empty()) {
            std::vector<Vector2> uv;
            for (size_t i = 0; i < count; ++i)
                uv.push_back({f[i * 2], f[i * 2 + 1]});
            // Compared as a std::string because == on two char pointers would compare addresses,
            // not text.
            if (std::string(uvName) == "uv")
                mesh->SetUVs(std::move(uv));
            else
                mesh->SetUV2s(std::move(uv));
        }
    }
    ReadSkin(doc, *mesh, count, source);
    const Value* subs = Member(doc, "submeshes");
    // At least one submesh must be listed, but an inner array may be empty here: [[]] goes on to
    // SetTriangles with no indices.
    if (!subs || !subs->IsArray() || subs->Size() == 0)
        throw AssetError(source, "submeshes", "expected an array of index arrays");
    // The count is set before the loop, which then fills the submeshes by number.
    mesh->SetSubMeshCount(static_cast<int>(subs->Size()));
    for (rapidjson::SizeType s = 0; s < subs->Size(); ++s) {
        std::string path = "submeshes[" + std::to_string(s) + "]";
        const Value& list = (*subs)[s];
        if (!list.IsArray()) throw AssetError(source, path, "expected an array of indices");
        std::vector<uint32_t> idx;
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            // IsUint refuses negative numbers, fractions and values above 4294967295, so GetUint
            // loses nothing.
            if (!list[i].IsUint())
                throw AssetError(source, path + "[" + std::to_string(i) + "]", "expected an index");
            idx.push_back(list[i].GetUint());
        }
        // The mesh's own objection to the indices is reported under the submesh being filled, such
        // as "submeshes[1]".
        try {
            mesh->SetTriangles(std::move(idx), static_cast<int>(s), false);
        } catch (const std::invalid_argument& e) {
            throw AssetError(source, path, e.what());
        }
    }
    // Done once after the last submesh, when all vertices and indices are in place.
    mesh->RecalculateBounds();
    // A missing "readable" counts as true. The upload comes last, after the setters and the bounds
    // calculation have finished with the mesh data.
    if (const Value* r = Member(doc, "readable")) {
        if (!r->IsBool()) throw AssetError(source, "readable", "expected true or false");
        if (!r->GetBool()) mesh->UploadMeshData(true);
    }
    return mesh;
}

// Installs one decoder for each of the three asset kinds, to be called before assets of these
// kinds are decoded through AssetDecoders.
void RenderAssets::Register() {
    // Gives a view of the payload's bytes without copying, so it must not outlive the payload. The
    // decoders capture this lambda by value because they remain registered after Register returns.
    auto text = [](const AssetPayload& p) {
        return std::string_view(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size());
    };
    AssetDecoders::Register(AssetKind::Shader, [text](const AssetPayload& p) -> std::shared_ptr<Object> {
        return DecodeShader(text(p), p.Source());
    });
    AssetDecoders::Register(AssetKind::Material, [text](const AssetPayload& p) -> std::shared_ptr<Object> {
        auto m = DecodeMaterial(text(p), p.Source(), p.assets);
        // The payload's short name replaces any "name" from the JSON, which therefore lasts only
        // when DecodeMaterial is called directly. Meshes are treated the same way, whereas a
        // shader is returned as parsed.
        m->SetName(p.shortName);
        return m;
    });
    AssetDecoders::Register(AssetKind::Mesh, [text](const AssetPayload& p) -> std::shared_ptr<Object> {
        auto m = DecodeMesh(text(p), p.Source());
        m->SetName(p.shortName);
        return m;
    });
}

}  // namespace kestrel
