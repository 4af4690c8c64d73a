/*
 * Draws the UI: overlay canvases, canvases seen by a camera, and the immediate GUI. Install
 * connects these three paths to the render pipeline, the cameras and the end of the frame. For
 * canvases, CollectBatches turns graphics into batches in drawing order and SubmitBatches loads
 * them into pooled meshes and issues the draws, with a Placement describing how canvas space meets
 * the target. The mesh pool is shared by overlay and camera canvases, so each list must be fully
 * submitted before the next one starts.
 */
#include "engine/ui/UiRendering.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/RectTransform.h"

namespace kestrel {

namespace {

// Guards Install: a second set of hooks would draw each canvas and GUI element twice.
bool installed = false;
// Draws issued by the latest DrawCanvases; canvases drawn by cameras are not counted.
int batches = 0;

// The geometry and state of one draw. The vertex arrays run parallel to positions, except that uv1
// to uv3, normals and tangents stay empty unless channels asks for them. That is why channels is
// part of what makes two graphics compatible: mixing them would leave arrays of unequal length.
struct Batch {
    std::shared_ptr<Material> material;
    std::shared_ptr<Texture> texture;
    bool clip = false;
    Rect clipRect;
    AdditionalCanvasShaderChannels channels = AdditionalCanvasShaderChannels::None;
    std::vector<Vector3> positions;
    std::vector<Color> colors;
    std::vector<Vector2> uvs;
    std::vector<Vector2> uv1, uv2, uv3;
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<uint32_t> indices;
};

// How a list of batches reaches the target: the matrix from canvas space to world space, the depth
// test, and how canvas-space clip rectangles become scissor rectangles in target pixels.
struct Placement {
    Matrix4x4 objectToWorld = Matrix4x4::identity();
    bool depthTest = false;
    bool scissor = true;
    float scaleX = 1, scaleY = 1;    // canvas units to target pixels
    float offsetX = 0, offsetY = 0;  // added after scaling
};

// Mesh i serves batch i of whichever list is being submitted. The pool grows to the longest list
// so far and does not shrink.
std::vector<std::shared_ptr<Mesh>>& meshPool() {
    static std::vector<std::shared_ptr<Mesh>> p;
    return p;
}

bool SameClip(const Batch& b, bool clip, const Rect& r) {
    // The rectangle counts only when clipping is on, so leftover values in unclipped graphics do
    // not split a batch.
    return b.clip == clip && (!clip || b.clipRect == r);
}

// Targets the whole back buffer; the view maps screen units (Screen's size) onto it and keeps
// depths within -depth..depth.
detail::ViewState ScreenView(GpuDevice& dev, float depth) {
    float sw = static_cast<float>(Screen::width), sh = static_cast<float>(Screen::height);
    detail::ViewState view;
    view.projection = Matrix4x4::Ortho(0, sw, 0, sh, -depth, depth);
    view.targetWidth = dev.screenWidth();
    view.targetHeight = dev.screenHeight();
    // Besides returning the view, this changes the device's target and viewport, so the function
    // has to be called before the draws that use the view.
    dev.SetTarget(0);
    dev.SetViewport({0, 0, dev.screenWidth(), dev.screenHeight()});
    return view;
}

// Declared ahead because the lambda in Install needs it, while the definition relies on helpers
// further down.
void AddCameraCanvases(Camera& cam, std::vector<CameraDraw>& out);

}  // namespace

void UiRendering::Install() {
    if (installed) return;
    installed = true;
    RenderPipeline::Install();
    RenderPipeline::AddOverlay([] { DrawCanvases(); });
    Camera::AddDrawSource([](Camera& cam, std::vector<CameraDraw>& out) { AddCameraCanvases(cam, out); });
    Engine::Get().AddHook(FramePhase::EndOfFrame, [] {
        // A standard exception from the GUI is logged here and does not travel on into the
        // engine's frame loop.
        try {
            DrawImmediateGui();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("UiRendering: immediate GUI: ") + e.what());
        }
    });
}

void UiRendering::DrawImmediateGui() {
    if (!Graphics::hasDevice()) return;
    const auto& elements = ImmediateGui::Elements();
    if (elements.empty()) return;
    auto shader = Shader::Find("Prismwork/UI/Default");
    if (!shader) return;
    GpuDevice& dev = Graphics::device();
    static std::shared_ptr<Material> material;
    // The material lives across frames and is rebuilt only when the lookup yields a different
    // shader object, as after a reload.
    if (!material || material->shader() != shader) material = std::make_shared<Material>(shader);
    static auto mesh = [] {
        auto m = std::make_shared<Mesh>("Immediate GUI");
        m->MarkDynamic();
        return m;
    }();
    static TextGenerator generator;
    auto font = FontLibrary::GetDefault();

    float sh = static_cast<float>(Screen::height);
    detail::ViewState view = ScreenView(dev, 10);

    // One mesh is refilled for each call, and the property block is a local, so Submit must be
    // finished with both when it returns.
    auto draw = [&](std::vector<Vector3> p, std::vector<Color> c, std::vector<Vector2> uv,
                    std::vector<uint32_t> idx, const std::shared_ptr<Texture>& tex) {
        if (idx.empty()) return;
        mesh->SetVertices(std::move(p));
        mesh->SetColors(std::move(c));
        mesh->SetUVs(std::move(uv));
        mesh->SetTriangles(std::move(idx), 0, false);
        PropertySheet block;
        block.SetTexture(PropertyId::Get("_MainTex"), tex);
        detail::DrawItem item;
        item.mesh = mesh.get();
        item.material = material.get();
        item.block = &block;
        detail::Submit(dev, view, item);
    };
    // Elements are drawn in list order, later ones over earlier ones. Flipping y on a screen 600
    // high, a record at y 10 with height 30 gets its lower edge at 600 - 10 - 30 = 560.
    for (const GuiElement& e : elements) {
        // Record rectangles are top-left based with y down; the screen's origin is lower-left.
        Rect r(e.rect.x, sh - e.rect.y - e.rect.height, e.rect.width, e.rect.height);
        // The box goes first so that the element's text lies on top. The tint scales its alpha
        // too: a tint alpha of 0.5 gives 0.3.
        if (e.kind == GuiElement::Kind::Box) {
            Color fill = Color(0.1f, 0.1f, 0.1f, 0.6f) * e.tint;
            draw({{r.xMin(), r.yMin(), 0},
                  {r.xMin(), r.yMax(), 0},
                  {r.xMax(), r.yMax(), 0},
                  {r.xMax(), r.yMin(), 0}},
                 {fill, fill, fill, fill}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {0, 1, 2, 2, 3, 0},
                 Graphics::BuiltinTexture("white"));
        }
        // Without a default font the boxes still appear and only the texts are left out.
        if (e.text.empty() || !font) continue;
        TextGenerationSettings s;
        s.font = font;
        // A size of 0 or less means the style sets none, and 14 is used.
        s.fontSize = e.style.fontSize > 0 ? e.style.fontSize : 14;
        s.fontStyle = e.style.fontStyle;
        s.textAnchor = e.style.alignment;
        s.richText = e.style.richText;
        s.horizontalOverflow = e.style.wordWrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
        s.verticalOverflow = VerticalWrapMode::Overflow;
        s.color = e.style.textColor * e.tint;
        s.rect = r;
        if (!generator.Populate(e.text, s)) continue;
        const auto& v = generator.verts();
        std::vector<Vector3> p;
        std::vector<Color> c;
        std::vector<Vector2> uv;
        std::vector<uint32_t> idx;
        // Takes four vertices at a time and ignores an incomplete rest. The second quad has base 4
        // and gets the indices 4, 5, 6, 6, 7, 4.
        for (size_t i = 0; i + 3 < v.size(); i += 4) {
            uint32_t base = static_cast<uint32_t>(p.size());
            for (size_t k = 0; k < 4; ++k) {
                p.push_back(v[i + k].position);
                c.push_back(ToColor(v[i + k].color));
                uv.push_back(v[i + k].uv);
            }
            idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
        }
        draw(std::move(p), std::move(c), std::move(uv), std::move(idx), font->texture());
    }
}

int UiRendering::lastBatchCount() {
    return batches;
}

namespace {

// The batch meshes take two-component texture coordinates, so z and w are dropped.
Vector2 Xy(Vector4 v) {
    return {v.x, v.y};
}

// The graphics of each canvas, in order, as batches: neighbours with the same material, texture,
// clipping and vertex channels share one.
void CollectBatches(const std::vector<std::shared_ptr<Canvas>>& canvases, std::vector<Batch>& list) {
    using Ch = AdditionalCanvasShaderChannels;
    for (auto& canvas : canvases) {
        // Taken from the root, so a nested canvas sends the same vertex channels as the canvas it
        // sits in.
        Ch channels = canvas->rootCanvas()->additionalShaderChannels();
        for (auto& g : canvas->GetGraphics()) {
            if (!g->isActiveAndEnabled() || g->culled()) continue;
            // Has to come before mesh() is read, or the batch would get the geometry from before
            // the last change.
            if (g->verticesDirty() || g->materialDirty()) g->Rebuild();
            const UIMesh& m = g->mesh();
            if (m.indices.empty()) continue;
            float alpha = CanvasGroup::EffectiveAlpha(g->transform());
            Color tint = g->rendererColor();
            // Group alpha multiplies the graphic's own: 0.8 under a group at 0.5 gives 0.4. A
            // graphic that ends at 0 is dropped before it can split a batch.
            tint.a *= alpha;
            if (tint.a <= 0) continue;
            auto mat = g->material();
            std::shared_ptr<Texture> tex = g->drawTexture();
            bool clip = g->hasClipRect();
            Rect cr = g->clipRect();
            // Only the last batch is a candidate. Joining an earlier one would put this graphic
            // beneath those drawn in between, so materials in the order A, B, A give three
            // batches.
            if (list.empty() || list.back().material != mat || list.back().texture != tex ||
                !SameClip(list.back(), clip, cr) || list.back().channels != channels) {
                Batch b;
                b.material = mat;
                b.texture = tex;
                b.clip = clip;
                b.clipRect = cr;
                b.channels = channels;
                list.push_back(std::move(b));
            }
            Batch& b = list.back();
            Matrix4x4 toWorld = g->transform()->localToWorldMatrix();
            // The graphic's indices start at 0, so they are shifted by the vertices already in the
            // batch: after 8 vertices, index 0 becomes 8.
            uint32_t base = static_cast<uint32_t>(b.positions.size());
            for (const UIVertex& v : m.vertices) {
                b.positions.push_back(toWorld.MultiplyPoint3x4(v.position));
                Color c = ToColor(v.color) * tint;
                b.colors.push_back(c);
                b.uvs.push_back(Xy(v.uv0));
                if (HasChannel(channels, Ch::TexCoord1)) b.uv1.push_back(Xy(v.uv1));
                if (HasChannel(channels, Ch::TexCoord2)) b.uv2.push_back(Xy(v.uv2));
                if (HasChannel(channels, Ch::TexCoord3)) b.uv3.push_back(Xy(v.uv3));
                if (HasChannel(channels, Ch::Normal))
                    b.normals.push_back(toWorld.MultiplyVector(v.normal).normalized());
                if (HasChannel(channels, Ch::Tangent)) {
                    // Only the direction is transformed; w holds the handedness of the tangent
                    // frame and is copied as it is.
                    Vector3 t = toWorld.MultiplyVector({v.tangent.x, v.tangent.y, v.tangent.z}).normalized();
                    b.tangents.push_back({t.x, t.y, t.z, v.tangent.w});
                }
            }
            for (int i : m.indices)
                b.indices.push_back(base + static_cast<uint32_t>(i));
        }
    }
}

// Draws the batches through the pooled meshes; returns how many draws were issued.
int SubmitBatches(GpuDevice& dev, const detail::ViewState& view, std::vector<Batch>& list,
                  const Placement& place) {
    auto uiShader = Shader::Find("Prismwork/UI/Default");
    auto& pool = meshPool();
    int issued = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Batch& b = list[i];
        if (pool.size() <= i) {
            auto mesh = std::make_shared<Mesh>("UI Batch " + std::to_string(i));
            mesh->MarkDynamic();
            pool.push_back(mesh);
        }
        Mesh& mesh = *pool[i];
        // The pooled mesh may still hold another batch's data, so every stream is set, including
        // the empty ones. The arrays are moved out, which means a list can be submitted only once.
        mesh.SetSubMeshCount(1);
        mesh.SetVertices(std::move(b.positions));
        mesh.SetColors(std::move(b.colors));
        mesh.SetUVs(std::move(b.uvs));
        mesh.SetUV2s(std::move(b.uv1));
        mesh.SetUV3s(std::move(b.uv2));
        mesh.SetUV4s(std::move(b.uv3));
        mesh.SetNormals(std::move(b.normals));
        mesh.SetTangents(std::move(b.tangents));
        mesh.SetTriangles(std::move(b.indices), 0, false);

        Material* material = b.material.get();
        // A batch without a material issues no draw and is not counted.
        if (!material) continue;
        detail::DrawItem item;
        item.mesh = &mesh;
        item.subMesh = 0;
        item.material = material;
        item.objectToWorld = place.objectToWorld;
        item.depthTestOnly = place.depthTest;
        // A material that has no shader is drawn with the default UI shader through an override,
        // which leaves the material itself untouched.
        if (!material->shader()) {
            if (!uiShader) {
                // Reported once per run, since this point would otherwise be reached every frame.
                static bool reported = false;
                if (!reported)
                    Debug::LogError("UiRendering: the shader \"Prismwork/UI/Default\" is not loaded");
                reported = true;
                return issued;
            }
            item.shaderOverride = uiShader;
        }
        PropertySheet block;
        // The texture is set per draw and not on the material, so batches with different textures
        // can share one material. White stands in when there is no texture.
        block.SetTexture(
            PropertyId::Get("_MainTex"),
            b.texture ? b.texture : std::static_pointer_cast<Texture>(Graphics::BuiltinTexture("white")));
        item.block = &block;
        if (b.clip && place.scissor) {
            // The scissor is applied by the device for this draw only.
            int x0 = static_cast<int>(std::floor(b.clipRect.xMin() * place.scaleX + place.offsetX));
            // Lower edges round down and upper edges round up, so partly covered pixels stay
            // visible. At scale 1.5 a clip from 10 to 21 covers 15 to 31.5 and becomes 15 to 32, a
            // size of 17.
            int y0 = static_cast<int>(std::floor(b.clipRect.yMin() * place.scaleY + place.offsetY));
            int x1 = static_cast<int>(std::ceil(b.clipRect.xMax() * place.scaleX + place.offsetX));
            int y1 = static_cast<int>(std::ceil(b.clipRect.yMax() * place.scaleY + place.offsetY));
            item.scissor = true;
            // A clip rectangle turned inside out gives size 0 instead of a negative one.
            item.scissorRect = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        // Only draws that Submit reports as made are counted.
        if (detail::Submit(dev, view, item)) ++issued;
    }
    return issued;
}

// Canvases that sort on their own: root canvases and nested ones with overrideSorting.
bool SortsOnItsOwn(const Canvas& c) {
    return c.isRootCanvas() || c.overrideSorting();
}

// The canvases a camera draws: ScreenSpaceCamera ones of which it is the drawing camera, and
// world-space ones on a layer in its culling mask. Each is one draw among the camera's
// transparent draws.
void AddCameraCanvases(Camera& cam, std::vector<CameraDraw>& out) {
    Matrix4x4 camToWorld = cam.cameraToWorldMatrix();
    Vector3 camPos = camToWorld.MultiplyPoint3x4({0, 0, 0});
    // A camera looks along the negative z axis of its own space.
    Vector3 forward = camToWorld.MultiplyVector({0, 0, -1}).normalized();
    for (auto& c : Canvas::AllCanvases()) {
        if (!SortsOnItsOwn(*c)) continue;
        Canvas* root = c->rootCanvas();
        RenderMode mode = root->renderMode();
        CameraDraw d;
        if (mode == RenderMode::ScreenSpaceCamera) {
            // This also skips a canvas that has no drawing camera.
            if (c->drawingCamera() != &cam) continue;
            d.distance = root->planeDistance();
        } else if (mode == RenderMode::WorldSpace) {
            // Layer 5 tests the bit with value 32; the & 31 keeps the shift within the width of
            // the mask.
            if (!(cam.cullingMask & (1 << (c->gameObject()->layer() & 31)))) continue;
            // Measured along the view direction, not in a straight line: a canvas 3 units ahead
            // and 4 to the side has distance 3, not 5.
            d.distance = Vector3::Dot(c->transform()->position() - camPos, forward);
        } else {
            continue;
        }
        d.queue = RenderQueue::Transparent;
        d.sortingLayerValue = SortingLayer::GetLayerValueFromID(c->effectiveSortingLayerID());
        d.sortingOrder = c->effectiveSortingOrder();
        // The draw runs later, when the canvas may be gone or disabled, so it holds a weak
        // reference and checks again. The camera is a plain pointer and must still exist at that
        // time.
        std::weak_ptr<Canvas> weak = c;
        Camera* camera = &cam;
        d.draw = [weak, camera, mode](GpuDevice& dev, const detail::ViewState& view) {
            auto canvas = weak.lock();
            if (!canvas || canvas->IsDestroyed() || !canvas->isActiveAndEnabled()) return;
            std::vector<Batch> list;
            // Collected when the draw runs, not when it is queued, so it shows the graphics as
            // they are at that moment.
            CollectBatches({canvas}, list);
            Placement place;
            place.depthTest = true;
            if (mode == RenderMode::ScreenSpaceCamera) {
                // Carries the canvas's screen-space positions onto the plane at the root's
                // distance in front of the camera.
                place.objectToWorld =
                    Canvas::CameraPlaneMatrix(*camera, canvas->rootCanvas()->planeDistance());
                Rect pr = camera->pixelRect();
                // Moves clip rectangles from the camera's place on the screen to its viewport in
                // the target. With pixelRect at x 200 and the viewport at 0 the offset is -200, so
                // a clip edge at 250 lands on pixel 50.
                place.offsetX = static_cast<float>(view.viewport.x) - pr.x;
                place.offsetY = static_cast<float>(view.viewport.y) - pr.y;
            } else {
                place.scissor = false;  // world-space clip rectangles are not screen rectangles
            }
            SubmitBatches(dev, view, list, place);
        };
        out.push_back(std::move(d));
    }
}

}  // namespace

void UiRendering::DrawCanvases() {
    // Reset before the device check, so the count is 0 when nothing can be drawn.
    batches = 0;
    if (!Graphics::hasDevice()) return;
    GpuDevice& dev = Graphics::device();

    std::vector<std::shared_ptr<Canvas>> roots;
    for (auto& c : Canvas::AllCanvases())
        if (SortsOnItsOwn(*c) && c->drawnAsOverlay()) roots.push_back(c);
    // Ascending, so a higher order is drawn later and lies on top; stable, so canvases of equal
    // order keep their order from AllCanvases.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const std::shared_ptr<Canvas>& a, const std::shared_ptr<Canvas>& b) {
                         return a->effectiveSortingOrder() < b->effectiveSortingOrder();
                     });

    float sw = static_cast<float>(Screen::width), sh = static_cast<float>(Screen::height);
    Placement place;
    // Screen units and device pixels can differ: a Screen width of 1280 on a 1920 pixel back
    // buffer gives 1.5. The lower bound of 1 prevents a division by zero.
    place.scaleX = static_cast<float>(dev.screenWidth()) / std::max(sw, 1.0f);
    place.scaleY = static_cast<float>(dev.screenHeight()) / std::max(sh, 1.0f);
    // The wide depth range keeps graphics that are moved or turned in z from being cut off.
    detail::ViewState view = ScreenView(dev, 10000);

    std::vector<Batch> list;
    // All overlay canvases go into one list, so neighbours from two canvases can still share a
    // batch.
    CollectBatches(roots, list);
    batches = SubmitBatches(dev, view, list, place);
}

}  // namespace kestrel
