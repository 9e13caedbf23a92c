#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/workspace_docstrings.h"
#include "workspace/graph.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
void register_graph(py::module_& workspace) {
    // Only the Edge overloads of insert and remove name their argument.
    bind_class<Graph>(workspace, "Graph", docs::graph::kClass)
        .def(py::init<>())
        .def(
            "insert", [](Graph& g, const Edge& item) { g.insert(item); }, py::arg("item"),
            docs::graph::kInsert)
        .def("insert", [](Graph& g, const Vertex& v) { g.insert(v); })
        .def(
            "remove", [](Graph& g, const Edge& item) { g.remove(item); }, py::arg("item"),
            docs::graph::kRemove)
        .def("remove", [](Graph& g, const Vertex& v) { g.remove(v); })
        .def(
            "exists", [](const Graph& g, const Edge& e) { return g.exists(e); },
            docs::graph::kExists)
        .def("exists", [](const Graph& g, const Vertex& v) { return g.exists(v); })
        .def_property_readonly("vertices", [](const Graph& g) { return to_python_set(g.vertices); })
        .def_property_readonly("edges", [](const Graph& g) { return to_python_set(g.edges); })
        .def("get_dt_predecessors", &Graph::get_dt_predecessors, docs::graph::kGetDtPredecessors)
        .def("get_dt_successors", &Graph::get_dt_successors, docs::graph::kGetDtSuccessors);
}

}  // namespace binding
}  // namespace dorvanel
