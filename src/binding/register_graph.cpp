/*
 * Exposes Graph to Python: editing, membership tests, the two sets and neighbour queries. Each
 * edit calls begin_edit before it touches the graph, while the queries skip it and so still work
 * during a search. The graph may stand alone or be the one inside a workspace; begin_edit tells
 * them apart by address.
 */
#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/search_session.h"
#include "binding/workspace_docstrings.h"
#include "workspace/graph.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
void register_graph(py::module_& workspace) {
    auto cls = bind_class<Graph>(workspace, "Graph", docs::graph::kClass);
    def_init(cls, [](ConstructedHeader& self) { construct_owner<Graph>(self); });
    // Only the Edge overloads of insert and remove name their argument.
    cls.def(
           "insert",
           [](Graph& g, const Edge& item) {
               // Must come before the insert: when a search is reading this graph it throws, and
               // the graph is left as it was.
               begin_edit(g);
               g.insert(item);
           },
           py::arg("item"), docs::graph::kInsert)
        .def("insert",
             [](Graph& g, const Vertex& v) {
                 // The revision moves even if the vertex is already present, so costs laid out
                 // earlier no longer count as current.
                 begin_edit(g);
                 g.insert(v);
             })
        .def(
            "remove",
            [](Graph& g, const Edge& item) {
                begin_edit(g);
                g.remove(item);
            },
            py::arg("item"), docs::graph::kRemove)
        .def("remove",
             [](Graph& g, const Vertex& v) {
                 // Refusal matters most here, since kRemove documents that a vertex takes its
                 // edges with it.
                 begin_edit(g);
                 g.remove(v);
             })
        .def(
            "exists", [](const Graph& g, const Edge& e) { return g.exists(e); },
            docs::graph::kExists)
        .def("exists", [](const Graph& g, const Vertex& v) { return g.exists(v); })
        .def_property_readonly("vertices",
                               [](const Graph& g) { return new_python_set(g.vertices); })
        .def_property_readonly("edges", [](const Graph& g) { return new_python_set(g.edges); })
        .def("get_dt_predecessors", &Graph::get_dt_predecessors, docs::graph::kGetDtPredecessors)
        .def("get_dt_successors", &Graph::get_dt_successors, docs::graph::kGetDtSuccessors);
}

}  // namespace binding
}  // namespace dorvanel
