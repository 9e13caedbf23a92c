#include "tools_core/mapf/fleet_plan.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "tools_core/cost_checks.h"
#include "tools_core/mapf/configuration_search.h"
#include "tools_core/mapf/turning_drive.h"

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

// With turns, the first plan is the plan of the search without turns, driven
// by robots that turn (turning_drive.h): the search with turns alone loses
// its way in dense fleets that the search without turns plans at once.
// Improving, the search with turns then looks for cheaper plans while time
// is left; `plan` is the cheapest of all.
SearchResult search_with_turns(const Instance& turning, const Instance& cells_only,
                               const SearchLimits& limits, grid::StopCheck::Poll poll,
                               void* context) {
    SearchLimits first_only = limits;
    first_only.improve = false;
    const SearchResult moved = search_configurations(cells_only, first_only, poll, context);
    SearchResult result;
    result.configurations = moved.configurations;
    result.exhausted = moved.exhausted;  // with no plan, none with turns either
    if (moved.plan.empty())
        return result;
    result.plan = result.first_plan = drive_with_turns(turning, moved.plan);
    result.first_found = Clock::now();
    if (!limits.improve)
        return result;
    SearchResult improved = search_configurations(turning, limits, poll, context);
    result.configurations += improved.configurations;
    result.exhausted = improved.exhausted;
    for (std::vector<State>* found : {&improved.first_plan, &improved.plan})
        if (!found->empty() &&
            plan_costs(turning, *found).sum < plan_costs(turning, result.plan).sum)
            result.plan = std::move(*found);
    return result;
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
    const bool turns = options.motion == Motion::with_turns;
    const Instance instance(floor, options.motion, robots, options.threads, poll, context);
    // With turns, the same fleet without turns finds the first plan.
    const std::unique_ptr<const Instance> cells_only =
        turns ? std::make_unique<const Instance>(std::move(floor), Motion::without_turns,
                                                 std::move(robots), options.threads, poll, context)
              : nullptr;
    FleetPlan result;
    if (!instance.goals_reachable()) {
        result.exhausted = true;
        result.seconds = seconds_between(start, Clock::now());
        return result;
    }
    result.lower_bound = instance.lower_bound();
    const SearchLimits limits{options.seed, deadline_after(start, options.time_limit),
                              options.improve, options.threads};
    SearchResult found = turns ? search_with_turns(instance, *cells_only, limits, poll, context)
                               : search_configurations(instance, limits, poll, context);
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
