/*
 * Measures seconds on the steady clock from the moment a SteadyClock is built, so changes to the
 * system time do not move it.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace kestrel {

static int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SteadyClock::SteadyClock() : origin_(NowNs()) {}

double SteadyClock::Now() const {
    // Subtracting as integers first keeps detail that a double of a large raw count could lose.
    return static_cast<double>(NowNs() - origin_) * 1e-9;
}

}  // namespace kestrel
