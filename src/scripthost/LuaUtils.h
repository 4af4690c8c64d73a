#pragma once
// Small engine queries and conversions for the scripts: animation states, simulated clicks,
// navigation-mesh sampling and raycasts, physics raycasts, layer-mask arithmetic, local
// notifications and image decoding. Static, no state. Thread: main.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace kestrel {
class Animation;
class AnimationState;
class GameObject;
class Sprite;
class Texture2D;
}  // namespace kestrel

namespace ardenvale {

class LuaUtils {
public:
    /// Search radii of NavMeshSamplePosition and NavMeshSampleLongPosition.
    static constexpr float kSampleRadius = 50.0f;
    static constexpr float kLongSampleRadius = 300.0f;
    /// Size of the texture LoadWWWImage creates before decoding resizes it.
    static constexpr int kWWWImageSize = 70;

    /// The named state of a legacy animation component, or null when it has none by that name (or
    /// the component is null).
    static std::shared_ptr<kestrel::AnimationState> GetAnimatorState(kestrel::Animation* animation,
                                                                     const std::string& name);
    /// Sends a submit event, then a pointer-click event, to `target`, each with fresh event data of
    /// the current UI event system (none current: the data name no event system). A null target
    /// does nothing.
    static void ClickButton(const std::shared_ptr<kestrel::GameObject>& target);

    /// The nearest point of the active navigation mesh within kSampleRadius of `position`, in the
    /// areas of `layerMask`; `position` unchanged when there is none.
    static kestrel::Vector3 NavMeshSamplePosition(kestrel::Vector3 position, int32_t layerMask);
    /// The same within kLongSampleRadius.
    static kestrel::Vector3 NavMeshSampleLongPosition(kestrel::Vector3 position, int32_t layerMask);
    /// Walks the active navigation mesh from `position1` toward `position2` and returns where the
    /// walk stops (the end point when nothing is in the way). Without a mesh, or with a mask that
    /// lacks its area, the walk does not start: `position1`.
    static kestrel::Vector3 NavMeshRaycast(kestrel::Vector3 position1, kestrel::Vector3 position2,
                                           int32_t layerMask);

    /// Nearest physics hit along the ray; the empty hit (no collider) when nothing is hit.
    static kestrel::RaycastHit RaycastHitRay(kestrel::Ray ray, float distance, int32_t layerMask);
    /// The same from a start point and direction (note the order: mask before distance).
    static kestrel::RaycastHit RaycastHitRay(kestrel::Vector3 start, kestrel::Vector3 direction,
                                             int32_t layerMask, float distance);

    /// The mask with bit (layer mod 32) set for every layer. An empty list gives 0.
    static int32_t LeftOperation(const std::vector<int32_t>& layers);
    /// layers[0] is a mask; the bit (mod 32) of every following layer is cleared from it. An empty
    /// list gives 0.
    static int32_t RLeftOperation(const std::vector<int32_t>& layers);

    /// Registers a local notification with the script host (see TotalManager::AddNotificationMessage).
    static void AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                       const std::string& content);

    /// Decodes a PNG or JPEG into a new texture (made kWWWImageSize square, resized by decoding) and
    /// returns a sprite over the whole texture with pivot (0, 0). Throws std::invalid_argument,
    /// naming the problem, for bytes that are no such image.
    static std::shared_ptr<kestrel::Sprite> LoadWWWImage(const std::vector<uint8_t>& bytes);
    /// The texture encoded as PNG. Throws std::invalid_argument for a null or empty texture.
    static std::vector<uint8_t> GetPngByte(const kestrel::Texture2D* texture);
};

/// Whether an engine object is gone: true for an empty reference and for a destroyed object (the
/// engine's own equality with "none", which a script cannot reach by comparing with nil).
class SceneObjectExtension {
public:
    static bool IsNull(const std::shared_ptr<kestrel::Object>& object);
    static bool IsNull(const std::weak_ptr<kestrel::Object>& object);
};

}  // namespace ardenvale
