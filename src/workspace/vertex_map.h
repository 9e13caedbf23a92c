// A hash map keyed by vertex id, for the per-vertex indexes of a graph and the
// coordinates of a workspace: open addressing with linear probing on the id
// (see locality_hash.h), each value stored in its slot beside its id, so a
// lookup costs one memory access. Entries are never removed, and the map is
// only looked up, so no result depends on its layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "containers/locality_hash.h"
#include "workspace/vertex_edge.h"

namespace dorvanel {

template <class V>
class VertexMap {
public:
    static constexpr size_t npos = SIZE_MAX;

    // The slot of `v`'s entry, or npos. Slots are below slot_count() and stay
    // put until the next insertion.
    size_t index_of(const Vertex& v) const {
        if (slots_.empty())
            return npos;
        for (size_t s = home(v.id);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (!slot.used)
                return npos;
            if (slot.id == v.id)
                return s;
        }
    }

    const V* find(const Vertex& v) const {
        const size_t s = index_of(v);
        return s == npos ? nullptr : &slots_[s].value;
    }
    V* find(const Vertex& v) {
        const size_t s = index_of(v);
        return s == npos ? nullptr : &slots_[s].value;
    }

    // The entry for `v`, value-initialised when absent.
    V& operator[](const Vertex& v) {
        if ((size_ + 1) * 2 > slots_.size())
            grow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t s = home(v.id);
        for (; slots_[s].used; s = (s + 1) & mask_) {
            if (slots_[s].id == v.id)
                return slots_[s].value;
        }
        slots_[s].id = v.id;
        slots_[s].used = true;
        ++size_;
        return slots_[s].value;
    }

    // Room for n entries: until the map holds more, operator[] allocates
    // nothing.
    void reserve(size_t n) {
        size_t capacity = slots_.empty() ? 16 : slots_.size();
        while (n * 2 > capacity)
            capacity *= 2;
        if (capacity > slots_.size())
            grow(capacity);
    }

    // The value in slot s; a default value for an empty slot.
    const V& at_index(size_t s) const { return slots_[s].value; }
    size_t slot_count() const { return slots_.size(); }
    size_t size() const { return size_; }

private:
    struct Slot {
        int32_t id = 0;
        bool used = false;
        V value{};
    };

    size_t home(int32_t id) const { return locality_slot(static_cast<uint32_t>(id), bits_); }

    void grow(size_t capacity) {
        int bits = 0;
        while ((size_t{1} << bits) < capacity)
            ++bits;
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        bits_ = bits;
        for (Slot& slot : old) {
            if (!slot.used)
                continue;
            size_t s = home(slot.id);
            while (slots_[s].used)
                s = (s + 1) & mask_;
            slots_[s] = std::move(slot);
        }
    }

    std::vector<Slot> slots_;  // power-of-two size, at most half full
    size_t size_ = 0;
    size_t mask_ = 0;
    int bits_ = 0;
};

}  // namespace dorvanel
