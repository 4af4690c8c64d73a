#pragma once
// Delivers one event to the handlers on an object, or to the first object up the hierarchy that
// has a handler. A handler is a component implementing the handler interface that is enabled on
// an active object (components without an enabled switch count when their object is active).
// An exception thrown by a handler is logged and does not stop the other handlers.
//
//   ExecuteEvents::Execute(go, data, &IPointerClickHandler::OnPointerClick);
//   auto target = ExecuteEvents::ExecuteHierarchy(go, data, &IPointerDownHandler::OnPointerDown);
//
// Thread: main.

#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventInterfaces.h"

namespace kestrel {

namespace detail {
void LogHandlerException(const std::exception& e);
void LogHandlerException();
bool ShouldSendToComponent(const Component& c);
}  // namespace detail

struct ExecuteEvents {
    /// The handlers of type H on the object, in component order.
    template <class H>
    static std::vector<std::pair<std::shared_ptr<Component>, H*>> GetHandlers(const GameObject* go) {
        std::vector<std::pair<std::shared_ptr<Component>, H*>> out;
        if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return out;
        for (const auto& c : go->components()) {
            if (!c || c->IsDestroyed() || !detail::ShouldSendToComponent(*c)) continue;
            if (auto* h = dynamic_cast<H*>(c.get())) out.emplace_back(c, h);
        }
        return out;
    }

    template <class H>
    static bool CanHandleEvent(const GameObject* go) {
        return !GetHandlers<H>(go).empty();
    }

    /// The first object from `go` upwards with a handler of type H (null when none).
    template <class H>
    static std::shared_ptr<GameObject> GetEventHandler(const GameObject* go) {
        for (const GameObject* g = go; g;
             g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
            if (CanHandleEvent<H>(g)) return const_cast<GameObject*>(g)->ref();
        return nullptr;
    }
    template <class H>
    static std::shared_ptr<GameObject> GetEventHandler(const std::shared_ptr<GameObject>& go) {
        return GetEventHandler<H>(go.get());
    }

    /// Calls `fn` on every handler of the object. True when there was at least one.
    template <class H, class D, class E>
    requires std::is_base_of_v<D, E>
    static bool Execute(const GameObject* go, E& data, void (H::*fn)(D&)) {
        auto handlers = GetHandlers<H>(go);
        for (auto& [keep, h] : handlers) {
            if (keep->IsDestroyed()) continue;
            try {
                (h->*fn)(data);
            } catch (const std::exception& e) {
                detail::LogHandlerException(e);
            } catch (...) {
                detail::LogHandlerException();
            }
        }
        return !handlers.empty();
    }
    template <class H, class D, class E>
    requires std::is_base_of_v<D, E>
    static bool Execute(const std::shared_ptr<GameObject>& go, E& data, void (H::*fn)(D&)) {
        return Execute(go.get(), data, fn);
    }

    /// Executes on the first object from `root` upwards that handles H; returns it (or null).
    template <class H, class D, class E>
    requires std::is_base_of_v<D, E>
    static std::shared_ptr<GameObject> ExecuteHierarchy(const GameObject* root, E& data, void (H::*fn)(D&)) {
        auto target = GetEventHandler<H>(root);
        if (target) Execute(target.get(), data, fn);
        return target;
    }
    template <class H, class D, class E>
    requires std::is_base_of_v<D, E>
    static std::shared_ptr<GameObject> ExecuteHierarchy(const std::shared_ptr<GameObject>& root, E& data,
                                                        void (H::*fn)(D&)) {
        return ExecuteHierarchy(root.get(), data, fn);
    }
};

}  // namespace kestrel
