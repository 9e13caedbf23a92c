/*
 * Exposes Workspace to Python: its constructors, the mapping between vertices and coordinates, and
 * its graph. Lookups and assignments accept a vertex, a Vector2d or a pair of floats, and pybind11
 * picks the overload by argument type. Assignments in either direction end in map, with the vertex
 * put first. The graph is returned by reference, so edits through w.graph reach the workspace's
 * own graph and meet the same check for a running search.
 */
#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/search_session.h"
#include "binding/workspace_docstrings.h"
#include "workspace/workspace.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
namespace {

// Every way of mapping a vertex and a coordinate comes here.
void map(Workspace& w, const Vertex& v, const Vector2d& c) {
    // Throws while a search reads this workspace, before either direction of the mapping has
    // changed.
    begin_edit(w);
    w.set_mapping(v, c);
}

}  // namespace

void register_workspace(py::module_& workspace) {
    auto cls = bind_class<Workspace>(workspace, "Workspace", docs::workspace::kClass);
    def_init(cls, [](ConstructedHeader& self) {
        // The new object may get the address of a freed workspace; moving the revision keeps costs
        // laid out for the old one from passing as this one's.
        note_new_workspace();
        construct_owner<Workspace>(self);
    });
    def_init(
        cls,
        [](ConstructedHeader& self, Int32 n, Int32 m, Float l) {
            // The grid constructor fills in its graph and mapping without going through
            // begin_edit, so this one call accounts for all of that content.
            note_new_workspace();
            construct_owner<Workspace>(self, n, m, l, &check_signals);
        },
        py::arg("n"), py::arg("m"), py::arg("l"), docs::workspace::kGridInit);
    def_property(
        cls, "grid_length", [](const Workspace& w) { return w.grid_length; },
        [](Workspace& w, Float l) { w.grid_length = l; });
    // Only this overload takes keywords: `v` is the coordinate, `c` the vertex.
    cls.def(
           "set_mapping", [](Workspace& w, const Vector2d& v, const Vertex& c) { map(w, c, v); },
           py::arg("v"), py::arg("c"), docs::workspace::kSetMapping)
        .def("set_mapping", [](Workspace& w, const Vertex& v, const Vector2d& c) { map(w, v, c); })
        .def("get_cord", &Workspace::get_cord, docs::workspace::kGetCord)
        .def("get_inv_cord", &Workspace::get_inv_cord, docs::workspace::kGetInvCord)
        .def_property_readonly("graph", [](Workspace& w) -> Graph& { return w.graph; })
        .def(
            "__getitem__", [](const Workspace& w, const Vector2d& c) { return w.get_inv_cord(c); },
            docs::workspace::kGetItem)
        .def("__getitem__", [](const Workspace& w, const Vertex& v) { return w.get_cord(v); })
        .def("__getitem__",
             [](const Workspace& w, const FloatPair& c) { return w.get_inv_cord(c.vector()); })
        .def("__setitem__", [](Workspace& w, const Vertex& v, const Vector2d& c) { map(w, v, c); })
        .def("__setitem__", [](Workspace& w, const Vector2d& c, const Vertex& v) { map(w, v, c); })
        .def("__setitem__",
             [](Workspace& w, const FloatPair& c, const Vertex& v) { map(w, v, c.vector()); })
        .def("__setitem__",
             [](Workspace& w, const Vertex& v, const FloatPair& c) { map(w, v, c.vector()); });
}

}  // namespace binding
}  // namespace dorvanel
