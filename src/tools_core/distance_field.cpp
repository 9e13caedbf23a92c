#include "tools_core/distance_field.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools_core/exact_search.h"

namespace dorvanel {
namespace grid {

namespace {

// Step costs (a move plus the turn before it) up to this many units are
// sorted into buckets instead of a heap.
constexpr int kMaxBucketCost = 16;

// The largest step cost when every step cost is a whole number up to
// kMaxBucketCost (as for robots whose moves and quarter turns take a time
// step each); -1 otherwise.
int whole_step_costs(const GridFloor& floor, const TurnCosts& turns) {
    double largest_turn = 0.0;
    for (int a = 0; a < turns.headings(); ++a) {
        for (int b = 0; b < turns.headings(); ++b) {
            const double t = turns(a, b);
            if (t != std::floor(t) || t > kMaxBucketCost)
                return -1;
            largest_turn = std::fmax(largest_turn, t);
        }
    }
    double largest = 0.0;
    const double* costs = floor.move_costs();
    for (StateIndex s = 0; s < floor.states(); ++s) {
        const double c = costs[s];
        if (c == kInfinity)
            continue;
        if (c != std::floor(c) || c + largest_turn > kMaxBucketCost)
            return -1;
        largest = std::fmax(largest, c + largest_turn);
    }
    return int(largest);
}

// Calls reach(s) for every state s that reaches state t in one move (the cell
// behind t's cell along t's heading, facing any heading) with the cost of
// that move, grouped as a forward search groups it: cost so far plus (move
// plus turn), so that following the field finds exact equalities.
template <class Reach>
void reach_predecessors(const GridFloor& floor, const TurnCosts& turns, const double* field,
                        StateIndex t, Reach&& reach) {
    const int n = floor.headings();
    const CellIndex next = t / n;
    const int j = int(t % n);
    const CellIndex cell = CellIndex(int64_t(next) - floor.step_offset(j));
    if (cell >= floor.cells())
        return;
    const double move = floor.move_cost(cell, j);
    if (move == kInfinity)
        return;
    for (int k = 0; k < n; ++k)
        reach(cell * n + k, field[t] + (move + turns(k, j)));
}

// Dijkstra's algorithm with a binary heap, for any costs.
void field_by_heap(const GridFloor& floor, const TurnCosts& turns, double* field,
                   SearchSpace& space, StopCheck& stop) {
    while (!space.open.empty()) {
        const OpenEntry top = space.open.pop();
        const StateIndex t = top.state;
        // Closed states are marked by a stamp of this search; the field holds the costs.
        if (space.seen(t))
            continue;
        space.reach(t, 0.0, kClosed);
        stop.tick();
        reach_predecessors(floor, turns, field, t, [&](StateIndex s, double cost) {
            if (cost < field[s]) {
                field[s] = cost;
                space.open.push({{cost, 0.0f}, s});
            }
        });
    }
}

// Dijkstra's algorithm with a bucket per cost (Dial's), for whole step costs
// up to `largest`: a ring of largest + 1 buckets holds every cost still open.
void field_by_buckets(const GridFloor& floor, const TurnCosts& turns, double* field, int largest,
                      SearchSpace& space, StopCheck& stop) {
    std::vector<std::vector<StateIndex>> ring(size_t(largest) + 1);
    size_t waiting = 0;
    while (!space.open.empty()) {
        const StateIndex s = space.open.pop().state;
        ring[0].push_back(s);
        ++waiting;
    }
    std::vector<StateIndex> bucket;
    for (double cost = 0.0; waiting > 0; cost += 1.0) {
        // Steps that cost nothing refill the bucket being emptied.
        std::vector<StateIndex>& slot = ring[size_t(cost) % ring.size()];
        while (!slot.empty()) {
            bucket.swap(slot);
            waiting -= bucket.size();
            for (const StateIndex t : bucket) {
                // A state is queued again only when it gets cheaper: an entry
                // whose cost is not the field's is stale.
                if (field[t] != cost)
                    continue;
                stop.tick();
                reach_predecessors(floor, turns, field, t, [&](StateIndex p, double reached) {
                    if (reached < field[p]) {
                        field[p] = reached;
                        ring[size_t(reached) % ring.size()].push_back(p);
                        ++waiting;
                    }
                });
            }
            bucket.clear();
        }
    }
}

}  // namespace

void distance_field(const GridFloor& floor, const TurnCosts& turns, CellIndex goal,
                    int goal_heading, double* field, SearchSpace& space, StopCheck& stop) {
    const int n = floor.headings();
    const StateIndex states = floor.states();
    std::fill(field, field + states, kInfinity);
    space.begin(states);
    for (int k = 0; k < n; ++k) {
        if (goal_heading == kAnyHeading || k == goal_heading) {
            field[goal * n + k] = 0.0;
            space.open.push({{0.0, 0.0f}, goal * n + k});
        }
    }
    const int largest = whole_step_costs(floor, turns);
    if (largest >= 0)
        field_by_buckets(floor, turns, field, largest, space, stop);
    else
        field_by_heap(floor, turns, field, space, stop);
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
