/*
 * Turns a map of free cells and a source of costs into flat tables indexed by cell and heading, so
 * that a search reads a move's cost without testing walls, edges or corners again. The constructor
 * does the work in order: it rejects bad sizes, copies the free cells, fills the offsets and
 * angles of the headings, then prices each move that allowed() accepts. That last step reads the
 * copied cells and the heading table, so both must be in place before it.
 */
#include "tools_core/grid_floor.h"

#include <cmath>
#include <stdexcept>

#include "tools_core/cost_checks.h"
#include "workspace/vector2d.h"

namespace dorvanel {
namespace grid {
namespace {

constexpr Heading kFourHeadings[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
constexpr Heading kEightHeadings[8] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                       {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

bool diagonal(const Heading& h) {
    return h.d_row != 0 && h.d_col != 0;
}

std::string position(long row, long col) {
    return "costs[" + std::to_string(row) + ", " + std::to_string(col) + "]";
}

std::string position(long row, long col, long k) {
    return "costs[" + std::to_string(row) + ", " + std::to_string(col) + ", " + std::to_string(k) +
           "]";
}

}  // namespace

// Any count but 8 gets the four-heading table; the constructor refuses counts other than 4 and 8
// before it reads through the pointer.
const Heading* headings_of(int moves) {
    return moves == 8 ? kEightHeadings : kFourHeadings;
}

GridFloor::GridFloor(int rows, int cols, const uint8_t* free, int moves, const CostSource& costs)
    : rows_(rows), cols_(cols), headings_(moves), heading_(headings_of(moves)) {
    if (rows < 1 || cols < 1)
        throw std::invalid_argument("the floor must have at least one row and one column, got " +
                                    std::to_string(rows) + " x " + std::to_string(cols));
    if (moves != 4 && moves != 8)
        throw std::invalid_argument("moves must be 4 or 8, got " + std::to_string(moves));
    // States are numbered with 32 bits.
    const uint64_t states = uint64_t(rows) * uint64_t(cols) * uint64_t(moves);
    if (states > UINT32_MAX)
        throw std::invalid_argument("the floor is too large: " + std::to_string(rows) + " x " +
                                    std::to_string(cols) + " cells with " + std::to_string(moves) +
                                    " moves exceed 2**32 states");
    // Checked ahead of the loop, so that a bad uniform cost is refused even on a floor that allows
    // no move.
    if (costs.kind == CostKind::uniform)
        check_cost(costs.uniform, "the cost");

    const size_t n = size_t(rows) * size_t(cols);
    free_.assign(free, free + n);
    // With 10 columns, south-west (1, -1) gives 10 - 1 = 9.
    for (int k = 0; k < headings_; ++k)
        step_[k] = int64_t(heading_[k].d_row) * cols + heading_[k].d_col;
    // Rows lie kMaxHeadings apart even with 4 headings, as angle() expects: a = 1, b = 2 is entry
    // 10.
    for (int a = 0; a < headings_; ++a) {
        const AngleFrom from(Vector2d(heading_[a].d_row, heading_[a].d_col));
        for (int b = 0; b < headings_; ++b)
            angle_[a * kMaxHeadings + b] = from.to(Vector2d(heading_[b].d_row, heading_[b].d_col));
    }

    const double root2 = std::sqrt(2.0);
    // Moves skipped below keep this infinity, which is how callers see that a move is not allowed.
    move_cost_.assign(n * headings_, kInfinity);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const size_t c = size_t(row) * cols + col;
            for (int k = 0; k < headings_; ++k) {
                // Tested before any cost is read: this keeps to_row and to_col on the map and lets
                // blocked cells hold any value, even NaN.
                if (!allowed(row, col, k))
                    continue;
                const double length = diagonal(heading_[k]) ? root2 : 1.0;
                const long to_row = row + heading_[k].d_row, to_col = col + heading_[k].d_col;
                // Messages are made only for a bad cost: most floors have none.
                double cost = 0.0;
                switch (costs.kind) {
                    case CostKind::uniform:
                        cost = costs.uniform * length;
                        // The uniform cost itself has already passed, so only overflow fails here:
                        // 1.5e308 along a diagonal becomes infinite.
                        if (!good_cost(cost))
                            bad_cost("the cost times the square root of 2", cost);
                        break;
                    case CostKind::entering: {
                        const double entered = costs.values[to_row * cols + to_col];
                        cost = entered * length;
                        // The cell's own value is tested first, so that a bad one is named as
                        // given and the test of the product is left to catch overflow.
                        if (!good_cost(entered))
                            bad_cost(position(to_row, to_col), entered);
                        if (!good_cost(cost))
                            bad_cost(position(to_row, to_col) + " times the square root of 2",
                                     cost);
                        break;
                    }
                    case CostKind::per_move:
                        // Taken as given, with no factor for a diagonal's length.
                        cost = costs.values[c * headings_ + k];
                        if (!good_cost(cost))
                            bad_cost(position(row, col, k), cost);
                        break;
                }
                move_cost_[c * headings_ + k] = cost;
                double& cheapest = diagonal(heading_[k]) ? cheapest_diagonal_ : cheapest_side_;
                if (cost < cheapest)
                    cheapest = cost;
            }
        }
    }
}

bool GridFloor::allowed(int row, int col, int k) const {
    // The bounds are tested before the cast, since a row of -1 would become a huge index.
    const auto free_at = [this](long r, long c) {
        return r >= 0 && r < rows_ && c >= 0 && c < cols_ && free_[size_t(r) * cols_ + c] != 0;
    };
    const Heading& h = heading_[k];
    if (!free_at(row, col) || !free_at(row + h.d_row, col + h.d_col))
        return false;
    // South-east from (2, 2) to (3, 3) needs (3, 2) and (2, 3) free as well.
    return !diagonal(h) || (free_at(row + h.d_row, col) && free_at(row, col + h.d_col));
}

}  // namespace grid
}  // namespace dorvanel
