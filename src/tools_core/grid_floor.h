// A grid floor held as arrays: which cells are free, which moves the floor
// allows and what each move costs. Cell (row, col) has index row * cols + col;
// a search state is a cell and the heading of the move that reached it, with
// index cell * headings + heading.
//
// Headings run clockwise as the map is drawn (rows downwards), from east: with
// 4 moves east, south, west, north; with 8 moves east, south-east, south,
// south-west, west, north-west, north, north-east. A diagonal move needs both
// side cells it passes free (no blocked corner is cut).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace dorvanel {
namespace grid {

using CellIndex = uint32_t;
using StateIndex = uint32_t;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMaxHeadings = 8;

struct Heading {
    int d_row;
    int d_col;
};

// The headings of a floor with `moves` moves (4 or 8), in the order above.
const Heading* headings_of(int moves);

// What a move costs, as the caller gives it.
enum class CostKind {
    uniform,   // one cost for every move, times its length (1 or the square root of 2)
    entering,  // one cost per cell: a move costs the entered cell's, times its length
    per_move,  // one cost per cell and heading: the move leaving that cell that way
};

struct CostSource {
    CostKind kind = CostKind::uniform;
    double uniform = 1.0;
    // rows * cols values (entering) or rows * cols * moves (per_move), row by row.
    const double* values = nullptr;
};

class GridFloor {
public:
    // `free` holds rows * cols bytes, non-zero where a robot can drive. Throws
    // std::invalid_argument naming what is wrong: a size below 1, moves other
    // than 4 or 8, a floor too large to index, or a cost that is NaN, negative
    // or infinite. Only the costs that a move reads are checked: those of free
    // cells entered, and of the moves the floor allows.
    GridFloor(int rows, int cols, const uint8_t* free, int moves, const CostSource& costs);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int headings() const { return headings_; }
    CellIndex cells() const { return static_cast<CellIndex>(free_.size()); }
    StateIndex states() const { return cells() * static_cast<StateIndex>(headings_); }
    const Heading& heading(int k) const { return heading_[k]; }

    bool is_free(CellIndex c) const { return free_[c] != 0; }
    CellIndex cell(int row, int col) const { return static_cast<CellIndex>(row) * cols_ + col; }
    int row_of(CellIndex c) const { return static_cast<int>(c / static_cast<CellIndex>(cols_)); }
    int col_of(CellIndex c) const { return static_cast<int>(c % static_cast<CellIndex>(cols_)); }

    // The cost of leaving cell c along heading k; infinity where the floor
    // does not allow that move.
    double move_cost(CellIndex c, int k) const { return move_cost_[c * headings_ + k]; }
    const double* move_costs() const { return move_cost_.data(); }
    // The cell reached by leaving c along k (only meaningful where the move is allowed).
    CellIndex step(CellIndex c, int k) const { return c + step_[k]; }
    int64_t step_offset(int k) const { return step_[k]; }

    // The angle between headings a and b, in radians, computed exactly as the
    // module's Vector2d.get_angle_df computes it (so 2e-8, not 0, between a
    // diagonal heading and itself).
    double angle(int a, int b) const { return angle_[a * kMaxHeadings + b]; }

    // The cost of the cheapest allowed side move and of the cheapest allowed
    // diagonal move (infinity when there is none): what the goal-directed
    // search's lower bound charges per move.
    double cheapest_side_move() const { return cheapest_side_; }
    double cheapest_diagonal_move() const { return cheapest_diagonal_; }

private:
    bool allowed(int row, int col, int k) const;

    int rows_;
    int cols_;
    int headings_;
    const Heading* heading_;
    std::vector<uint8_t> free_;
    std::vector<double> move_cost_;
    int64_t step_[kMaxHeadings];
    double angle_[kMaxHeadings * kMaxHeadings];
    double cheapest_side_ = kInfinity;
    double cheapest_diagonal_ = kInfinity;
};

}  // namespace grid
}  // namespace dorvanel
