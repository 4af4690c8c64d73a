/*
 * Converts colours between float and 8-bit channels and builds UI meshes from vertices, quads and
 * triangle streams. Quads pass through AddTriangle and its range check, while streams are checked
 * for whole triangles and then indexed in sequence. Effects usually read the mesh with
 * GetUIVertexStream, edit the stream and put it back with SetUIVertexTriangleStream.
 */
#include "engine/ui/UIVertex.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrel {

namespace {
uint8_t Channel(float v) {
    // Rounds instead of truncating: 0.5 gives 127.5 and so 128, and values outside 0 to 1 end at 0
    // or 255.
    return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f));
}

void CheckTriangleStream(const std::vector<UIVertex>& stream) {
    if (stream.size() % 3 != 0)
        throw std::invalid_argument(
            "VertexHelper: a triangle stream needs three vertices per triangle, got " +
            std::to_string(stream.size()));
}
}  // namespace

Color32 ToColor32(const Color& c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

Color ToColor(Color32 c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector4 uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    mesh_.vertices.push_back(v);
}

void VertexHelper::AddTriangle(int idx0, int idx1, int idx2) {
    int n = currentVertCount();
    // All three indices are checked before any is stored, so a throw leaves the mesh unchanged.
    for (int i : {idx0, idx1, idx2})
        if (i < 0 || i >= n)
            throw std::out_of_range("VertexHelper::AddTriangle: index " + std::to_string(i) + " with " +
                                    std::to_string(n) + " vertices");
    mesh_.indices.insert(mesh_.indices.end(), {idx0, idx1, idx2});
}

void VertexHelper::AddUIVertexQuad(const std::array<UIVertex, 4>& verts) {
    int start = currentVertCount();
    for (const auto& v : verts)
        mesh_.vertices.push_back(v);
    // With 4 vertices already present the triangles are 4, 5, 6 and 6, 7, 4, sharing one diagonal
    // and one winding.
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    CheckTriangleStream(stream);
    int start = currentVertCount();
    mesh_.vertices.insert(mesh_.vertices.end(), stream.begin(), stream.end());
    for (int i = 0; i < static_cast<int>(stream.size()); ++i)
        mesh_.indices.push_back(start + i);
}

void VertexHelper::SetUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    CheckTriangleStream(stream);  // before Clear: a bad stream keeps the mesh as it was
    Clear();
    AddUIVertexTriangleStream(stream);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(mesh_.indices.size());
    // Indices are not checked here: AddTriangle did so, and a mesh given to the constructor must
    // already satisfy it.
    for (int i : mesh_.indices)
        stream.push_back(mesh_.vertices[i]);
}

}  // namespace kestrel
