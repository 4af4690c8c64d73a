/*
 * Step looks for blockers only when an end of the sight line has moved, but advances the fades on
 * every call. The map keyed by renderer links the two halves: the ray cast sets or clears fadeOut,
 * and UpdateAlpha moves alpha the matching way and drops entries that are opaque again.
 */
#include "render/pipeline/SceneBlock.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/MaterialUtil.h"

namespace ardenvale {

namespace {
constexpr float kTolerance = 0.00001f;

// Squared distance against squared tolerance saves the root. A NaN coordinate fails the comparison
// and so counts as movement.
bool Near(kestrel::Vector3 a, kestrel::Vector3 b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < kTolerance * kTolerance;
}

void SetAlpha(const std::vector<std::shared_ptr<kestrel::Material>>& materials, float alpha) {
    for (auto& m : materials) {
        if (kestrel::IsNull(m)) continue;
        kestrel::Color c = m->GetColor("_Color");
        c.a = alpha;
        m->SetColor("_Color", c);
    }
}
}  // namespace

SceneBlock::SceneBlock()
    : layerMask(LayerUtil::GetMask(LayerUtil::Default) | LayerUtil::GetMask(LayerUtil::Scene) |
                LayerUtil::GetMask(LayerUtil::Reflect)) {}

void SceneBlock::Step(kestrel::Vector3 cameraPos, float deltaTime) {
    if (NeedRayCast(cameraPos)) FindTransparents(cameraPos);
    UpdateAlpha(deltaTime);
}

bool SceneBlock::NeedRayCast(kestrel::Vector3 cameraPos) {
    origin_ = GraphicsManager::RolePosition() + kestrel::Vector3{0, 1, 0};
    // Compares with the positions of the last ray cast, not of the last frame, so a slow drift
    // adds up until it triggers a new test.
    if (tested_ && Near(cameraPos, lastCamerPos_) && Near(origin_, lastOrgin_)) return false;
    tested_ = true;
    lastCamerPos_ = cameraPos;
    lastOrgin_ = origin_;
    return true;
}

void SceneBlock::FindTransparents(kestrel::Vector3 cameraPos) {
    // Every tracked renderer is first taken as no longer blocking, and the hits below mark it
    // again. The early return therefore lets all of them fade back in.
    for (auto& [renderer, data] : transparentRenderers_)
        data.fadeOut = false;
    kestrel::Vector3 dir = cameraPos - origin_;
    float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!(length > kTolerance)) return;  // camera at the character: nothing can stand between
    dir = dir * (1.f / length);
    int n = kestrel::Physics::RaycastNonAlloc(origin_, dir, hitResults_, length, layerMask);
    for (int i = 0; i < n; ++i) {
        kestrel::Collider* c = hitResults_[static_cast<size_t>(i)].collider;
        if (!c || c->IsDestroyed()) continue;
        for (auto& r : c->gameObject()->GetComponentsInChildren<kestrel::MeshRenderer>()) {
            if (!r->enabled()) continue;
            auto it = transparentRenderers_.find(r);
            if (it != transparentRenderers_.end())
                it->second.fadeOut = true;
            else
                Track(r);
        }
    }
}

void SceneBlock::Track(const std::shared_ptr<kestrel::Renderer>& r) {
    TransparentData data;
    // The shared list must be saved before materials() gives the renderer its own copies, since it
    // is what gets put back later.
    data.defaultMaterials = r->sharedMaterials();
    data.materials = r->materials();
    for (auto& m : data.materials)
        MaterialUtil::SetAsTransparant(m);
    transparentRenderers_.emplace(r, std::move(data));
}

void SceneBlock::UpdateAlpha(float deltaTime) {
    // With the defaults, a deltaTime of 0.1 gives (1 - 0.2) / 1 * 0.1 = 0.08, so a full fade takes
    // about ten calls. A fadeTime of zero or less gives 1, which completes either direction in one
    // call.
    float step = fadeTime > 0 ? (1 - targetAlpha) / fadeTime * deltaTime : 1;
    for (auto& [renderer, data] : transparentRenderers_) {
        if (kestrel::IsNull(renderer)) {
            removedRenderers_.push_back(renderer);
        } else if (!data.fadeOut) {
            data.alpha += step;
            if (data.alpha < 1) {
                SetAlpha(data.materials, data.alpha);
            } else {
                renderer->SetSharedMaterials(data.defaultMaterials);
                removedRenderers_.push_back(renderer);
            }
        } else if (data.alpha > targetAlpha) {
            data.alpha = std::max(data.alpha - step, targetAlpha);
            SetAlpha(data.materials, data.alpha);
        }
    }
    // Erased after the loop, because erasing the current entry inside it would invalidate the
    // iterator.
    for (auto& r : removedRenderers_)
        transparentRenderers_.erase(r);
    removedRenderers_.clear();
}

void SceneBlock::Clear() {
    for (auto& [renderer, data] : transparentRenderers_)
        if (!kestrel::IsNull(renderer)) renderer->SetSharedMaterials(data.defaultMaterials);
    transparentRenderers_.clear();
    // Forces a ray cast on the next Step even if nothing has moved.
    tested_ = false;
}

}  // namespace ardenvale
