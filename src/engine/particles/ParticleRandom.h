#pragma once
// The random source of particle systems: PCG32 (64-bit linear congruential state, xorshift and
// random-rotation output, O'Neill 2014). Integer arithmetic only, so one seed gives the same numbers
// with every compiler and standard library. Thread: any (a value type).

#include <cstdint>

namespace kestrel {

class ParticleRandom {
public:
    /// PCG's default stream (increment 1442695040888963407).
    static constexpr uint64_t kDefaultStream = 721347520444481703ull;

    ParticleRandom() { Seed(0); }
    explicit ParticleRandom(uint64_t seed, uint64_t stream = kDefaultStream) { Seed(seed, stream); }

    /// Restarts the sequence as PCG's pcg32_srandom does: increment 2 stream + 1, state 0, one step,
    /// add the seed, one more step.
    void Seed(uint64_t seed, uint64_t stream = kDefaultStream) {
        increment_ = (stream << 1u) | 1u;
        state_ = 0;
        Next();
        state_ += seed;
        Next();
    }
    /// The next 32 random bits.
    uint32_t Next() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ull + increment_;
        auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    /// Uniform in [0, 1): the top 24 bits of Next() over 2^24 (exact in a float).
    float Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    /// Uniform in [min, max) (min when they are equal).
    float Range(float min, float max) { return min + (max - min) * Value(); }

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 1;
};

}  // namespace kestrel
