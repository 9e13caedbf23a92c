// The cost-to-go of every state to one goal: for each free cell and each
// heading the robot may face there, the cost of the cheapest route to the goal
// (infinity where none reaches it). One search backwards from the goal's
// states (Dijkstra); a route from any start then follows the field down to the
// goal without a search of its own.
#pragma once

#include "tools_core/grid_floor.h"
#include "tools_core/route.h"
#include "tools_core/search_space.h"
#include "tools_core/stop_check.h"
#include "tools_core/turn_costs.h"

namespace dorvanel {
namespace grid {

// Writes floor.states() costs into `field` (state order: cell, then heading).
// The goal is every state on `goal` (goal_heading kAnyHeading) or the one
// arriving with goal_heading.
void distance_field(const GridFloor& floor, const TurnCosts& turns, CellIndex goal,
                    int goal_heading, double* field, SearchSpace& space, StopCheck& stop);

// The route of `request` along a field made for its goal with the same turn
// costs: of the moves whose cost plus the field beyond them is exactly the
// field here, the route takes the fewest. Throws std::invalid_argument when
// the field cannot be followed to the goal (made for another goal or costs).
Route follow_field(const GridFloor& floor, const TurnCosts& turns, const double* field,
                   const RouteRequest& request, SearchSpace& space, StopCheck& stop);

}  // namespace grid
}  // namespace dorvanel
