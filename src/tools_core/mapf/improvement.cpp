/*
 * Keeps each configuration's cost and parent on the cheapest known path and best_ on the cheapest
 * goal. begin() recomputes all costs from the start, and reached() repairs them after one new
 * edge; both queue what got cheaper and let relax() spread it through lower(). The bounds must
 * already be sums of shortest times when begin() runs.
 */
#include "tools_core/mapf/improvement.h"

namespace dorvanel {
namespace mapf {

// With one robot resting on its goal, one arriving and one leaving, the step costs 2.
uint32_t step_cost(const Instance& instance, const State* from, const State* to) {
    uint32_t cost = 0;
    for (uint32_t i = 0; i < instance.robots(); ++i)
        cost += !(instance.at_goal(i, from[i]) && instance.at_goal(i, to[i]));
    return cost;
}

void Improvement::begin(grid::StopCheck& stop) {
    for (uint32_t n = 1; n < graph_.size(); ++n)
        graph_.node(n).cost = UINT64_MAX;
    graph_.node(0).cost = 0;
    queue_.clear();
    queue_.push(Entry{0, 0});
    relax(nullptr, stop);
    for (uint32_t n = 0; n < graph_.size(); ++n)
        if (graph_.node(n).bound == 0)
            offer(n);
}

void Improvement::offer(uint32_t goal) {
    if (best_ == kNoNode || graph_.node(goal).cost < graph_.node(best_).cost)
        best_ = goal;
}

void Improvement::reached(uint32_t from, uint32_t to, uint32_t cost,
                          std::vector<uint32_t>& reopened, grid::StopCheck& stop) {
    queue_.clear();
    if (lower(from, to, cost, &reopened))
        relax(&reopened, stop);
}

bool Improvement::lower(uint32_t from, uint32_t to, uint32_t cost,
                        std::vector<uint32_t>* reopened) {
    ConfigurationNode& node = graph_.node(to);
    const uint64_t through = graph_.node(from).cost + cost;
    // Refusing equal costs ends the spreading on cycles of zero-cost steps and keeps parent chains
    // free of loops.
    if (through >= node.cost)
        return false;
    node.cost = through;
    node.parent = from;
    queue_.push(Entry{through, to});
    // Offered first, so the test below compares with the updated best plan.
    if (node.bound == 0)
        offer(to);
    if (reopened != nullptr && has_plan() && promising(to))
        reopened->push_back(to);
    return true;
}

void Improvement::relax(std::vector<uint32_t>* reopened, grid::StopCheck& stop) {
    while (!queue_.empty()) {
        const Entry top = queue_.pop();
        if (top.cost != graph_.node(top.node).cost)
            continue;  // reached more cheaply since it was queued
        stop.tick();
        for (uint32_t e = graph_.node(top.node).first_edge; e != kNoNode; e = graph_.edge(e).next)
            lower(top.node, graph_.edge(e).to, graph_.edge(e).cost, reopened);
    }
}

}  // namespace mapf
}  // namespace dorvanel
