/*
 * Gives scripts one-shot engine helpers: each call looks up what it needs, such as the active
 * mesh, the current event system or the running host, and keeps nothing afterwards. The two mesh
 * sampling calls share one helper and differ only in radius, and both layer-mask calls share one
 * bit rule. Queries that find nothing return a neutral value, such as the input position or an
 * empty hit, while image and notification failures throw.
 */
#include "scripthost/LuaUtils.h"

#include <stdexcept>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Sprite.h"
#include "scripthost/TotalManager.h"

namespace ardenvale {

using namespace kestrel;

namespace {

// The engine's navigation meshes have one area, area 0: a mask reaches it through bit 1.
std::shared_ptr<NavMesh> MeshFor(int32_t areaMask) {
    // Only the lowest bit counts: masks 1 and -1 reach the mesh, mask 4 gives null.
    if (!(areaMask & 1)) return nullptr;
    return NavMesh::active();
}

// A missing mesh, a mask without the area and a miss within the radius all give back the input, so
// the caller cannot tell them apart.
Vector3 Sample(Vector3 position, int32_t layerMask, float radius) {
    auto mesh = MeshFor(layerMask);
    if (!mesh) return position;
    NavMeshHit hit = mesh->SamplePosition(position, radius);
    return hit.hit ? hit.position : position;
}

// The shifted one is unsigned so that layer 31 is well defined; layer 33 gives 33 & 31 = 1, hence
// the value 2.
uint32_t LayerBit(int32_t layer) {
    // Layers count mod 32; a negative layer counts the same way (-1 is layer 31).
    return uint32_t{1} << (static_cast<uint32_t>(layer) & 31u);
}

}  // namespace

std::shared_ptr<AnimationState> LuaUtils::GetAnimatorState(Animation* animation, const std::string& name) {
    if (!animation || animation->IsDestroyed()) return nullptr;
    return animation->GetState(name);
}

void LuaUtils::ClickButton(const std::shared_ptr<GameObject>& target) {
    if (IsNull(target)) return;
    EventSystem* system = EventSystem::current();
    {
        // The inner scope ends this event data before the click gets its own, so nothing a submit
        // handler writes into it reaches the click.
        PointerEventData data(system);
        ExecuteEvents::Execute(target, data, &ISubmitHandler::OnSubmit);
    }
    if (IsNull(target)) return;  // the submit handler may have destroyed it
    PointerEventData data(system);
    ExecuteEvents::Execute(target, data, &IPointerClickHandler::OnPointerClick);
}

Vector3 LuaUtils::NavMeshSamplePosition(Vector3 position, int32_t layerMask) {
    return Sample(position, layerMask, kSampleRadius);
}

Vector3 LuaUtils::NavMeshSampleLongPosition(Vector3 position, int32_t layerMask) {
    return Sample(position, layerMask, kLongSampleRadius);
}

Vector3 LuaUtils::NavMeshRaycast(Vector3 position1, Vector3 position2, int32_t layerMask) {
    auto mesh = MeshFor(layerMask);
    if (!mesh) return position1;
    return mesh->Raycast(position1, position2).position;
}

RaycastHit LuaUtils::RaycastHitRay(Ray ray, float distance, int32_t layerMask) {
    // Mask and distance swap places here; both are numbers that convert silently, so a mix-up
    // would still compile.
    return RaycastHitRay(ray.origin, ray.direction, layerMask, distance);
}

RaycastHit LuaUtils::RaycastHitRay(Vector3 start, Vector3 direction, int32_t layerMask, float distance) {
    RaycastHit hit;
    // A miss returns a fresh hit, not the local one the raycast was given to fill.
    if (!Physics::Raycast(start, direction, hit, distance, layerMask)) return RaycastHit{};
    return hit;
}

// Repeated layers are harmless because bits are OR-ed: {0, 3, 35} gives 1 | 8 | 8 = 9.
int32_t LuaUtils::LeftOperation(const std::vector<int32_t>& layers) {
    uint32_t mask = 0;
    for (int32_t layer : layers)
        mask |= LayerBit(layer);
    return static_cast<int32_t>(mask);
}

int32_t LuaUtils::RLeftOperation(const std::vector<int32_t>& layers) {
    if (layers.empty()) return 0;
    uint32_t mask = static_cast<uint32_t>(layers[0]);
    // Starts at 1 because element 0 is the mask itself: {15, 1, 3} goes 15, 13, 5. Clearing a bit
    // that is already clear changes nothing.
    for (size_t i = 1; i < layers.size(); ++i)
        mask &= ~LayerBit(layers[i]);
    return static_cast<int32_t>(mask);
}

void LuaUtils::AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                      const std::string& content) {
    // Instance, unlike GetInstance, never creates the host, so a call made too early throws and
    // starts nothing.
    TotalManager* host = TotalManager::Instance();
    if (!host) throw std::logic_error("LuaUtils.AddNotificationMessage: the script host is not running");
    host->AddNotificationMessage(id, week, time, title, content);
}

std::shared_ptr<Sprite> LuaUtils::LoadWWWImage(const std::vector<uint8_t>& bytes) {
    auto texture = std::make_shared<Texture2D>(kWWWImageSize, kWWWImageSize);
    std::string error;
    if (!texture->LoadImage(bytes, &error)) throw std::invalid_argument("LuaUtils.LoadWWWImage: " + error);
    // The size is read after decoding, so a 200 x 100 image gets a 200 x 100 rectangle, not the
    // initial square.
    return Sprite::Create(
        texture, Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
        Vector2(0, 0));
}

std::vector<uint8_t> LuaUtils::GetPngByte(const Texture2D* texture) {
    if (IsNull(texture)) throw std::invalid_argument("LuaUtils.GetPngByte: no texture");
    if (texture->width() <= 0 || texture->height() <= 0)
        throw std::invalid_argument("LuaUtils.GetPngByte: the texture is empty");
    return ScreenCapture::EncodePng(texture->pixels(), texture->width(), texture->height());
}

bool SceneObjectExtension::IsNull(const std::shared_ptr<Object>& object) {
    // The namespace must be spelled out: a bare IsNull would find this class's own overloads and
    // call itself forever.
    return kestrel::IsNull(object);
}

bool SceneObjectExtension::IsNull(const std::weak_ptr<Object>& object) {
    return kestrel::IsNull(object);
}

}  // namespace ardenvale
