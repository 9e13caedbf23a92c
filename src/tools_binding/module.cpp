// dorvanel_tools._native: the compiled part of dorvanel_tools, a thin layer of
// plain pybind11 over the tools' core (src/tools_core), talking numpy arrays.
// Users reach it through the documented Python classes of dorvanel_tools.
#include <pybind11/pybind11.h>

#include "tools_binding/registration.h"

PYBIND11_MODULE(_native, m) {
    m.doc() = "The native core of dorvanel_tools (use the classes of dorvanel_tools instead).";
    dorvanel::tools_binding::register_grid_planner(m);
    dorvanel::tools_binding::register_fleet_planner(m);
}
