// dorvanel_tools._native.GridPlanner: the grid floor of the core with its
// search spaces, planning with the interpreter lock released. The Python
// class dorvanel_tools.GridPlanner wraps it and documents it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <vector>

#include "tools_binding/arrays.h"
#include "tools_binding/registration.h"
#include "tools_binding/signal_poll.h"
#include "tools_binding/space_pool.h"
#include "tools_core/distance_field.h"
#include "tools_core/exact_search.h"
#include "tools_core/route_batch.h"

namespace py = pybind11;

namespace dorvanel {
namespace tools_binding {
namespace {

using grid::CellIndex;
using grid::kAnyHeading;
using grid::Route;
using grid::RouteRequest;

// The planning methods share one pattern: read and check the arguments with the lock held, borrow
// search spaces, run the core without the lock, then build Python objects with it held again.
// Calls from several Python threads can therefore overlap. They share floor_, which no method here
// changes after construction, while each call works in the spaces of its own loan.
class Planner {
public:
    // A bad argument throws before the floor is built, so no half-made planner reaches Python.
    Planner(const py::handle& free, int moves, const py::handle& costs)
        : floor_(build_floor(read_free_cells(free), moves, costs)) {}

    // The reference is valid only as long as the planner.
    const grid::GridFloor& floor() const { return floor_; }

    // The list is in index order, so a pair's position is the number read_heading returns for it.
    // A new list is built at each access, and changing it does not affect the floor.
    py::list headings() const {
        py::list headings;
        for (int k = 0; k < floor_.headings(); ++k)
            headings.append(py::make_tuple(floor_.heading(k).d_row, floor_.heading(k).d_col));
        return headings;
    }

    py::tuple route(const py::handle& start, const py::handle& heading, const py::handle& goal,
                    double penalty, const py::handle& goal_heading) {
        const RouteRequest request = read_request(start, heading, goal, goal_heading);
        const grid::TurnCosts turns(floor_, penalty);
        // The loan is made outside the unlocked work and outlives it. Its destructor returns the
        // space to the pool even when the search is stopped by an exception.
        SpacePool::Loan space(spaces_, 1);
        const Route route = without_the_lock([&](grid::StopCheck::Poll poll, void* context) {
            // The stop check is built inside the work because the poll and its context are
            // supplied only there.
            grid::StopCheck stop(poll, context);
            return grid::exact_route(floor_, turns, request, space[0], stop);
        });
        return as_python(route);
    }

    // A field made by distances already has the shape, dtype and layout that read_field asks for,
    // so it is used without a copy.
    py::tuple follow(const py::handle& field, const py::handle& start, const py::handle& heading,
                     const py::handle& goal, double penalty, const py::handle& goal_heading) {
        // This handle keeps the array alive while the core reads through the bare pointer taken
        // from it below.
        const py::array_t<double> values = read_field(floor_, field);
        const RouteRequest request = read_request(start, heading, goal, goal_heading);
        const grid::TurnCosts turns(floor_, penalty);
        SpacePool::Loan space(spaces_, 1);
        // Fetched while the lock is held, so that the work below need not touch the Python array.
        const double* data = values.data();
        const Route route = without_the_lock([&](grid::StopCheck::Poll poll, void* context) {
            grid::StopCheck stop(poll, context);
            return grid::follow_field(floor_, turns, data, request, space[0], stop);
        });
        return as_python(route);
    }

    py::tuple routes(const py::handle& starts, const py::handle& headings, const py::handle& goals,
                     double penalty, const py::handle& goal_headings, int threads) {
        // Must come before the loan, where a negative count converted to size_t would become a
        // huge number of spaces.
        if (threads < 1)
            throw py::value_error("threads must be at least 1, got " + std::to_string(threads));
        const std::vector<CellIndex> from = read_cells(floor_, starts, "starts");
        const std::vector<int> facing = read_headings(floor_, headings, "headings");
        const std::vector<CellIndex> to = read_cells(floor_, goals, "goals");
        // Without goal headings each route may arrive facing any way. The vector is sized by the
        // goals, so a wrong count of goals still shows up in the comparison below.
        std::vector<int> arriving(to.size(), kAnyHeading);
        if (!goal_headings.is_none())
            arriving = read_headings(floor_, goal_headings, "goal_headings");
        // The loop below reads all four vectors with one index, so this test keeps it in range.
        if (facing.size() != from.size() || to.size() != from.size() ||
            arriving.size() != from.size())
            throw py::value_error(
                "starts, headings, goals and goal_headings must have as many "
                "rows each, got " +
                std::to_string(from.size()) + ", " + std::to_string(facing.size()) + ", " +
                std::to_string(to.size()) + " and " + std::to_string(arriving.size()));
        std::vector<RouteRequest> requests(from.size());
        for (size_t i = 0; i < requests.size(); ++i)
            requests[i] = RouteRequest{from[i], facing[i], to[i], arriving[i]};
        const grid::TurnCosts turns(floor_, penalty);
        // One space is borrowed for each thread, not for each route. The loan holds exactly that
        // many, so the array passed to the core matches the thread count.
        SpacePool::Loan spaces(spaces_, size_t(threads));
        const std::vector<Route> planned =
            without_the_lock([&](grid::StopCheck::Poll poll, void* context) {
                // The batch search gets the poll and its context directly, where the single
                // searches get a ready StopCheck.
                return grid::exact_routes(floor_, turns, requests, threads, spaces.data(), poll,
                                          context);
            });

        // Costs, states expanded, where each route's cells begin in one array
        // of cells, and the cells.
        py::array_t<double> costs(py::ssize_t(planned.size()));
        py::array_t<int64_t> expanded(py::ssize_t(planned.size()));
        // One entry longer than the routes, so that route i owns the rows from offsets[i] up to
        // offsets[i + 1]. Routes of 3, 0 and 2 cells give 0, 3, 3, 5, and the empty route needs no
        // special case.
        py::array_t<int64_t> offsets(py::ssize_t(planned.size() + 1));
        size_t total = 0;
        for (size_t i = 0; i < planned.size(); ++i) {
            costs.mutable_at(i) = planned[i].cost;
            expanded.mutable_at(i) = int64_t(planned[i].expanded);
            // Stored before the route's own length is added, since it marks where the route
            // begins.
            offsets.mutable_at(i) = int64_t(total);
            total += planned[i].cells.size();
        }
        offsets.mutable_at(planned.size()) = int64_t(total);
        py::array_t<int64_t> cells({py::ssize_t(total), py::ssize_t(2)});
        // Writes through this view are not bounds-checked; they fit because total is the sum of
        // the same cell counts that the loop below walks.
        auto out = cells.mutable_unchecked<2>();
        py::ssize_t row = 0;
        // The routes must be taken in the same order as above, or the offsets would point at other
        // routes' cells.
        for (const Route& route : planned)
            for (const CellIndex c : route.cells) {
                out(row, 0) = floor_.row_of(c);
                out(row, 1) = floor_.col_of(c);
                ++row;
            }
        return py::make_tuple(costs, expanded, offsets, cells);
    }

    // Returns an array indexed by row, column and heading, which follow accepts as its field.
    py::array_t<double> distances(const py::handle& goal, double penalty,
                                  const py::handle& goal_heading) {
        const CellIndex to = read_cell(floor_, goal, "the goal");
        const int arriving = goal_heading.is_none()
                                 ? kAnyHeading
                                 : read_heading(floor_, goal_heading, "the goal heading");
        const grid::TurnCosts turns(floor_, penalty);
        py::array_t<double> field({py::ssize_t(floor_.rows()), py::ssize_t(floor_.cols()),
                                   py::ssize_t(floor_.headings())});
        // The core writes straight into the new array's buffer through this pointer, so no copy is
        // needed afterwards. If the work is stopped, the partly written array is dropped with the
        // exception.
        double* data = field.mutable_data();
        SpacePool::Loan space(spaces_, 1);
        without_the_lock([&](grid::StopCheck::Poll poll, void* context) {
            grid::StopCheck stop(poll, context);
            grid::distance_field(floor_, turns, to, arriving, data, space[0], stop);
            // The value is discarded; the output is already in the field.
            return 0;
        });
        return field;
    }

private:
    // A braced list is evaluated from left to right, so with several bad arguments the error names
    // the first in the order start, heading, goal, goal heading.
    RouteRequest read_request(const py::handle& start, const py::handle& heading,
                              const py::handle& goal, const py::handle& goal_heading) const {
        return RouteRequest{
            read_cell(floor_, start, "the start"), read_heading(floor_, heading, "the heading"),
            read_cell(floor_, goal, "the goal"),
            goal_heading.is_none() ? kAnyHeading
                                   : read_heading(floor_, goal_heading, "the goal heading")};
    }

    // (cost, cells as an (n, 2) array of rows and columns, states expanded).
    py::tuple as_python(const Route& route) const {
        // A route with no cells gives an array of shape (0, 2), so the caller can still index its
        // columns.
        py::array_t<int64_t> cells({py::ssize_t(route.cells.size()), py::ssize_t(2)});
        auto out = cells.mutable_unchecked<2>();
        for (size_t i = 0; i < route.cells.size(); ++i) {
            out(py::ssize_t(i), 0) = floor_.row_of(route.cells[i]);
            out(py::ssize_t(i), 1) = floor_.col_of(route.cells[i]);
        }
        return py::make_tuple(route.cost, cells, route.expanded);
    }

    grid::GridFloor floor_;
    // The loans refer back to this pool and lock its mutex when they end, so it must outlive them;
    // they are local to the methods above. The mutex also makes a planner impossible to copy.
    SpacePool spaces_;
};

}  // namespace

// As no argument has a default, Python must pass them all, with None standing for no goal heading.
// Both properties have a getter only, so they cannot be assigned.
void register_grid_planner(py::module_& m) {
    py::class_<Planner>(m, "GridPlanner")
        .def(py::init<const py::handle&, int, const py::handle&>(), py::arg("free"),
             py::arg("moves"), py::arg("costs"))
        .def_property_readonly("headings", &Planner::headings)
        .def_property_readonly(
            "shape",
            [](const Planner& p) { return py::make_tuple(p.floor().rows(), p.floor().cols()); })
        .def("route", &Planner::route, py::arg("start"), py::arg("heading"), py::arg("goal"),
             py::arg("penalty"), py::arg("goal_heading"))
        .def("follow", &Planner::follow, py::arg("field"), py::arg("start"), py::arg("heading"),
             py::arg("goal"), py::arg("penalty"), py::arg("goal_heading"))
        .def("routes", &Planner::routes, py::arg("starts"), py::arg("headings"), py::arg("goals"),
             py::arg("penalty"), py::arg("goal_headings"), py::arg("threads"))
        .def("distances", &Planner::distances, py::arg("goal"), py::arg("penalty"),
             py::arg("goal_heading"));
}

}  // namespace tools_binding
}  // namespace dorvanel
