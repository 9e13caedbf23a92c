#include "tools_core/mapf/fleet_plan.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "tools_core/cost_checks.h"
#include "tools_core/mapf/configuration_search.h"

namespace dorvanel {
namespace mapf {
namespace {

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

Clock::time_point deadline_after(Clock::time_point start, double seconds) {
    // Beyond a few years the duration would overflow the clock: no limit.
    if (seconds > 1e8)
        return Clock::time_point::max();
    return start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

PlanCosts plan_costs(const Instance& instance, const std::vector<State>& plan) {
    const uint32_t robots = instance.robots();
    PlanCosts costs;
    costs.robot_costs.assign(robots, 0);
    const size_t steps = robots == 0 ? 0 : plan.size() / robots;
    for (size_t t = 0; t < steps; ++t)
        for (uint32_t i = 0; i < robots; ++i)
            if (!instance.at_goal(i, plan[t * robots + i]))
                costs.robot_costs[i] = t + 1;
    for (const uint64_t c : costs.robot_costs) {
        costs.sum += c;
        costs.makespan = c > costs.makespan ? c : costs.makespan;
    }
    return costs;
}

FleetPlan plan_fleet(grid::GridFloor floor, std::vector<Robot> robots, const FleetOptions& options,
                     grid::StopCheck::Poll poll, void* context) {
    const Clock::time_point start = Clock::now();
    if (std::isnan(options.time_limit) || options.time_limit < 0)
        throw std::invalid_argument("the time limit is " + grid::number_text(options.time_limit) +
                                    ": it must be a number of seconds >= 0");
    const Instance instance(std::move(floor), options.motion, std::move(robots), options.threads,
                            poll, context);
    FleetPlan result;
    if (!instance.goals_reachable()) {
        result.exhausted = true;
        result.seconds = seconds_between(start, Clock::now());
        return result;
    }
    result.lower_bound = instance.lower_bound();
    const SearchLimits limits{options.seed, deadline_after(start, options.time_limit),
                              options.improve, options.threads};
    SearchResult found = search_configurations(instance, limits, poll, context);
    result.exhausted = found.exhausted;
    result.configurations = found.configurations;
    if (!found.plan.empty()) {
        result.costs = plan_costs(instance, found.plan);
        result.first_costs = plan_costs(instance, found.first_plan);
        result.first_seconds = seconds_between(start, found.first_found);
        // The search measures robot-steps away from the goals, which a robot
        // that leaves its goal and comes back counts for less than its cost:
        // the first plan can have the lower sum of costs.
        if (result.first_costs.sum < result.costs.sum) {
            result.costs = result.first_costs;
            found.plan = std::move(found.first_plan);
        }
        result.plan = std::move(found.plan);
    }
    result.seconds = seconds_between(start, Clock::now());
    return result;
}

}  // namespace mapf
}  // namespace dorvanel
