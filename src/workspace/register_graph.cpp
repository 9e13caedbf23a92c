/*
 * Exposes the graph to Python as the class Graph, with the help texts kept apart from the binding
 * code that attaches them. Calls from Python pass through thin lambdas or member pointers straight
 * to the C++ graph, which does all the work and keeps its sets and adjacency in step. Edits change
 * the graph in place, while the neighbour queries hand back sets of their own. An edit that runs
 * out of memory throws std::bad_alloc, which pybind11 turns into MemoryError.
 */
#include "module/bind_class.h"
#include "module/casters.h"
#include "module/registration.h"
#include "workspace/graph.h"

namespace py = pybind11;

namespace dorvanel {
namespace {

// The two properties are bound without texts of their own, so this class text is where they are
// described.
const char* const kGraphDoc = R"(

        Directed graph with edges and vertices.

        :var vertices: A readonly-set of vertices.
        :var edges: A readonly-set of edges.

    )";

// Inserting an edge also inserts its endpoints, which is why v1 and v2 are found in the example
// though only v3 was inserted by itself. A vertex inserted alone gets no adjacency number until an
// edge touches it.
const char* const kInsertDoc = R"(
            This function receives Vertex or Edge as input. The provided input will be added to the corresponding set.
            
            :param item: An instance of Vertex or Edge.
            :type item: Union[Edge, Vertex]

            :Example:
            
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> v3 = Vertex(3)
            >>> e = Edge(v1, v2)

            >>> g = Graph()
            >>> g.insert(v3)
            >>> g.vertices
            {<Vertex: 3>}

            >>> g.insert(e)
            >>> v1 in g.vertices and v2 in g.vertices and v3 in g.vertices
            True

            >>> g.edges
            {<Edge: 1, 2>}

        )";

// Removing a vertex gathers its out-edges and in-edges from the adjacency and removes each one
// before the vertex itself. In the example v3 has no edge, so its removal touches only the vertex
// set; the edge set is already empty from g.remove(e).
const char* const kRemoveDoc = R"(
            This function receives Vertex or Edge as input. The provided input will be removed from the corresponding set.
            Please note that removing a vertex will also remove the edges containing the vertex.
            However, removing an edge does not delete the vertices of the edge.
            
            :param item: An instance of Vertex or Edge.
            :type item: Union[Edge, Vertex]

            :Example:
            
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> v3 = Vertex(3)
            >>> e = Edge(v1, v2)

            >>> g = Graph()
            >>> g.insert(v3)
            >>> g.insert(e)
            >>> v1 in g.vertices and v2 in g.vertices and v3 in g.vertices and e in g.edges
            True

            >>> g.remove(e)
            >>> e not in g.edges and e.endPointX in g.vertices and e.endPointY in g.vertices 
            True

            >>> g.remove(v3)
            >>> v3 in g.vertices
            False

            >>> g.edges
            set()

        )";

// Edges are directed, so Edge(v2, v1) is not found when only Edge(v1, v2) was inserted. That
// insertion also adds v2, so g.exists(v2) would answer True from then on.
const char* const kExistsDoc = R"(
            This function receives Vertex or Edge as input. 
            Check if a given input in the graph instance.
            
            :param item: An instance of Vertex or Edge.
            :type item: Union[Edge, Vertex]
            :return: true if the provided input in the graph instance, false otherwise.
            :rtype: bool

            :Example:
            
            >>> from dorvanel.workspace import *
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> v3 = Vertex(3)
            >>> e = Edge(v1, v2)

            >>> g = Graph()
            >>> g.insert(v1)
            >>> g.exists(v1)
            True

            >>> g.exists(v2)
            False

            >>> g.insert(e)
            >>> g.exists(e)
            True
            
            >>> e2 = Edge(v2, v1)
            >>> g.exists(e2)
            False

        )";

// In the example e1 and e3 both end at v2, which gives v1 and v3. No edge ends at v1, so its set
// is empty; a vertex the graph has never seen gets an empty set as well, not an error.
const char* const kPredecessorsDoc = R"(
            This function is to get the direct predecessors of the input vertex.
            
            :param v: An instance of Vertex.
            :type v: Union[Edge, Vertex]
            :return: A set of predecessors.
            :rtype: Set[Vertex]

            :Example:
            
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> v3 = Vertex(3)
            >>> e1 = Edge(v1, v2)
            >>> e2 = Edge(v1, v3)
            >>> e3 = Edge(v3, v2)

            >>> g = Graph()
            >>> g.insert(e1)
            >>> g.insert(e2)
            >>> g.insert(e3)

            >>> g.get_dt_predecessors(v1)
            set()
            
            >>> {v1, v3} == g.get_dt_predecessors(v2)
            True

            >>> g.get_dt_predecessors(v3)
            {<Vertex: 1>}

        )";

// The same three edges read the other way: e1 and e2 leave v1, e3 leaves v3 and none leaves v2.
// The set of two is compared with == because a Python set promises no printing order.
const char* const kSuccessorsDoc = R"(
            This function is to get the direct successors of the input vertex.
            
            :param v: An instance of Vertex.
            :type v: Union[Edge, Vertex]
            :return: A set of successors.
            :rtype: Set[Vertex]

            :Example:
            
            >>> v1 = Vertex(1)
            >>> v2 = Vertex(2)
            >>> v3 = Vertex(3)
            >>> e1 = Edge(v1, v2)
            >>> e2 = Edge(v1, v3)
            >>> e3 = Edge(v3, v2)

            >>> g = Graph()
            >>> g.insert(e1)
            >>> g.insert(e2)
            >>> g.insert(e3)

            >>> {v2, v3} == g.get_dt_successors(v1)
            True
            
            >>> g.get_dt_successors(v2)
            set()

            >>> g.get_dt_successors(v3)
            {<Vertex: 2>}

        )";

}  // namespace

// The lambdas pick one C++ overload each; the neighbour queries have a single form, so member
// pointers do. pybind11 chooses among the Python overloads by argument type, and a keyword matches
// only where it is named: g.insert(item=e) works for an edge, while a vertex must be passed by
// position. Each help text goes with the Edge overload but speaks for both. The properties have no
// setter, so assigning to g.vertices raises AttributeError, and their getters run again at each
// access.
void register_graph(py::module_& workspace) {
    // Only the Edge overloads of insert and remove name their argument.
    binding::bind_class<Graph>(workspace, "Graph", kGraphDoc)
        .def(py::init<>())
        .def(
            "insert", [](Graph& g, const Edge& item) { g.insert(item); }, py::arg("item"),
            kInsertDoc)
        .def("insert", [](Graph& g, const Vertex& v) { g.insert(v); })
        .def(
            "remove", [](Graph& g, const Edge& item) { g.remove(item); }, py::arg("item"),
            kRemoveDoc)
        .def("remove", [](Graph& g, const Vertex& v) { g.remove(v); })
        .def(
            "exists", [](const Graph& g, const Edge& e) { return g.exists(e); }, kExistsDoc)
        .def("exists", [](const Graph& g, const Vertex& v) { return g.exists(v); })
        .def_property_readonly("vertices",
                               [](const Graph& g) { return binding::to_python_set(g.vertices); })
        .def_property_readonly("edges",
                               [](const Graph& g) { return binding::to_python_set(g.edges); })
        .def("get_dt_predecessors", &Graph::get_dt_predecessors, kPredecessorsDoc)
        .def("get_dt_successors", &Graph::get_dt_successors, kSuccessorsDoc);
}

}  // namespace dorvanel
