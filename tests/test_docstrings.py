"""Every docstring of the module, to the character, and its examples run as doctests.

Each expected docstring is written line by line as (indent, text) or
(indent, text, trailing spaces); the lines are joined by single newlines and
the last one has no newline after it.
"""

import doctest

import pytest

import dorvanel
import dorvanel.algorithms
import dorvanel.workspace
from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace


def doc(*lines):
    out = []
    for line in lines:
        indent, text = line[0], line[1]
        trailing = line[2] if len(line) > 2 else 0
        out.append(" " * indent + text + " " * trailing)
    return "\n".join(out)


E = (0, "")  # a line with nothing on it

# --- Vector2d ----------------------------------------------------------------

VECTOR2D = doc(
    E,
    (8, "This is a class with two numerical attributes. Its instances have similar properties "
        "as mathematical 2d vectors."),
    E,
    (8, ":var x: x-value."),
    (8, ":type x: double"),
    (8, ":var y: y-value."),
    (8, ":type y: double"),
    E,
    (4, ""),
)

VECTOR2D_INIT = doc(
    E,
    (12, "Constructor."),
    E,
    (12, ":param x: x-value."),
    (12, ":type x: double"),
    (12, ":param y: y-value."),
    (12, ":type y: double"),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> Vector2d(2, 0)"),
    (12, "<Vector2d: 2.000000, 0.000000>"),
    E,
    (8, ""),
)

VECTOR2D_UNIT = doc(
    E,
    (12, "Calculate and return the unit vector of the caller."),
    E,
    (12, ":rtype: Vector2d"),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> Vector2d(2, 0).get_unit_vector()"),
    (12, "<Vector2d: 1.000000, 0.000000>"),
    E,
    (8, ""),
)

VECTOR2D_ANGLE = doc(
    E,
    (12, "Calculate and return the angle difference between two vectors (in radian)."),
    (12, ""),
    (12, ".. math::"),
    (16, r"\theta = cos^{-1} \frac{v_1 \cdot v_2}{|v_1||v_2|}"),
    E,
    (12, ":param v: target vector."),
    (12, ":type v: Vector2d"),
    (12, ":rtype: double"),
    E,
    (12, ":Example:"),
    (16, ""),
    (12, ">>> Vector2d(1, 0).get_angle_df(Vector2d(2, 0))"),
    (12, "0.0"),
    E,
    (12, ">>> Vector2d(1, 0).get_angle_df(Vector2d(-1, 0))"),
    (12, "3.141592653589793"),
    (16, ""),
    (12, ">>> Vector2d(1, 0).get_angle_df(Vector2d(0, 1))"),
    (12, "1.5707963267948966"),
    E,
    (12, ">>> Vector2d(1, 0).get_angle_df(Vector2d(0, -1))"),
    (12, "1.5707963267948966"),
    E,
    (12, ">>> Vector2d(1, 0).get_angle_df(Vector2d(1.123, 2.324))"),
    (12, "1.120663750004051"),
    E,
    (8, ""),
)

VECTOR2D_ADD = doc(
    E,
    (12, "Add two vectors and returns the result."),
    (12, ""),
    (12, ":Example:"),
    E,
    (12, ">>> from dorvanel.workspace import Vector2d"),
    (12, ">>> Vector2d(1, 2) + Vector2d(5, 3)"),
    (12, "<Vector2d: 6.000000, 5.000000>"),
    E,
    (8, ""),
)

VECTOR2D_IADD = doc(
    E,
    (12, "Add two vectors and updates the value of lhs-vector."),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> v1 = Vector2d(1, 2)"),
    (12, ">>> v1 += Vector2d(5, 3)"),
    (12, ">>> v1"),
    (12, "<Vector2d: 6.000000, 5.000000>"),
    E,
    (8, ""),
)

VECTOR2D_SUB = doc(
    E,
    (12, "lhs-vector subtracts rhs-vector and returns the result."),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> Vector2d(1, 2) - Vector2d(5, 3)"),
    (12, "<Vector2d: -4.000000, -1.000000>"),
    E,
    (8, ""),
)

VECTOR2D_ISUB = doc(
    E,
    (12, "lhs-vector subtracts rhs-vector and updates the value of lhs-vector."),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> v1 = Vector2d(1, 2)"),
    (12, ">>> v1 -= Vector2d(5, 3)"),
    (12, ">>> v1"),
    (12, "<Vector2d: -4.000000, -1.000000>"),
    E,
    (8, ""),
)

VECTOR2D_EQ = doc(
    E,
    (12, "Compare two vectors."),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> Vector2d(1, 2) == Vector2d(5, 3)"),
    (12, "False"),
    E,
    (12, ">>> Vector2d(1, 2) != Vector2d(5, 3)"),
    (12, "True"),
    E,
    (12, ">>> Vector2d(1, 2) == Vector2d(1, 2)"),
    (12, "True"),
    E,
    (8, ""),
)

VECTOR2D_RSHIFT = doc(
    E,
    (12, "Equivalent to rhs-vector subtracts lhs-vector (rhs - lhs)."),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> v1 = Vector2d(1, 2)"),
    (12, ">>> v2 = Vector2d(2, 0)"),
    (12, ">>> v1 >> v2"),
    (12, "<Vector2d: 1.000000, -2.000000>"),
    E,
    (8, ""),
)

VECTOR2D_LSHIFT = doc(
    E,
    (12, "Equivalent to lhs-vector subtracts rhs-vector (lhs - rhs)."),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> v1 = Vector2d(1, 2)"),
    (12, ">>> v2 = Vector2d(2, 0)"),
    (12, ">>> v1 << v2"),
    (12, "<Vector2d: -1.000000, 2.000000>"),
    E,
    (8, ""),
)

# --- Vertex and Edge ---------------------------------------------------------

VERTEX = doc(
    E,
    (7, "This a class to generate vertices with immutable unique identifiers (id).", 2),
    E,
    (7, ":var id: The unique identifier of instance. Vertices with same id are considered "
        "identical.", 1),
    (7, ":type id: unsigned int"),
    E,
    (4, ""),
)

VERTEX_INIT = doc(
    E,
    E,
    (12, "Constructor of vertex. The id of any vertex should be a nonnegative int."),
    E,
    (12, ":param id: The custom unique identifier of the vertex."),
    (12, ":type id: unsigned int"),
    E,
    (12, ":Example:"),
    E,
    (12, ">>> Vertex(1)"),
    (12, "<Vertex: 1>"),
    E,
    (8, ""),
)

VERTEX_EQ = doc(
    E,
    (12, ""),
    (12, "Two vertices are considered identical if they both have the same id."),
    (12, ""),
    (12, ":Example:"),
    E,
    (12, ">>> from dorvanel.workspace import *"),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(v1.id)"),
    (12, ">>> v1 == v2"),
    (12, "True"),
    E,
    (12, ">>> v3 = Vertex(2)"),
    (12, ">>> v1 == v3"),
    (12, "False"),
    E,
    (8, ""),
)

EDGE = doc(
    E,
    E,
    (8, "A class with two vertices (endPointX and endPointY). This is to represent directed "
        "edge."),
    E,
    (8, ":var endPointX: First endpoint.", 1),
    (8, ":type endPointX: Vector2d"),
    (8, ":var endPointY: Second endpoint."),
    (8, ":type endPointY: Vector2d"),
    E,
    (4, ""),
)

EDGE_INIT = doc(
    E,
    E,
    (12, "Constructor of Edge with two parameters."),
    E,
    (12, ":param Vertex v1: endPointX."),
    (12, ":param Vertex v2: endPointY."),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> from dorvanel.workspace import *"),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> Edge(v1, v2)"),
    (12, "<Edge: 1, 2>"),
    E,
    (8, ""),
)

EDGE_EQ = doc(
    E,
    E,
    (12, "Two edges e1, e2 are same if e1.endPointX == e2.endPointX and e1.endPointY == "
         "e2.endPointY."),
    (12, ""),
    (12, ":Example:"),
    (12, ""),
    (12, ">>> from dorvanel.workspace import *"),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> e1 = Edge(v1, v2)"),
    (12, ">>> e2 = Edge(v2, v1)"),
    (12, ">>> e1 == e2"),
    (12, "False"),
    E,
    (12, ">>> e1 == Edge(v1, v2)"),
    (12, "True"),
    E,
    (8, ""),
)

# --- Graph -------------------------------------------------------------------

GRAPH = doc(
    E,
    E,
    (8, "Directed graph with edges and vertices."),
    E,
    (8, ":var vertices: A readonly-set of vertices."),
    (8, ":var edges: A readonly-set of edges."),
    E,
    (4, ""),
)

GRAPH_INSERT = doc(
    E,
    (12, "This function receives Vertex or Edge as input. The provided input will be added to "
         "the corresponding set."),
    (12, ""),
    (12, ":param item: An instance of Vertex or Edge."),
    (12, ":type item: Union[Edge, Vertex]"),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> v3 = Vertex(3)"),
    (12, ">>> e = Edge(v1, v2)"),
    E,
    (12, ">>> g = Graph()"),
    (12, ">>> g.insert(v3)"),
    (12, ">>> g.vertices"),
    (12, "{<Vertex: 3>}"),
    E,
    (12, ">>> g.insert(e)"),
    (12, ">>> v1 in g.vertices and v2 in g.vertices and v3 in g.vertices"),
    (12, "True"),
    E,
    (12, ">>> g.edges"),
    (12, "{<Edge: 1, 2>}"),
    E,
    (8, ""),
)

GRAPH_REMOVE = doc(
    E,
    (12, "This function receives Vertex or Edge as input. The provided input will be removed "
         "from the corresponding set."),
    (12, "Please note that removing a vertex will also remove the edges containing the vertex."),
    (12, "However, removing an edge does not delete the vertices of the edge."),
    (12, ""),
    (12, ":param item: An instance of Vertex or Edge."),
    (12, ":type item: Union[Edge, Vertex]"),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> v3 = Vertex(3)"),
    (12, ">>> e = Edge(v1, v2)"),
    E,
    (12, ">>> g = Graph()"),
    (12, ">>> g.insert(v3)"),
    (12, ">>> g.insert(e)"),
    (12, ">>> v1 in g.vertices and v2 in g.vertices and v3 in g.vertices and e in g.edges"),
    (12, "True"),
    E,
    (12, ">>> g.remove(e)"),
    (12, ">>> e not in g.edges and e.endPointX in g.vertices and e.endPointY in g.vertices", 1),
    (12, "True"),
    E,
    (12, ">>> g.remove(v3)"),
    (12, ">>> v3 in g.vertices"),
    (12, "False"),
    E,
    (12, ">>> g.edges"),
    (12, "set()"),
    E,
    (8, ""),
)

GRAPH_EXISTS = doc(
    E,
    (12, "This function receives Vertex or Edge as input.", 1),
    (12, "Check if a given input in the graph instance."),
    (12, ""),
    (12, ":param item: An instance of Vertex or Edge."),
    (12, ":type item: Union[Edge, Vertex]"),
    (12, ":return: true if the provided input in the graph instance, false otherwise."),
    (12, ":rtype: bool"),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> from dorvanel.workspace import *"),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> v3 = Vertex(3)"),
    (12, ">>> e = Edge(v1, v2)"),
    E,
    (12, ">>> g = Graph()"),
    (12, ">>> g.insert(v1)"),
    (12, ">>> g.exists(v1)"),
    (12, "True"),
    E,
    (12, ">>> g.exists(v2)"),
    (12, "False"),
    E,
    (12, ">>> g.insert(e)"),
    (12, ">>> g.exists(e)"),
    (12, "True"),
    (12, ""),
    (12, ">>> e2 = Edge(v2, v1)"),
    (12, ">>> g.exists(e2)"),
    (12, "False"),
    E,
    (8, ""),
)

GRAPH_PREDECESSORS = doc(
    E,
    (12, "This function is to get the direct predecessors of the input vertex."),
    (12, ""),
    (12, ":param v: An instance of Vertex."),
    (12, ":type v: Union[Edge, Vertex]"),
    (12, ":return: A set of predecessors."),
    (12, ":rtype: Set[Vertex]"),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> v3 = Vertex(3)"),
    (12, ">>> e1 = Edge(v1, v2)"),
    (12, ">>> e2 = Edge(v1, v3)"),
    (12, ">>> e3 = Edge(v3, v2)"),
    E,
    (12, ">>> g = Graph()"),
    (12, ">>> g.insert(e1)"),
    (12, ">>> g.insert(e2)"),
    (12, ">>> g.insert(e3)"),
    E,
    (12, ">>> g.get_dt_predecessors(v1)"),
    (12, "set()"),
    (12, ""),
    (12, ">>> {v1, v3} == g.get_dt_predecessors(v2)"),
    (12, "True"),
    E,
    (12, ">>> g.get_dt_predecessors(v3)"),
    (12, "{<Vertex: 1>}"),
    E,
    (8, ""),
)

GRAPH_SUCCESSORS = doc(
    E,
    (12, "This function is to get the direct successors of the input vertex."),
    (12, ""),
    (12, ":param v: An instance of Vertex."),
    (12, ":type v: Union[Edge, Vertex]"),
    (12, ":return: A set of successors."),
    (12, ":rtype: Set[Vertex]"),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> v1 = Vertex(1)"),
    (12, ">>> v2 = Vertex(2)"),
    (12, ">>> v3 = Vertex(3)"),
    (12, ">>> e1 = Edge(v1, v2)"),
    (12, ">>> e2 = Edge(v1, v3)"),
    (12, ">>> e3 = Edge(v3, v2)"),
    E,
    (12, ">>> g = Graph()"),
    (12, ">>> g.insert(e1)"),
    (12, ">>> g.insert(e2)"),
    (12, ">>> g.insert(e3)"),
    E,
    (12, ">>> {v2, v3} == g.get_dt_successors(v1)"),
    (12, "True"),
    (12, ""),
    (12, ">>> g.get_dt_successors(v2)"),
    (12, "set()"),
    E,
    (12, ">>> g.get_dt_successors(v3)"),
    (12, "{<Vertex: 2>}"),
    E,
    (8, ""),
)

# --- Workspace ---------------------------------------------------------------

WORKSPACE = doc(
    E,
    E,
    (8, "A class with a Graph instance, grid length and vertices and coordinates one-to-one "
        "mapping."),
    E,
    (8, ":var graph: A Graph instance.", 1),
    (8, ":type graph: Graph"),
    (8, ":var grid_length: The length of the grids in the workspace. Assume all the grids are "
        "square."),
    (8, ":type grid_length: double"),
    E,
    (4, ""),
)

WORKSPACE_INIT = doc(
    E,
    E,
    (8, "There have two constructors: non-arg or :math:`(n, m, l)`.", 1),
    (8, r":math:`n \times m` is the number of grids in the workspace and :math:`l` is the "
        "length of the grids.", 1),
    (8, "Note that all grids are square in shape."),
    (8, "For the second constructor, all the vertices, edges, and mapping will be created."),
    E,
    (8, ":param n: The number of grids in row."),
    (8, ":type n: int"),
    (8, ":param m: The number of grids in col."),
    (8, ":type m: int"),
    (8, ":param l: The length of grids."),
    (8, ":type l: double"),
    (8, ":rtype: None"),
    E,
    (8, ":Example:"),
    (8, ""),
    (8, ">>> from dorvanel.workspace import *"),
    (8, ">>> w = Workspace(75, 75, 0.6)"),
    (8, ">>> len(w.graph.vertices)"),
    (8, "5625"),
    (8, ">>> len(w.graph.edges)"),
    (8, "22200"),
    (8, ""),
    (4, ""),
)

WORKSPACE_SET_MAPPING = doc(
    E,
    E,
    (8, "Set the one-to-one mapping between a coordinate and a vertex. Equivalent with "
        "w[v] = c or w[c] = v where w is the instance of Workspace."),
    E,
    (8, ":param v: Target vertex."),
    (8, ":type v: Vertex"),
    (8, ":param c: Target coordinate."),
    (8, ":type c: Vector2d"),
    (8, ":rtype: None"),
    (8, ""),
    (8, ":Example:"),
    (8, ""),
    (8, ">>> w = Workspace()"),
    (8, ">>> w.set_mapping(Vertex(1), Vector2d(10, 10))"),
    (8, ">>> w[Vertex(1)]"),
    (8, "<Vector2d: 10.000000, 10.000000>"),
    E,
    (8, ">>> w[Vertex(2)] = Vector2d(10, 12)"),
    (8, ">>> w[Vertex(2)]"),
    (8, "<Vector2d: 10.000000, 12.000000>"),
    (8, ""),
    (8, ">>> w[w[Vertex(1)]]"),
    (8, "<Vertex: 1>"),
    (9, ""),
    E,
    (4, ""),
)

WORKSPACE_GET_CORD = doc(
    E,
    E,
    (8, "Get coordinate that map to the given vertex. Equivalent with w[v] where w is the "
        "instance of Workspace."),
    E,
    (8, ":param v: Target vertex."),
    (8, ":type v: Vertex"),
    (8, ":return: The coordinate mapped to the given vertex."),
    (8, ":rtype: Vector2d"),
    (8, ":raises KeyError: Item doesn't exist."),
    E,
    (4, ""),
)

WORKSPACE_GET_INV_CORD = doc(
    E,
    E,
    (8, "Get vertex that map to the given coordinate. Equivalent with w[c] where w is the "
        "instance of Workspace."),
    E,
    (8, ":param c: Target coordinate."),
    (8, ":type c: Vector2d"),
    (8, ":return: The vertex mapped to the given coordinate."),
    (8, ":rtype: Vertex"),
    (8, ":raises KeyError: Item doesn't exist."),
    E,
    (4, ""),
)

WORKSPACE_GETITEM = doc(
    E,
    E,
    (8, "This operator received Vertex, Vector2d, or 2d-tuple instance as input.", 1),
    (8, "If a vertex is provided, then return the coordinate of the vertex (if the mapping "
        "exists)."),
    (8, "If a Vector2d or 2d-tuple instance is provided, then return the instance that is "
        "mapped to the coordinate.", 1),
    (8, "The 2d-tuple will be automatic converted to Vector2d with the corresponding "
        "coordinate."),
    (8, "KeyError will be raised if there have no mapping from the given input."),
    E,
    (8, ":param c: Target coordinate."),
    (8, ":type c: Vector2d"),
    (8, ":return: The vertex mapped to the given coordinate."),
    (8, ":rtype: Vertex"),
    (8, ":raises KeyError: Item doesn't exist."),
    (8, ""),
    (8, ":Example:"),
    E,
    (8, ">>> from dorvanel.workspace import *"),
    (8, ">>> w = Workspace(75, 75, 0.6)"),
    (8, ""),
    (8, ">>> w[Vector2d(0, 0)]"),
    (8, "<Vertex: 0>"),
    (8, ""),
    (8, ">>> w[(0, 0)] == w[Vector2d(0, 0)]"),
    (8, "True"),
    E,
    (8, ">>> w[Vertex(0)]"),
    (8, "<Vector2d: 0.000000, 0.000000>"),
    E,
    (8, ">>> try:"),
    (8, "...     w[Vertex(-1)]"),
    (8, "... except KeyError:"),
    (8, '...     print("KeyError")'),
    (8, "KeyError"),
    E,
    (4, ""),
)

# --- algorithms --------------------------------------------------------------

PATHINFO = doc(
    E,
    E,
    (8, "A class with two attributes: path, cost.", 1),
    (8, "This class is used to return the result of path planning algorithms."),
    E,
    (8, ":var path: A list of edges.", 1),
    (8, ":type path: List[Edge]"),
    (8, ":var cost: The total cost of the path."),
    (8, ":type cost: double", 1),
    E,
    (4, ""),
)

GET_PATH_GBRS = doc(
    E,
    E,
    (12, "This function returns the shortest cost path, which also considers the rotation "
         "penalty."),
    (12, ""),
    (12, ":param workspace: An abstract Graph-based layout."),
    (12, ":type workspace: Workspace"),
    (12, ":param init_direction: Initial heading direction of a robot."),
    (12, ":type init_direction: Vector2d"),
    (12, ":param vs: Initiate vertex."),
    (12, ":type vs: Vertex"),
    (12, ":param ends: A set of available goal vertices or edges."),
    (12, ":type ends: Set[Vertex, Edge]"),
    (12, ":param cost: Cost function for each edges."),
    (12, ":type cost: Dict[Edge]"),
    (12, ":param rotation_penalty: Rotation penalty."),
    (12, ":type rotation_penalty: float"),
    (12, ":rtype: PathInfo"),
    E,
    (12, ":Example:"),
    (12, ""),
    (12, ">>> from dorvanel.workspace import *"),
    (12, ">>> from dorvanel.algorithms import *"),
    E,
    (12, ">>> w = Workspace(75, 75, 0.6)"),
    (12, ">>> init_direction = Vector2d(0, 1)"),
    (12, ">>> vs = w[0, 0]"),
    (12, ">>> ends = {Edge(w[11, 12], w[12, 12])}"),
    (12, ">>> cost = {e: 1 for e in w.graph.edges}"),
    (12, ">>> p = get_path_gbrs(w, init_direction, vs, ends, cost, 1)"),
    E,
    (12, ">>> p.cost"),
    (12, "25.5707963267949"),
    (12, ""),
    (12, ">>> (w[p.path[0].endPointX], w[p.path[0].endPointY])"),
    (12, "(<Vector2d: 0.000000, 0.000000>, <Vector2d: 0.000000, 1.000000>)"),
    E,
    (12, ">>> (w[p.path[-1].endPointX], w[p.path[-1].endPointY])"),
    (12, "(<Vector2d: 11.000000, 12.000000>, <Vector2d: 12.000000, 12.000000>)"),
    E,
    (12, ">>> len(p.path)"),
    (12, "24"),
    E,
    (8, ""),
)

# label -> (owner, attribute or None for the owner itself, expected __doc__)
DOCUMENTED = {
    "dorvanel": (dorvanel, None, "dorvanel for Prototyping."),
    "dorvanel.workspace": (dorvanel.workspace, None,
                           "Workspace - The Lowest-Level Environmental Layout."),
    "dorvanel.algorithms": (dorvanel.algorithms, None, "Fast Algorithms Collection."),
    "Vector2d": (Vector2d, None, VECTOR2D),
    "Vector2d.__init__": (Vector2d, "__init__", VECTOR2D_INIT),
    "Vector2d.get_unit_vector": (Vector2d, "get_unit_vector", VECTOR2D_UNIT),
    "Vector2d.get_angle_df": (Vector2d, "get_angle_df", VECTOR2D_ANGLE),
    "Vector2d.__add__": (Vector2d, "__add__", VECTOR2D_ADD),
    "Vector2d.__iadd__": (Vector2d, "__iadd__", VECTOR2D_IADD),
    "Vector2d.__sub__": (Vector2d, "__sub__", VECTOR2D_SUB),
    "Vector2d.__isub__": (Vector2d, "__isub__", VECTOR2D_ISUB),
    "Vector2d.__eq__": (Vector2d, "__eq__", VECTOR2D_EQ),
    "Vector2d.__rshift__": (Vector2d, "__rshift__", VECTOR2D_RSHIFT),
    "Vector2d.__lshift__": (Vector2d, "__lshift__", VECTOR2D_LSHIFT),
    "Vertex": (Vertex, None, VERTEX),
    "Vertex.__init__": (Vertex, "__init__", VERTEX_INIT),
    "Vertex.__eq__": (Vertex, "__eq__", VERTEX_EQ),
    "Edge": (Edge, None, EDGE),
    "Edge.__init__": (Edge, "__init__", EDGE_INIT),
    "Edge.__eq__": (Edge, "__eq__", EDGE_EQ),
    "Graph": (Graph, None, GRAPH),
    "Graph.insert": (Graph, "insert", GRAPH_INSERT),
    "Graph.remove": (Graph, "remove", GRAPH_REMOVE),
    "Graph.exists": (Graph, "exists", GRAPH_EXISTS),
    "Graph.get_dt_predecessors": (Graph, "get_dt_predecessors", GRAPH_PREDECESSORS),
    "Graph.get_dt_successors": (Graph, "get_dt_successors", GRAPH_SUCCESSORS),
    "Workspace": (Workspace, None, WORKSPACE),
    # overloaded: the documented overloads' docstrings, here only one each
    "Workspace.__init__": (Workspace, "__init__", WORKSPACE_INIT),
    "Workspace.set_mapping": (Workspace, "set_mapping", WORKSPACE_SET_MAPPING),
    "Workspace.get_cord": (Workspace, "get_cord", WORKSPACE_GET_CORD),
    "Workspace.get_inv_cord": (Workspace, "get_inv_cord", WORKSPACE_GET_INV_CORD),
    "Workspace.__getitem__": (Workspace, "__getitem__", WORKSPACE_GETITEM),
    "PathInfo": (PathInfo, None, PATHINFO),
    "get_path_gbrs": (dorvanel.algorithms, "get_path_gbrs", GET_PATH_GBRS),
}

UNDOCUMENTED = {
    (Vector2d, "__repr__"), (Vertex, "__repr__"), (Vertex, "__hash__"), (Edge, "__repr__"),
    (Edge, "__hash__"), (Graph, "__init__"), (Workspace, "__setitem__"), (PathInfo, "__init__"),
}

CLASSES = (Vector2d, Vertex, Edge, Graph, Workspace, PathInfo)


def actual_doc(owner, attribute):
    return owner.__doc__ if attribute is None else getattr(owner, attribute).__doc__


@pytest.mark.parametrize("label", list(DOCUMENTED))
def test_docstring_exact(label):
    owner, attribute, expected = DOCUMENTED[label]
    assert actual_doc(owner, attribute) == expected


@pytest.mark.parametrize("owner, attribute", sorted(UNDOCUMENTED, key=repr),
                         ids=sorted(f"{c.__name__}.{a}" for c, a in UNDOCUMENTED))
def test_undocumented_member_has_no_docstring(owner, attribute):
    assert getattr(owner, attribute).__doc__ is None


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_every_member_is_accounted_for(cls):
    documented = {a for o, a, _ in DOCUMENTED.values() if o is cls and a}
    undocumented = {a for o, a in UNDOCUMENTED if o is cls}
    methods = set()
    for name, member in cls.__dict__.items():
        if name in ("__doc__", "__module__"):
            continue
        if isinstance(member, property):
            assert member.__doc__ == "", name
            assert getattr(cls, name).__doc__ == "", name
        else:
            methods.add(name)
    assert methods == documented | undocumented


# --- the examples in the docstrings, run as doctests -------------------------

def _doctest_globals():
    names = {"dorvanel": dorvanel, "workspace": dorvanel.workspace,
             "algorithms": dorvanel.algorithms}
    for module in (dorvanel.workspace, dorvanel.algorithms):
        names.update({k: v for k, v in vars(module).items() if not k.startswith("_")})
    return names


WITH_EXAMPLES = [label for label, (_, _, text) in DOCUMENTED.items() if ">>>" in text]


@pytest.mark.parametrize("label", WITH_EXAMPLES)
def test_docstring_examples(label):
    owner, attribute, _ = DOCUMENTED[label]
    text = actual_doc(owner, attribute)
    test = doctest.DocTestParser().get_doctest(text, _doctest_globals(), label, None, 0)
    assert test.examples, f"{label} has no examples"
    report = []
    runner = doctest.DocTestRunner(verbose=False)
    result = runner.run(test, out=report.append)
    assert result.failed == 0, "".join(report)
    assert result.attempted == len(test.examples)
