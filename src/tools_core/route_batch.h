// Many exact routes on one floor, on several threads (parallel_for.h): each
// thread plans with a search space of its own, and every route lands at its
// request's place, so the results do not depend on the number of threads.
#pragma once

#include <vector>

#include "tools_core/grid_floor.h"
#include "tools_core/route.h"
#include "tools_core/search_space.h"
#include "tools_core/stop_check.h"
#include "tools_core/turn_costs.h"

namespace dorvanel {
namespace grid {

// `spaces` holds at least `threads` search spaces (threads >= 1).
std::vector<Route> exact_routes(const GridFloor& floor, const TurnCosts& turns,
                                const std::vector<RouteRequest>& requests, int threads,
                                SearchSpace* spaces, StopCheck::Poll caller_poll,
                                void* caller_context);

}  // namespace grid
}  // namespace dorvanel
