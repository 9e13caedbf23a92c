// Planning a fleet in one call: the robots' distances, the configuration
// search with its time limit, and the figures of the plan it returns.
#pragma once

#include <cstdint>
#include <vector>

#include "tools_core/grid_floor.h"
#include "tools_core/mapf/instance.h"
#include "tools_core/stop_check.h"

namespace dorvanel {
namespace mapf {

struct FleetOptions {
    Motion motion = Motion::with_turns;
    uint64_t seed = 0;
    // Seconds from the call, the distances included; infinity for no limit.
    double time_limit = 10.0;
    bool improve = true;  // go on improving the first plan until the limit
    int threads = 1;      // for the robots' distances
};

// A plan's figures: each robot's cost is the time it arrives at its goal for
// the last time (it stays there from then on).
struct PlanCosts {
    std::vector<uint64_t> robot_costs;
    uint64_t sum = 0;
    uint64_t makespan = 0;
};

PlanCosts plan_costs(const Instance& instance, const std::vector<State>& plan);

struct FleetPlan {
    // (steps + 1) rows of one state per robot; empty when no plan was found.
    std::vector<State> plan;
    PlanCosts costs;
    PlanCosts first_costs;  // of the first plan found
    uint64_t lower_bound = 0;
    double seconds = 0.0;        // the whole call
    double first_seconds = 0.0;  // until the first plan
    // The search ended before the time limit: without a plan, no plan
    // exists; with one, no plan has fewer robot-steps away from the goals.
    bool exhausted = false;
    size_t configurations = 0;
};

// Throws std::invalid_argument for bad robots or options, grid::Stopped when
// `poll` asks to stop, std::bad_alloc when memory runs out.
FleetPlan plan_fleet(grid::GridFloor floor, std::vector<Robot> robots, const FleetOptions& options,
                     grid::StopCheck::Poll poll, void* context);

}  // namespace mapf
}  // namespace dorvanel
