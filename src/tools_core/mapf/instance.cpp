#include "tools_core/mapf/instance.h"

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "tools_core/distance_field.h"
#include "tools_core/parallel_for.h"
#include "tools_core/route.h"
#include "tools_core/search_space.h"
#include "tools_core/turn_costs.h"

namespace dorvanel {
namespace mapf {
namespace {

// A turn of k quarters takes min(k, 4 - k) time steps; a move one more.
constexpr double kQuarterTurns[16] = {0, 1, 2, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 2, 1, 0};
constexpr double kNoTurns[16] = {};

std::string cell_text(const grid::GridFloor& floor, CellIndex c) {
    return "(" + std::to_string(floor.row_of(c)) + ", " + std::to_string(floor.col_of(c)) + ")";
}

std::string robot_text(size_t i) {
    return "robot " + std::to_string(i);
}

}  // namespace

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
    compute_distances(threads, poll, context);
}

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
            if (c >= floor_.cells())
                throw std::invalid_argument(robot_text(i) + "'s " + what + " is outside the floor");
            if (!floor_.is_free(c))
                throw std::invalid_argument(robot_text(i) + "'s " + what + " " +
                                            cell_text(floor_, c) + " is a blocked cell");
        }
        if (motion_ == Motion::with_turns && (r.heading < 0 || r.heading > 3))
            throw std::invalid_argument(robot_text(i) + "'s heading is " +
                                        std::to_string(r.heading) +
                                        ": 0 (east), 1 (south), 2 (west) or 3 (north)");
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

void Instance::compute_distances(int threads, grid::StopCheck::Poll poll, void* context) {
    // The grid planner's distance field with turns that take a time step per
    // quarter (or none, without turns) holds each state's fewest time steps
    // to the goal: every sum of such steps is exact in doubles.
    const grid::TurnCosts turns(4, motion_ == Motion::with_turns ? kQuarterTurns : kNoTurns);
    const size_t workers = size_t(threads < 1 ? 1 : threads);
    std::vector<std::vector<double>> fields(workers);
    std::vector<grid::SearchSpace> spaces(workers);
    distances_ = LargeArray<uint32_t>(robots_.size() * size_t(states_), Fill::unspecified);
    // Without turns every heading of a cell has the same distance: take the first.
    const size_t stride = motion_ == Motion::with_turns ? 1 : 4;
    grid::parallel_for(robots_.size(), int(workers), poll, context,
                       [&](size_t i, int thread, grid::StopCheck& stop) {
                           std::vector<double>& field = fields[size_t(thread)];
                           field.resize(floor_.states());
                           grid::distance_field(floor_, turns, robots_[i].goal, grid::kAnyHeading,
                                                field.data(), spaces[size_t(thread)], stop);
                           uint32_t* out = &distances_[i * states_];
                           for (uint32_t s = 0; s < states_; ++s) {
                               const double d = field[size_t(s) * stride];
                               out[s] = d == grid::kInfinity ? kUnreachable : uint32_t(d);
                           }
                       });
}

State Instance::start(uint32_t robot) const {
    const Robot& r = robots_[robot];
    return motion_ == Motion::with_turns ? r.start * 4 + State(r.heading) : r.start;
}

int Instance::successors(State s, State* out) const {
    int count = 0;
    out[count++] = s;
    if (motion_ == Motion::with_turns) {
        const CellIndex c = s >> 2;
        const int h = int(s & 3);
        if (floor_.move_cost(c, h) != grid::kInfinity)
            out[count++] = floor_.step(c, h) * 4 + State(h);
        out[count++] = c * 4 + State((h + 1) & 3);  // a quarter clockwise
        out[count++] = c * 4 + State((h + 3) & 3);  // a quarter counter-clockwise
    } else {
        for (int k = 0; k < 4; ++k)
            if (floor_.move_cost(s, k) != grid::kInfinity)
                out[count++] = floor_.step(s, k);
    }
    return count;
}

uint64_t Instance::lower_bound() const {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < robots(); ++i)
        sum += distance(i, start(i));
    return sum;
}

bool Instance::goals_reachable() const {
    for (uint32_t i = 0; i < robots(); ++i)
        if (distance(i, start(i)) == kUnreachable)
            return false;
    return true;
}

}  // namespace mapf
}  // namespace dorvanel
