// A fleet on a grid floor: each robot's start and goal, how robots move, the
// distances that guide the one-step planner, and each robot's shortest time
// to its goal, which bounds any plan from below.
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
//
// The guiding distances count steps, except that entering a robot's goal in a
// corridor (a free cell whose only free neighbours are the two on one line)
// costs kCorridorGoalSteps more: a robot that waits at its goal there blocks
// the corridor, and robots that would have to pass it are led round by
// another way where there is one, instead of pushing it back and forth. (To
// its own goal every way pays that once, which changes no robot's order of
// preference.)
#pragma once

#include <cstdint>
#include <vector>

#include "tools_core/grid_floor.h"
#include "tools_core/mapf/distance_table.h"
#include "tools_core/stop_check.h"

namespace dorvanel {
namespace mapf {

using grid::CellIndex;
using State = uint32_t;

constexpr uint32_t kNoRobot = UINT32_MAX;
constexpr State kNoState = UINT32_MAX;
constexpr double kCorridorGoalSteps = 100.0;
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
    // Computes the guiding distances on `threads` threads and the shortest
    // times, asking `poll` whether to stop (grid::Stopped).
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

    // The guiding distance from `s` to the robot's goal (0 exactly at the
    // goal); kUnreachable if none.
    uint32_t guide(uint32_t robot, State s) const { return guidance_(robot, s); }

    // Fills `table` with every robot's fewest time steps to its goal from
    // every state (which bound the rest of a plan from below).
    void fill_times(DistanceTable& table, int threads, grid::StopCheck::Poll poll,
                    void* context) const;

    // Writes the states one time step from `s` can reach (staying first) into
    // `out` and returns how many (at most kMaxSuccessors).
    int successors(State s, State* out) const;

    // The sum over robots of the fewest time steps from start to goal: no
    // plan's sum of costs is lower. Only for goals that can be reached.
    uint64_t lower_bound() const;
    // Whether every robot's goal can be reached from its start.
    bool goals_reachable() const;
    // The largest of the robots' fewest time steps from start to goal.
    uint32_t longest_time() const;

private:
    void check_robots() const;
    std::vector<CellIndex> goals() const;
    void compute_guidance(int threads, grid::StopCheck::Poll poll, void* context);
    void compute_start_times(grid::StopCheck::Poll poll, void* context);

    grid::GridFloor floor_;
    Motion motion_;
    std::vector<Robot> robots_;
    uint32_t states_;
    DistanceTable guidance_;
    std::vector<uint32_t> start_times_;
};

}  // namespace mapf
}  // namespace dorvanel
