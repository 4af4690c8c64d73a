/*
 * Keeps the mesh, tint and clip state of one UI element and says which screen points it accepts. A
 * property change marks vertices or material dirty through MarkDirty, which queues the element,
 * and Rebuild later makes the mesh, lets the object's mesh modifiers alter it and refreshes
 * clipping. Fades run apart from this: Update changes rendererColor_ alone, while vertices carry
 * color_, so a fade needs no new mesh. Canvas, masks and raycast filters are looked up by walking
 * the parents at each call, not cached.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Bounds.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/UiUpdate.h"

namespace kestrel {

namespace {

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Calls each callback registered when the call begins.
void CallEach(const std::vector<std::function<void()>>& callbacks) {
    // Iterates over a copy, so a callback may add or remove callbacks without invalidating the
    // loop.
    for (auto& cb : std::vector<std::function<void()>>(callbacks))
        cb();
}

}  // namespace

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

void Graphic::SetColor(Color c) {
    if (detail::Change(color_, c)) SetVerticesDirty();
}

std::shared_ptr<Material> Graphic::material() const {
    return material_ ? material_ : defaultMaterial();
}

void Graphic::SetMaterial(std::shared_ptr<Material> material) {
    if (detail::Change(material_, std::move(material))) SetMaterialDirty();
}

std::shared_ptr<Material> Graphic::defaultGraphicMaterial() {
    // One instance is shared by all callers, so changing it affects every graphic without a
    // material of its own that uses this default.
    static auto material = std::make_shared<Material>("Default UI Material");
    return material;
}

// A new fade replaces the running one and starts from the colour reached so far. Channels not
// selected stay at that colour: an alpha fade begun halfway through an RGB fade stops the RGB
// there.
void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB) {
    if (!useRGB && !useAlpha) return;
    Color to = rendererColor_;
    if (useRGB) to.r = target.r, to.g = target.g, to.b = target.b;
    if (useAlpha) to.a = target.a;
    // Zero, negative, infinite and NaN durations apply the target at once, so Update never divides
    // by such a value.
    if (duration <= 0.0f || !std::isfinite(duration)) {
        fade_.active = false;
        rendererColor_ = to;
        return;
    }
    fade_ = {true, rendererColor_, to, duration, 0.0f, ignoreTimeScale};
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    CrossFadeColor(Color(0, 0, 0, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::Update() {
    if (!fade_.active) return;
    fade_.elapsed += fade_.ignoreTimeScale ? Time::unscaledDeltaTime : Time::deltaTime;
    float t = Mathf::Clamp01(fade_.elapsed / fade_.duration);
    rendererColor_ = Color::Lerp(fade_.from, fade_.to, t);
    if (t >= 1.0f) fade_.active = false;
}

// Tests neither the rectangle nor raycastTarget_; it only asks whether canvas groups and the
// filters on this object and all its parents let the point through. One refusal is enough.
bool Graphic::Raycast(Vector2 screenPoint) const {
    if (!isActiveAndEnabled()) return false;
    Transform* t = transform();
    if (!CanvasGroup::AllowsRaycasts(t)) return false;
    for (; t; t = t->parent()) {
        for (auto& c : t->gameObject()->components()) {
            auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c.get());
            if (!filter || c->IsDestroyed()) continue;
            // A filter that is not a Behaviour has no enabled switch and therefore counts.
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
            bool valid = true;
            try {
                valid = filter->IsRaycastLocationValid(screenPoint);
            } catch (const std::exception& e) {
                Debug::LogException(e);
                // A filter that throws blocks the point, as if it had refused it.
                valid = false;
            }
            if (!valid) return false;
        }
    }
    return true;
}

Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t; t = t->parent())
        for (auto& c : t->gameObject()->GetComponents<Canvas>())
            if (c->isActiveAndEnabled()) return c.get();
    return nullptr;
}

// The index in the graphics list of the nearest enabled canvas that is a root or overrides
// sorting. Nested canvases without their own sorting are passed over, so their graphics are
// numbered with the outer canvas. Returns -1 when disabled, without such a canvas or not in its
// list.
int Graphic::depth() const {
    if (!isActiveAndEnabled()) return -1;
    Canvas* c = canvas();
    while (c && !c->isRootCanvas() && !c->overrideSorting()) {
        Transform* p = c->transform()->parent();
        c = nullptr;
        for (; p && !c; p = p->parent())
            for (auto& pc : p->gameObject()->GetComponents<Canvas>())
                if (pc->isActiveAndEnabled()) {
                    c = pc.get();
                    break;
                }
    }
    if (!c) return -1;
    auto graphics = c->GetGraphics();
    for (size_t i = 0; i < graphics.size(); ++i)
        if (graphics[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

// Without a shared owner, as during construction, nothing is queued, but the flag is still set and
// the callbacks run.
void Graphic::MarkDirty(bool& part, const std::vector<std::function<void()>>& callbacks) {
    part = true;
    if (auto self = std::static_pointer_cast<Graphic>(weak_from_this().lock()))
        detail::QueueGraphicRebuild(self);
    CallEach(callbacks);
}

void Graphic::SetVerticesDirty() {
    MarkDirty(verticesDirty_, dirtyVerticesCallbacks_);
}

void Graphic::SetMaterialDirty() {
    MarkDirty(materialDirty_, dirtyMaterialCallbacks_);
}

// Layout has no flag here and queues no rebuild; only the registered callbacks learn of it.
void Graphic::SetLayoutDirty() {
    CallEach(dirtyLayoutCallbacks_);
}

void Graphic::Rebuild() {
    VertexHelper vh;
    OnPopulateMesh(vh);
    if (GameObject* go = gameObject()) {
        // Modifiers run in component order, each on the result of the one before. The list is
        // copied because a modifier may add or remove components.
        for (auto& c : std::vector<std::shared_ptr<Component>>(go->components())) {
            auto* mod = dynamic_cast<IMeshModifier*>(c.get());
            if (!mod || c->IsDestroyed()) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
            try {
                mod->ModifyMesh(vh);
            } catch (const std::exception& e) {
                Debug::LogException(e);
            }
        }
    }
    vh.FillMesh(mesh_);
    verticesDirty_ = false;
    materialDirty_ = false;
    RefreshClipping();
}

Rect Graphic::GetPixelAdjustedRect() const {
    RectTransform* rt = rectTransform();
    if (!rt) return {};
    Rect r = rt->rect();
    Canvas* c = canvas();
    if (!c || !c->rootCanvas()->pixelPerfect() || c->rootCanvas()->renderMode() == RenderMode::WorldSpace)
        return r;
    // Snap the world corners to whole pixels and bring them back.
    Matrix4x4 toWorld = rt->localToWorldMatrix();
    Matrix4x4 toLocal = toWorld.inverse();
    Vector3 a = toWorld.MultiplyPoint3x4({r.xMin(), r.yMin(), 0});
    Vector3 b = toWorld.MultiplyPoint3x4({r.xMax(), r.yMax(), 0});
    // Left 10.4 and right 20.6 become 10 and 21, so the width grows from 10.2 to 11.
    a = {std::round(a.x), std::round(a.y), a.z};
    b = {std::round(b.x), std::round(b.y), b.z};
    Vector3 la = toLocal.MultiplyPoint3x4(a), lb = toLocal.MultiplyPoint3x4(b);
    // The minimum and absolute difference keep the size non-negative whichever way round the
    // corners come back.
    return {std::min(la.x, lb.x), std::min(la.y, lb.y), std::fabs(lb.x - la.x), std::fabs(lb.y - la.y)};
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Rect r = GetPixelAdjustedRect();
    Color32 c = ToColor32(color_);
    // Corners run lower-left, upper-left, upper-right, lower-right; the two triangles share the
    // diagonal 0-2.
    vh.AddVert({r.xMin(), r.yMin(), 0}, c, Vector2(0, 0));
    vh.AddVert({r.xMin(), r.yMax(), 0}, c, Vector2(0, 1));
    vh.AddVert({r.xMax(), r.yMax(), 0}, c, Vector2(1, 1));
    vh.AddVert({r.xMax(), r.yMin(), 0}, c, Vector2(1, 0));
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Graphic::SetMaskable(bool on) {
    if (maskable_ == on) return;
    maskable_ = on;
    RefreshClipping();
}

// Uses the clip rectangle stored by the last RefreshClipping. The tolerance keeps points on the
// edge inside: with a right edge at 100, 100.00005 is kept and 100.001 is clipped.
bool Graphic::IsClipped(Vector3 localPosition) const {
    if (!hasClipRect_) return false;
    Transform* t = transform();
    Vector3 w = t ? t->TransformPoint(localPosition) : localPosition;
    constexpr float eps = 1e-4f;
    return w.x < clipRect_.xMin() - eps || w.x > clipRect_.xMax() + eps || w.y < clipRect_.yMin() - eps ||
           w.y > clipRect_.yMax() + eps;
}

void Graphic::RefreshClipping() {
    bool has = false;
    Rect clip;
    if (maskable_ && transform()) {
        for (Transform* t = transform(); t; t = t->parent())
            for (auto& m : t->gameObject()->GetComponents<RectMask2D>()) {
                if (!m->isActiveAndEnabled()) continue;
                Rect r = m->canvasRect();
                // The first mask found is taken whole; each further one up the hierarchy can only
                // shrink the area.
                clip = has ? Intersect(clip, r) : r;
                has = true;
            }
    }
    hasClipRect_ = has;
    clipRect_ = has ? clip : Rect{};
    culled_ = false;
    if (has) {
        if (clip.width <= 0 || clip.height <= 0) {
            culled_ = true;
        } else if (auto* rt = rectTransform()) {
            Rect own = detail::BoundsOf(rt->GetWorldCorners());
            // Touching edges count as outside: an element ending at x 50 shares no area with a
            // clip starting at 50.
            culled_ = own.xMax() <= clip.xMin() || own.xMin() >= clip.xMax() || own.yMax() <= clip.yMin() ||
                      own.yMin() >= clip.yMax();
        }
    }
}

void Graphic::OnEnable() {
    detail::EnsureUiHooks();
    SetAllDirty();
}

void Graphic::OnDisable() {
    // The tint stays where the fade had got to, and enabling again does not resume it.
    fade_.active = false;
}

void Graphic::OnRectTransformDimensionsChange() {
    SetVerticesDirty();
}

void Graphic::OnTransformParentChanged() {
    SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged() {
    SetAllDirty();
}

void Graphic::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("color", color_);
    s.Field("raycastTarget", raycastTarget_);
    s.Field("maskable", maskable_);
    s.Asset("material", material_);
    // Reading fills the fields directly, bypassing the setters, so everything must be marked dirty
    // here.
    if (ReadingValues(s)) SetAllDirty();
}

}  // namespace kestrel
