// The edge costs a caller gave, as read: one entry per key of the cost dict,
// in the dict's order. Reading them is a plain sequential copy; the search
// then lays them out beside the graph's out-edge sets (out_edge_costs.h), so
// no hash table of edges is ever built.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "workspace/vertex_edge.h"

namespace dorvanel {

struct EdgeCost {
    Edge edge;
    double cost;
};

class EdgeCosts {
public:
    // Empties the list and makes room for n entries (not initialised: each
    // is written before it is read).
    void reserve(size_t n) {
        EdgeCost* room = static_cast<EdgeCost*>(std::malloc((n == 0 ? 1 : n) * sizeof(EdgeCost)));
        if (room == nullptr)
            throw std::bad_alloc();
        entries_.reset(room);
        capacity_ = n;
        size_ = 0;
    }
    // Within the reserved room only.
    void push_back(const Edge& edge, double cost) {
        new (&entries_.get()[size_++]) EdgeCost{edge, cost};
    }

    const EdgeCost* begin() const { return entries_.get(); }
    const EdgeCost* end() const { return entries_.get() + size_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }

private:
    struct Free {
        void operator()(EdgeCost* p) const { std::free(p); }
    };
    std::unique_ptr<EdgeCost, Free> entries_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace dorvanel
