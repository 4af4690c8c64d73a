/*
 * Answers a pointer query by walking the objects below one canvas, testing each graphic there
 * against the point, and appending the hits in front-to-back order. A hit's depth is the index of
 * its graphic in the list of the canvas that sorts it, which can be a nested overriding canvas
 * rather than the raycaster's own. Nothing is kept between calls: the graphics and the depth
 * tables are rebuilt on each one.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Hierarchy.h"
#include "engine/ui/detail/UiUpdate.h"

namespace kestrel {

namespace {

Canvas* EnabledCanvasOn(GameObject* go) {
    for (auto& c : go->GetComponents<Canvas>())
        if (c->isActiveAndEnabled()) return c.get();
    return nullptr;
}

// The canvas whose order a graphic is drawn in: the nearest root or overriding canvas.
Canvas* SortingCanvas(const Graphic& g) {
    // The walk starts at the graphic's own object, so an overriding canvas beside the graphic
    // already counts. A nested canvas that does not override sorting is passed over.
    for (Transform* t = g.transform(); t; t = t->parent())
        if (Canvas* c = EnabledCanvasOn(t->gameObject()); c && (c->overrideSorting() || c->isRootCanvas()))
            return c;
    return nullptr;
}

}  // namespace

Canvas* GraphicRaycaster::canvas() const {
    return gameObject() ? GetComponent<Canvas>().get() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    return c ? c->effectiveSortingOrder() : 0;
}

int GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    return c ? detail::CanvasOrder(c->rootCanvas()) : -1;
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* own = canvas();
    if (!own || !isActiveAndEnabled() || !own->isActiveAndEnabled()) return;
    // World-space canvases need a camera to turn a screen point into a ray; they are not hit here.
    if (own->rootCanvas()->renderMode() == RenderMode::WorldSpace) return;

    // The graphics this raycaster answers for: below its canvas, except below a nested canvas with
    // a raycaster of its own.
    std::vector<std::shared_ptr<Graphic>> graphics;
    // Returning false prunes the whole subtree, so an inactive object also hides its children from
    // the query.
    detail::VisitHierarchy(gameObject(), [&](GameObject& go) {
        if (!go.activeSelf()) return false;
        // The raycaster's own object is exempt; otherwise this test would find this very raycaster
        // and prune everything.
        if (&go != gameObject() && EnabledCanvasOn(&go))
            for (auto& r : go.GetComponents<GraphicRaycaster>())
                if (r->isActiveAndEnabled()) return false;
        for (auto& g : go.GetComponents<Graphic>())
            if (g->isActiveAndEnabled()) graphics.push_back(g);
        return true;
    });

    // Filled on first use for each sorting canvas, so GetGraphics() runs once per canvas and not
    // once per hit.
    std::map<Canvas*, std::map<const Graphic*, int>> depths;
    auto depthOf = [&](Canvas* sorting, const Graphic* g) {
        auto it = depths.find(sorting);
        if (it == depths.end()) {
            std::map<const Graphic*, int> order;
            auto list = sorting->GetGraphics();
            for (size_t i = 0; i < list.size(); ++i)
                order[list[i].get()] = static_cast<int>(i);
            it = depths.emplace(sorting, std::move(order)).first;
        }
        auto found = it->second.find(g);
        return found == it->second.end() ? -1 : found->second;
    };

    Vector2 point = eventData.position;
    std::vector<RaycastResult> hits;
    for (auto& g : graphics) {
        if (!g->raycastTarget() || g->culled()) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt || !rt->ContainsScreenPoint(point)) continue;
        // The dot product is the cosine of the angle to the forward axis: turned 60 degrees around
        // y gives 0.5 and stays, 120 degrees gives -0.5 and is skipped.
        if (ignoreReversedGraphics_ &&
            Vector3::Dot(rt->rotation() * Vector3::forward(), Vector3::forward()) < 0)
            continue;
        // Graphic::Raycast does not test the rectangle, so ContainsScreenPoint must have passed
        // before this.
        if (!g->Raycast(point)) continue;
        Canvas* sorting = SortingCanvas(*g);
        if (!sorting) continue;
        int depth = depthOf(sorting, g.get());
        if (depth < 0) continue;
        RaycastResult r;
        r.gameObject = g->gameObject()->ref();
        r.module = this;
        r.depth = depth;
        r.sortingOrder = sorting->effectiveSortingOrder();
        Vector2 local;
        rt->ScreenPointToLocalPoint(point, local);
        r.worldPosition = rt->TransformPoint({local.x, local.y, 0});
        r.screenPosition = point;
        hits.push_back(std::move(r));
    }
    // Sorting order outranks depth: a hit with order 1 and depth 0 comes before one with order 0
    // and depth 7. Full ties keep the order of the walk.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
    results.insert(results.end(), hits.begin(), hits.end());
}

void GraphicRaycaster::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("ignoreReversedGraphics", ignoreReversedGraphics_);
}

}  // namespace kestrel
