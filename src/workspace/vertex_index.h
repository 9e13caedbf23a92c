// Numbers the vertices it is given 0, 1, 2, ... in the order they first come,
// and finds a vertex's number again: open addressing with linear probing on
// the id (see locality_hash.h), eight bytes a slot. Per-vertex data then lives
// in plain arrays indexed by that number, which never changes: entries are
// never removed, and growing the table moves slots, not numbers. While every
// number given is the vertex's own id (a grid numbers its cells 0, 1, 2, ...
// in order), the id is the number and nothing is looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "containers/locality_hash.h"
#include "workspace/vertex_edge.h"

namespace dorvanel {

class VertexIndex {
public:
    static constexpr uint32_t npos = UINT32_MAX;

    // The number of `v`, or npos.
    uint32_t find(const Vertex& v) const {
        if (numbers_are_ids_) {
            const auto id = static_cast<uint32_t>(v.id);
            return id < size_ ? id : npos;
        }
        if (slots_.empty())
            return npos;
        for (size_t s = home(v.id);; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.number == npos)
                return npos;
            if (slot.id == v.id)
                return slot.number;
        }
    }

    // The number of `v`, given the next one if it has none yet, and whether it
    // was new. Throws std::bad_alloc (with nothing changed) when the table
    // must grow and cannot.
    std::pair<uint32_t, bool> insert(const Vertex& v) {
        if ((size_ + 1) * 2 > slots_.size())
            grow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t s = home(v.id);
        for (; slots_[s].number != npos; s = (s + 1) & mask_) {
            if (slots_[s].id == v.id)
                return {slots_[s].number, false};
        }
        const auto number = static_cast<uint32_t>(size_++);
        slots_[s] = Slot{v.id, number};
        if (number != static_cast<uint32_t>(v.id))
            numbers_are_ids_ = false;
        return {number, true};
    }

    // Room for n vertices: until the index holds more, insert allocates
    // nothing.
    void reserve(size_t n) {
        size_t capacity = slots_.empty() ? 16 : slots_.size();
        while (n * 2 > capacity)
            capacity *= 2;
        if (capacity > slots_.size())
            grow(capacity);
    }

    size_t size() const { return size_; }

private:
    struct Slot {
        int32_t id;
        uint32_t number;  // npos: empty
    };

    size_t home(int32_t id) const { return locality_slot(static_cast<uint32_t>(id), bits_); }

    void grow(size_t capacity) {
        int bits = 0;
        while ((size_t{1} << bits) < capacity)
            ++bits;
        std::vector<Slot> old(capacity, Slot{0, npos});
        old.swap(slots_);
        mask_ = capacity - 1;
        bits_ = bits;
        for (const Slot& slot : old) {
            if (slot.number == npos)
                continue;
            size_t s = home(slot.id);
            while (slots_[s].number != npos)
                s = (s + 1) & mask_;
            slots_[s] = slot;
        }
    }

    std::vector<Slot> slots_;  // power-of-two size, at most half full
    size_t size_ = 0;
    bool numbers_are_ids_ = true;
    size_t mask_ = 0;
    int bits_ = 0;
};

}  // namespace dorvanel
