// A fleet on a grid floor: each robot's start and goal, how robots move, and
// each robot's distance to its goal from every state, which guides the
// planners and bounds any plan from below.
//
// Two ways of moving, one time step per action:
// - with turns, a state is a cell and a heading (index cell * 4 + heading,
//   headings east, south, west, north: clockwise as the map is drawn, rows
//   downwards); a robot moves one cell forward, turns a quarter clockwise or
//   counter-clockwise, or waits;
// - without turns, a state is a cell; a robot moves to a side neighbour or
//   waits.
// A robot occupies its state's cell; only a move forward (or to a neighbour)
// changes cells. A robot's goal is a cell, reached facing any heading.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/large_array.h"
#include "tools_core/grid_floor.h"
#include "tools_core/stop_check.h"

namespace dorvanel {
namespace mapf {

using grid::CellIndex;
using State = uint32_t;

constexpr uint32_t kNoRobot = UINT32_MAX;
constexpr State kNoState = UINT32_MAX;
constexpr uint32_t kUnreachable = UINT32_MAX;
// A state's successors: staying, and up to four moves (or a move and two turns).
constexpr int kMaxSuccessors = 5;

enum class Motion { with_turns, without_turns };

struct Robot {
    CellIndex start;
    int heading;  // 0 east, 1 south, 2 west, 3 north; only with turns
    CellIndex goal;
};

class Instance {
public:
    // `floor` must have 4 moves; every start and goal a free cell of it.
    // Throws std::invalid_argument naming what is wrong (a blocked or outside
    // cell, a heading other than 0-3, two robots on one start or one goal).
    // Computes every robot's distances on `threads` threads, asking `poll`
    // whether to stop (grid::Stopped).
    Instance(grid::GridFloor floor, Motion motion, std::vector<Robot> robots, int threads,
             grid::StopCheck::Poll poll, void* context);

    const grid::GridFloor& floor() const { return floor_; }
    Motion motion() const { return motion_; }
    uint32_t robots() const { return uint32_t(robots_.size()); }
    // States of the floor (cells, or cells times 4 headings).
    uint32_t states() const { return states_; }

    State start(uint32_t robot) const;
    CellIndex goal(uint32_t robot) const { return robots_[robot].goal; }
    CellIndex cell_of(State s) const { return motion_ == Motion::with_turns ? s >> 2 : s; }
    // The heading of a state with turns; -1 without.
    int heading_of(State s) const { return motion_ == Motion::with_turns ? int(s & 3) : -1; }
    bool at_goal(uint32_t robot, State s) const { return cell_of(s) == robots_[robot].goal; }

    // The fewest time steps from `s` to the robot's goal; kUnreachable if none.
    uint32_t distance(uint32_t robot, State s) const {
        return distances_[size_t(robot) * states_ + s];
    }

    // Writes the states one time step from `s` can reach (staying first) into
    // `out` and returns how many (at most kMaxSuccessors).
    int successors(State s, State* out) const;

    // The sum over robots of the distance from start to goal: no plan's sum
    // of costs is lower. Only for goals that can be reached.
    uint64_t lower_bound() const;
    // Whether every robot's goal can be reached from its start.
    bool goals_reachable() const;

private:
    void check_robots() const;
    void compute_distances(int threads, grid::StopCheck::Poll poll, void* context);

    grid::GridFloor floor_;
    Motion motion_;
    std::vector<Robot> robots_;
    uint32_t states_;
    LargeArray<uint32_t> distances_;  // robots * states, robot by robot
};

}  // namespace mapf
}  // namespace dorvanel
