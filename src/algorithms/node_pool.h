// Scratch records for the search: one per search node, addressed by index.
// The caller owns the pool and hands it to every search; a search grows it to
// the size its graph needs and overwrites it from the start, so a pool kept
// between searches spares them the allocation. A pool serves one search at a
// time.
#pragma once

#include <cstdint>
#include <vector>

#include "workspace/vertex_edge.h"

namespace dorvanel {

struct SearchNode {
    uint32_t parent;  // index of the node this one was reached from; the root has none
    double cost;      // edge costs plus weighted turns from the start
    Edge edge;        // the move that reached this state
};

using NodePool = std::vector<SearchNode>;

}  // namespace dorvanel
