// The registration routines, called once each by the module entry in this
// order; each registers into the given submodule and reports failure only by
// throwing.
#pragma once

#include <pybind11/pybind11.h>

namespace dorvanel {
namespace binding {

void register_vector2d(pybind11::module_& workspace);
void register_vertex(pybind11::module_& workspace);
void register_edge(pybind11::module_& workspace);
void register_graph(pybind11::module_& workspace);
void register_workspace(pybind11::module_& workspace);
void register_algorithms(pybind11::module_& algorithms);

}  // namespace binding
}  // namespace dorvanel
