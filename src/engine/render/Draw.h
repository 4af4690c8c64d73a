#pragma once
// Turns one draw (mesh, sub-mesh, matrix, material pass, property block) into a device draw with
// every value resolved: global values, then the shader's defaults and the material's values, then
// the property block, then the engine's per-view and per-object values. For the engine's own
// renderers (cameras, command buffers, immediate drawing, the UI canvases); the framework draws
// through Camera, CommandBuffer and Graphics instead.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/GpuDevice.h"

namespace kestrel {

class Material;
class Mesh;
class PropertySheet;
class Shader;

namespace detail {

struct ViewState {
    Matrix4x4 view = Matrix4x4::identity();
    Matrix4x4 projection = Matrix4x4::identity();
    Vector3 cameraPosition;
    int targetWidth = 1, targetHeight = 1;
    /// The viewport drawn into (a camera's: its part of the target, or all of its intermediate image).
    RectInt viewport;
    bool invertCulling = false;
};

struct DrawItem {
    Mesh* mesh = nullptr;
    int subMesh = 0;  // -1: all
    Matrix4x4 objectToWorld = Matrix4x4::identity();
    Material* material = nullptr;
    int pass = 0;
    const PropertySheet* block = nullptr;
    int lightmapIndex = -1;
    Vector4 lightmapScaleOffset{1, 1, 0, 0};
    std::shared_ptr<Shader> shaderOverride;  // replacement shader (same pass index)
    bool scissor = false;
    RectInt scissorRect;
    /// A skinned renderer's bone palette (null: not skinned). Used when the mesh has bone weights:
    /// the pass is drawn in its SKINNED variant with this palette.
    const std::vector<Matrix4x4>* bones = nullptr;
    bool ignoreDepth = false;  // drawn whatever the depth buffer holds, without writing it
    /// Tested against the depth buffer (LessEqual) without writing it, whatever the pass says (the
    /// interface drawn by cameras).
    bool depthTestOnly = false;
};

/// Issues the draw on the device. Returns false (after logging once per shader) when the pass does
/// not exist or does not compile, or when there is no shader.
bool Submit(GpuDevice& device, const ViewState& view, const DrawItem& item);

/// The scene lighting and fog values every draw gets (k_MainLight*, k_AmbientColor, k_Fog*).
struct SceneValues {
    Vector4 lightDir{0, -1, 0, 0};
    Vector4 lightColor{0, 0, 0, 0};
    Vector4 ambient{0.2f, 0.2f, 0.2f, 1};
    Vector4 fogColor;
    Vector4 fogParams;
    bool fog = false;
};

/// Draws RenderSettings::skybox (its first pass over the full-screen triangle) for a view; false
/// when there is no sky material. With `ignoreDepth` it covers the whole viewport.
bool SubmitSky(GpuDevice& device, const ViewState& view, bool ignoreDepth);

/// Reads the scene lighting and fog values (main light, RenderSettings) for the next draws.
void RefreshSceneValues();

/// One camera rendering's scene values: read from the scene when made, the enclosing values put
/// back when it ends. So a camera rendered by hand inside another camera's rendering (a mirror
/// with fog switched off around its Render) draws with what the scene said at its own start, and
/// the enclosing camera goes on with its own.
class SceneValuesScope {
public:
    SceneValuesScope();
    ~SceneValuesScope();
    SceneValuesScope(const SceneValuesScope&) = delete;
    SceneValuesScope& operator=(const SceneValuesScope&) = delete;

private:
    SceneValues saved_;
};

}  // namespace detail

/// Makes a material's pass the one Graphics::DrawMeshNow uses (null: none).
void SetActivePass(Material* material, int pass);

namespace detail {

/// A view for immediate drawing into the current target (GL matrices).
ViewState ImmediateView();

}  // namespace detail
}  // namespace kestrel
