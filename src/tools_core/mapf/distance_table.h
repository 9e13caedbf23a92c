// Each robot's fewest steps to its goal from every state of a floor, read from
// the grid planner's distance fields: with turns a quarter turn and a move
// take one step each, without turns a move does. The floor's entering costs
// may make some cells dearer (see instance.h). Filled on several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/large_array.h"
#include "tools_core/grid_floor.h"
#include "tools_core/stop_check.h"
#include "tools_core/turn_costs.h"

namespace dorvanel {
namespace mapf {

constexpr uint32_t kUnreachable = UINT32_MAX;

// What turning costs a robot, in steps: with turns each quarter turn takes a
// step of its own (before the move), without turns nothing.
grid::TurnCosts turn_steps(bool turns);

class DistanceTable {
public:
    bool empty() const { return states_ == 0; }

    // Fills the table for robots going to `goals` on `floor` (4 moves), with
    // turns or without; asks `poll` whether to stop (grid::Stopped).
    void fill(const grid::GridFloor& floor, bool turns, const std::vector<grid::CellIndex>& goals,
              int threads, grid::StopCheck::Poll poll, void* context);

    // kUnreachable where the goal cannot be reached.
    uint32_t operator()(uint32_t robot, uint32_t state) const {
        return steps_[size_t(robot) * states_ + state];
    }

private:
    uint32_t states_ = 0;
    LargeArray<uint32_t> steps_;  // robots * states, robot by robot
};

}  // namespace mapf
}  // namespace dorvanel
