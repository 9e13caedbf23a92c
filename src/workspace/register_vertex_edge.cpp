/*
 * Exposes vertices and directed edges to Python as value types: equality goes through the C++
 * operators, and hashing through ValueSlots. Each function builds its class, chains the
 * definitions on it and then hands the finished class to ValueSlots for the last step. Vertex must
 * be registered before Python can construct an Edge, whose constructor takes two of them.
 */
#include "module/bind_class.h"
#include "module/casters.h"
#include "module/registration.h"
#include "module/value_slots.h"
#include "workspace/vertex_edge.h"

namespace py = pybind11;

namespace dorvanel {
namespace {

const char* const kVertexDoc = R"(
       This a class to generate vertices with immutable unique identifiers (id).  

       :var id: The unique identifier of instance. Vertices with same id are considered identical. 
       :type id: unsigned int

    )";

// The argument is bound as int32_t, so an integer outside that range matches no constructor and
// raises TypeError.
const char* const kVertexInitDoc = R"(

            Constructor of vertex. The id of any vertex should be a nonnegative int.

            :param id: The custom unique identifier of the vertex.
            :type id: unsigned int

            :Example:

            >>> Vertex(1)
            <Vertex: 1>

        )";

const char* const kVertexEqDoc = R"(
            
            Two vertices are considered identical if they both have the same id.
            
            :Example:

            >>> from dorvanel.workspace import *
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(v1.id)
            >>> v1 == v2
            True

            >>> v3 = Vertex(2)
            >>> v1 == v3
            False

        )";

const char* const kEdgeDoc = R"(

        A class with two vertices (endPointX and endPointY). This is to represent directed edge.

        :var endPointX: First endpoint. 
        :type endPointX: Vector2d
        :var endPointY: Second endpoint.
        :type endPointY: Vector2d

    )";

// The edge stores copies of v1 and v2, not references to them, and the order given is the
// direction.
const char* const kEdgeInitDoc = R"(

            Constructor of Edge with two parameters.

            :param Vertex v1: endPointX.
            :param Vertex v2: endPointY.

            :Example:
            
            >>> from dorvanel.workspace import *
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> Edge(v1, v2)
            <Edge: 1, 2>

        )";

// Direction counts: for (1, 2) against (2, 1) the first endpoints, 1 and 2, already differ.
const char* const kEdgeEqDoc = R"(

            Two edges e1, e2 are same if e1.endPointX == e2.endPointX and e1.endPointY == e2.endPointY.
            
            :Example:
            
            >>> from dorvanel.workspace import *
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> e1 = Edge(v1, v2)
            >>> e2 = Edge(v2, v1)
            >>> e1 == e2
            False

            >>> e1 == Edge(v1, v2)
            True

        )";

}  // namespace

void register_vertex(py::module_& workspace) {
    auto cls = binding::bind_class<Vertex>(workspace, "Vertex", kVertexDoc);
    // The id has a getter and no setter, so a vertex's equality cannot change while it is a key in
    // a dict or set. pybind11 sets __hash__ to None when it sees __eq__ on a class without one;
    // the __hash__ definition that follows replaces that None.
    cls.def_property_readonly("id", [](const Vertex& v) { return v.id; })
        .def(py::init<int32_t>(), py::arg("id"), kVertexInitDoc)
        .def("__repr__", &Vertex::to_string)
        .def(
            "__eq__", [](const Vertex& a, const Vertex& rhs) { return a == rhs; },
            py::is_operator(), kVertexEqDoc)
        .def("__hash__", &binding::ValueSlots<Vertex>::hash_value);
    binding::ValueSlots<Vertex>::install(cls);
}

void register_edge(py::module_& workspace) {
    auto cls = binding::bind_class<Edge>(workspace, "Edge", kEdgeDoc);
    // Here __hash__ is defined before __eq__, so pybind11 finds it present and leaves it alone.
    // Dropping it would make edges unhashable at the __eq__ step.
    cls.def(py::init<const Vertex&, const Vertex&>(), py::arg("v1"), py::arg("v2"), kEdgeInitDoc)
        .def_readwrite("endPointX", &Edge::endPointX)
        .def_readwrite("endPointY", &Edge::endPointY)
        .def("__repr__", &Edge::to_string)
        .def("__hash__", &binding::ValueSlots<Edge>::hash_value)
        .def(
            "__eq__", [](const Edge& a, const Edge& rhs) { return a == rhs; }, py::is_operator(),
            kEdgeEqDoc);
    binding::ValueSlots<Edge>::install(cls);
}

}  // namespace dorvanel
