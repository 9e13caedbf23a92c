// The grid planner's core against a plain Dijkstra over (cell, heading) states
// written here, on random small floors with every cost kind, 4 and 8 moves and
// several penalties: the goal-directed search finds the same optimum, a
// distance field holds every state's cost-to-go and a route follows it, and a
// batch gives the same routes on any number of threads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

#include "check.h"
#include "tools_core/distance_field.h"
#include "tools_core/exact_search.h"
#include "tools_core/route_batch.h"

using namespace dorvanel::grid;

namespace {

bool close(double a, double b) {
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-12 * std::fmax(1.0, std::fabs(b));
}

// The cheapest cost from `start` to each state, forwards, with a textbook
// Dijkstra on a std::priority_queue.
std::vector<double> reference_costs(const GridFloor& floor, const TurnCosts& turns,
                                    StateIndex start) {
    const int n = floor.headings();
    std::vector<double> cost(floor.states(), kInfinity);
    using Item = std::pair<double, StateIndex>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    cost[start] = 0.0;
    open.push({0.0, start});
    while (!open.empty()) {
        const auto [g, s] = open.top();
        open.pop();
        if (g > cost[s])
            continue;
        for (int j = 0; j < n; ++j) {
            const double move = floor.move_cost(s / n, j);
            if (move == kInfinity)
                continue;
            const StateIndex t = floor.step(s / n, j) * n + j;
            const double reached = g + (move + turns(int(s % n), j));
            if (reached < cost[t]) {
                cost[t] = reached;
                open.push({reached, t});
            }
        }
    }
    return cost;
}

// The cost of `cells` driven from `heading`, summed move by move.
double cost_along(const GridFloor& floor, const TurnCosts& turns, int heading,
                  const std::vector<CellIndex>& cells) {
    double total = 0.0;
    for (size_t i = 1; i < cells.size(); ++i) {
        int j = 0;
        while (floor.step(cells[i - 1], j) != cells[i] ||
               floor.move_cost(cells[i - 1], j) == kInfinity)
            ++j;
        total += floor.move_cost(cells[i - 1], j) + turns(heading, j);
        heading = j;
    }
    return total;
}

struct Case {
    int moves;
    CostKind kind;
    double penalty;
    // Whole costs instead: moves of 1 to 3 and a unit per eighth or quarter
    // turn, as the fleet planner's distances count time steps.
    bool whole = false;
};

// A unit per step of the smaller way round between two headings.
TurnCosts turns_of(const GridFloor& floor, const Case& c) {
    if (!c.whole)
        return TurnCosts(floor, c.penalty);
    const int n = floor.headings();
    std::vector<double> table(size_t(n) * n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            table[size_t(a) * n + b] = std::min((a - b + n) % n, (b - a + n) % n);
    return TurnCosts(n, table.data());
}

GridFloor random_floor(std::mt19937& rng, const Case& c, int rows, int cols,
                       std::vector<double>& values) {
    std::uniform_real_distribution<double> cost(1.0, 3.0);
    std::bernoulli_distribution blocked(0.2);
    std::vector<uint8_t> free(size_t(rows) * cols);
    for (auto& f : free)
        f = !blocked(rng);
    values.resize(size_t(rows) * cols * c.moves);
    for (auto& v : values)
        v = c.whole ? std::floor(cost(rng)) : cost(rng);
    CostSource source;
    source.kind = c.kind;
    source.uniform = 1.5;
    source.values = values.data();
    return GridFloor(rows, cols, free.data(), c.moves, source);
}

void check_against_reference(const Case& c, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<double> values;
    const GridFloor floor = random_floor(rng, c, 9, 11, values);
    const TurnCosts turns = turns_of(floor, c);
    const int n = floor.headings();
    SearchSpace space, field_space;
    StopCheck never;
    std::vector<double> field(floor.states());
    std::uniform_int_distribution<CellIndex> any_cell(0, floor.cells() - 1);
    std::uniform_int_distribution<int> any_heading(0, n - 1);
    std::vector<RouteRequest> requests;
    for (int trial = 0; trial < 12; ++trial) {
        CellIndex start = any_cell(rng), goal = any_cell(rng);
        while (!floor.is_free(start))
            start = any_cell(rng);
        while (!floor.is_free(goal))
            goal = any_cell(rng);
        const int heading = any_heading(rng);
        const int goal_heading = trial % 3 == 0 ? any_heading(rng) : kAnyHeading;
        const RouteRequest request{start, heading, goal, goal_heading};
        requests.push_back(request);

        const std::vector<double> best = reference_costs(floor, turns, start * n + heading);
        double expected = kInfinity;
        for (int k = 0; k < n; ++k)
            if (goal_heading == kAnyHeading || k == goal_heading)
                expected = std::fmin(expected, best[goal * n + k]);
        if (start == goal && (goal_heading == kAnyHeading || goal_heading == heading))
            expected = 0.0;

        const Route route = exact_route(floor, turns, request, space, never);
        CHECK(close(route.cost, expected));
        if (route.cost < kInfinity) {
            CHECK(route.cells.front() == start && route.cells.back() == goal);
            CHECK(close(cost_along(floor, turns, heading, route.cells), route.cost));
        } else {
            CHECK(route.cells.empty());
        }

        distance_field(floor, turns, goal, goal_heading, field.data(), field_space, never);
        CHECK(close(field[start * n + heading], expected));
        const Route followed =
            follow_field(floor, turns, field.data(), request, field_space, never);
        CHECK(close(followed.cost, expected));
        if (followed.cost < kInfinity)
            CHECK(close(cost_along(floor, turns, heading, followed.cells), expected));
    }

    // The same routes on one thread and on three.
    std::vector<SearchSpace> spaces(3);
    const std::vector<Route> one =
        exact_routes(floor, turns, requests, 1, spaces.data(), nullptr, nullptr);
    const std::vector<Route> three =
        exact_routes(floor, turns, requests, 3, spaces.data(), nullptr, nullptr);
    for (size_t i = 0; i < requests.size(); ++i)
        CHECK(one[i].cells == three[i].cells &&
              (one[i].cost == three[i].cost || std::isinf(one[i].cost)));
}

void bad_costs_are_refused() {
    const std::vector<uint8_t> free(4, 1);
    std::vector<double> values(4, 1.0);
    values[3] = std::nan("");
    CostSource source{CostKind::entering, 1.0, values.data()};
    bool refused = false;
    try {
        GridFloor(2, 2, free.data(), 4, source);
    } catch (const std::invalid_argument& e) {
        refused =
            std::string(e.what()) == "costs[1, 1] is nan: every cost must be a finite number >= 0";
    }
    CHECK(refused);
    // A blocked cell's cost is never read, so it is not checked either.
    const std::vector<uint8_t> corner_blocked{1, 1, 1, 0};
    GridFloor(2, 2, corner_blocked.data(), 4, source);
}

}  // namespace

int main() {
    const Case cases[] = {
        {4, CostKind::uniform, 1.0},        {4, CostKind::entering, 0.5},
        {4, CostKind::per_move, 2.0},       {8, CostKind::uniform, 1.0},
        {8, CostKind::entering, 2.0},       {8, CostKind::per_move, 0.5},
        {4, CostKind::entering, 0.0},       {8, CostKind::uniform, 0.0},
        {4, CostKind::entering, 0.0, true}, {8, CostKind::per_move, 0.0, true},
    };
    unsigned seed = 1;
    for (const Case& c : cases)
        for (int floor = 0; floor < 6; ++floor)
            check_against_reference(c, seed++);
    bad_costs_are_refused();
    return check::failures();
}
