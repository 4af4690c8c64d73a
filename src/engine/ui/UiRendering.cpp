#include "engine/ui/UiRendering.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/RectTransform.h"

namespace kestrel {

namespace {

bool installed = false;
int batches = 0;

struct Batch {
    std::shared_ptr<Material> material;
    std::shared_ptr<Texture> texture;
    bool clip = false;
    Rect clipRect;
    std::vector<Vector3> positions;
    std::vector<Color> colors;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> indices;
};

std::vector<std::shared_ptr<Mesh>>& meshPool() {
    static std::vector<std::shared_ptr<Mesh>> p;
    return p;
}

bool SameClip(const Batch& b, bool clip, const Rect& r) {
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
    dev.SetTarget(0);
    dev.SetViewport({0, 0, dev.screenWidth(), dev.screenHeight()});
    return view;
}

}  // namespace

void UiRendering::Install() {
    if (installed) return;
    installed = true;
    RenderPipeline::Install();
    RenderPipeline::AddOverlay([] { DrawCanvases(); });
    Engine::Get().AddHook(FramePhase::EndOfFrame, [] {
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
    for (const GuiElement& e : elements) {
        // Record rectangles are top-left based with y down; the screen's origin is lower-left.
        Rect r(e.rect.x, sh - e.rect.y - e.rect.height, e.rect.width, e.rect.height);
        if (e.kind == GuiElement::Kind::Box) {
            Color fill = Color(0.1f, 0.1f, 0.1f, 0.6f) * e.tint;
            draw({{r.xMin(), r.yMin(), 0},
                  {r.xMin(), r.yMax(), 0},
                  {r.xMax(), r.yMax(), 0},
                  {r.xMax(), r.yMin(), 0}},
                 {fill, fill, fill, fill}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {0, 1, 2, 2, 3, 0},
                 Graphics::BuiltinTexture("white"));
        }
        if (e.text.empty() || !font) continue;
        TextGenerationSettings s;
        s.font = font;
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

void UiRendering::DrawCanvases() {
    batches = 0;
    if (!Graphics::hasDevice()) return;
    GpuDevice& dev = Graphics::device();
    auto uiShader = Shader::Find("Prismwork/UI/Default");

    std::vector<std::shared_ptr<Canvas>> roots;
    for (auto& c : Canvas::AllCanvases())
        if ((c->isRootCanvas() || c->overrideSorting()) && c->renderMode() != RenderMode::WorldSpace)
            roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(),
                     [](const std::shared_ptr<Canvas>& a, const std::shared_ptr<Canvas>& b) {
                         return a->effectiveSortingOrder() < b->effectiveSortingOrder();
                     });

    float sw = static_cast<float>(Screen::width), sh = static_cast<float>(Screen::height);
    float scaleX = static_cast<float>(dev.screenWidth()) / std::max(sw, 1.0f);
    float scaleY = static_cast<float>(dev.screenHeight()) / std::max(sh, 1.0f);
    detail::ViewState view = ScreenView(dev, 10000);

    std::vector<Batch> list;
    for (auto& canvas : roots) {
        for (auto& g : canvas->GetGraphics()) {
            if (!g->isActiveAndEnabled() || g->culled()) continue;
            if (g->verticesDirty() || g->materialDirty()) g->Rebuild();
            const UIMesh& m = g->mesh();
            if (m.indices.empty()) continue;
            float alpha = CanvasGroup::EffectiveAlpha(g->transform());
            Color tint = g->rendererColor();
            tint.a *= alpha;
            if (tint.a <= 0) continue;
            auto mat = g->material();
            std::shared_ptr<Texture> tex = g->drawTexture();
            bool clip = g->hasClipRect();
            Rect cr = g->clipRect();
            if (list.empty() || list.back().material != mat || list.back().texture != tex ||
                !SameClip(list.back(), clip, cr)) {
                list.push_back(Batch{mat, tex, clip, cr, {}, {}, {}, {}});
            }
            Batch& b = list.back();
            Matrix4x4 toWorld = g->transform()->localToWorldMatrix();
            uint32_t base = static_cast<uint32_t>(b.positions.size());
            for (const UIVertex& v : m.vertices) {
                b.positions.push_back(toWorld.MultiplyPoint3x4(v.position));
                Color c = ToColor(v.color) * tint;
                b.colors.push_back(c);
                b.uvs.push_back({v.uv0.x, v.uv0.y});
            }
            for (int i : m.indices)
                b.indices.push_back(base + static_cast<uint32_t>(i));
        }
    }

    auto& pool = meshPool();
    for (size_t i = 0; i < list.size(); ++i) {
        Batch& b = list[i];
        if (pool.size() <= i) {
            auto mesh = std::make_shared<Mesh>("UI Batch " + std::to_string(i));
            mesh->MarkDynamic();
            pool.push_back(mesh);
        }
        Mesh& mesh = *pool[i];
        mesh.SetSubMeshCount(1);
        mesh.SetVertices(std::move(b.positions));
        mesh.SetColors(std::move(b.colors));
        mesh.SetUVs(std::move(b.uvs));
        mesh.SetTriangles(std::move(b.indices), 0, false);

        Material* material = b.material.get();
        if (!material) continue;
        detail::DrawItem item;
        item.mesh = &mesh;
        item.subMesh = 0;
        item.material = material;
        if (!material->shader()) {
            if (!uiShader) {
                static bool reported = false;
                if (!reported)
                    Debug::LogError("UiRendering: the shader \"Prismwork/UI/Default\" is not loaded");
                reported = true;
                return;
            }
            item.shaderOverride = uiShader;
        }
        PropertySheet block;
        block.SetTexture(
            PropertyId::Get("_MainTex"),
            b.texture ? b.texture : std::static_pointer_cast<Texture>(Graphics::BuiltinTexture("white")));
        item.block = &block;
        if (b.clip) {
            // The scissor is applied by the device for this draw only.
            int x0 = static_cast<int>(std::floor(b.clipRect.xMin() * scaleX));
            int y0 = static_cast<int>(std::floor(b.clipRect.yMin() * scaleY));
            int x1 = static_cast<int>(std::ceil(b.clipRect.xMax() * scaleX));
            int y1 = static_cast<int>(std::ceil(b.clipRect.yMax() * scaleY));
            item.scissor = true;
            item.scissorRect = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        if (detail::Submit(dev, view, item)) ++batches;
    }
}

}  // namespace kestrel
