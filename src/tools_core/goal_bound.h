// A lower bound on the cost from any state to one goal cell, for the
// goal-directed search. It is the cost of a relaxed route: every blocked cell
// freed and every move as cheap as the cheapest of its kind. Two parts, each
// dropping along any move by no more than that move's own part of the cost, so
// that their sum never drops by more than a move costs (the bound is
// consistent, and 0 at the goal):
// - moves: the cheapest mix of side and diagonal moves that covers the
//   displacement to the goal;
// - turns: the cheapest turning from the current heading through headings
//   whose moves can add up to that displacement (a route that must move both
//   south and east turns at least once, whatever it does on the way).
#pragma once

#include "tools_core/grid_floor.h"
#include "tools_core/turn_costs.h"

namespace dorvanel {
namespace grid {

class GoalBound {
public:
    GoalBound(const GridFloor& floor, const TurnCosts& turns, CellIndex goal);

    // The bound for the state at (row, col) facing heading k.
    double operator()(int row, int col, int k) const {
        const int d_row = goal_row_ - row, d_col = goal_col_ - col;
        return move_bound(d_row < 0 ? -d_row : d_row, d_col < 0 ? -d_col : d_col) +
               turn_bound_[k][compass_point(d_row, d_col)];
    }

    // Where (d_row, d_col) points on a 16-point compass, clockwise from east as
    // the map is drawn: even points are the 8 headings, odd points the open
    // sectors between them; kAtGoal for (0, 0).
    static int compass_point(int d_row, int d_col);
    static constexpr int kAtGoal = 16;

private:
    double move_bound(int a, int b) const;

    int goal_row_;
    int goal_col_;
    bool diagonals_;
    double side_;
    double diagonal_;
    double turn_bound_[kMaxHeadings][kAtGoal + 1];
};

}  // namespace grid
}  // namespace dorvanel
