#pragma once
// A multicast event for UI callbacks (a button's click, a slider's value change).
//
// Listeners are called in the order added. Adding or removing listeners while the event is being
// invoked is safe: a listener removed during an invocation is not called after the removal, one
// added during an invocation is first called by the next invocation. An exception thrown by a
// listener is logged and the remaining listeners still run. Thread: main.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kestrel {

namespace detail {
void LogListenerException(const std::exception& e);
void LogListenerException();
}  // namespace detail

/// Identifies one added listener for RemoveListener. 0 is never a valid id.
using ListenerId = uint64_t;

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    UIEvent() = default;
    // Copies start without listeners: listeners belong to the event of one component.
    UIEvent(const UIEvent&) : UIEvent() {}
    UIEvent& operator=(const UIEvent&) { return *this; }

    /// An empty function is refused (returns 0).
    ListenerId AddListener(Listener listener) {
        if (!listener) return 0;
        auto entry = std::make_shared<Entry>(Entry{nextId_++, std::move(listener), true});
        entries_.push_back(entry);
        return entry->id;
    }
    /// Returns whether the listener was there.
    bool RemoveListener(ListenerId id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if ((*it)->id == id) {
                (*it)->live = false;
                entries_.erase(it);
                return true;
            }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : entries_)
            e->live = false;
        entries_.clear();
    }
    int GetListenerCount() const { return static_cast<int>(entries_.size()); }

    void Invoke(Args... args) {
        auto snapshot = entries_;
        for (auto& e : snapshot) {
            if (!e->live) continue;
            try {
                e->fn(args...);
            } catch (const std::exception& ex) {
                detail::LogListenerException(ex);
            } catch (...) {
                detail::LogListenerException();
            }
        }
    }

private:
    struct Entry {
        ListenerId id;
        Listener fn;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    ListenerId nextId_ = 1;
};

}  // namespace kestrel
