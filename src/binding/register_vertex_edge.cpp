#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/value_slots.h"
#include "binding/workspace_docstrings.h"
#include "workspace/vertex_edge.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
void register_vertex(py::module_& workspace) {
    auto cls = bind_class<Vertex>(workspace, "Vertex", docs::vertex::kClass);
    cls.def_property_readonly("id", [](const Vertex& v) { return v.id; })
        .def(py::init<int32_t>(), py::arg("id"), docs::vertex::kInit)
        .def("__repr__", &Vertex::to_string)
        .def(
            "__eq__", [](const Vertex& a, const Vertex& rhs) { return a == rhs; },
            py::is_operator(), docs::vertex::kEq)
        .def("__hash__", &VertexSlots::hash_value);
    VertexSlots::install(cls);
}

void register_edge(py::module_& workspace) {
    auto cls = bind_class<Edge>(workspace, "Edge", docs::edge::kClass);
    cls.def(py::init<const Vertex&, const Vertex&>(), py::arg("v1"), py::arg("v2"),
            docs::edge::kInit)
        .def_readwrite("endPointX", &Edge::endPointX)
        .def_readwrite("endPointY", &Edge::endPointY)
        .def("__repr__", &Edge::to_string)
        .def("__hash__", &EdgeSlots::hash_value)
        .def(
            "__eq__", [](const Edge& a, const Edge& rhs) { return a == rhs; }, py::is_operator(),
            docs::edge::kEq);
    EdgeSlots::install(cls);
}

}  // namespace binding
}  // namespace dorvanel
