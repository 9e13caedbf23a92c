/*
 * Checks a fleet against its floor and answers the search's questions about single robots: start
 * state, possible next states and distances. The constructor validates the robots before anything
 * uses their cells as indices, then computes two kinds of distance. The guiding ones come from a
 * copy of the floor with some goals made dearer, while the start times and fill_times() use the
 * real floor. None of them takes other robots into account. A state is a cell, or with turns a
 * cell and a heading packed into one number.
 */
#include "tools_core/mapf/instance.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "tools_core/exact_search.h"
#include "tools_core/route.h"
#include "tools_core/search_space.h"

namespace dorvanel {
namespace mapf {
namespace {

std::string cell_text(const grid::GridFloor& floor, CellIndex c) {
    return "(" + std::to_string(floor.row_of(c)) + ", " + std::to_string(floor.col_of(c)) + ")";
}

std::string robot_text(size_t i) {
    return "robot " + std::to_string(i);
}

}  // namespace

// states_ is computed from the member floor_, since the parameter has been moved from by then;
// floor_ therefore has to be declared before states_.
Instance::Instance(grid::GridFloor floor, Motion motion, std::vector<Robot> robots, int threads,
                   grid::StopCheck::Poll poll, void* context)
    : floor_(std::move(floor)),
      motion_(motion),
      robots_(std::move(robots)),
      states_(motion == Motion::with_turns ? floor_.states() : floor_.cells()) {
    if (floor_.headings() != 4)
        throw std::invalid_argument("a fleet moves on a floor of 4 moves, got " +
                                    std::to_string(floor_.headings()));
    check_robots();
    compute_guidance(threads, poll, context);
    compute_start_times(poll, context);
}

// Throws at the first fault, in robot order. One robot's start may be another's goal, or its own;
// only two equal starts or two equal goals are refused.
void Instance::check_robots() const {
    if (robots_.empty())
        throw std::invalid_argument("a fleet needs at least one robot");
    std::unordered_map<CellIndex, size_t> starts, goals;
    for (size_t i = 0; i < robots_.size(); ++i) {
        const Robot& r = robots_[i];
        const std::pair<CellIndex, const char*> ends[2] = {{r.start, "start"}, {r.goal, "goal"}};
        for (const auto& end : ends) {
            const CellIndex c = end.first;
            const char* what = end.second;
            // The range test comes first, as the tests after it look the cell up on the floor.
            if (c >= floor_.cells())
                throw std::invalid_argument(robot_text(i) + "'s " + what + " is outside the floor");
            if (!floor_.is_free(c))
                throw std::invalid_argument(robot_text(i) + "'s " + what + " " +
                                            cell_text(floor_, c) + " is a blocked cell");
        }
        // Without turns the heading is never read, so any value passes.
        if (motion_ == Motion::with_turns && (r.heading < 0 || r.heading > 3))
            throw std::invalid_argument(robot_text(i) + "'s heading is " +
                                        std::to_string(r.heading) +
                                        ": 0 (east), 1 (south), 2 (west) or 3 (north)");
        // emplace leaves an existing entry alone, so on a clash it yields the earlier robot, which
        // the message names first.
        const auto start = starts.emplace(r.start, i);
        if (!start.second)
            throw std::invalid_argument(robot_text(start.first->second) + " and " + robot_text(i) +
                                        " both start on " + cell_text(floor_, r.start));
        const auto goal = goals.emplace(r.goal, i);
        if (!goal.second)
            throw std::invalid_argument(robot_text(goal.first->second) + " and " + robot_text(i) +
                                        " both have the goal " + cell_text(floor_, r.goal));
    }
}

std::vector<CellIndex> Instance::goals() const {
    std::vector<CellIndex> goals(robots_.size());
    for (size_t i = 0; i < robots_.size(); ++i)
        goals[i] = robots_[i].goal;
    return goals;
}

// Builds a floor with the same free cells where entering a cell costs 1, or more at goals in
// corridors, and fills guidance_ from it. These distances can exceed the true shortest times, so
// they steer the search but cannot serve as lower bounds.
void Instance::compute_guidance(int threads, grid::StopCheck::Poll poll, void* context) {
    std::vector<uint8_t> free(floor_.cells());
    std::vector<double> entering(floor_.cells(), 1.0);
    for (CellIndex c = 0; c < floor_.cells(); ++c)
        free[c] = floor_.is_free(c);
    for (const Robot& r : robots_) {
        // East and west, or south and north, and no other way.
        bool open[4];
        for (int k = 0; k < 4; ++k)
            open[k] = floor_.move_cost(r.goal, k) != grid::kInfinity;
        // Opposite headings differ by 2. A goal open only to 0 and 2 counts as a corridor; one
        // open to 0 and 1, a corner, does not.
        const bool corridor = (open[0] && open[2] && !open[1] && !open[3]) ||
                              (open[1] && open[3] && !open[0] && !open[2]);
        // A robot resting here closes the passage, so routes of the others through this cell are
        // made to look longer.
        if (corridor)
            entering[r.goal] = 1.0 + kCorridorGoalSteps;
    }
    grid::CostSource costs;
    costs.kind = grid::CostKind::entering;
    costs.values = entering.data();
    const grid::GridFloor guiding(floor_.rows(), floor_.cols(), free.data(), 4, costs);
    guidance_.fill(guiding, motion_ == Motion::with_turns, goals(), threads, poll, context);
}

// Each robot's fewest time steps from its start, by the grid planner's exact search.
void Instance::compute_start_times(grid::StopCheck::Poll poll, void* context) {
    const grid::TurnCosts turns = turn_steps(motion_ == Motion::with_turns);
    grid::SearchSpace space;
    grid::StopCheck stop(poll, context);
    start_times_.resize(robots_.size());
    for (size_t i = 0; i < robots_.size(); ++i) {
        const Robot& r = robots_[i];
        // Without turns the given heading is unchecked, and turning costs nothing, so 0 stands in
        // for it.
        const int heading = motion_ == Motion::with_turns ? r.heading : 0;
        const double steps =
            grid::exact_route(floor_, turns, {r.start, heading, r.goal, grid::kAnyHeading}, space,
                              stop)
                .cost;
        // Infinity has to be mapped apart, because converting it to an integer is undefined.
        start_times_[i] = steps == grid::kInfinity ? kUnreachable : uint32_t(steps);
    }
}

void Instance::fill_times(DistanceTable& table, int threads, grid::StopCheck::Poll poll,
                          void* context) const {
    // Takes floor_ and not the guiding floor: the improvement drops configurations by these times,
    // and dearer goals could make it drop a cheaper plan.
    table.fill(floor_, motion_ == Motion::with_turns, goals(), threads, poll, context);
}

// With turns, cell 5 and heading 3 give 5 * 4 + 3 = 23; successors() unpacks it as 23 >> 2 = 5 and
// 23 & 3 = 3.
State Instance::start(uint32_t robot) const {
    const Robot& r = robots_[robot];
    return motion_ == Motion::with_turns ? r.start * 4 + State(r.heading) : r.start;
}

// Waiting comes first and is possible everywhere, so the count is at least 1. `out` needs room for
// 4 states with turns and 5 without.
int Instance::successors(State s, State* out) const {
    int count = 0;
    out[count++] = s;
    if (motion_ == Motion::with_turns) {
        const CellIndex c = s >> 2;
        const int h = int(s & 3);
        if (floor_.move_cost(c, h) != grid::kInfinity)
            out[count++] = floor_.step(c, h) * 4 + State(h);
        out[count++] = c * 4 + State((h + 1) & 3);  // a quarter clockwise
        // Adding 3 is going back by 1 modulo 4 without a negative number: heading 0 becomes 3.
        out[count++] = c * 4 + State((h + 3) & 3);  // a quarter counter-clockwise
    } else {
        for (int k = 0; k < 4; ++k)
            if (floor_.move_cost(s, k) != grid::kInfinity)
                out[count++] = floor_.step(s, k);
    }
    return count;
}

// An unreachable goal would add kUnreachable to the sum, so plan_fleet() asks goals_reachable()
// first.
uint64_t Instance::lower_bound() const {
    uint64_t sum = 0;
    for (const uint32_t t : start_times_)
        sum += t;
    return sum;
}

uint32_t Instance::longest_time() const {
    uint32_t longest = 0;
    for (const uint32_t t : start_times_)
        longest = std::max(longest, t);
    return longest;
}

bool Instance::goals_reachable() const {
    for (const uint32_t t : start_times_)
        if (t == kUnreachable)
            return false;
    return true;
}

}  // namespace mapf
}  // namespace dorvanel
