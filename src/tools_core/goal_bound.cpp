#include "tools_core/goal_bound.h"

#include <algorithm>

namespace dorvanel {
namespace grid {
namespace {

// A displacement on each point of the 16-point compass, as (d_row, d_col).
constexpr Heading kCompass[GoalBound::kAtGoal] = {
    {0, 1},  {1, 2},   {1, 1},   {2, 1},   {1, 0},  {2, -1}, {1, -1}, {1, -2},
    {0, -1}, {-1, -2}, {-1, -1}, {-2, -1}, {-1, 0}, {-2, 1}, {-1, 1}, {-1, 2}};

long cross(const Heading& a, const Heading& b) {
    return long(a.d_row) * b.d_col - long(a.d_col) * b.d_row;
}

long dot(const Heading& a, const Heading& b) {
    return long(a.d_row) * b.d_row + long(a.d_col) * b.d_col;
}

int sign(long x) {
    return (x > 0) - (x < 0);
}

// cost * n, and 0 for no move at all even where no move of the kind exists.
double times(double cost, int n) {
    return n == 0 ? 0.0 : cost * n;
}

}  // namespace

int GoalBound::compass_point(int d_row, int d_col) {
    if (d_row == 0)
        return d_col == 0 ? kAtGoal : (d_col > 0 ? 0 : 8);
    if (d_col == 0)
        return d_row > 0 ? 4 : 12;
    const int r = d_row < 0 ? -d_row : d_row, c = d_col < 0 ? -d_col : d_col;
    // Within a quadrant: 1 towards its first heading, 2 on the diagonal, 3 towards its second.
    const auto within = [](int towards_first, int towards_second) {
        return towards_first > towards_second ? 1 : (towards_first == towards_second ? 2 : 3);
    };
    if (d_row > 0)
        return d_col > 0 ? within(c, r) : 4 + within(r, c);
    return d_col < 0 ? 8 + within(c, r) : 12 + within(r, c);
}

GoalBound::GoalBound(const GridFloor& floor, const TurnCosts& turns, CellIndex goal)
    : goal_row_(floor.row_of(goal)),
      goal_col_(floor.col_of(goal)),
      diagonals_(floor.headings() == 8),
      side_(floor.cheapest_side_move()),
      diagonal_(floor.cheapest_diagonal_move()) {
    const int n = floor.headings();
    // The cheapest turning from one heading to another through any headings
    // between: a route may reach a heading the long way round, and a turn
    // table need not obey the triangle inequality.
    double reach[kMaxHeadings][kMaxHeadings];
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            reach[a][b] = turns(a, b);
    for (int via = 0; via < n; ++via)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                reach[a][b] = std::min(reach[a][b], reach[a][via] + reach[via][b]);

    for (int point = 0; point < kAtGoal; ++point) {
        const Heading& d = kCompass[point];
        for (int h = 0; h < n; ++h) {
            double best = kInfinity;
            for (int a = 0; a < n; ++a) {
                const Heading& ha = floor.heading(a);
                // Moves along one heading cover the displacement...
                if (cross(ha, d) == 0 && dot(ha, d) > 0)
                    best = std::min(best, reach[h][a]);
                // ...or moves along two, with the displacement strictly between them.
                for (int b = 0; b < n; ++b) {
                    const Heading& hb = floor.heading(b);
                    const int turn = sign(cross(ha, hb));
                    if (turn != 0 && sign(cross(ha, d)) == turn && sign(cross(d, hb)) == turn)
                        best = std::min(
                            best, std::min(reach[h][a] + reach[a][b], reach[h][b] + reach[b][a]));
                }
            }
            turn_bound_[h][point] = best;
        }
    }
    for (int h = 0; h < n; ++h)
        turn_bound_[h][kAtGoal] = 0.0;
}

double GoalBound::move_bound(int a, int b) const {
    const int longer = std::max(a, b), shorter = std::min(a, b);
    if (!diagonals_)
        return times(side_, longer + shorter);
    // The cheapest of side moves only, as many diagonal moves as the shorter
    // leg plus side moves, or diagonal moves only (zig-zagging).
    return std::min({times(side_, longer + shorter),
                     times(side_, longer - shorter) + times(diagonal_, shorter),
                     times(diagonal_, longer)});
}

}  // namespace grid
}  // namespace dorvanel
