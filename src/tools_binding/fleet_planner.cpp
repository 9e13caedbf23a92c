// dorvanel_tools._native.plan_fleet: a fleet's plan without collisions, made
// by the core (tools_core/mapf) with the interpreter lock released. The
// Python function dorvanel_tools.mapf.plan_fleet wraps it and documents it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tools_binding/arrays.h"
#include "tools_binding/registration.h"
#include "tools_binding/signal_poll.h"
#include "tools_core/mapf/fleet_plan.h"

namespace py = pybind11;

namespace dorvanel {
namespace tools_binding {
namespace {

using mapf::FleetPlan;
using mapf::Robot;

std::vector<Robot> read_robots(const grid::GridFloor& floor, const py::handle& starts,
                               const py::handle& goals, const py::handle& headings) {
    const std::vector<grid::CellIndex> from = read_cells(floor, starts, "starts");
    const std::vector<grid::CellIndex> to = read_cells(floor, goals, "goals");
    // Without headings, each robot gets heading 0.
    std::vector<long> facing(from.size(), 0);
    if (!headings.is_none())
        facing = read_whole_numbers(headings, "headings");
    // The loop below indexes all three vectors with one counter, so their lengths must agree
    // first.
    if (to.size() != from.size() || facing.size() != from.size())
        throw py::value_error("starts, goals and headings must have one row per robot, got " +
                              std::to_string(from.size()) + ", " + std::to_string(to.size()) +
                              " and " + std::to_string(facing.size()));
    std::vector<Robot> robots(from.size());
    for (size_t i = 0; i < robots.size(); ++i) {
        // The core checks the heading and names it; beyond an int it stays beyond 0-3.
        const long heading = std::max<long>(INT_MIN, std::min<long>(INT_MAX, facing[i]));
        robots[i] = Robot{from[i], int(heading), to[i]};
    }
    return robots;
}

// The plan as an (steps + 1, robots, 3) array of row, column and heading
// (-1 without turns), and each robot's cost.
py::array_t<int64_t> states_array(const grid::GridFloor& floor, const FleetPlan& result,
                                  size_t robots, bool turns) {
    // The plan is one flat vector, a block of robot states for each time: 12 states for 3 robots
    // make 4 rows. An empty fleet is handled apart to avoid dividing by zero, and gives an array
    // of shape (0, 0, 3).
    const size_t steps = robots == 0 ? 0 : result.plan.size() / robots;
    py::array_t<int64_t> states({py::ssize_t(steps), py::ssize_t(robots), py::ssize_t(3)});
    auto out = states.mutable_unchecked<3>();
    for (size_t t = 0; t < steps; ++t) {
        for (size_t i = 0; i < robots; ++i) {
            const mapf::State s = result.plan[t * robots + i];
            // With turns, a state packs the cell above two bits of heading: state 39 is cell 39 >>
            // 2 = 9 with heading 39 & 3 = 3. Without turns the state is the cell itself.
            const grid::CellIndex cell = turns ? s >> 2 : s;
            out(py::ssize_t(t), py::ssize_t(i), 0) = floor.row_of(cell);
            out(py::ssize_t(t), py::ssize_t(i), 1) = floor.col_of(cell);
            out(py::ssize_t(t), py::ssize_t(i), 2) = turns ? int64_t(s & 3) : -1;
        }
    }
    return states;
}

py::array_t<int64_t> costs_array(const std::vector<uint64_t>& costs) {
    py::array_t<int64_t> out(py::ssize_t(costs.size()));
    for (size_t i = 0; i < costs.size(); ++i)
        out.mutable_at(py::ssize_t(i)) = int64_t(costs[i]);
    return out;
}

// Checks the arguments that need no floor first, then reads the rest, plans with the lock
// released, and builds the result arrays once it is held again.
py::tuple plan_fleet(const py::handle& free, const py::handle& starts, const py::handle& goals,
                     const py::handle& headings, bool turns, double time_limit, uint64_t seed,
                     bool improve, int threads) {
    if (threads < 1)
        throw py::value_error("threads must be at least 1, got " + std::to_string(threads));
    // Refused instead of ignored, as headings would have no meaning in a model without turns.
    if (!turns && !headings.is_none())
        throw py::value_error("headings need the model with turns");
    // The fleet's floor is fixed at four moves with a uniform cost of 1.
    const grid::GridFloor floor = build_floor(read_free_cells(free), 4, py::float_(1.0));
    std::vector<Robot> robots = read_robots(floor, starts, goals, headings);
    // Taken now because the vector is moved from below; afterwards its size no longer tells the
    // number of robots, which states_array needs.
    const size_t count = robots.size();
    mapf::FleetOptions options;
    options.motion = turns ? mapf::Motion::with_turns : mapf::Motion::without_turns;
    options.seed = seed;
    options.time_limit = time_limit;
    options.improve = improve;
    options.threads = threads;
    // The planner takes a copy of the floor; this one turns its cells into rows and columns.
    const FleetPlan result = without_the_lock([&](grid::StopCheck::Poll poll, void* context) {
        // This runs without the interpreter lock, so it may use only C++ data, no Python object.
        // Moving from the captured vector works because the work is called just once.
        return mapf::plan_fleet(floor, std::move(robots), options, poll, context);
    });
    // A stop by a signal handler leaves as an exception above, so this point is reached only with
    // a finished result.
    return py::make_tuple(
        states_array(floor, result, count, turns), costs_array(result.costs.robot_costs),
        costs_array(result.first_costs.robot_costs), result.lower_bound, result.seconds,
        result.first_seconds, result.exhausted, result.configurations);
}

}  // namespace

// No argument has a default, so the caller must pass them all, with None for absent headings. The
// names are matched to plan_fleet's parameters by position and must keep their order.
void register_fleet_planner(py::module_& m) {
    m.def("plan_fleet", &plan_fleet, py::arg("free"), py::arg("starts"), py::arg("goals"),
          py::arg("headings"), py::arg("turns"), py::arg("time_limit"), py::arg("seed"),
          py::arg("improve"), py::arg("threads"));
}

}  // namespace tools_binding
}  // namespace dorvanel
