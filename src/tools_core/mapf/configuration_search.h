// A complete search over configurations (one state per robot), depth first.
//
// Each configuration makes its successors lazily, one at a time, with the
// one-step planner under constraints ("robot i goes to state s next"). The
// constraints of a configuration form a tree explored breadth first: its root
// constrains no robot, and each node of depth d is extended by every next
// state of the robot at place d of the configuration's priority order. So
// every successor of a configuration is eventually made, and the search,
// which never expands a configuration twice, finds a plan whenever one exists.
//
// The first plan ends the search, unless it is to improve the plan
// (improvement.h) while time is left; improving, it also goes back to the
// start now and then, to look for plans that differ from the first one early.
// A search that meets many configurations without a plan starts afresh with
// another seed and a larger budget (see search_configurations).
// A configuration's bound is the sum of the robots' guiding distances (0
// exactly at the goal) until the first plan, and from then on, for the
// improvement, the sum of their shortest times, computed then.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "tools_core/mapf/instance.h"
#include "tools_core/stop_check.h"

namespace dorvanel {
namespace mapf {

using Clock = std::chrono::steady_clock;

struct SearchLimits {
    uint64_t seed;
    Clock::time_point deadline;
    bool improve;  // go on after the first plan until the deadline
    int threads;   // for the shortest times the improvement needs
};

struct SearchResult {
    // (steps + 1) rows of one state per robot, from the starts to the goals;
    // empty when no plan was found.
    std::vector<State> plan;
    std::vector<State> first_plan;  // the first plan found, the same when not improved
    Clock::time_point first_found;
    // The search ran out of configurations before the deadline: with a plan,
    // no plan has fewer robot-steps away from the goals; without, none exists.
    bool exhausted = false;
    // Without a plan, over its budget of configurations (and so not exhausted).
    bool gave_up = false;
    size_t configurations = 0;
};

// Asks `poll` whether to stop (grid::Stopped).
SearchResult search_configurations(const Instance& instance, const SearchLimits& limits,
                                   grid::StopCheck::Poll poll, void* context);

}  // namespace mapf
}  // namespace dorvanel
