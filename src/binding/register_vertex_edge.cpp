/*
 * Exposes Vertex and Edge to Python as values that can be compared and hashed. The methods are
 * registered first, then the faster C slots are laid over them and fall back to them for unusual
 * operands. A vertex's id has no setter, but an edge's endpoints can be assigned, and each
 * assignment is reported to the kept costs.
 */
#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/kept_costs.h"
#include "binding/registration.h"
#include "binding/value_slots.h"
#include "binding/workspace_docstrings.h"
#include "workspace/vertex_edge.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {

void register_vertex(py::module_& workspace) {
    auto cls = bind_class<Vertex>(workspace, "Vertex", docs::vertex::kClass);
    cls.def_property_readonly("id", [](const Vertex& v) { return v.id; });
    def_init(
        cls, [](ConstructedHeader& self, Int32 id) { construct_owner<Vertex>(self, id); },
        py::arg("id"), docs::vertex::kInit);
    cls.def("__repr__", &Vertex::to_string)
        .def(
            "__eq__", [](const Vertex& a, const Vertex& rhs) { return a == rhs; },
            py::is_operator(), docs::vertex::kEq)
        .def("__hash__", &VertexSlots::hash_value);
    // Registering __eq__ or __hash__ after this would overwrite the slots. Vertex(-1) hashes to
    // 4294967295, which avoids -1, the value Python reserves for a failed hash.
    VertexSlots::install(cls);
    ReprSlot<Vertex>::install(cls);
}

namespace {

// A read-write endpoint; an assignment may change a key of a cost dict whose
// conversion is kept, so it is noted.
void def_endpoint(py::class_<Edge>& cls, const char* name, Vertex Edge::*endpoint) {
    // With reference_internal the Python vertex is a view into the edge and keeps it alive, so a
    // later assignment to the endpoint shows through it.
    def_property(
        cls, name, [endpoint](const Edge& e) -> const Vertex& { return e.*endpoint; },
        [endpoint](Edge& e, const Vertex& v) {
            note_edge_assigned();
            e.*endpoint = v;
        },
        py::return_value_policy::reference_internal);
}

}  // namespace

void register_edge(py::module_& workspace) {
    auto cls = bind_class<Edge>(workspace, "Edge", docs::edge::kClass);
    def_init(
        cls,
        [](ConstructedHeader& self, const Vertex& v1, const Vertex& v2) {
            construct_owner<Edge>(self, v1, v2);
        },
        py::arg("v1"), py::arg("v2"), docs::edge::kInit);
    def_endpoint(cls, "endPointX", &Edge::endPointX);
    def_endpoint(cls, "endPointY", &Edge::endPointY);
    cls.def("__repr__", &Edge::to_string)
        .def("__hash__", &EdgeSlots::hash_value)
        .def(
            "__eq__", [](const Edge& a, const Edge& rhs) { return a == rhs; }, py::is_operator(),
            docs::edge::kEq);
    // Edge(1, 2) hashes to 2 + 1 = 3, whatever its first endpoint; an edge into vertex -1 wraps
    // round to 0.
    EdgeSlots::install(cls);
    ReprSlot<Edge>::install(cls);
}

}  // namespace binding
}  // namespace dorvanel
