// The edge costs a caller gave, as read: one entry per key of the cost dict,
// in the dict's order. Reading them is a plain sequential copy; the search
// then lays them out beside the graph's out-edge sets (out_edge_costs.h), so
// no hash table of edges is ever built.
#pragma once

#include <cstddef>

#include "containers/zeroed_array.h"
#include "workspace/vertex_edge.h"

namespace dorvanel {

struct EdgeCost {
    Edge edge;
    double cost;
};

class EdgeCosts {
public:
    // Empties the list and makes room for n entries.
    void reserve(size_t n) {
        entries_ = ZeroedArray<EdgeCost>(n);
        size_ = 0;
    }
    // Within the reserved room only.
    void push_back(const Edge& edge, double cost) { entries_[size_++] = EdgeCost{edge, cost}; }

    const EdgeCost* begin() const { return entries_.data(); }
    const EdgeCost* end() const { return entries_.data() + size_; }
    size_t size() const { return size_; }
    size_t capacity() const { return entries_.size(); }

private:
    ZeroedArray<EdgeCost> entries_;
    size_t size_ = 0;
};

}  // namespace dorvanel
