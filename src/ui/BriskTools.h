#pragma once
// Template instancing under a parent and destruction that is safe on empty or destroyed objects.
// Thread: main.

#include <memory>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace ardenvale::Brisk::UI {

class BriskTools {
public:
    /// Instances `prefab` (a live object: copied with its children) and, when `parent` is given
    /// and alive, puts the instance under it with zero local position, identity local rotation,
    /// unit local scale and the parent's layer. Returns the instance. A null or destroyed `prefab`
    /// throws std::invalid_argument.
    static std::shared_ptr<kestrel::GameObject> AddChild(const std::shared_ptr<kestrel::GameObject>& parent,
                                                         const std::shared_ptr<kestrel::GameObject>& prefab);
    /// The same for an object template.
    static std::shared_ptr<kestrel::GameObject> AddChild(
        const std::shared_ptr<kestrel::GameObject>& parent,
        const std::shared_ptr<kestrel::ObjectTemplate>& prefab);

    /// Does nothing for an empty or destroyed object. While the application is playing, a scene
    /// object (or a transform: its object) first leaves its parent, so it is gone from the
    /// hierarchy at once, and is destroyed at the end of the frame; other objects (components) are
    /// destroyed at the end of the frame. Outside play everything is destroyed immediately.
    static void Destroy(const std::shared_ptr<kestrel::Object>& obj);

private:
    static std::shared_ptr<kestrel::GameObject> Place(const std::shared_ptr<kestrel::GameObject>& parent,
                                                      const std::shared_ptr<kestrel::GameObject>& instance);
};

}  // namespace ardenvale::Brisk::UI
