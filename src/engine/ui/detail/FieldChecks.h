#pragma once
// Checks of field values read from templates: a bad value refuses the template with a message that
// names the component, the field and the value. Internal to engine/ui.

#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace kestrel::detail {

template <class E>
void CheckEnum(const char* where, E value, E first, E last) {
    using U = std::underlying_type_t<E>;
    auto v = static_cast<U>(value);
    if (v < static_cast<U>(first) || v > static_cast<U>(last))
        throw std::invalid_argument(std::string(where) + ": " + std::to_string(v) + " is not one of " +
                                    std::to_string(static_cast<U>(first)) + ".." +
                                    std::to_string(static_cast<U>(last)));
}

inline void CheckFinite(const char* where, float v) {
    if (!std::isfinite(v)) throw std::invalid_argument(std::string(where) + ": must be a finite number");
}

inline void CheckPositive(const char* where, float v) {
    if (!(v > 0.0f) || !std::isfinite(v))
        throw std::invalid_argument(std::string(where) + ": must be a positive number, got " +
                                    std::to_string(v));
}

inline void CheckNonNegative(const char* where, float v) {
    if (!(v >= 0.0f) || !std::isfinite(v))
        throw std::invalid_argument(std::string(where) + ": must not be negative, got " + std::to_string(v));
}

}  // namespace kestrel::detail
