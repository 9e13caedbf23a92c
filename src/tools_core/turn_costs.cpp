/*
 * Fills the table of turn costs from an angle penalty or a caller's table, then derives the
 * dominance margins from it, so the costs must be complete before fill_dominance() runs.
 */
#include "tools_core/turn_costs.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "tools_core/cost_checks.h"

namespace dorvanel {
namespace grid {

TurnCosts::TurnCosts(const GridFloor& floor, double penalty) : headings_(floor.headings()) {
    check_cost(penalty, "the penalty");
    for (int a = 0; a < headings_; ++a)
        for (int b = 0; b < headings_; ++b)
            cost_[a][b] = penalty * floor.angle(a, b);
    fill_dominance();
}

TurnCosts::TurnCosts(int headings, const double* table) : headings_(headings) {
    // Checked before the table is read, since the count decides how many entries that takes.
    if (headings != 4 && headings != 8)
        throw std::invalid_argument("a turn table is for 4 or 8 headings, got " +
                                    std::to_string(headings));
    for (int a = 0; a < headings_; ++a) {
        for (int b = 0; b < headings_; ++b) {
            cost_[a][b] = table[a * headings_ + b];
            check_cost(cost_[a][b], "a turn cost");
        }
    }
    fill_dominance();
}

// Takes the largest difference over the next headings: rows 0 1 2 1 (from) and 1 0 1 2 (to) differ
// by -1 1 1 -1, so the margin is 1.
void TurnCosts::fill_dominance() {
    for (int from = 0; from < headings_; ++from) {
        for (int to = 0; to < headings_; ++to) {
            double worst = -kInfinity;
            for (int next = 0; next < headings_; ++next)
                worst = std::fmax(worst, cost_[from][next] - cost_[to][next]);
            dominance_[from][to] = worst;
        }
    }
}

}  // namespace grid
}  // namespace dorvanel
