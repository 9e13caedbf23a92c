// The one source of randomness of the fleet planners: a small generator whose
// numbers are the same on every platform and compiler (the standard library's
// distributions are not), so that a seed gives the same plan everywhere.
#pragma once

#include <cstdint>

namespace dorvanel {
namespace mapf {

class RandomSource {
public:
    explicit RandomSource(uint64_t seed) : state_(seed) {}

    // The next 64 random bits (a 64-bit mixing of a counter).
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // A whole number below `bound` (> 0), by multiplying and shifting: its
    // bias, at most bound / 2**32, is nothing for the few choices drawn here.
    uint32_t below(uint32_t bound) { return uint32_t((next() >> 32) * bound >> 32); }

    // Shuffles items[0..count) in place (Fisher-Yates).
    template <class T>
    void shuffle(T* items, uint32_t count) {
        for (uint32_t i = count; i > 1; --i) {
            const uint32_t j = below(i);
            const T t = items[i - 1];
            items[i - 1] = items[j];
            items[j] = t;
        }
    }

private:
    uint64_t state_;
};

}  // namespace mapf
}  // namespace dorvanel
