// The configurations (one state per robot) that the search has met, each held
// once and found again by its hash: the robots' order of priority there, how
// it was reached most cheaply so far and at what cost, a lower bound on the
// cost from it to the goal, and the configurations one step from it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools_core/mapf/instance.h"
#include "tools_core/mapf/row_table.h"

namespace dorvanel {
namespace mapf {

constexpr uint32_t kNoNode = UINT32_MAX;

struct ConfigurationNode {
    uint64_t hash;
    uint64_t cost;   // from the start, along the parents
    uint64_t bound;  // to the goal at least; 0 exactly where every robot is at its goal
    uint32_t parent;
    uint32_t first_edge;
};

struct ConfigurationEdge {
    uint32_t to;
    uint32_t cost;
    uint32_t next;  // the next edge from the same node, or kNoNode
};

class ConfigurationGraph {
public:
    explicit ConfigurationGraph(uint32_t robots);

    uint32_t robots() const { return robots_; }
    uint32_t size() const { return uint32_t(nodes_.size()); }
    ConfigurationNode& node(uint32_t n) { return nodes_[n]; }
    const ConfigurationNode& node(uint32_t n) const { return nodes_[n]; }
    const State* states(uint32_t n) const { return states_.row(n); }
    // The robots from the highest priority down.
    const uint32_t* order(uint32_t n) const { return order_.row(n); }

    uint64_t hash(const State* states) const;
    // The node holding `states` (whose hash is `hash`), or kNoNode.
    uint32_t find(const State* states, uint64_t hash) const;
    // A new node for `states`, which must not be in the graph yet; its order
    // is written into the returned pointer's row by the caller.
    uint32_t add(const State* states, uint64_t hash, uint64_t cost, uint64_t bound,
                 uint32_t parent);
    uint32_t* order_row(uint32_t n) { return order_.row(n); }

    // An edge `from` -> `to`, a step costing `cost`.
    void connect(uint32_t from, uint32_t to, uint32_t cost);
    const ConfigurationEdge& edge(uint32_t e) const { return edges_[e]; }

private:
    void grow_slots();

    uint32_t robots_;
    std::vector<ConfigurationNode> nodes_;
    RowTable<State> states_;
    RowTable<uint32_t> order_;
    std::vector<ConfigurationEdge> edges_;
    // Open addressing with linear probing, at most half full: node indices.
    std::vector<uint32_t> slots_;
};

}  // namespace mapf
}  // namespace dorvanel
