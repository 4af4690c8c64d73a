#pragma once
// The setters of the UI components store a value and mark what depends on it only when the value
// really changes. Internal to engine/ui.

#include <utility>

namespace kestrel::detail {

/// Stores `value` in `field` when the two differ; true when it did.
template <class T, class V>
bool Change(T& field, V&& value) {
    if (field == value) return false;
    field = std::forward<V>(value);
    return true;
}

}  // namespace kestrel::detail
