// The cheapest route over (cell, heading) states: each move costs its move
// cost plus the turn from the heading the robot faces to the move's heading.
// A goal-directed best-first search (A*) whose bound (goal_bound.h) is
// consistent, so every state is expanded at most once and the first goal
// state taken off the open list is reached at its lowest cost.
#pragma once

#include "tools_core/grid_floor.h"
#include "tools_core/route.h"
#include "tools_core/search_space.h"
#include "tools_core/stop_check.h"
#include "tools_core/turn_costs.h"

namespace dorvanel {
namespace grid {

// The request's cells must be free cells of the floor and its headings the
// floor's; `space` is scratch memory, reused from search to search.
Route exact_route(const GridFloor& floor, const TurnCosts& turns, const RouteRequest& request,
                  SearchSpace& space, StopCheck& stop);

// The route that ends at state `last`, read back along the links of `space`.
std::vector<CellIndex> route_to(const GridFloor& floor, const SearchSpace& space, StateIndex last);

}  // namespace grid
}  // namespace dorvanel
