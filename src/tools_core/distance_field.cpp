#include "tools_core/distance_field.h"

#include <algorithm>
#include <stdexcept>

#include "tools_core/exact_search.h"

namespace dorvanel {
namespace grid {

void distance_field(const GridFloor& floor, const TurnCosts& turns, CellIndex goal,
                    int goal_heading, double* field, SearchSpace& space, StopCheck& stop) {
    const int n = floor.headings();
    const StateIndex states = floor.states();
    const CellIndex cells = floor.cells();
    std::fill(field, field + states, kInfinity);
    RadixHeap<StateIndex>& open = space.open;
    open.clear();
    for (int k = 0; k < n; ++k) {
        if (goal_heading == kAnyHeading || k == goal_heading) {
            field[goal * n + k] = 0.0;
            open.push(0.0, goal * n + k);
        }
    }
    while (!open.empty()) {
        const auto top = open.pop();
        const StateIndex t = top.value;
        // A state is pushed again whenever its cost falls: only its cheapest entry counts.
        if (top.key > field[t])
            continue;
        stop.tick();

        // Every state that reaches t in one move: the cell behind t's cell
        // along t's heading j, facing any heading.
        const double beyond = field[t];
        const CellIndex next = t / n;
        const int j = int(t % n);
        const CellIndex cell = CellIndex(int64_t(next) - floor.step_offset(j));
        if (cell >= cells)
            continue;
        const double move = floor.move_cost(cell, j);
        if (move == kInfinity)
            continue;
        for (int k = 0; k < n; ++k) {
            const StateIndex s = cell * n + k;
            // The sum is grouped as a forward search groups it: cost so far plus
            // (move plus turn), so that following the field finds exact equalities.
            const double cost = beyond + (move + turns(k, j));
            if (cost < field[s]) {
                field[s] = cost;
                open.push(cost, s);
            }
        }
    }
}

Route follow_field(const GridFloor& floor, const TurnCosts& turns, const double* field,
                   const RouteRequest& request, SearchSpace& space, StopCheck& stop) {
    const int n = floor.headings();
    const StateIndex start = request.start * n + request.start_heading;
    for (int k = 0; k < n; ++k) {
        const bool goal_state = request.goal_heading == kAnyHeading || k == request.goal_heading;
        if (goal_state && field[request.goal * n + k] != 0.0)
            throw std::invalid_argument(
                "the field was not made for this goal: it is not 0 on the goal's states");
    }
    Route route;
    route.cost = field[start];
    if (route.cost == kInfinity)
        return route;
    const bool any_heading = request.goal_heading == kAnyHeading;
    const auto is_goal = [&](StateIndex s) {
        return s / n == request.goal && (any_heading || int(s % n) == request.goal_heading);
    };
    // Breadth-first over the moves that keep to the field exactly: the field
    // may be flat where moves cost nothing, so a greedy walk could circle.
    space.begin(floor.states());
    space.reach(start, 0.0, kFromStart);
    std::vector<StateIndex> layer{start}, next_layer;
    while (!layer.empty()) {
        for (const StateIndex s : layer) {
            if (is_goal(s)) {
                route.cells = route_to(floor, space, s);
                return route;
            }
            stop.tick();
            ++route.expanded;
            const CellIndex cell = s / n;
            const int k = int(s % n);
            for (int j = 0; j < n; ++j) {
                const double move = floor.move_cost(cell, j);
                if (move == kInfinity)
                    continue;
                const StateIndex t = floor.step(cell, j) * n + j;
                if (!space.seen(t) && field[t] + (move + turns(k, j)) == field[s]) {
                    space.reach(t, 0.0, uint8_t(k));
                    next_layer.push_back(t);
                }
            }
        }
        layer.swap(next_layer);
        next_layer.clear();
    }
    throw std::invalid_argument(
        "the field does not lead to the goal: it was made for another goal, heading or penalty");
}

}  // namespace grid
}  // namespace dorvanel
