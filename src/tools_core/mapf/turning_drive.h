// A plan without turns, driven by robots that turn.
//
// The search without turns plans far denser fleets than the search with
// turns, and robots that turn can drive any of its plans: each robot follows
// the cells of its plan in order, turning a quarter per time step wherever
// its next cell is not ahead (while it waits for that cell, if it must). It
// enters a cell only once the robot that came before it to that cell in the
// plan has left it, or as that robot leaves (following it, or in a ring of
// three or more robots that all move at once). So the robots come to every
// cell in the plan's order: no two share a cell, none swap cells (a swap
// would be a ring of two, which the plan has not), and none waits for ever,
// for each waits only on a move that the plan made no later than its own.
#pragma once

#include <vector>

#include "tools_core/mapf/instance.h"

namespace dorvanel {
namespace mapf {

// `plan` holds rows of one cell per robot, from the starts to the goals, of
// the same robots as `turning`, whose motion is with turns; returns the rows
// of the states the robots drive through, from their starts with their
// headings until every robot is at its goal. It takes time in proportion to
// the rows it reads and returns, so it asks no one whether to stop.
std::vector<State> drive_with_turns(const Instance& turning, const std::vector<State>& plan);

}  // namespace mapf
}  // namespace dorvanel
