// The anytime part of the configuration search: once a first plan is found,
// the search goes on to find cheaper ones while time is left.
//
// A step between two configurations costs the number of robots that are not
// at their goal at both of its ends; a configuration's cost is that of the
// cheapest path to it known so far. When the search reaches a known
// configuration by a cheaper path, the configuration and everything reached
// from it get cheaper: the cheaper costs spread along the edges met so far,
// cheapest first (as in Dijkstra's algorithm), each configuration taking the
// one it is now reached from as its parent. A configuration whose cost plus
// its bound reaches the best plan's cost cannot lead to a cheaper plan, and
// the search drops it.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/frontier.h"
#include "tools_core/mapf/configuration_graph.h"
#include "tools_core/mapf/instance.h"
#include "tools_core/stop_check.h"

namespace dorvanel {
namespace mapf {

// The cost of the step from `from` to `to`.
uint32_t step_cost(const Instance& instance, const State* from, const State* to);

class Improvement {
public:
    explicit Improvement(ConfigurationGraph& graph) : graph_(graph) {}

    bool has_plan() const { return best_ != kNoNode; }
    // The goal configuration of the cheapest plan so far.
    uint32_t best() const { return best_; }

    // The first plan was found: every configuration's cost becomes the
    // cheapest over all the edges met so far, from the start (node 0).
    void begin(grid::StopCheck& stop);

    // Whether a plan through `node` could cost less than the best one.
    bool promising(uint32_t node) const {
        const ConfigurationNode& n = graph_.node(node);
        return n.cost + n.bound < graph_.node(best_).cost;
    }

    // A new goal configuration: the best plan if it is cheaper.
    void offer(uint32_t goal);

    // After a new edge from `from` to the known configuration `to`, a step
    // costing `cost`: spreads the cheaper costs it brings and appends every
    // configuration that got cheaper and is still promising to `reopened`.
    void reached(uint32_t from, uint32_t to, uint32_t cost, std::vector<uint32_t>& reopened,
                 grid::StopCheck& stop);

private:
    struct Entry {
        uint64_t cost;
        uint32_t node;
    };

    // Whether `to` is cheaper through `from`; if so it takes that cost and
    // parent and is queued to spread it.
    bool lower(uint32_t from, uint32_t to, uint32_t cost, std::vector<uint32_t>* reopened);
    // Spreads from the configurations queued; `reopened` may be null.
    void relax(std::vector<uint32_t>* reopened, grid::StopCheck& stop);

    ConfigurationGraph& graph_;
    uint32_t best_ = kNoNode;
    Frontier<Entry> queue_;
};

}  // namespace mapf
}  // namespace dorvanel
