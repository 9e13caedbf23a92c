// The search's cost of every edge: an open-addressing hash table sized once
// for the number of entries. Edge's own hash (target id + 1) gives every edge
// into one vertex the same value, so the table mixes both ids instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/vertex_edge.h"

namespace dorvanel {

class EdgeCostMap {
public:
    // Empties the table and prepares it for up to n entries without rehashing.
    void reserve(size_t n) {
        size_t capacity = 16;
        int bits = 4;
        while (capacity < n + n / 2) {  // at most two thirds full
            capacity *= 2;
            ++bits;
        }
        slots_.assign(capacity, Slot{kEmpty, 0.0});
        mask_ = capacity - 1;
        shift_ = 64 - bits;
        has_empty_key_ = false;
        size_ = 0;
    }

    // Adds the entry unless the edge is present (the first value stays). The
    // table must have been reserved for it.
    void emplace(const Edge& e, double cost) {
        const uint64_t key = key_of(e);
        if (key == kEmpty) {
            if (!has_empty_key_) {
                has_empty_key_ = true;
                empty_key_cost_ = cost;
                ++size_;
            }
            return;
        }
        size_t s = home(key);
        for (; slots_[s].key != kEmpty; s = (s + 1) & mask_) {
            if (slots_[s].key == key) return;
        }
        slots_[s] = Slot{key, cost};
        ++size_;
    }

    const double* find(const Edge& e) const {
        const uint64_t key = key_of(e);
        if (key == kEmpty) return has_empty_key_ ? &empty_key_cost_ : nullptr;
        if (slots_.empty()) return nullptr;
        for (size_t s = home(key);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.key == key) return &slot.cost;
            if (slot.key == kEmpty) return nullptr;
        }
    }

    size_t size() const { return size_; }

private:
    struct Slot {
        uint64_t key;
        double cost;
    };

    // The key of Edge(Vertex(-1), Vertex(-1)) marks empty slots; that edge is
    // stored beside the table.
    static constexpr uint64_t kEmpty = UINT64_MAX;

    static uint64_t key_of(const Edge& e) {
        return (uint64_t{static_cast<uint32_t>(e.endPointX.id)} << 32) |
               static_cast<uint32_t>(e.endPointY.id);
    }
    size_t home(uint64_t key) const {
        return static_cast<size_t>(((key ^ (key >> 29)) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    std::vector<Slot> slots_;  // power-of-two size
    size_t mask_ = 0;
    int shift_ = 64;
    bool has_empty_key_ = false;
    double empty_key_cost_ = 0.0;
    size_t size_ = 0;
};

}  // namespace dorvanel
