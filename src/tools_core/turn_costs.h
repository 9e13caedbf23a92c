// What turning costs on a grid floor: one cost for each pair of headings (the
// heading the robot arrived with, the heading of its next move). The planner's
// rule is a penalty per radian of the angle between them; a caller may give
// any table whose costs are finite and >= 0.
#pragma once

#include "tools_core/grid_floor.h"

namespace dorvanel {
namespace grid {

class TurnCosts {
public:
    // `penalty` times the angle between the headings; std::invalid_argument
    // unless the penalty is finite and >= 0.
    TurnCosts(const GridFloor& floor, double penalty);
    // table[from * headings + to], checked like the penalty.
    TurnCosts(int headings, const double* table);

    int headings() const { return headings_; }
    double operator()(int from, int to) const { return cost_[from][to]; }

    // How much cheaper a state facing `from` continues than one facing `to`
    // at worst, over every next move: a state facing `to` whose cost is at
    // least another's facing `from` plus this can do nothing that one cannot.
    double dominance(int from, int to) const { return dominance_[from][to]; }

private:
    void fill_dominance();

    int headings_;
    double cost_[kMaxHeadings][kMaxHeadings] = {};
    double dominance_[kMaxHeadings][kMaxHeadings] = {};
};

}  // namespace grid
}  // namespace dorvanel
