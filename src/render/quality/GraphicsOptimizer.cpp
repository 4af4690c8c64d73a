/*
 * Cuts the drawing cost of a loaded scene along two separate paths. StaticBatchingCombine sorts
 * the meshes below a root into groups by vertex layout, strips channels that no object found there
 * needs, batches the groups and ends with AddLODs. OptimizeGrass clears earlier combined grass,
 * makes sure the shader table exists, then has CombineGrassMeshes sort the patches by material and
 * light map, cut them with SplitParts and merge them with GetCombinedMeshes. The hooks and the
 * shader table are process-wide state, so a hook must be set before the call that uses it.
 */
#include "render/quality/GraphicsOptimizer.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/StaticBatching.h"
#include "engine/render/Texture2D.h"

namespace ardenvale {

namespace {

// Layer numbers of the scene data (the pipeline's LayerUtil holds the same values).
constexpr int kLayerDefault = 0;
constexpr int kLayerVegetation = 14;
constexpr int kLayerScene = 16;
constexpr int kLayerReflect = 27;

// The shift is done unsigned because layer 31 would not fit a signed int; layer 16 gives 65536.
constexpr int Bit(int layer) {
    return static_cast<int>(1u << static_cast<unsigned>(layer));
}

GraphicsOptimizer::LODRegistrar& Registrar() {
    static GraphicsOptimizer::LODRegistrar r;
    return r;
}
GraphicsOptimizer::ShaderFinder& Finder() {
    static GraphicsOptimizer::ShaderFinder f;
    return f;
}
GraphicsOptimizer::GrassHooks& Grass() {
    static GraphicsOptimizer::GrassHooks g;
    return g;
}

// An empty finder falls back to the engine's own lookup. Results are kept in the replacement
// table, so a finder set later has no effect until that table is rebuilt.
std::shared_ptr<kestrel::Shader> FindShader(const std::string& name) {
    return Finder() ? Finder()(name) : kestrel::Shader::Find(name);
}

const std::pair<const char*, const char*> kGrassShaders[] = {
    {"Prismwork/Nature/Grass (Transparent Cutout)",
     "Hidden/Prismwork/Nature/CombinedGrass (Transparent Cutout)"},
    {"Prismwork/Nature/Grass (Transparent)", "Hidden/Prismwork/Nature/CombinedGrass (Transparent)"},
};

// A grass mesh the combining can take: 4 or 8 vertices, a colour and a uv for each, and at most
// 6 indices per 4 vertices (the index array holds vertexCount / 2 * 3 entries).
bool IsGrassMesh(const kestrel::Mesh& mesh) {
    int n = mesh.vertexCount();
    if (n != 4 && n != 8) return false;
    if (static_cast<int>(mesh.colors().size()) != n || static_cast<int>(mesh.uv().size()) != n) return false;
    auto tris = mesh.triangles();
    // Four vertices allow 6 indices and eight allow 12. The same ratio sizes the index room in
    // GetCombinedMeshes, so a mesh accepted here does not make it throw.
    if (static_cast<int>(tris.size()) > n / 2 * 3) return false;
    // An index past the mesh's own vertices would, once shifted by the vertex base, point into a
    // neighbouring patch.
    for (auto i : tris)
        if (i >= static_cast<uint32_t>(n)) return false;
    return true;
}

}  // namespace

int GraphicsOptimizer::combineLayerMask = Bit(kLayerDefault) | Bit(kLayerScene) | Bit(kLayerReflect);
std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<kestrel::Shader>>>
    GraphicsOptimizer::_replacementShaders;

void GraphicsOptimizer::SetLODRegistrar(LODRegistrar registrar) {
    Registrar() = std::move(registrar);
}
void GraphicsOptimizer::SetShaderFinder(ShaderFinder finder) {
    Finder() = std::move(finder);
}
void GraphicsOptimizer::SetGrassHooks(GrassHooks hooks) {
    Grass() = std::move(hooks);
}

void GraphicsOptimizer::ResetForTests() {
    _replacementShaders.reset();
    combineLayerMask = Bit(kLayerDefault) | Bit(kLayerScene) | Bit(kLayerReflect);
    Registrar() = nullptr;
    Finder() = nullptr;
    Grass() = {};
}

// ---- static batching ----

void GraphicsOptimizer::StaticBatchingCombine(kestrel::GameObject& root) {
    // Meshes in first-met order, so the groups and their objects come out the same every run.
    std::vector<std::pair<std::shared_ptr<kestrel::Mesh>, MeshInfo>> infos;
    for (auto& filter : root.GetComponentsInChildren<kestrel::MeshFilter>()) {
        auto& mesh = filter->sharedMesh;
        if (!mesh || mesh->IsDestroyed() || !mesh->isReadable()) continue;
        kestrel::GameObject* obj = filter->gameObject();
        // Masking with 31 keeps the shift within the 32 bits of the mask. An object skipped here
        // adds nothing to its mesh's layout.
        if ((combineLayerMask & Bit(obj->layer() & 31)) == 0) continue;
        if (obj->CompareTag("NotCombine")) continue;
        auto renderer = obj->GetComponent<kestrel::MeshRenderer>();
        if (!renderer) continue;
        auto material = renderer->sharedMaterial();
        if (!material) continue;

        // The search compares pointers, so two equal meshes stored separately get separate
        // entries. The pointer into infos is looked up afresh for each filter because emplace_back
        // may move the elements.
        MeshInfo* info = nullptr;
        for (auto& [m, i] : infos)
            if (m == mesh) info = &i;
        if (!info) {
            infos.emplace_back(mesh, MeshInfo{});
            info = &infos.back().second;
            if (!mesh->colors().empty()) info->layout |= Layout_Color;
        }
        int& layout = info->layout;
        // Flags are only ever added, so one object that needs normals keeps them for the others
        // sharing the mesh. Index -1 keeps normals, tangents and second uvs where the mesh has
        // them.
        if (renderer->lightmapIndex == -1) {
            if (!mesh->normals().empty()) layout |= Layout_Normal;
            if (!mesh->tangents().empty()) layout |= Layout_Tangent;
            if (!mesh->uv2().empty()) layout |= Layout_UV2;
        } else {
            // A light-mapped object needs the second uvs, but normals and tangents only when its
            // shader name starts with the normal-map prefix. A coloured mesh used by one such
            // object gets 1 + 16 = 17 under another shader, and 1 + 16 + 2 + 4 = 23 under a
            // normal-map shader.
            layout |= Layout_UV2;
            bool missing = (layout & Layout_Normal) == 0 || (layout & Layout_Tangent) == 0;
            auto& shader = material->shader();
            if (missing && shader && shader->name().rfind("Prismwork/Normalmap/", 0) == 0)
                layout |= Layout_Normal | Layout_Tangent;
        }
        info->gameObjects.push_back(obj->ref());
    }

    std::map<int, std::vector<std::shared_ptr<kestrel::GameObject>>> groups;
    for (auto& [mesh, info] : infos) {
        // Stripping waits until the whole hierarchy has been walked, since a later object could
        // still add a flag. It changes the shared mesh itself, so other users of that mesh lose
        // the channel too.
        if ((info.layout & Layout_Normal) == 0 && !mesh->normals().empty()) mesh->SetNormals({});
        if ((info.layout & Layout_Tangent) == 0 && !mesh->tangents().empty()) mesh->SetTangents({});
        auto& group = groups[info.layout];
        group.insert(group.end(), info.gameObjects.begin(), info.gameObjects.end());
    }
    for (auto& [layout, objects] : groups) {
        if (objects.size() < 2) continue;
        auto batchRoot = kestrel::GameObject::Create(std::to_string(layout));
        batchRoot->transform()->SetParent(root.transform(), false);
        kestrel::StaticBatchingUtility::Combine(objects);
    }
    AddLODs(root);
}

void GraphicsOptimizer::AddLODs(kestrel::GameObject& root) {
    auto cameraObject = kestrel::GameObject::Find("NormCamera");
    if (!cameraObject) return;
    auto camera = cameraObject->GetComponent<kestrel::Camera>();
    if (!camera) return;
    // The distances are zeroed even when no registrar is set.
    auto distances = camera->layerCullDistances;
    distances.fill(0);
    camera->layerCullDistances = distances;
    if (Registrar()) Registrar()(*cameraObject, root);
}

// ---- grass ----

void GraphicsOptimizer::OptimizeGrass(kestrel::GameObject& root) {
    // Old results go first, so a repeated run does not stack new grass on top of them.
    // CombineGrassMeshes makes a fresh mesh and material for each combined object, so destroying
    // these does not touch the source patches' assets.
    if (Grass().combined) {
        for (auto& obj : Grass().combined(root)) {
            if (kestrel::IsNull(obj)) continue;
            if (auto filter = obj->GetComponent<kestrel::MeshFilter>(); filter && filter->sharedMesh)
                kestrel::Object::DestroyImmediate(filter->sharedMesh);
            if (auto renderer = obj->GetComponent<kestrel::MeshRenderer>())
                if (auto material = renderer->sharedMaterial()) kestrel::Object::DestroyImmediate(material);
            kestrel::Object::DestroyImmediate(obj);
        }
    }
    if (!_replacementShaders) InitReplacementGrassShaders();
    CombineGrassMeshes(root);
}

void GraphicsOptimizer::InitReplacementGrassShaders() {
    _replacementShaders =
        std::make_unique<std::unordered_map<std::string, std::shared_ptr<kestrel::Shader>>>();
    // A shader that cannot be found is still entered, as null, and is not searched for again while
    // the table lives.
    for (auto& [grass, combined] : kGrassShaders)
        (*_replacementShaders)[grass] = FindShader(combined);
}

std::shared_ptr<kestrel::Shader> GraphicsOptimizer::GetReplacementShader(const std::string& name) {
    if (!_replacementShaders) return nullptr;
    auto it = _replacementShaders->find(name);
    return it == _replacementShaders->end() ? nullptr : it->second;
}

// Fills parts greedily in list order, so each part is a contiguous run. With 5001 patches of 4
// vertices, the first 5000 reach 20000 and the next would make 20004, so the parts are {0, 5000,
// 20000} and {5000, 1, 4}. Every entry must have a mesh.
std::vector<GraphicsOptimizer::CombinePart> GraphicsOptimizer::SplitParts(
    const std::vector<CombineInfo>& combine) {
    std::vector<CombinePart> parts;
    CombinePart part;
    for (int i = 0; i < static_cast<int>(combine.size()); ++i) {
        int n = combine[i]._mesh->vertexCount();
        // The length test stops an oversized first mesh from pushing an empty part.
        if (part._length > 0 && part._maxVertices + n > kMaxCombinedVertices) {
            parts.push_back(part);
            part = CombinePart{i, 0, 0};
        }
        part._length++;
        part._maxVertices += n;
    }
    if (part._length > 0) parts.push_back(part);
    return parts;
}

// Works in two passes: patches are first sorted by material and light map, then a new object is
// built per part. The replacement table must exist by then, which OptimizeGrass sees to.
void GraphicsOptimizer::CombineGrassMeshes(kestrel::GameObject& root) {
    const auto& lightmaps = kestrel::LightmapSettings::lightmaps;
    if (lightmaps.empty()) {
        kestrel::Debug::LogWarning("Grass Combing need the baked lightmaps!...没有烘焙图");
        return;
    }
    if (!Grass().details) return;

    struct Entry {
        std::shared_ptr<kestrel::MeshFilter> filter;
        std::shared_ptr<kestrel::MeshRenderer> renderer;
    };
    struct ByLightmap {
        int lightmapIndex;
        std::vector<Entry> entries;
    };
    // Materials, and their light maps, in the order first met.
    std::vector<std::pair<std::shared_ptr<kestrel::Material>, std::vector<ByLightmap>>> pairs;
    for (auto& obj : Grass().details(root)) {
        if (kestrel::IsNull(obj)) continue;
        auto filter = obj->GetComponent<kestrel::MeshFilter>();
        auto renderer = obj->GetComponent<kestrel::MeshRenderer>();
        if (!filter || !renderer) continue;
        auto material = renderer->sharedMaterial();
        if (!material) continue;
        int index = renderer->lightmapIndex;
        // The index later selects an entry of lightmaps, so it must lie in range. One bad index
        // abandons the whole run before any object is created, whereas an unsuitable mesh costs
        // only its own patch.
        if (index < 0 || index >= static_cast<int>(lightmaps.size())) {
            kestrel::Debug::LogError("Invalid lightmap index: " + obj->name());
            return;
        }
        if (!filter->sharedMesh || !IsGrassMesh(*filter->sharedMesh)) {
            kestrel::Debug::LogError("Invalid grass mesh: " + obj->name());
            continue;
        }
        // byMaterial points into pairs and slot into that list; both are used up before the next
        // patch can make either vector grow.
        std::vector<ByLightmap>* byMaterial = nullptr;
        for (auto& [m, list] : pairs)
            if (m == material) byMaterial = &list;
        if (!byMaterial) byMaterial = &pairs.emplace_back(material, std::vector<ByLightmap>{}).second;
        ByLightmap* slot = nullptr;
        for (auto& b : *byMaterial)
            if (b.lightmapIndex == index) slot = &b;
        if (!slot) slot = &byMaterial->emplace_back(ByLightmap{index, {}});
        slot->entries.push_back({filter, renderer});
    }

    for (auto& [source, byMaterial] : pairs) {
        for (auto& [index, entries] : byMaterial) {
            std::vector<CombineInfo> combine;
            combine.reserve(entries.size());
            for (auto& e : entries)
                combine.push_back({e.filter->sharedMesh, e.filter->transform()->localToWorldMatrix(),
                                   e.renderer->lightmapScaleOffset});
            for (auto& part : SplitParts(combine)) {
                auto obj = kestrel::GameObject::Create("__CombinedMeshes__");
                if (Grass().addCombinedMarker) Grass().addCombinedMarker(*obj, index);
                // The vegetation layer is not in the default combineLayerMask, so
                // StaticBatchingCombine passes these objects by.
                obj->SetLayer(kLayerVegetation);
                // GetCombinedMeshes bakes world-space positions, so an offset on this object would
                // shift the grass.
                obj->transform()->SetParent(root.transform(), true);
                auto filter = obj->AddComponent<kestrel::MeshFilter>();
                filter->sharedMesh =
                    GetCombinedMeshes(combine, part._startIndex, part._length, part._maxVertices);
                filter->sharedMesh->SetName("CombinedMesh");
                auto renderer = obj->AddComponent<kestrel::MeshRenderer>();
                renderer->lightmapIndex = index;
                auto shader =
                    GetReplacementShader(source->shader() ? source->shader()->name() : std::string());
                auto material = std::make_shared<kestrel::Material>(shader);
                material->SetName(source->name());
                material->SetTexture("_MainTex", source->mainTexture());
                material->SetTexture("_LightMap", lightmaps[index].lightmapColor);
                if (source->HasProperty("_Cutoff"))
                    material->SetFloat("_Cutoff", source->GetFloat("_Cutoff"));
                if (source->HasProperty("_IllumColor"))
                    material->SetColor("_IllumColor", source->GetColor("_IllumColor"));
                renderer->SetSharedMaterial(material);
                // The object starts inactive, so the combined hook has to list inactive objects
                // for a later run to find and destroy it.
                obj->SetActive(false);
            }
        }
    }
}

std::shared_ptr<kestrel::Mesh> GraphicsOptimizer::GetCombinedMeshes(const std::vector<CombineInfo>& combine,
                                                                    int startIndex, int length,
                                                                    int maxVertices) {
    if (startIndex < 0 || length < 0 || maxVertices < 0 ||
        static_cast<size_t>(startIndex) + static_cast<size_t>(length) > combine.size())
        throw std::invalid_argument("GraphicsOptimizer.GetCombinedMeshes: the run lies outside the list");
    std::vector<kestrel::Vector3> positions;
    std::vector<kestrel::Color> colors;
    std::vector<kestrel::Vector2> uvs, uv2s;
    positions.reserve(maxVertices);
    colors.reserve(maxVertices);
    uvs.reserve(maxVertices);
    uv2s.reserve(maxVertices);
    std::vector<uint32_t> indices;
    const size_t indexRoom = static_cast<size_t>(maxVertices / 2) * 3;
    indices.reserve(indexRoom);

    uint32_t vertexBase = 0;
    for (int e = startIndex; e < startIndex + length; ++e) {
        const CombineInfo& info = combine[e];
        const kestrel::Mesh& mesh = *info._mesh;
        int n = mesh.vertexCount();
        // The checks come before the mesh's data is appended, and the combined mesh is created
        // after the loop, so a throw leaves no partial mesh behind.
        if (positions.size() + n > static_cast<size_t>(maxVertices))
            throw std::invalid_argument("GraphicsOptimizer.GetCombinedMeshes: the run holds more than " +
                                        std::to_string(maxVertices) + " vertices");
        if (static_cast<int>(mesh.colors().size()) != n || static_cast<int>(mesh.uv().size()) != n)
            throw std::invalid_argument("GraphicsOptimizer.GetCombinedMeshes: mesh \"" + mesh.name() +
                                        "\" lacks a colour or uv per vertex");
        auto tris = mesh.triangles();
        if (indices.size() + tris.size() > indexRoom)
            throw std::invalid_argument("GraphicsOptimizer.GetCombinedMeshes: mesh \"" + mesh.name() +
                                        "\" has too many indices for its vertices");
        // Shifts the indices past the vertices already copied: in the second 4-vertex patch, index
        // 2 becomes 6.
        for (auto i : tris)
            indices.push_back(i + vertexBase);
        // x and y scale the uv, z and w move it. With (0.5, 0.5, 0.25, 0), uv (1, 1) becomes
        // (0.75, 0.5), its place in the light map.
        const auto& st = info._lightmapTilingOffset;
        for (int k = 0; k < n; ++k) {
            positions.push_back(info._matrix.MultiplyPoint3x4(mesh.vertices()[k]));
            colors.push_back(mesh.colors()[k]);
            kestrel::Vector2 uv = mesh.uv()[k];
            uvs.push_back(uv);
            uv2s.push_back({uv.x * st.x + st.z, uv.y * st.y + st.w});
        }
        vertexBase += static_cast<uint32_t>(n);
    }
    auto mesh = std::make_shared<kestrel::Mesh>("CombinedMesh");
    mesh->SetVertices(std::move(positions));
    mesh->SetColors(std::move(colors));
    mesh->SetUVs(std::move(uvs));
    mesh->SetUV2s(std::move(uv2s));
    mesh->SetTriangles(std::move(indices));
    return mesh;
}

}  // namespace ardenvale
