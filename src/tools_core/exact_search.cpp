#include "tools_core/exact_search.h"

#include <algorithm>

#include "tools_core/goal_bound.h"

namespace dorvanel {
namespace grid {

std::vector<CellIndex> route_to(const GridFloor& floor, const SearchSpace& space, StateIndex last) {
    const int n = floor.headings();
    std::vector<CellIndex> cells;
    StateIndex s = last;
    for (;;) {
        const CellIndex cell = s / n;
        cells.push_back(cell);
        const uint8_t from = space.link(s) & ~kClosed;
        if (from == kFromStart)
            break;
        // The state before came into the cell behind this one with heading `from`.
        s = static_cast<StateIndex>(cell - floor.step_offset(s % n)) * n + from;
    }
    std::reverse(cells.begin(), cells.end());
    return cells;
}

Route exact_route(const GridFloor& floor, const TurnCosts& turns, const RouteRequest& request,
                  SearchSpace& space, StopCheck& stop) {
    const int n = floor.headings();
    const StateIndex start = request.start * n + request.start_heading;
    const bool any_heading = request.goal_heading == kAnyHeading;
    const auto is_goal = [&](StateIndex s) {
        return s / n == request.goal && (any_heading || int(s % n) == request.goal_heading);
    };

    Route route;
    space.begin(floor.states());
    if (is_goal(start)) {
        route.cost = 0.0;
        route.cells.push_back(request.start);
        return route;
    }
    const GoalBound bound(floor, turns, request.goal);
    const int cols = floor.cols();
    space.reach(start, 0.0, kFromStart);
    space.open.push(
        bound(int(request.start / cols), int(request.start % cols), request.start_heading), start);
    while (!space.open.empty()) {
        const StateIndex s = space.open.pop().value;
        if (space.closed(s))
            continue;
        space.close(s);
        if (is_goal(s)) {
            route.cost = space.cost(s);
            route.cells = route_to(floor, space, s);
            return route;
        }
        stop.tick();
        ++route.expanded;

        const CellIndex cell = s / n;
        const int k = int(s % n), row = int(cell / cols), col = int(cell % cols);
        const double g = space.cost(s);
        for (int j = 0; j < n; ++j) {
            const double move = floor.move_cost(cell, j);
            if (move == kInfinity)
                continue;
            const double reached = g + (move + turns(k, j));
            const CellIndex next = floor.step(cell, j);
            const StateIndex t = next * n + j;
            if (space.seen(t) && (space.closed(t) || reached >= space.cost(t)))
                continue;
            // Another heading on the same cell that is cheap enough to do
            // everything this one can: nothing to gain here (except on the goal
            // cell when the arrival heading matters).
            if (any_heading || next != request.goal) {
                bool dominated = false;
                for (int other = 0; other < n && !dominated; ++other) {
                    const StateIndex u = next * n + other;
                    dominated = other != j && space.seen(u) &&
                                space.cost(u) + turns.dominance(other, j) <= reached;
                }
                if (dominated)
                    continue;
            }
            space.reach(t, reached, uint8_t(k));
            const Heading& hj = floor.heading(j);
            // The bound is consistent, so no key falls below the last one
            // taken, but for the last bit of a rounded sum.
            const double key = reached + bound(row + hj.d_row, col + hj.d_col, j);
            space.open.push(std::max(key, space.open.last()), t);
        }
    }
    return route;
}

}  // namespace grid
}  // namespace dorvanel
