#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/workspace_docstrings.h"
#include "workspace/workspace.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
void register_workspace(py::module_& workspace) {
    bind_class<Workspace>(workspace, "Workspace", docs::workspace::kClass)
        .def(py::init<>())
        .def(py::init<int, int, double>(), py::arg("n"), py::arg("m"), py::arg("l"),
             docs::workspace::kGridInit)
        .def_readwrite("grid_length", &Workspace::grid_length)
        // Only this overload takes keywords: `v` is the coordinate, `c` the vertex.
        .def(
            "set_mapping",
            [](Workspace& w, const Vector2d& v, const Vertex& c) { w.set_mapping(c, v); },
            py::arg("v"), py::arg("c"), docs::workspace::kSetMapping)
        .def("set_mapping",
             [](Workspace& w, const Vertex& v, const Vector2d& c) { w.set_mapping(v, c); })
        .def("get_cord", &Workspace::get_cord, docs::workspace::kGetCord)
        .def("get_inv_cord", &Workspace::get_inv_cord, docs::workspace::kGetInvCord)
        .def_property_readonly("graph", [](Workspace& w) -> Graph& { return w.graph; })
        .def(
            "__getitem__", [](const Workspace& w, const Vector2d& c) { return w.get_inv_cord(c); },
            docs::workspace::kGetItem)
        .def("__getitem__", [](const Workspace& w, const Vertex& v) { return w.get_cord(v); })
        .def("__getitem__",
             [](const Workspace& w, const FloatPair& c) { return w.get_inv_cord(c.vector()); })
        .def("__setitem__",
             [](Workspace& w, const Vertex& v, const Vector2d& c) { w.set_mapping(v, c); })
        .def("__setitem__",
             [](Workspace& w, const Vector2d& c, const Vertex& v) { w.set_mapping(v, c); })
        .def("__setitem__", [](Workspace& w, const FloatPair& c,
                               const Vertex& v) { w.set_mapping(v, c.vector()); })
        .def("__setitem__", [](Workspace& w, const Vertex& v, const FloatPair& c) {
            w.set_mapping(v, c.vector());
        });
}

}  // namespace binding
}  // namespace dorvanel
