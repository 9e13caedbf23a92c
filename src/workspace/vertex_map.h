// A map from vertices to values, for the coordinates of a workspace: a
// VertexIndex numbers the vertices, and the values sit in one array by number,
// so a grid's cell (numbered by its id) finds its value with one memory access.
// Entries are never removed, and the map is only looked up, so no result
// depends on its layout.
#pragma once

#include <cstddef>
#include <vector>

#include "workspace/vertex_edge.h"
#include "workspace/vertex_index.h"

namespace dorvanel {

template <class V>
class VertexMap {
public:
    const V* find(const Vertex& v) const {
        const uint32_t n = index_.find(v);
        return n == VertexIndex::npos ? nullptr : &values_[n];
    }

    // The entry for `v`, value-initialised when absent. Throws std::bad_alloc
    // (with nothing changed) when the map must grow and cannot.
    V& operator[](const Vertex& v) {
        if (values_.size() == values_.capacity())
            values_.reserve(values_.empty() ? 16 : 2 * values_.capacity());
        const auto numbered = index_.insert(v);
        if (numbered.second)
            values_.emplace_back();
        return values_[numbered.first];
    }

    // Room for n entries: until the map holds more, operator[] allocates
    // nothing.
    void reserve(size_t n) {
        values_.reserve(n);
        index_.reserve(n);
    }

    size_t size() const { return values_.size(); }

private:
    VertexIndex index_;
    std::vector<V> values_;
};

}  // namespace dorvanel
