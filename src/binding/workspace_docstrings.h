// The docstrings of dorvanel.workspace, class by class in the order of the
// type stubs: Vector2d, Vertex, Edge, Graph, Workspace.
//
// These texts are part of the module's interface and are frozen: every
// character counts, including the trailing spaces, the odd indentation and
// the slips of wording and typing, because users' doctests and help() output
// depend on them. Do not reformat or correct them.
#pragma once

namespace dorvanel {
namespace binding {
namespace docs {

namespace vector2d {

// In a raw string the newline after the opening bracket and the source indentation are part of the
// text, so moving these lines changes help(). As inline constexpr, the constant has one definition
// however many source files include this header.
inline constexpr char kClass[] = R"(
        This is a class with two numerical attributes. Its instances have similar properties as mathematical 2d vectors.

        :var x: x-value.
        :type x: double
        :var y: y-value.
        :type y: double

    )";

// The second line of the example is what Vector2d::to_string produces, served through ReprSlot. It
// fixes the format at six decimals, so a change to to_string would break this and the other
// printed vectors below.
inline constexpr char kInit[] = R"(
            Constructor.

            :param x: x-value.
            :type x: double
            :param y: y-value.
            :type y: double

            :Example:

            >>> Vector2d(2, 0)
            <Vector2d: 2.000000, 0.000000>

        )";

// The vector (2, 0) has length 2, and dividing both parts by it gives (1, 0).
inline constexpr char kGetUnitVector[] = R"(
            Calculate and return the unit vector of the caller.

            :rtype: Vector2d

            :Example:

            >>> Vector2d(2, 0).get_unit_vector()
            <Vector2d: 1.000000, 0.000000>

        )";

// The raw string is needed here: in an ordinary literal the \t of \theta would become a tab and
// the \f of \frac a form feed. An arc cosine lies between 0 and pi and carries no sign, which is
// why (0, 1) and (0, -1) give the same angle. In the last example the dot product is 1.123 and the
// lengths are 1 and about 2.5811, so the cosine is about 0.4351 and the angle about 1.1207.
inline constexpr char kGetAngleDf[] = R"(
            Calculate and return the angle difference between two vectors (in radian).
            
            .. math::
                \theta = cos^{-1} \frac{v_1 \cdot v_2}{|v_1||v_2|}

            :param v: target vector.
            :type v: Vector2d
            :rtype: double

            :Example:
                
            >>> Vector2d(1, 0).get_angle_df(Vector2d(2, 0))
            0.0

            >>> Vector2d(1, 0).get_angle_df(Vector2d(-1, 0))
            3.141592653589793
                
            >>> Vector2d(1, 0).get_angle_df(Vector2d(0, 1))
            1.5707963267948966

            >>> Vector2d(1, 0).get_angle_df(Vector2d(0, -1))
            1.5707963267948966

            >>> Vector2d(1, 0).get_angle_df(Vector2d(1.123, 2.324))
            1.120663750004051

        )";

// Goes with __add__, which takes both operands as const and returns a new vector, so neither one
// changes.
inline constexpr char kAdd[] = R"(
            Add two vectors and returns the result.
            
            :Example:

            >>> from dorvanel.workspace import Vector2d
            >>> Vector2d(1, 2) + Vector2d(5, 3)
            <Vector2d: 6.000000, 5.000000>

        )";

// Goes with __iadd__. The v1 printed at the end is the object built on the first line, now holding
// 1 + 5 and 2 + 3, because the binding returns the left operand itself.
inline constexpr char kIadd[] = R"(
            Add two vectors and updates the value of lhs-vector.

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v1 += Vector2d(5, 3)
            >>> v1
            <Vector2d: 6.000000, 5.000000>

        )";

// Operand order counts: 1 - 5 is -4 and 2 - 3 is -1. Swapping the operands would flip both signs.
inline constexpr char kSub[] = R"(
            lhs-vector subtracts rhs-vector and returns the result.

            :Example:

            >>> Vector2d(1, 2) - Vector2d(5, 3)
            <Vector2d: -4.000000, -1.000000>

        )";

// As with kIadd, the left operand is overwritten and stays the same Python object; other names
// bound to it see (-4, -1) too.
inline constexpr char kIsub[] = R"(
            lhs-vector subtracts rhs-vector and updates the value of lhs-vector.

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v1 -= Vector2d(5, 3)
            >>> v1
            <Vector2d: -4.000000, -1.000000>

        )";

// One text covers == and != because only __eq__ is registered; Python answers != by inverting its
// result.
inline constexpr char kEq[] = R"(
            Compare two vectors.

            :Example:

            >>> Vector2d(1, 2) == Vector2d(5, 3)
            False

            >>> Vector2d(1, 2) != Vector2d(5, 3)
            True

            >>> Vector2d(1, 2) == Vector2d(1, 2)
            True

        )";

// Read v1 >> v2 as the step that leads from v1 to v2: 2 - 1 is 1 and 0 - 2 is -2. Adding that step
// to v1 gives v2.
inline constexpr char kRshift[] = R"(
            Equivalent to rhs-vector subtracts lhs-vector (rhs - lhs).

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v2 = Vector2d(2, 0)
            >>> v1 >> v2
            <Vector2d: 1.000000, -2.000000>

        )";

// The mirror of kRshift, with both signs flipped: 1 - 2 is -1 and 2 - 0 is 2. By this description
// it gives the same result as v1 - v2.
inline constexpr char kLshift[] = R"(
            Equivalent to lhs-vector subtracts rhs-vector (lhs - rhs).

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v2 = Vector2d(2, 0)
            >>> v1 << v2
            <Vector2d: -1.000000, 2.000000>

        )";

}  // namespace vector2d

namespace vertex {

// At the Python level the id is immutable because register_vertex binds it without a setter.
// VertexHash reads nothing but the id, so a vertex whose id changed inside a set could no longer
// be found there.
inline constexpr char kClass[] = R"(
       This a class to generate vertices with immutable unique identifiers (id).  

       :var id: The unique identifier of instance. Vertices with same id are considered identical. 
       :type id: unsigned int

    )";

// The binding receives the id as an Int32, a signed type; the example in kGetItem builds
// Vertex(-1) to look up a vertex that has no mapping.
inline constexpr char kInit[] = R"(

            Constructor of vertex. The id of any vertex should be a nonnegative int.

            :param id: The custom unique identifier of the vertex.
            :type id: unsigned int

            :Example:

            >>> Vertex(1)
            <Vertex: 1>

        )";

// Here v2 is a separate object that merely shares the id. Both hash to 1 and compare equal, so
// either one finds the other in a set or dict.
inline constexpr char kEq[] = R"(
            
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

}  // namespace vertex

namespace edge {

// The attribute names given here are the ones register_edge passes to def_endpoint, and they must
// stay in step. The two ends are not interchangeable: the edge's hash is taken from endPointY
// alone.
inline constexpr char kClass[] = R"(

        A class with two vertices (endPointX and endPointY). This is to represent directed edge.

        :var endPointX: First endpoint. 
        :type endPointX: Vector2d
        :var endPointY: Second endpoint.
        :type endPointY: Vector2d

    )";

// The parameter names v1 and v2 are also the keyword names set by py::arg in register_edge. The
// text form prints the ids in the order endPointX, endPointY.
inline constexpr char kInit[] = R"(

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

// Direction counts in the comparison. Edge(1, 2) hashes to 3 and Edge(2, 1) to 2, but Edge(1, 2)
// and Edge(5, 2) share the hash 3, so a set must rely on this equality to keep them apart.
inline constexpr char kEq[] = R"(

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

}  // namespace edge

namespace graph {

// Both sets are bound without setters, so Python changes a graph through insert and remove, where
// begin_edit can refuse the change during a search.
inline constexpr char kClass[] = R"(

        Directed graph with edges and vertices.

        :var vertices: A readonly-set of vertices.
        :var edges: A readonly-set of edges.

    )";

// Attached to the Edge overload only, but worded for both, since the Vertex overload has no
// docstring. Inserting e brings in vertices 1 and 2 beside the 3 already there. The example prints
// sets of one member and tests larger ones by membership, because the printed order of a larger
// set is not something a doctest can rely on.
inline constexpr char kInsert[] = R"(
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

// Also shared by both overloads. After the two inserts the graph holds vertices 1, 2, 3 and the
// edge 1 to 2. Removing e leaves all three vertices; removing v3 then takes only that vertex, as
// no edge touches it. The final set() is empty because e went earlier, not because of v3.
inline constexpr char kRemove[] = R"(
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

// Membership goes by value and direction: with the edge 1 to 2 inserted, Edge(v2, v1) is still
// absent. The bindings take the graph as const and do not call begin_edit, so a signal handler may
// ask this while a search runs.
inline constexpr char kExists[] = R"(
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

// The example's edges run 1 to 2, 1 to 3 and 3 to 2. Vertex 2 is therefore entered from 1 and 3,
// vertex 3 from 1 only, and vertex 1 from nowhere, which gives set().
inline constexpr char kGetDtPredecessors[] = R"(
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

// Uses the same three edges as kGetDtPredecessors, read the other way: 1 leads to 2 and 3, 3 leads
// to 2, and 2 leads nowhere. A vertex u is among the predecessors of v exactly when v is among the
// successors of u.
inline constexpr char kGetDtSuccessors[] = R"(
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

}  // namespace graph

namespace workspace {

// From Python, grid_length can be assigned, while graph can only be read. That protects the
// attribute, not its contents: w.graph.insert(v) edits the workspace's own graph.
inline constexpr char kClass[] = R"(

        A class with a Graph instance, grid length and vertices and coordinates one-to-one mapping.

        :var graph: A Graph instance. 
        :type graph: Graph
        :var grid_length: The length of the grids in the workspace. Assume all the grids are square.
        :type grid_length: double

    )";

// Attached to the (n, m, l) constructor and worded for both, as the one without arguments has no
// docstring. The counts follow from the grid: 75 * 75 is 5625 vertices. Each of the 75 rows and 75
// columns has 74 neighbouring pairs, so there are 2 * 75 * 74 = 11100 pairs, and one edge each way
// makes 22200.
inline constexpr char kGridInit[] = R"(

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

// The example passes the vertex first and by position, which selects the second set_mapping
// overload. Its last lookup goes from vertex 1 to (10, 10) and back to vertex 1, showing that one
// call sets both directions of the mapping.
inline constexpr char kSetMapping[] = R"(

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

// The equivalence with w[v] holds because the Vertex overload of __getitem__ calls this same
// get_cord, so a missing vertex raises the same KeyError either way.
inline constexpr char kGetCord[] = R"(

        Get coordinate that map to the given vertex. Equivalent with w[v] where w is the instance of Workspace.

        :param v: Target vertex.
        :type v: Vertex
        :return: The coordinate mapped to the given vertex.
        :rtype: Vector2d
        :raises KeyError: Item doesn't exist.

    )";

// The reverse lookup of kGetCord. The bracket form w[c] calls the same get_inv_cord, and a pair
// such as w[(0, 0)] is first turned into a Vector2d and then takes that path too.
inline constexpr char kGetInvCord[] = R"(

        Get vertex that map to the given coordinate. Equivalent with w[c] where w is the instance of Workspace.

        :param c: Target coordinate.
        :type c: Vector2d
        :return: The vertex mapped to the given coordinate.
        :rtype: Vertex
        :raises KeyError: Item doesn't exist.

    )";

// Attached to the first of three __getitem__ overloads, the Vector2d one, but describes them all.
// In the example vertex 0 and the origin map to each other, so the pair, the vector and the vertex
// lookups agree. Vertex(-1) can be constructed but has no coordinate in the grid, so looking it up
// shows the KeyError.
inline constexpr char kGetItem[] = R"(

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

}  // namespace workspace

}  // namespace docs
}  // namespace binding
}  // namespace dorvanel
