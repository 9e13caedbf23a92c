"""What a user would otherwise write or reach for, for the same turn-aware query.

Every peer answers the query of ``get_path_gbrs`` over the same turn-aware
state graph, derived once from the same workspace and cost dict:

- a state is an edge just travelled (arrived at Y through X -> Y), plus one
  virtual start state: the edge from ``c - init_direction`` into the start
  vertex ``c``, whose direction is recomputed as ``c - (c - init_direction)``;
- a transition goes from state X -> Y to every state Y -> Z and costs
  ``angle * rotation_penalty + cost[Y -> Z]``, the angle measured exactly as
  the module measures it (each component divided by its own vector's length,
  then the products summed, then acos);
- the answer is the distance from the start state to the goal edge's state.

The module's search is not Dijkstra in general (each edge is generated only by
the first expansion of its tail), but on the benchmark's queries the costs
agree; the runner checks each peer's cost against ours before its time counts.

Peers: a textbook Dijkstra in plain Python with ``heapq`` on a prebuilt
adjacency list; networkx (build + Dijkstra); python-igraph and rustworkx
(build, then query). The floor of the interface, one plain pass over the cost
dict, is here too.
"""

import collections
import heapq
import math
from collections import defaultdict

from dorvanel.workspace import Vertex

# The libraries are imported up front so that no timed build pays for an
# import; a missing one only disables its peer.
try:
    import networkx
except ImportError:  # pragma: no cover
    networkx = None
try:
    import igraph
except ImportError:  # pragma: no cover
    igraph = None
try:
    import rustworkx
except ImportError:  # pragma: no cover
    rustworkx = None


def dict_pass(cost):
    """One plain Python pass over the cost dict, for scale (a call reads it in C, and can cost less)."""
    for k, v in cost.items():
        pass


def dict_c_pass(cost):
    """One pass over the cost dict at C level: the items consumed by a deque
    that keeps none of them."""
    collections.deque(cost.items(), 0)


def _angle_of_units(ax, ay, bx, by):
    # acos raises where the module's acos returns NaN (a dot product rounded
    # past +-1, or NaN from a zero-length direction).
    try:
        return math.acos(ax * bx + ay * by)
    except ValueError:
        return math.nan


class StateGraph:
    """The turn-aware state graph of one query, as flat Python lists.

    States ``0 .. E-1`` are the cost dict's edges in the dict's order; state
    ``E`` is the virtual start. Transitions out of state ``i`` are
    ``dst[offset[i]:offset[i + 1]]`` with weights ``weight[...]`` (so ``src``
    is ascending); targets of one state come in ascending head id.
    """

    def __init__(self, workspace, init_direction, vs, goal, cost, rotation_penalty):
        tails, heads, costs = [], [], []
        for e, c in cost.items():
            tails.append(e.endPointX.id)
            heads.append(e.endPointY.id)
            costs.append(float(c))
        count = len(tails)

        coord = {}
        for v in set(tails).union(heads, (vs.id,)):
            p = workspace[Vertex(v)]
            coord[v] = (p.x, p.y)

        # Unit direction of every state: each component over its own length.
        ux, uy = [], []
        for x, y in zip(tails, heads):
            (x0, y0), (x1, y1) = coord[x], coord[y]
            dx, dy = x1 - x0, y1 - y0
            n = math.sqrt(dx * dx + dy * dy)
            ux.append(dx / n if n else math.nan)
            uy.append(dy / n if n else math.nan)
        c = coord[vs.id]
        p0 = (c[0] - init_direction.x, c[1] - init_direction.y)
        dx, dy = c[0] - p0[0], c[1] - p0[1]
        n = math.sqrt(dx * dx + dy * dy)
        ux.append(dx / n if n else math.nan)
        uy.append(dy / n if n else math.nan)
        heads.append(vs.id)

        out = defaultdict(list)
        for i in sorted(range(count), key=heads.__getitem__):
            out[tails[i]].append(i)

        src, dst, weight, offset = [], [], [], [0]
        angle = _angle_of_units
        penalty = float(rotation_penalty)
        for i in range(count + 1):
            ax, ay = ux[i], uy[i]
            for j in out.get(heads[i], ()):
                src.append(i)
                dst.append(j)
                weight.append(angle(ax, ay, ux[j], uy[j]) * penalty + costs[j])
            offset.append(len(dst))

        self.states = count + 1
        self.start = count
        self.goal = next(
            (i for i in range(count)
             if tails[i] == goal.endPointX.id and heads[i] == goal.endPointY.id),
            None)
        self.src, self.dst, self.weight, self.offset = src, dst, weight, offset

    @property
    def transitions(self):
        return len(self.dst)


# --- plain Python -----------------------------------------------------------

def heapq_adjacency(sg):
    """The prebuilt adjacency of the textbook Dijkstra: per state a list of
    (next state, weight) pairs."""
    dst, weight, offset = sg.dst, sg.weight, sg.offset
    return [list(zip(dst[offset[i]:offset[i + 1]], weight[offset[i]:offset[i + 1]]))
            for i in range(sg.states)]


def heapq_dijkstra(adj, source, target):
    """Textbook Dijkstra with a binary heap and lazy deletion; the distance to
    target, or None."""
    dist = [math.inf] * len(adj)
    dist[source] = 0.0
    heap = [(0.0, source)]
    pop, push = heapq.heappop, heapq.heappush
    while heap:
        d, u = pop(heap)
        if u == target:
            return d
        if d > dist[u]:
            continue
        for v, w in adj[u]:
            nd = d + w
            if nd < dist[v]:
                dist[v] = nd
                push(heap, (nd, v))
    return None


# --- networkx ---------------------------------------------------------------

def networkx_build(sg):
    g = networkx.DiGraph()
    g.add_nodes_from(range(sg.states))
    g.add_weighted_edges_from(zip(sg.src, sg.dst, sg.weight))
    return g


def networkx_query(g, sg):
    return networkx.dijkstra_path_length(g, sg.start, sg.goal, weight="weight")


# --- python-igraph ----------------------------------------------------------

def igraph_build(sg):
    return igraph.Graph(n=sg.states, edges=list(zip(sg.src, sg.dst)), directed=True)


def igraph_query(g, sg):
    """get_shortest_paths with the weight list, as igraph's users call it; the
    cost is summed from the returned edge path."""
    epath = g.get_shortest_paths(sg.start, to=sg.goal, weights=sg.weight, output="epath")[0]
    if not epath and sg.start != sg.goal:
        return None
    total = 0.0
    for k in epath:
        total += sg.weight[k]
    return total


# --- rustworkx --------------------------------------------------------------

def rustworkx_build(sg):
    g = rustworkx.PyDiGraph(node_count_hint=sg.states, edge_count_hint=sg.transitions)
    g.add_nodes_from(range(sg.states))
    g.add_edges_from(list(zip(sg.src, sg.dst, sg.weight)))
    return g


def rustworkx_query(g, sg):
    """Dijkstra's distance to the goal, edge weights read by ``float``.

    rustworkx's path-returning Dijkstra keeps a copy of the path to every node
    it reaches (about 4 GB at 500x500 here, far beyond the machine at
    1000x1000), so its distance-only form is timed: it answers the cost, not
    the path, and so is if anything favoured.
    """
    lengths = rustworkx.digraph_dijkstra_shortest_path_lengths(g, sg.start, float, goal=sg.goal)
    return lengths[sg.goal] if sg.goal in lengths else None
