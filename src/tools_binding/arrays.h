// Reading the planner's arguments from Python: numpy arrays and (row, col)
// pairs, checked here once for everything the core relies on. A bad argument
// raises ValueError naming it and what is wrong; nothing is built from it.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "tools_core/grid_floor.h"

namespace dorvanel {
namespace tools_binding {

// The free-cell mask of an (H, W) boolean array, as bytes.
struct FreeCells {
    int rows;
    int cols;
    std::vector<uint8_t> free;
};
FreeCells read_free_cells(const pybind11::handle& free);

// Builds the floor with `costs`: a number, an (H, W) array of entering costs
// or an (H, W, moves) array of per-move costs, of any integer or float dtype.
grid::GridFloor build_floor(const FreeCells& cells, int moves, const pybind11::handle& costs);

// A free cell of the floor from a (row, col) pair; `what` names it in messages.
grid::CellIndex read_cell(const grid::GridFloor& floor, const pybind11::handle& pair,
                          const std::string& what);
// The index of a (d_row, d_col) heading among the floor's.
int read_heading(const grid::GridFloor& floor, const pybind11::handle& pair,
                 const std::string& what);

// An (N, 2) array of cells or headings, one per route, read as above.
std::vector<grid::CellIndex> read_cells(const grid::GridFloor& floor, const pybind11::handle& array,
                                        const char* what);
std::vector<int> read_headings(const grid::GridFloor& floor, const pybind11::handle& array,
                               const char* what);

// A 1-D array of whole numbers, one per robot or route.
std::vector<long> read_whole_numbers(const pybind11::handle& array, const char* what);

// A distance field of the floor: an (H, W, headings) float array, as a
// C-ordered float64 array (the same array when it already is one).
pybind11::array_t<double> read_field(const grid::GridFloor& floor, const pybind11::handle& field);

}  // namespace tools_binding
}  // namespace dorvanel
