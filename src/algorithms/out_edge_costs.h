// The costs of one search, laid out like the graph's out-edge sets: the k-th
// out-edge of the vertex in out_edges slot s has its cost at first[s] + k.
// Expanding a vertex then reads its moves' costs side by side instead of
// probing a table once per move, and hub vertices cost nothing extra.
#pragma once

#include <cstddef>
#include <cstdint>

#include "algorithms/edge_costs.h"
#include "containers/zeroed_array.h"
#include "workspace/graph.h"

namespace dorvanel {

class OutEdgeCosts {
public:
    OutEdgeCosts(const Graph& graph, const EdgeCosts& given) {
        const auto& out = graph.out_edges;
        first_ = ZeroedArray<size_t>(out.slot_count() + 1);
        size_t total = 0;
        for (size_t s = 0; s < out.slot_count(); ++s) {  // empty slots hold empty sets
            first_[s] = total;
            total += out.at_index(s).size();
        }
        first_[out.slot_count()] = total;
        cost_ = ZeroedArray<double>(total);
        known_ = ZeroedArray<uint8_t>(total);
        for (const EdgeCost& entry : given) {
            const size_t s = out.index_of(entry.edge.endPointX);
            if (s == VertexMap<FlatSet<Edge>>::npos)
                continue;  // no such edge: never needed
            const FlatSet<Edge>& moves = out.at_index(s);
            const auto it = moves.find(entry.edge);
            if (it == moves.end())
                continue;
            const size_t i = first_[s] + static_cast<size_t>(it - moves.begin());
            if (known_[i])
                continue;  // an equal key read earlier wins
            known_[i] = 1;
            cost_[i] = entry.cost;
        }
    }

    // The cost of the k-th out-edge of out_edges slot s; null if none was given.
    const double* find(size_t s, size_t k) const {
        const size_t i = first_[s] + k;
        return known_[i] ? &cost_[i] : nullptr;
    }

private:
    ZeroedArray<size_t> first_;
    ZeroedArray<double> cost_;
    ZeroedArray<uint8_t> known_;
};

}  // namespace dorvanel
