#pragma once
// Reusable lists: one process-wide pool of std::vector<T> per element type. Lists come back empty
// but keep their capacity, so code that rebuilds a list every time allocates nothing once the pool
// is warm. Thread: main.

#include <memory>
#include <vector>

#include "ui/Pool.h"

namespace ardenvale::Halyard::Collections {

template <class T>
class ListPool {
public:
    /// An empty list.
    static std::shared_ptr<std::vector<T>> Get() { return pool().Get(); }
    /// Returns a list (cleared). The rules of Pool::Recycle apply.
    static void Recycle(const std::shared_ptr<std::vector<T>>& list) { pool().Recycle(list); }
    /// The pool behind Get and Recycle.
    static Pool<std::vector<T>>& pool() {
        static Pool<std::vector<T>> p({}, [](std::vector<T>& l) { l.clear(); });
        return p;
    }
};

}  // namespace ardenvale::Halyard::Collections
