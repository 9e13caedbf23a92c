// The search's cost of every edge: an open-addressing table sized once for
// the number of entries. Edge's own hash (target id + 1) gives every edge into
// one vertex the same value, so slots come from both ids instead: target-major
// with the source's offset from it, so the edges around one cell sit together
// and a grid's table is filled and read almost sequentially, while the many
// edges into one hub vertex still spread (see locality_hash.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "algorithms/zeroed_array.h"
#include "workspace/locality_hash.h"
#include "workspace/vertex_edge.h"

namespace dorvanel {

class EdgeCostMap {
public:
    // Empties the table and prepares it for up to n entries without rehashing.
    void reserve(size_t n) {
        bits_ = 4;
        while ((size_t{1} << bits_) < n + n / 2) ++bits_;  // at most two thirds full
        mask_ = (size_t{1} << bits_) - 1;
        slots_ = ZeroedArray<Slot>(size_t{1} << bits_);
        has_last_key_ = false;
        size_ = 0;
    }

    // Adds the entry unless the edge is present (the first value stays). The
    // table must have been reserved for it.
    void emplace(const Edge& e, double cost) {
        const uint64_t key = key_of(e);
        if (key == 0) {
            if (!has_last_key_) {
                has_last_key_ = true;
                last_key_cost_ = cost;
                ++size_;
            }
            return;
        }
        size_t s = home(e);
        for (; slots_[s].key != 0; s = (s + 1) & mask_) {
            if (slots_[s].key == key) return;
        }
        slots_[s] = Slot{key, cost};
        ++size_;
    }

    const double* find(const Edge& e) const {
        const uint64_t key = key_of(e);
        if (key == 0) return has_last_key_ ? &last_key_cost_ : nullptr;
        if (slots_.size() == 0) return nullptr;
        for (size_t s = home(e);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.key == key) return &slot.cost;
            if (slot.key == 0) return nullptr;
        }
    }

    size_t size() const { return size_; }

private:
    struct Slot {
        uint64_t key;  // 0: empty
        double cost;
    };

    // Both ids plus one, so that an all-zero slot is empty. The one edge whose
    // key wraps to 0, from vertex -1 to vertex -1, is kept beside the table.
    static uint64_t key_of(const Edge& e) {
        return ((uint64_t{static_cast<uint32_t>(e.endPointX.id)} << 32) |
                static_cast<uint32_t>(e.endPointY.id)) +
               1;
    }
    size_t home(const Edge& e) const {
        const uint64_t target = static_cast<uint32_t>(e.endPointY.id);
        const uint64_t offset = static_cast<uint64_t>(int64_t{e.endPointX.id} - e.endPointY.id);
        return locality_slot(8 * target + 2 * offset, bits_);
    }

    ZeroedArray<Slot> slots_;
    size_t mask_ = 0;
    int bits_ = 0;
    bool has_last_key_ = false;
    double last_key_cost_ = 0.0;
    size_t size_ = 0;
};

}  // namespace dorvanel
