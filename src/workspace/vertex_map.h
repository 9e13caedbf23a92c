// A hash map keyed by vertex id, for the per-vertex indexes of a graph and the
// coordinates of a workspace: open addressing with linear probing on the id
// (see locality_hash.h), the values kept densely in insertion order. Entries
// are never removed, and the map is only looked up, so no result depends on
// its layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/locality_hash.h"
#include "workspace/vertex_edge.h"

namespace dorvanel {

template <class V>
class VertexMap {
public:
    static constexpr uint32_t npos = UINT32_MAX;

    // Dense index of `v`'s entry, or npos.
    uint32_t index_of(const Vertex& v) const {
        if (slots_.empty()) return npos;
        for (size_t s = home(v.id);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.index == npos) return npos;
            if (slot.id == v.id) return slot.index;
        }
    }

    const V* find(const Vertex& v) const {
        const uint32_t i = index_of(v);
        return i == npos ? nullptr : &values_[i];
    }
    V* find(const Vertex& v) {
        const uint32_t i = index_of(v);
        return i == npos ? nullptr : &values_[i];
    }

    // The entry for `v`, value-initialised when absent.
    V& operator[](const Vertex& v) {
        if ((values_.size() + 1) * 2 > slots_.size()) grow();
        size_t s = home(v.id);
        for (; slots_[s].index != npos; s = (s + 1) & mask_) {
            if (slots_[s].id == v.id) return values_[slots_[s].index];
        }
        slots_[s] = Slot{v.id, static_cast<uint32_t>(values_.size())};
        values_.emplace_back();
        return values_.back();
    }

    void reserve(size_t n) {
        values_.reserve(n);
        while (n * 2 > slots_.size()) grow();
    }

    const V& at_index(uint32_t i) const { return values_[i]; }
    size_t size() const { return values_.size(); }

private:
    struct Slot {
        int32_t id;
        uint32_t index;  // npos: empty slot
    };

    size_t home(int32_t id) const { return locality_slot(static_cast<uint32_t>(id), bits_); }

    void grow() {
        const size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
        int bits = 0;
        while ((size_t{1} << bits) < capacity) ++bits;
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(capacity, Slot{0, npos});
        mask_ = capacity - 1;
        bits_ = bits;
        for (const Slot& slot : old) {
            if (slot.index == npos) continue;
            size_t s = home(slot.id);
            while (slots_[s].index != npos) s = (s + 1) & mask_;
            slots_[s] = slot;
        }
    }

    std::vector<Slot> slots_;  // power-of-two size, at most half full
    std::vector<V> values_;
    size_t mask_ = 0;
    int bits_ = 0;
};

}  // namespace dorvanel
