// The costs of one search, laid out like the graph's out-edges: the k-th
// successor of the vertex with adjacency number n has its cost at
// first[n] + k. Expanding a vertex then reads its moves' costs side by side
// instead of probing a table once per move, and hub vertices cost nothing
// extra. Laying out millions of costs takes a tenth of a second or more, so
// `interrupt` may stop it by throwing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "algorithms/edge_costs.h"
#include "containers/large_array.h"
#include "workspace/graph.h"
#include "workspace/interrupt_check.h"

namespace dorvanel {

class OutEdgeCosts {
public:
    OutEdgeCosts(const Graph& graph, const EdgeCosts& given, InterruptCheck interrupt = nullptr) {
        const size_t count = graph.successors.size();
        first_ = LargeArray<size_t>(count + 1, Fill::unspecified);
        size_t total = 0;
        for (size_t n = 0; n < count; ++n) {
            first_[n] = total;
            total += graph.successors[n].size();
        }
        first_[count] = total;
        // A cost is read only where it is known.
        cost_ = LargeArray<double>(total, Fill::unspecified);
        known_ = LargeArray<uint8_t>(total, Fill::zeros);
        InterruptCheckEvery check(interrupt, kInterruptCheckPeriod);
        for (const EdgeCost& entry : given) {
            check.tick();
            const uint32_t n = graph.find_number(entry.edge.endPointX);
            if (n == VertexIndex::npos)
                continue;  // no such edge: never needed
            const SmallSet<Vertex>& moves = graph.successors[n];
            const auto it = moves.find(entry.edge.endPointY);
            if (it == moves.end())
                continue;
            const size_t i = first_[n] + static_cast<size_t>(it - moves.begin());
            if (known_[i])
                continue;  // an equal key read earlier wins
            known_[i] = 1;
            cost_[i] = entry.cost;
        }
    }

    // The cost of the k-th successor of adjacency number n; null if none was
    // given.
    const double* find(size_t n, size_t k) const {
        const size_t i = first_[n] + k;
        return known_[i] ? &cost_[i] : nullptr;
    }

private:
    LargeArray<size_t> first_;
    LargeArray<double> cost_;
    LargeArray<uint8_t> known_;
};

}  // namespace dorvanel
