/*
 * Carries messages from Java threads to game objects on the main thread. SendMessage only queues
 * under the mutex; a frame-start hook then calls DeliverPending, which finds each target by name
 * and passes the message on. The Java host pointer is shared state under the same mutex.
 */
#include "engine/android/AndroidBridge.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace kestrel {

namespace {

struct Message {
    std::string objectName;
    std::string method;
    std::string text;
};

struct BridgeState {
    std::mutex mutex;
    std::shared_ptr<JavaHost> host;
    std::vector<Message> queue;
    std::atomic<bool> hookAdded{false};  // set on the main thread
};

BridgeState& State() {
    static BridgeState* s = new BridgeState();  // a Java thread may still send during static teardown
    return *s;
}

/// The delivery hook is added on the main thread, where the engine's hook list lives.
void EnsureHook() {
    auto& s = State();
    // Off the main thread this does nothing, so messages wait in the queue until a later SetHost
    // or SendMessage on the main thread adds the hook.
    if (s.hookAdded.load() || !Debug::IsMainThread()) return;
    s.hookAdded.store(true);
    Engine::Get().AddHook(FramePhase::FrameStart, [] { AndroidBridge::DeliverPending(); });
}

}  // namespace

void AndroidBridge::SetHost(std::shared_ptr<JavaHost> host) {
    EnsureHook();
    std::lock_guard lock(State().mutex);
    State().host = std::move(host);
}

// Returns its own shared reference, so the host outlives a SetHost or Reset made while the caller
// uses it.
std::shared_ptr<JavaHost> AndroidBridge::host() {
    std::lock_guard lock(State().mutex);
    return State().host;
}

void AndroidBridge::SendMessage(const std::string& objectName, const std::string& method,
                                const std::string& text) {
    EnsureHook();
    std::lock_guard lock(State().mutex);
    State().queue.push_back({objectName, method, text});
}

size_t AndroidBridge::pendingMessages() {
    std::lock_guard lock(State().mutex);
    return State().queue.size();
}

void AndroidBridge::DeliverPending() {
    std::vector<Message> due;
    {
        std::lock_guard lock(State().mutex);
        // Takes the whole queue and lets go of the lock before delivering, because a handler that
        // calls SendMessage would otherwise block on the mutex. What it sends waits for the next
        // delivery.
        due.swap(State().queue);
    }
    for (const auto& m : due) {
        // Caught per message, so one failing handler doesn't lose those behind it.
        try {
            auto target = GameObject::Find(m.objectName);
            if (IsNull(target)) {
                Debug::LogError("AndroidBridge.SendMessage: no object \"" + m.objectName + "\" for " +
                                m.method + "; the message is dropped");
                continue;
            }
            target->SendMessage(m.method, m.text);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogException("AndroidBridge.SendMessage: unknown exception in " + m.method,
                                Debug::StackText());
        }
    }
}

// hookAdded stays as it is, because the hook remains in the engine's list and a second one must
// not be added.
void AndroidBridge::Reset() {
    std::lock_guard lock(State().mutex);
    State().host.reset();
    State().queue.clear();
}

}  // namespace kestrel
