/*
 * Converts Python arguments into the floors, cell indices, heading numbers and vectors that the
 * planners hand to the core. The array readers test shape and dtype on the array as given and
 * convert it afterwards, because a forced cast would hide a wrong dtype. Single pairs and array
 * rows end in the same checked_cell and checked_heading, so both obey the same rules and differ
 * only in the name used in the message. The order is fixed: read_free_cells feeds build_floor, and
 * the finished floor is needed to read cells, headings and fields. It all works on Python objects,
 * so the interpreter lock must be held.
 */
#include "tools_binding/arrays.h"

namespace py = pybind11;

namespace dorvanel {
namespace tools_binding {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Longs = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

// Writes a shape the way Python prints a tuple: (3, 4) for two dimensions, (5,) with its trailing
// comma for one, and () for a zero-dimensional array.
std::string shape_text(const py::array& a) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
        text += (d ? ", " : "") + std::to_string(a.shape(d));
    return text + (a.ndim() == 1 ? ",)" : ")");
}

std::string dtype_text(const py::array& a) {
    return py::str(a.dtype()).cast<std::string>();
}

py::array as_array(const py::handle& value, const std::string& what) {
    // ensure() returns a null array and clears the Python error when the conversion fails, so the
    // test below is the only sign of failure.
    py::array a = py::array::ensure(value);
    if (!a)
        throw py::value_error(what + " must be an array, got " +
                              py::repr(value).cast<std::string>());
    return a;
}

// Signed, unsigned and floating dtypes pass; booleans, complex numbers and object arrays do not.
bool numeric(const py::array& a) {
    const char kind = a.dtype().kind();
    return kind == 'f' || kind == 'i' || kind == 'u';
}

std::string pair_text(long a, long b) {
    return "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
}

// A pair of whole numbers, from anything the binding library reads as one.
std::pair<long, long> read_pair(const py::handle& pair, const std::string& what) {
    try {
        // A float, a sequence of the wrong length and a number too large for a long all fail this
        // cast, so they share the one message below.
        return pair.cast<std::pair<long, long>>();
    } catch (const py::cast_error&) {
        throw py::value_error(what + " must be a pair of whole numbers, got " +
                              py::repr(pair).cast<std::string>());
    }
}

// Negative numbers do not count from the end as they would in numpy. On a 3 x 4 floor (2, 3) is
// the last cell, while (3, 0) and (-1, 0) are both refused.
grid::CellIndex checked_cell(const grid::GridFloor& floor, long row, long col,
                             const std::string& what) {
    if (row < 0 || row >= floor.rows() || col < 0 || col >= floor.cols())
        throw py::value_error(what + " " + pair_text(row, col) + " is outside the " +
                              std::to_string(floor.rows()) + " x " + std::to_string(floor.cols()) +
                              " floor");
    // The range test has to come first: it makes the narrowing to int lossless and keeps is_free
    // on a cell of the floor.
    const grid::CellIndex cell = floor.cell(int(row), int(col));
    if (!floor.is_free(cell))
        throw py::value_error(what + " " + pair_text(row, col) + " is a blocked cell");
    return cell;
}

// Finds the heading by linear search and returns its position, the number the core uses for it.
// The text gathered on the way serves only the error message, which lists the headings the floor
// does have.
int checked_heading(const grid::GridFloor& floor, long d_row, long d_col, const std::string& what) {
    std::string known;
    for (int k = 0; k < floor.headings(); ++k) {
        const grid::Heading& h = floor.heading(k);
        if (h.d_row == d_row && h.d_col == d_col)
            return k;
        known += (k ? ", " : "") + pair_text(h.d_row, h.d_col);
    }
    throw py::value_error(what + " " + pair_text(d_row, d_col) +
                          " is not one of the floor's headings " + known);
}

// The rows of an (N, 2) array of whole numbers.
Longs read_pairs(const py::handle& value, const char* what) {
    const py::array a = as_array(value, what);
    // An empty array may have any dtype, since numpy makes np.empty((0, 2)) a float array. Its
    // shape must still be (0, 2); a plain empty list becomes shape (0,) and is refused.
    if (a.ndim() != 2 || a.shape(1) != 2 ||
        (a.size() > 0 && a.dtype().kind() != 'i' && a.dtype().kind() != 'u'))
        throw py::value_error(std::string(what) +
                              " must be an (N, 2) array of whole numbers, got shape " +
                              shape_text(a) + " and dtype " + dtype_text(a));
    // Casting only after the dtype test matters: forcecast would otherwise quietly turn a row 1.7
    // into 1.
    return Longs::ensure(a);
}

std::string row_name(const char* what, py::ssize_t i) {
    return std::string(what) + "[" + std::to_string(i) + "]";
}

}  // namespace

FreeCells read_free_cells(const py::handle& value) {
    const py::array free = as_array(value, "free");
    // An integer mask of 0 and 1 is refused as well, not read with 1 as free.
    if (free.dtype().kind() != 'b')
        throw py::value_error("free must be a boolean array (True where free), got dtype " +
                              dtype_text(free));
    if (free.ndim() != 2 || free.shape(0) < 1 || free.shape(1) < 1)
        throw py::value_error("free must be a 2-D array with at least one cell, got shape " +
                              shape_text(free));
    // FreeCells holds the sides as int, so this bound is what makes the two conversions below
    // lossless.
    if (free.shape(0) > INT32_MAX || free.shape(1) > INT32_MAX)
        throw py::value_error("free is too large: shape " + shape_text(free));
    // The cast yields contiguous row-major bytes even from a transposed or sliced view. In a mask
    // 4 columns wide, cell (2, 1) is byte 2 * 4 + 1 = 9.
    const auto bytes =
        py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(free);
    FreeCells cells{int(free.shape(0)), int(free.shape(1)), {}};
    cells.free.assign(bytes.data(), bytes.data() + bytes.size());
    return cells;
}

grid::GridFloor build_floor(const FreeCells& cells, int moves, const py::handle& costs) {
    if (moves != 4 && moves != 8)
        throw py::value_error("moves must be 4 or 8, got " + std::to_string(moves));
    grid::CostSource source;
    // Declared outside the branch because source.values points into its buffer, which must still
    // exist when the floor is constructed at the end.
    Doubles values;
    // A zero-dimensional array counts as a number and takes the other branch, as do numpy scalars,
    // which are not arrays.
    if (py::isinstance<py::array>(costs) && py::reinterpret_borrow<py::array>(costs).ndim() > 0) {
        const py::array a = py::reinterpret_borrow<py::array>(costs);
        // The number of dimensions is tested first, so shape() is not asked for a dimension that
        // is absent. With 3 rows, 4 columns and 8 moves, the accepted shapes are (3, 4) and (3, 4,
        // 8).
        const bool per_cell = a.ndim() == 2 && a.shape(0) == cells.rows && a.shape(1) == cells.cols;
        const bool per_move = a.ndim() == 3 && a.shape(0) == cells.rows &&
                              a.shape(1) == cells.cols && a.shape(2) == moves;
        if (!per_cell && !per_move)
            throw py::value_error("costs must be a number, an (H, W) or an (H, W, moves) array: (" +
                                  std::to_string(cells.rows) + ", " + std::to_string(cells.cols) +
                                  ") or (" + std::to_string(cells.rows) + ", " +
                                  std::to_string(cells.cols) + ", " + std::to_string(moves) +
                                  ") here, got shape " + shape_text(a));
        if (!numeric(a))
            throw py::value_error("costs must be an array of numbers, got dtype " + dtype_text(a));
        values = Doubles::ensure(a);
        source.kind = per_cell ? grid::CostKind::entering : grid::CostKind::per_move;
        source.values = values.data();
    } else {
        const double cost = PyFloat_AsDouble(costs.ptr());
        // PyFloat_AsDouble returns -1.0 both for a failure and for a real -1.0, so only the
        // pending error tells them apart. It is cleared before repr runs and the new exception is
        // raised.
        if (cost == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            throw py::value_error("costs must be a number or an array of numbers, got " +
                                  py::repr(costs).cast<std::string>());
        }
        source.uniform = cost;
    }
    // The floor's own checks raise std::invalid_argument, which becomes ValueError.
    return grid::GridFloor(cells.rows, cells.cols, cells.free.data(), moves, source);
}

grid::CellIndex read_cell(const grid::GridFloor& floor, const py::handle& pair,
                          const std::string& what) {
    const auto cell = read_pair(pair, what);
    return checked_cell(floor, cell.first, cell.second, what);
}

// Returns the heading's index among the floor's, not the pair itself.
int read_heading(const grid::GridFloor& floor, const py::handle& pair, const std::string& what) {
    const auto heading = read_pair(pair, what);
    return checked_heading(floor, heading.first, heading.second, what);
}

std::vector<grid::CellIndex> read_cells(const grid::GridFloor& floor, const py::handle& array,
                                        const char* what) {
    const Longs pairs = read_pairs(array, what);
    // unchecked access skips the bounds tests on each element; read_pairs has already settled that
    // there are two columns.
    const auto rows = pairs.unchecked<2>();
    std::vector<grid::CellIndex> cells(size_t(rows.shape(0)));
    // The first bad row ends the read, and the message names it, as in starts[3].
    for (py::ssize_t i = 0; i < rows.shape(0); ++i)
        cells[size_t(i)] =
            checked_cell(floor, long(rows(i, 0)), long(rows(i, 1)), row_name(what, i));
    return cells;
}

std::vector<int> read_headings(const grid::GridFloor& floor, const py::handle& array,
                               const char* what) {
    const Longs pairs = read_pairs(array, what);
    const auto rows = pairs.unchecked<2>();
    std::vector<int> headings(size_t(rows.shape(0)));
    for (py::ssize_t i = 0; i < rows.shape(0); ++i)
        headings[size_t(i)] =
            checked_heading(floor, long(rows(i, 0)), long(rows(i, 1)), row_name(what, i));
    return headings;
}

std::vector<long> read_whole_numbers(const py::handle& value, const char* what) {
    const py::array a = as_array(value, what);
    // Here an empty list is accepted, because numpy gives it the one-dimensional shape (0,). The
    // values get no range check; that is left to the caller.
    if (a.ndim() != 1 || (a.size() > 0 && a.dtype().kind() != 'i' && a.dtype().kind() != 'u'))
        throw py::value_error(std::string(what) +
                              " must be a 1-D array of whole numbers, got shape " + shape_text(a) +
                              " and dtype " + dtype_text(a));
    const Longs numbers = Longs::ensure(a);
    return std::vector<long>(numbers.data(), numbers.data() + numbers.size());
}

py::array_t<double> read_field(const grid::GridFloor& floor, const py::handle& value) {
    const py::array field = as_array(value, "the field");
    // The core later reads the field through a bare pointer, so this exact match of shape is what
    // ties the buffer to the floor's size.
    if (field.ndim() != 3 || field.shape(0) != floor.rows() || field.shape(1) != floor.cols() ||
        field.shape(2) != floor.headings() || field.dtype().kind() != 'f')
        throw py::value_error("the field must be a float array of shape (" +
                              std::to_string(floor.rows()) + ", " + std::to_string(floor.cols()) +
                              ", " + std::to_string(floor.headings()) + "), got shape " +
                              shape_text(field) + " and dtype " + dtype_text(field));
    return Doubles::ensure(field);
}

}  // namespace tools_binding
}  // namespace dorvanel
