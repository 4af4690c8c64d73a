#pragma once
// A pool of reusable items: Get takes a free item (or makes a new one), Recycle gives it back. Two
// optional callbacks run on every take and every return. The pool owns its free items; taken items
// are shared with whoever took them. Thread: main.

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ardenvale::Halyard::Collections {

template <class T>
class Pool {
public:
    using Action = std::function<void(T&)>;

    explicit Pool(Action onGet = {}, Action onRecycle = {})
        : onGet_(std::move(onGet)), onRecycle_(std::move(onRecycle)) {}

    /// Items made since construction or the last Clear.
    int count() const { return count_; }
    int activeCount() const { return count_ - inactiveCount(); }
    int inactiveCount() const { return static_cast<int>(free_.size()); }

    /// A free item, or a new one (counted). Runs the take callback.
    std::shared_ptr<T> Get() {
        std::shared_ptr<T> item;
        if (free_.empty()) {
            item = std::make_shared<T>();
            ++count_;
        } else {
            item = std::move(free_.back());
            free_.pop_back();
        }
        if (onGet_) onGet_(*item);
        return item;
    }

    /// Gives an item back. Returning the item that was returned last (the top of the free stack)
    /// throws std::logic_error and leaves the pool unchanged; a null item is refused
    /// (std::invalid_argument).
    void Recycle(const std::shared_ptr<T>& item) {
        if (!item) throw std::invalid_argument("Pool.Recycle: null item");
        if (!free_.empty() && free_.back() == item)
            throw std::logic_error(
                "Internal error. Trying to destroy object that is already released to pool.");
        if (onRecycle_) onRecycle_(*item);
        free_.push_back(item);
    }

    /// Drops the free items and starts counting again.
    void Clear() {
        free_.clear();
        count_ = 0;
    }

private:
    std::vector<std::shared_ptr<T>> free_;
    int count_ = 0;
    Action onGet_, onRecycle_;
};

}  // namespace ardenvale::Halyard::Collections
