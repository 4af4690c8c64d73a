#pragma once
// Checks of the numbers the effect components read from templates and scenes: a bad value is
// refused with the component's and field's name.

#include <cmath>
#include <stdexcept>
#include <string>

namespace ardenvale::detail {

inline void RequireFinite(const char* field, float v) {
    if (!std::isfinite(v)) throw std::invalid_argument(std::string(field) + ": must be finite");
}

inline void RequireNotNegative(const char* field, float v) {
    if (!std::isfinite(v) || v < 0)
        throw std::invalid_argument(std::string(field) + ": must be finite and not negative");
}

}  // namespace ardenvale::detail
