/*
 * Exposes the workspace to Python: grid construction, the mapping between vertices and
 * coordinates, and the graph. Lookups and assignments accept a vertex or a coordinate as key, and
 * a coordinate may be a Vector2d or a pair. The overloads only sort out argument types and order;
 * they all end in the same three C++ methods, set_mapping, get_cord and get_inv_cord, so the forms
 * cannot drift apart.
 */
#include "module/bind_class.h"
#include "module/casters.h"
#include "module/registration.h"
#include "workspace/workspace.h"

namespace py = pybind11;

namespace dorvanel {
namespace {

using binding::FloatPair;

// The grid length is stored but does not scale coordinates: with a length of 0.6, cell (1, 0)
// still sits at (1, 0).
const char* const kWorkspaceDoc = R"(

        A class with a Graph instance, grid length and vertices and coordinates one-to-one mapping.

        :var graph: A Graph instance. 
        :type graph: Graph
        :var grid_length: The length of the grids in the workspace. Assume all the grids are square.
        :type grid_length: double

    )";

// Cell (i, j) gets id i*m + j, so in the 75 by 75 example (1, 0) is vertex 75. There are 75*74
// neighbouring pairs along each axis, 11100 in all, and an edge in each direction makes 22200. A
// size of 0 or below gives an empty grid; more than 2147483647 cells raises ValueError.
const char* const kGridInitDoc = R"(

        There have two constructors: non-arg or :math:`(n, m, l)`. 
        :math:`n \times m` is the number of grids in the workspace and :math:`l` is the length of the grids. 
        Note that all grids are square in shape.
        For the second constructor, all the vertices, edges, and mapping will be created.

        :param n: The number of grids in row.
        :type n: int
        :param m: The number of grids in col.
        :type m: int
        :param l: The length of grids.
        :type l: double
        :rtype: None

        :Example:
        
        >>> from dorvanel.workspace import *
        >>> w = Workspace(75, 75, 0.6)
        >>> len(w.graph.vertices)
        5625
        >>> len(w.graph.edges)
        22200
        
    )";

// Each call writes one entry per direction and erases none. If Vertex(1) is mapped to (10, 10) and
// then to (3, 4), w[Vertex(1)] gives (3, 4), while w[(10, 10)] still gives Vertex(1).
const char* const kSetMappingDoc = R"(

        Set the one-to-one mapping between a coordinate and a vertex. Equivalent with w[v] = c or w[c] = v where w is the instance of Workspace.

        :param v: Target vertex.
        :type v: Vertex
        :param c: Target coordinate.
        :type c: Vector2d
        :rtype: None
        
        :Example:
        
        >>> w = Workspace()
        >>> w.set_mapping(Vertex(1), Vector2d(10, 10))
        >>> w[Vertex(1)]
        <Vector2d: 10.000000, 10.000000>

        >>> w[Vertex(2)] = Vector2d(10, 12)
        >>> w[Vertex(2)]
        <Vector2d: 10.000000, 12.000000>
        
        >>> w[w[Vertex(1)]]
        <Vertex: 1>
         

    )";

// The coordinate is returned by value, so changing x or y on the result leaves the mapping as it
// was.
const char* const kGetCordDoc = R"(

        Get coordinate that map to the given vertex. Equivalent with w[v] where w is the instance of Workspace.

        :param v: Target vertex.
        :type v: Vertex
        :return: The coordinate mapped to the given vertex.
        :rtype: Vector2d
        :raises KeyError: Item doesn't exist.

    )";

// The coordinate must match exactly, with no rounding to the nearest cell: in a fresh grid (0.5,
// 0) is not found. 0.0 and -0.0 count as the same key.
const char* const kGetInvCordDoc = R"(

        Get vertex that map to the given coordinate. Equivalent with w[c] where w is the instance of Workspace.

        :param c: Target coordinate.
        :type c: Vector2d
        :return: The vertex mapped to the given coordinate.
        :rtype: Vertex
        :raises KeyError: Item doesn't exist.

    )";

// In the last example the id -1 becomes 4294967295 as an unsigned number, which is not below the
// 5625 vertices held, so the lookup finds nothing and get_cord throws.
const char* const kGetItemDoc = R"(

        This operator received Vertex, Vector2d, or 2d-tuple instance as input. 
        If a vertex is provided, then return the coordinate of the vertex (if the mapping exists).
        If a Vector2d or 2d-tuple instance is provided, then return the instance that is mapped to the coordinate. 
        The 2d-tuple will be automatic converted to Vector2d with the corresponding coordinate.
        KeyError will be raised if there have no mapping from the given input.

        :param c: Target coordinate.
        :type c: Vector2d
        :return: The vertex mapped to the given coordinate.
        :rtype: Vertex
        :raises KeyError: Item doesn't exist.
        
        :Example:

        >>> from dorvanel.workspace import *
        >>> w = Workspace(75, 75, 0.6)
        
        >>> w[Vector2d(0, 0)]
        <Vertex: 0>
        
        >>> w[(0, 0)] == w[Vector2d(0, 0)]
        True

        >>> w[Vertex(0)]
        <Vector2d: 0.000000, 0.000000>

        >>> try:
        ...     w[Vertex(-1)]
        ... except KeyError:
        ...     print("KeyError")
        KeyError

    )";

}  // namespace

void register_workspace(py::module_& workspace) {
    // pybind11 tries overloads in the order they are defined, first without implicit conversions
    // and then with them, so moving or adding one can change which is chosen. The graph property
    // returns a reference into the workspace: edits made through it change this workspace, and it
    // keeps the workspace alive.
    binding::bind_class<Workspace>(workspace, "Workspace", kWorkspaceDoc)
        .def(py::init<>())
        .def(py::init<int, int, double>(), py::arg("n"), py::arg("m"), py::arg("l"), kGridInitDoc)
        .def_readwrite("grid_length", &Workspace::grid_length)
        // Only this overload takes keywords: `v` is the coordinate, `c` the vertex.
        .def(
            "set_mapping",
            [](Workspace& w, const Vector2d& v, const Vertex& c) { w.set_mapping(c, v); },
            py::arg("v"), py::arg("c"), kSetMappingDoc)
        .def("set_mapping",
             [](Workspace& w, const Vertex& v, const Vector2d& c) { w.set_mapping(v, c); })
        .def("get_cord", &Workspace::get_cord, kGetCordDoc)
        .def("get_inv_cord", &Workspace::get_inv_cord, kGetInvCordDoc)
        .def_property_readonly("graph", [](Workspace& w) -> Graph& { return w.graph; })
        .def(
            "__getitem__", [](const Workspace& w, const Vector2d& c) { return w.get_inv_cord(c); },
            kGetItemDoc)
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
            // The pair becomes a Vector2d first, so assigning (10, 12) stores the same as
            // Vector2d(10, 12).
            w.set_mapping(v, c.vector());
        });
}

}  // namespace dorvanel
