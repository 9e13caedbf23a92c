// The result of a search: the edges to travel, in order, and their total cost.
#pragma once

#include <vector>

#include "workspace/vertex_edge.h"

namespace dorvanel {

struct PathInfo {
    std::vector<Edge> path;
    double cost = 0.0;
};

}  // namespace dorvanel
