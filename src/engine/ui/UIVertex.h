#pragma once
// Vertex records of UI meshes and the builder graphics fill them with. Meshes are plain data:
// a vertex list and a triangle index list, in the graphic's local (rectangle) space.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

struct UIVertex {
    Vector3 position;
    Vector3 normal{0, 0, -1};
    Color32 color{255, 255, 255, 255};
    Vector4 uv0;
    Vector4 uv1;
    Vector4 uv2;
    Vector4 uv3;
    Vector4 tangent{1, 0, 0, -1};

    static UIVertex simpleVert() { return {}; }
    bool operator==(const UIVertex&) const = default;
};

/// 8-bit colour from a float colour (channels clamped to [0, 1], rounded).
Color32 ToColor32(const Color& c);
Color ToColor(Color32 c);

/// A built UI mesh. `indices` holds three entries per triangle.
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<int> indices;
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    void Clear() {
        vertices.clear();
        indices.clear();
    }
};

/// Collects vertices and triangles while a graphic populates its mesh, and lets mesh modifiers
/// (effects) read and rewrite them before the mesh is stored.
class VertexHelper {
public:
    VertexHelper() = default;
    /// Starts from an existing mesh (copied).
    explicit VertexHelper(const UIMesh& mesh) : mesh_(mesh) {}

    void Clear() { mesh_.Clear(); }
    int currentVertCount() const { return static_cast<int>(mesh_.vertices.size()); }
    int currentIndexCount() const { return static_cast<int>(mesh_.indices.size()); }

    void AddVert(const UIVertex& v) { mesh_.vertices.push_back(v); }
    void AddVert(Vector3 position, Color32 color, Vector4 uv0);
    void AddVert(Vector3 position, Color32 color, Vector2 uv0) {
        AddVert(position, color, Vector4(uv0.x, uv0.y, 0, 0));
    }
    /// Indices refer to vertices already added; an index out of range throws std::out_of_range.
    void AddTriangle(int idx0, int idx1, int idx2);
    /// Four corners in order (bottom-left, top-left, top-right, bottom-right); two triangles.
    void AddUIVertexQuad(const std::array<UIVertex, 4>& verts);
    /// A triangle stream: three vertices per triangle, no sharing (a size not divisible by 3 throws
    /// std::invalid_argument).
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    /// Replaces the contents with a triangle stream (see above).
    void SetUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    /// The triangles expanded to a stream, three vertices per triangle.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;

    /// Reads or rewrites vertex i (std::out_of_range when outside).
    void PopulateUIVertex(UIVertex& vertex, int i) const { vertex = mesh_.vertices.at(i); }
    void SetUIVertex(const UIVertex& vertex, int i) { mesh_.vertices.at(i) = vertex; }

    /// Copies the collected geometry into `mesh`.
    void FillMesh(UIMesh& mesh) const { mesh = mesh_; }
    const UIMesh& mesh() const { return mesh_; }

private:
    UIMesh mesh_;
};

}  // namespace kestrel
