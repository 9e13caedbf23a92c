// What planning one route asks and gives, for the exact search and the
// distance field alike.
#pragma once

#include <cstddef>
#include <vector>

#include "tools_core/grid_floor.h"

namespace dorvanel {
namespace grid {

constexpr int kAnyHeading = -1;

struct RouteRequest {
    CellIndex start;
    int start_heading;  // the heading the robot faces on the start cell
    CellIndex goal;
    int goal_heading;  // the heading it must arrive with, or kAnyHeading
};

struct Route {
    double cost = kInfinity;       // infinity when no route reaches the goal
    std::vector<CellIndex> cells;  // start first; empty when there is no route
    size_t expanded = 0;           // states the search expanded
};

}  // namespace grid
}  // namespace dorvanel
