// What the module dorvanel_tools._native holds, one routine per native class
// or function.
#pragma once

#include <pybind11/pybind11.h>

namespace dorvanel {
namespace tools_binding {

void register_grid_planner(pybind11::module_& m);
void register_fleet_planner(pybind11::module_& m);

}  // namespace tools_binding
}  // namespace dorvanel
