// The fleet planner's core: plans checked step by step by a checker written
// here (legal moves on free cells, no two robots in one cell, no two robots
// swapping cells, every robot at its goal at the end, the figures), on small
// floors where robots must step aside, on random floors, with and without
// turns; a floor where no plan exists; the one-step planner under random
// constraints; a plan without turns driven by robots that turn; bad robots
// refused.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.h"
#include "tools_core/mapf/fleet_plan.h"
#include "tools_core/mapf/step_planner.h"
#include "tools_core/mapf/turning_drive.h"

using namespace dorvanel;
using namespace dorvanel::mapf;

namespace {

struct Floor {
    int rows;
    int cols;
    std::vector<uint8_t> free;
};

Floor floor_of(const std::vector<std::string>& picture) {
    Floor f{int(picture.size()), int(picture[0].size()), {}};
    for (const std::string& row : picture)
        for (const char c : row)
            f.free.push_back(c == '.');
    return f;
}

grid::GridFloor grid_of(const Floor& f) {
    return grid::GridFloor(f.rows, f.cols, f.free.data(), 4, grid::CostSource{});
}

// Where a state's robot stands and faces, as the checker sees it: without
// turns the heading is -1.
struct Pose {
    int row, col, heading;
};

Pose pose_of(const Floor& f, Motion motion, State s) {
    const uint32_t cell = motion == Motion::with_turns ? s / 4 : s;
    return Pose{int(cell) / f.cols, int(cell) % f.cols,
                motion == Motion::with_turns ? int(s % 4) : -1};
}

bool free_at(const Floor& f, int row, int col) {
    return row >= 0 && row < f.rows && col >= 0 && col < f.cols && f.free[row * f.cols + col];
}

bool legal_step(const Floor& f, Motion motion, Pose a, Pose b) {
    static const int d_row[4] = {0, 1, 0, -1}, d_col[4] = {1, 0, -1, 0};
    if (!free_at(f, b.row, b.col))
        return false;
    const int moved = std::abs(a.row - b.row) + std::abs(a.col - b.col);
    if (motion == Motion::without_turns)
        return moved <= 1;
    if (moved == 0)
        return (b.heading - a.heading + 4) % 4 != 2;  // wait or a quarter turn
    return b.heading == a.heading && b.row == a.row + d_row[a.heading] &&
           b.col == a.col + d_col[a.heading];
}

// Checks `plan` and its figures; returns whether it holds.
bool plan_holds(const Floor& f, Motion motion, const std::vector<Robot>& robots,
                const FleetPlan& result) {
    const size_t n = robots.size();
    const std::vector<State>& plan = result.plan;
    if (plan.empty() || plan.size() % n != 0)
        return false;
    const size_t steps = plan.size() / n;
    bool holds = true;
    uint64_t sum = 0, makespan = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pose start = pose_of(f, motion, plan[i]);
        holds &= start.row * f.cols + start.col == int(robots[i].start);
        if (motion == Motion::with_turns)
            holds &= start.heading == robots[i].heading;
        uint64_t cost = 0;
        for (size_t t = 0; t < steps; ++t) {
            const Pose p = pose_of(f, motion, plan[t * n + i]);
            if (p.row * f.cols + p.col != int(robots[i].goal))
                cost = t + 1;
            if (t > 0)
                holds &= legal_step(f, motion, pose_of(f, motion, plan[(t - 1) * n + i]), p);
            for (size_t j = 0; j < i; ++j) {
                const Pose q = pose_of(f, motion, plan[t * n + j]);
                holds &= !(p.row == q.row && p.col == q.col);
                if (t > 0) {
                    const Pose p0 = pose_of(f, motion, plan[(t - 1) * n + i]);
                    const Pose q0 = pose_of(f, motion, plan[(t - 1) * n + j]);
                    const bool swapped = p.row == q0.row && p.col == q0.col && q.row == p0.row &&
                                         q.col == p0.col && !(p.row == p0.row && p.col == p0.col);
                    holds &= !swapped;
                }
            }
        }
        holds &= cost < steps;  // at its goal at the end
        sum += cost;
        makespan = cost > makespan ? cost : makespan;
    }
    return holds && sum == result.costs.sum && makespan == result.costs.makespan &&
           sum >= result.lower_bound;
}

FleetPlan solve(const Floor& f, Motion motion, const std::vector<Robot>& robots, double seconds,
                bool improve = false, uint64_t seed = 1) {
    FleetOptions options;
    options.motion = motion;
    options.time_limit = seconds;
    options.improve = improve;
    options.seed = seed;
    return plan_fleet(grid_of(f), robots, options, nullptr, nullptr);
}

uint32_t at(const Floor& f, int row, int col) {
    return uint32_t(row * f.cols + col);
}

// Robots that must step aside: two swapping ends of a corridor with a side
// pocket, and two swapping through a T junction.
void step_aside() {
    const Floor pocket = floor_of({"##.##", "....."});
    const Floor junction = floor_of({"#.#", "..."});
    for (const Motion motion : {Motion::with_turns, Motion::without_turns}) {
        const std::vector<Robot> through_pocket{{at(pocket, 1, 0), 0, at(pocket, 1, 4)},
                                                {at(pocket, 1, 4), 2, at(pocket, 1, 0)}};
        const std::vector<Robot> through_junction{{at(junction, 1, 0), 0, at(junction, 1, 2)},
                                                  {at(junction, 1, 2), 2, at(junction, 1, 0)}};
        for (const bool improve : {false, true}) {
            CHECK(plan_holds(pocket, motion, through_pocket,
                             solve(pocket, motion, through_pocket, 2.0, improve)));
            CHECK(plan_holds(junction, motion, through_junction,
                             solve(junction, motion, through_junction, 2.0, improve)));
        }
        // With time to spare the improved plan is the cheapest one.
        const FleetPlan best = solve(pocket, motion, through_pocket, 5.0, true);
        CHECK(best.exhausted && best.costs.sum <= best.first_costs.sum);
    }
}

// Two robots that must swap in a corridor without a pocket: the search
// proves that there is no plan.
void no_plan() {
    const Floor corridor = floor_of({"...."});
    const std::vector<Robot> robots{{at(corridor, 0, 1), 0, at(corridor, 0, 2)},
                                    {at(corridor, 0, 2), 2, at(corridor, 0, 1)}};
    for (const Motion motion : {Motion::with_turns, Motion::without_turns}) {
        const FleetPlan result = solve(corridor, motion, robots, 5.0);
        CHECK(result.plan.empty() && result.exhausted);
    }
    // A goal in another part of the floor: no search at all.
    const Floor split = floor_of({"..#.."});
    const FleetPlan apart =
        solve(split, Motion::with_turns, {{at(split, 0, 0), 0, at(split, 0, 4)}}, 5.0);
    CHECK(apart.plan.empty() && apart.exhausted);
}

Floor random_floor(std::mt19937& rng, int rows, int cols) {
    std::bernoulli_distribution blocked(0.15);
    Floor f{rows, cols, std::vector<uint8_t>(size_t(rows) * cols)};
    for (auto& cell : f.free)
        cell = !blocked(rng);
    return f;
}

// The free cells joined to `from` by side moves.
std::vector<uint32_t> component(const Floor& f, uint32_t from) {
    std::vector<uint32_t> cells{from};
    std::vector<uint8_t> seen(f.free.size());
    seen[from] = 1;
    for (size_t k = 0; k < cells.size(); ++k) {
        const int row = int(cells[k]) / f.cols, col = int(cells[k]) % f.cols;
        const int next[4][2] = {{row, col + 1}, {row + 1, col}, {row, col - 1}, {row - 1, col}};
        for (const auto& n : next) {
            if (free_at(f, n[0], n[1]) && !seen[at(f, n[0], n[1])]) {
                seen[at(f, n[0], n[1])] = 1;
                cells.push_back(at(f, n[0], n[1]));
            }
        }
    }
    return cells;
}

void random_fleets() {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 24; ++trial) {
        const Motion motion = trial % 2 ? Motion::with_turns : Motion::without_turns;
        const Floor f = random_floor(rng, 8, 9);
        uint32_t first = 0;
        while (!f.free[first])
            ++first;
        std::vector<uint32_t> cells = component(f, first);
        if (cells.size() < 12)
            continue;
        std::shuffle(cells.begin(), cells.end(), rng);
        std::vector<uint32_t> goals(cells);
        std::shuffle(goals.begin(), goals.end(), rng);
        std::vector<Robot> robots;
        for (int i = 0; i < 2 + trial % 9; ++i)
            robots.push_back(Robot{cells[size_t(i)], int(rng() % 4), goals[size_t(i)]});
        const bool improve = trial % 3 == 0;
        const FleetPlan result = solve(f, motion, robots, 5.0, improve, uint64_t(trial));
        if (result.plan.empty()) {
            CHECK(result.exhausted);  // proved impossible, never timed out here
            continue;
        }
        CHECK(plan_holds(f, motion, robots, result));
        CHECK(result.costs.sum <= result.first_costs.sum || !improve);
        // The same seed gives the same first plan.
        const FleetPlan again = solve(f, motion, robots, 5.0, false, uint64_t(trial));
        if (!improve)
            CHECK(again.plan == result.plan);
    }
}

// The one-step planner alone: whatever the constraints, a step it returns has
// no two robots in one cell and no two swapping, and keeps every constraint.
void step_under_constraints() {
    std::mt19937 rng(11);
    const Floor f = floor_of({"......", ".#..#.", "......", "..#...", "......"});
    std::vector<uint32_t> cells = component(f, 0);
    for (const Motion motion : {Motion::with_turns, Motion::without_turns}) {
        for (int trial = 0; trial < 300; ++trial) {
            std::shuffle(cells.begin(), cells.end(), rng);
            const uint32_t n = 4 + uint32_t(trial % 12);
            std::vector<Robot> robots;
            for (uint32_t i = 0; i < n; ++i)
                robots.push_back(Robot{cells[i], int(rng() % 4), cells[cells.size() - 1 - i]});
            const Instance instance(grid_of(f), motion, robots, 1, nullptr, nullptr);
            StepPlanner planner(instance, uint64_t(trial));
            std::vector<State> current(n), next(n);
            std::vector<uint32_t> order(n);
            for (uint32_t i = 0; i < n; ++i) {
                current[i] = instance.start(i);
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<Constraint> constraints;
            for (uint32_t k = 0; k < uint32_t(trial % 4); ++k) {
                State states[kMaxSuccessors];
                const uint32_t robot = order[k];
                const int count = instance.successors(current[robot], states);
                constraints.push_back(Constraint{robot, states[rng() % unsigned(count)]});
            }
            grid::StopCheck never;
            if (!planner.plan(current.data(), order.data(), constraints.data(), constraints.size(),
                              next.data(), never)) {
                CHECK(!constraints.empty());  // without constraints a step always exists
                continue;
            }
            for (const Constraint& c : constraints)
                CHECK(next[c.robot] == c.state);
            for (uint32_t i = 0; i < n; ++i) {
                const Pose a = pose_of(f, motion, current[i]), b = pose_of(f, motion, next[i]);
                CHECK(legal_step(f, motion, a, b));
                for (uint32_t j = 0; j < i; ++j) {
                    CHECK(instance.cell_of(next[i]) != instance.cell_of(next[j]));
                    CHECK(!(instance.cell_of(next[i]) == instance.cell_of(current[j]) &&
                            instance.cell_of(next[j]) == instance.cell_of(current[i])));
                }
            }
        }
    }
}

// Robots that turn drive a plan without turns: four robots that go round a
// 2 x 2 block in one step (a ring, which moves only once all four face their
// next cells) and two in a line, the second following the first in the same
// step. All start facing east.
void driving_a_plan_without_turns() {
    const Floor f = floor_of({"...", "...", "..."});
    const uint32_t ring[4] = {at(f, 0, 0), at(f, 0, 1), at(f, 1, 1), at(f, 1, 0)};
    std::vector<Robot> robots;
    for (int k = 0; k < 4; ++k)
        robots.push_back(Robot{ring[k], 0, ring[(k + 1) % 4]});
    robots.push_back(Robot{at(f, 2, 1), 0, at(f, 2, 2)});
    robots.push_back(Robot{at(f, 2, 0), 0, at(f, 2, 1)});
    std::vector<State> cells;
    for (const Robot& r : robots)
        cells.push_back(r.start);
    for (const Robot& r : robots)
        cells.push_back(r.goal);
    const Instance turning(grid_of(f), Motion::with_turns, robots, 1, nullptr, nullptr);
    FleetPlan driven;
    driven.plan = drive_with_turns(turning, cells);
    driven.costs = plan_costs(turning, driven.plan);
    CHECK(plan_holds(f, Motion::with_turns, robots, driven));
    // The ring waits for its half turn (two steps); the line moves at once.
    CHECK(driven.costs.robot_costs == std::vector<uint64_t>({3, 3, 3, 3, 1, 1}));
}

void bad_robots_are_refused() {
    const Floor f = floor_of({"...", ".#."});
    const struct {
        std::vector<Robot> robots;
        const char* message;
    } cases[] = {
        {{{at(f, 1, 1), 0, at(f, 0, 0)}}, "robot 0's start (1, 1) is a blocked cell"},
        {{{at(f, 0, 0), 0, at(f, 0, 1)}, {at(f, 0, 0), 0, at(f, 0, 2)}},
         "robot 0 and robot 1 both start on (0, 0)"},
        {{{at(f, 0, 0), 0, at(f, 0, 1)}, {at(f, 0, 2), 0, at(f, 0, 1)}},
         "robot 0 and robot 1 both have the goal (0, 1)"},
        {{{at(f, 0, 0), 4, at(f, 0, 1)}},
         "robot 0's heading is 4: 0 (east), 1 (south), 2 (west) or 3 (north)"},
        {{}, "a fleet needs at least one robot"},
    };
    for (const auto& c : cases) {
        std::string message;
        try {
            solve(f, Motion::with_turns, c.robots, 1.0);
        } catch (const std::invalid_argument& e) {
            message = e.what();
        }
        CHECK(message == c.message);
    }
}

}  // namespace

int main() {
    step_aside();
    no_plan();
    random_fleets();
    step_under_constraints();
    driving_a_plan_without_turns();
    bad_robots_are_refused();
    return check::failures();
}
