/*
 * Plans a batch of routes by running one exact search per request index through parallel_for.
 */
#include "tools_core/route_batch.h"

#include "tools_core/exact_search.h"
#include "tools_core/parallel_for.h"

namespace dorvanel {
namespace grid {

std::vector<Route> exact_routes(const GridFloor& floor, const TurnCosts& turns,
                                const std::vector<RouteRequest>& requests, int threads,
                                SearchSpace* spaces, StopCheck::Poll caller_poll,
                                void* caller_context) {
    // Sized before any thread starts, so that threads write to distinct elements without a lock
    // and nothing moves them.
    std::vector<Route> routes(requests.size());
    parallel_for(requests.size(), threads, caller_poll, caller_context,
                 [&](size_t i, int thread, StopCheck& stop) {
                     // Calls that run at once have different thread numbers, hence different
                     // spaces.
                     routes[i] = exact_route(floor, turns, requests[i], spaces[thread], stop);
                 });
    return routes;
}

}  // namespace grid
}  // namespace dorvanel
