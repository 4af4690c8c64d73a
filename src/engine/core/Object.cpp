/*
 * Gives each object its instance id and passes destruction to the engine: Destroy queues it with a
 * due time, DestroyImmediate runs it at once, and both ignore empty or already destroyed
 * references.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace kestrel {

namespace {
// Atomic, so concurrent constructions get different ids.
std::atomic<int> nextInstanceId{1};
}

Object::Object() : instanceId_(nextInstanceId++) {}
Object::Object(std::string name) : name_(std::move(name)), instanceId_(nextInstanceId++) {}
Object::~Object() = default;

void Object::Destroy(const std::shared_ptr<Object>& obj, float delay) {
    if (IsNull(obj)) return;
    Engine::Get().QueueDestroy(obj, Time::time + delay);
}

void Object::DestroyImmediate(const std::shared_ptr<Object>& obj) {
    if (IsNull(obj)) return;
    Engine::Get().DestroyNow(obj);
}

}  // namespace kestrel
