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
constexpr float kAlphaEpsilon = 0.0001f;
constexpr float kRadius = 0.1f;  // of the sphere swept along the line of sight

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
    if (tested_ && Near(cameraPos, lastCamerPos_) && Near(origin_, lastOrgin_)) return false;
    tested_ = true;
    lastCamerPos_ = cameraPos;
    lastOrgin_ = origin_;
    return true;
}

void SceneBlock::FindTransparents(kestrel::Vector3 cameraPos) {
    for (auto& [renderer, data] : transparentRenderers_)
        data.fadeOut = false;
    kestrel::Vector3 dir = cameraPos - origin_;
    float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!(length > kTolerance)) return;  // camera at the character: nothing can stand between
    dir = dir * (1.f / length);
    // The thin sphere's sweep, as the line of sight and four lines around it at its radius; the
    // blockers found, nearest first, at most kMaxHits of them.
    kestrel::Vector3 side = kestrel::Vector3::Cross(
        dir, std::fabs(dir.y) < 0.99f ? kestrel::Vector3{0, 1, 0} : kestrel::Vector3{1, 0, 0});
    side = side * (1.f / std::sqrt(kestrel::Vector3::Dot(side, side)));
    kestrel::Vector3 up = kestrel::Vector3::Cross(side, dir);
    const kestrel::Vector3 offsets[] = {
        {0, 0, 0}, side * kRadius, side * -kRadius, up * kRadius, up * -kRadius};
    int found = 0;
    for (const auto& offset : offsets) {
        int n = kestrel::Physics::RaycastNonAlloc(origin_ + offset, dir, lineHits_, length, layerMask);
        for (int i = 0; i < n; ++i) {
            const kestrel::RaycastHit& h = lineHits_[static_cast<size_t>(i)];
            auto end = hitResults_.begin() + found;
            auto same = std::find_if(hitResults_.begin(), end,
                                     [&](const kestrel::RaycastHit& o) { return o.collider == h.collider; });
            if (same != end) {
                if (h.distance < same->distance) *same = h;
                continue;
            }
            if (found < kMaxHits) {
                hitResults_[static_cast<size_t>(found++)] = h;
                continue;
            }
            auto farthest =
                std::max_element(hitResults_.begin(), hitResults_.end(),
                                 [](const auto& a, const auto& b) { return a.distance < b.distance; });
            if (h.distance < farthest->distance) *farthest = h;
        }
    }
    std::sort(hitResults_.begin(), hitResults_.begin() + found,
              [](const auto& a, const auto& b) { return a.distance < b.distance; });
    for (int i = 0; i < found; ++i) {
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
    data.defaultMaterials = r->sharedMaterials();
    // Copies held here rather than the renderer's own (Renderer::materials()), which it would keep
    // for its lifetime: each block would leave another set behind.
    data.materials.reserve(data.defaultMaterials.size());
    for (auto& m : data.defaultMaterials) {
        if (kestrel::IsNull(m)) {
            data.materials.push_back(m);
            continue;
        }
        auto copy = std::make_shared<kestrel::Material>(*m);
        copy->SetName(m->name() + " (Instance)");
        MaterialUtil::SetAsTransparant(copy);
        data.materials.push_back(std::move(copy));
    }
    r->SetSharedMaterials(data.materials);
    transparentRenderers_.emplace(r, std::move(data));
}

void SceneBlock::UpdateAlpha(float deltaTime) {
    float step = fadeTime > 0 ? (1 - targetAlpha) / fadeTime * deltaTime : 1;
    for (auto& [renderer, data] : transparentRenderers_) {
        if (kestrel::IsNull(renderer)) {
            removedRenderers_.push_back(renderer);
        } else if (!data.fadeOut) {
            data.alpha += step;
            if (data.alpha < 1 - kAlphaEpsilon) {  // a full fade's steps may sum to just below 1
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
    for (auto& r : removedRenderers_)
        transparentRenderers_.erase(r);
    removedRenderers_.clear();
}

void SceneBlock::Clear() {
    for (auto& [renderer, data] : transparentRenderers_)
        if (!kestrel::IsNull(renderer)) renderer->SetSharedMaterials(data.defaultMaterials);
    transparentRenderers_.clear();
    tested_ = false;
}

}  // namespace ardenvale
