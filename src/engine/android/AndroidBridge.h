#pragma once
// The process-wide link to the Java side: which host answers AndroidJavaClass and AndroidJavaObject,
// and the way back, SendMessage, by which Java talks to a named scene object.
//
// A message is queued (from any thread) and delivered on the main thread at the start of the next
// frame, in the order sent: GameObject::Find(objectName)->SendMessage(method, text). A message for
// an object that does not exist is logged as an error (naming the object and method, never the
// text, which may carry keys) and dropped; one whose handler throws is logged and the rest go on.
// Delivery is hooked into the frame by the first SetHost or main-thread SendMessage.

#include <cstddef>
#include <memory>
#include <string>

#include "engine/android/JavaHost.h"

namespace kestrel {

class AndroidBridge {
public:
    /// The host for classes and objects made from now on; null: none. Thread: main.
    static void SetHost(std::shared_ptr<JavaHost> host);
    static std::shared_ptr<JavaHost> host();

    /// Queues a message to a scene object. Thread: any.
    static void SendMessage(const std::string& objectName, const std::string& method,
                            const std::string& text);
    /// Messages queued and not yet delivered.
    static size_t pendingMessages();
    /// Delivers the messages queued so far (the frame hook calls this; messages queued while it runs
    /// wait for the next frame). Thread: main.
    static void DeliverPending();
    /// Drops the host and every queued message.
    static void Reset();
};

}  // namespace kestrel
