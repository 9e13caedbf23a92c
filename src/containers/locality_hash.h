// Slot choice for the open-addressing tables keyed by vertex ids. Ids are
// usually small and dense (a grid numbers its cells 0, 1, 2, ...), and
// lookups come in spatial order, so a key below the table size is its own
// slot: neighbouring cells stay neighbours in memory. Whatever part of a key
// lies above the table size is mixed in multiplicatively, so large or
// strided ids still spread over the whole table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dorvanel {

// `bits` is log2 of the table size, between 1 and 63.
inline size_t locality_slot(uint64_t key, int bits) {
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const uint64_t high = key >> bits;
    return static_cast<size_t>((key + ((high * 0x9E3779B97F4A7C15ull) >> (64 - bits))) & mask);
}

}  // namespace dorvanel
