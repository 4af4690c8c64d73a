/*
 * Supplies the behaviour that runs loading routines and the one-frame deferral, using the hooks
 * when set and a default object otherwise.
 */
#include "bundles/BundleHost.h"

#include <memory>

#include "engine/core/GameObject.h"

namespace ardenvale {

namespace {

class DefaultBundleHost : public kestrel::Behaviour {};

// Only a weak reference is kept, so if the object has been destroyed the next call builds a new
// one.
kestrel::Behaviour* DefaultOwner() {
    static std::weak_ptr<DefaultBundleHost> owner;
    auto host = owner.lock();
    if (kestrel::IsNull(host)) {
        auto go = kestrel::GameObject::Create("BundleHost");
        kestrel::GameObject::DontDestroyOnLoad(go);
        host = go->AddComponent<DefaultBundleHost>();
        owner = host;
    }
    return host.get();
}

// The parameters are taken by value so that they live in the coroutine while it waits.
kestrel::Routine AfterOneFrame(std::shared_ptr<bool> cancelled, std::function<void()> fn) {
    co_await kestrel::WaitForNextFrame{};
    if (!*cancelled) fn();
}

}  // namespace

kestrel::Behaviour* BundleHost::Owner() {
    // A hook that returns null also falls back to the default component.
    if (RoutineOwner)
        if (kestrel::Behaviour* owner = RoutineOwner()) return owner;
    return DefaultOwner();
}

std::function<void()> BundleHost::CallNextFrame(std::function<void()> fn) {
    if (NextFrame) return NextFrame(std::move(fn));
    auto cancelled = std::make_shared<bool>(false);
    Owner()->StartCoroutine(AfterOneFrame(cancelled, std::move(fn)));
    // Cancelling only sets the shared flag; the routine still wakes and then skips fn.
    return [cancelled] { *cancelled = true; };
}

}  // namespace ardenvale
