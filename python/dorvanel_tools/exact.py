"""The exact optimum of a turn-aware route, as a reference for ``get_path_gbrs``.

``get_path_gbrs`` generates every edge once, from the first arrival at its
tail vertex; a later arrival from another heading generates nothing, even
where it would make the onward move cheaper. So with a turn penalty above 0
it returns the cheapest route *it finds*, which can cost more than the best
route there is. This module finds the best route there is, under the same
cost rule, to measure that gap:

- a state is a pair (vertex, arriving edge), that is, a directed edge;
- moving on from edge (x, y) along edge (y, z) costs ``cost[(y, z)]`` plus
  ``rotation_penalty`` times ``get_angle_df`` of the two edges' directions
  (coordinates of end minus start);
- the first move is measured against ``init_direction``;
- goals are vertices (any arriving edge) or edges, as for ``get_path_gbrs``.

The state graph is an arc list built with numpy and searched with
``scipy.sparse.csgraph.dijkstra``. Dijkstra needs costs >= 0: edge costs,
the penalty and every turn angle must be finite and >= 0 (``ValueError``
otherwise). Needs numpy and scipy (the ``tools`` extra)::

    reference = ExactRouter(w, cost, 1.0)      # the state graph, built once
    best = reference.route(Vector2d(0, 1), w[0, 0], {w[9, 9]})
    best.cost, best.path

``exact_route(workspace, init_direction, vs, ends, cost, rotation_penalty)``
does both steps for one route, with the arguments of ``get_path_gbrs``.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Dict, List, Mapping, Set, Union

from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from dorvanel_tools._optional import require
from dorvanel_tools.costs import check_costs

PURPOSE = "the exact reference (exact_route)"
if TYPE_CHECKING:
    import numpy as np
    import numpy.typing as npt
else:
    np = require("numpy", PURPOSE)
    npt = require("numpy.typing", PURPOSE)
# scipy has no type annotations: its two functions are used as they come.
_sparse = require("scipy.sparse", PURPOSE)
_csgraph = require("scipy.sparse.csgraph", PURPOSE)

Floats = npt.NDArray[np.float64]


@dataclass(frozen=True)
class ExactRoute:
    """The optimum: its edges in travel order and its cost.

    ``cost`` is ``math.inf`` and ``path`` empty when no goal can be reached;
    a start that is itself a goal gives an empty ``path`` with cost 0.0.
    """

    path: List[Edge]
    cost: float


class ExactRouter:
    """The state graph of one workspace under one cost dict and rotation penalty, for many routes.

    Every edge of the graph needs a cost (``KeyError`` naming the first that
    has none) and both its vertices a coordinate; ``check_costs`` must pass.
    The workspace is read once, here: change it and build a new router.
    """

    def __init__(self, workspace: Workspace, cost: Mapping[Edge, float], rotation_penalty: float) -> None:
        penalty = float(rotation_penalty)
        if not (math.isfinite(penalty) and penalty >= 0):
            raise ValueError(f"the rotation penalty must be a finite number >= 0, got {rotation_penalty!r}")
        check_costs(cost)
        self.workspace = workspace
        self.penalty = penalty

        # Edges sorted by tail id: the out-edges of a vertex are one slice.
        edges = sorted(workspace.graph.edges, key=lambda e: (e.endPointX.id, e.endPointY.id))
        self._edges = edges
        self._index: Dict[Edge, int] = {e: k for k, e in enumerate(edges)}
        n = len(edges)
        tails = np.array([e.endPointX.id for e in edges], dtype=np.int64)
        heads = np.array([e.endPointY.id for e in edges], dtype=np.int64)
        self._heads = heads
        self._out_start = {int(v): int(k) for v, k in zip(*np.unique(tails, return_index=True))}
        self._out_count = dict(zip(*(a.tolist() for a in np.unique(tails, return_counts=True))))
        weights = np.array([float(cost[e]) for e in edges], dtype=np.float64)
        self._weights = weights

        # Directions of every edge, from the workspace's coordinates.
        where: Dict[int, Vector2d] = {}
        for e in edges:
            for v in (e.endPointX, e.endPointY):
                if v.id not in where:
                    where[v.id] = workspace[v]
        xy = np.array([(where[t].x, where[t].y, where[h].x, where[h].y)
                       for t, h in zip(tails.tolist(), heads.tolist())], dtype=np.float64).reshape(-1, 4)
        self._directions = xy[:, 2:] - xy[:, :2]

        # Arcs: edge k = (x, y) to every edge out of y.
        starts = np.array([self._out_start.get(h, 0) for h in heads.tolist()], dtype=np.int64)
        counts = np.array([self._out_count.get(h, 0) for h in heads.tolist()], dtype=np.int64)
        rows = np.repeat(np.arange(n, dtype=np.int64), counts)
        offsets = np.arange(rows.size, dtype=np.int64) - np.repeat(np.cumsum(counts) - counts, counts)
        cols = np.repeat(starts, counts) + offsets
        arc_weights = weights[cols] + penalty * self._turns(self._directions[rows], self._directions[cols])

        # One more state, the start, whose arcs each route sets: as many
        # slots as the widest fan of out-edges, unused ones looping on itself.
        self._start = n
        self._slots = max(self._out_count.values(), default=0)
        rows = np.concatenate([rows, np.full(self._slots, n, dtype=np.int64)])
        cols = np.concatenate([cols, np.arange(self._slots, dtype=np.int64)])
        arc_weights = np.concatenate([arc_weights, np.ones(self._slots)])
        self._graph: Any = _sparse.csr_matrix((arc_weights, (rows, cols)), shape=(n + 1, n + 1))
        self._graph.sort_indices()
        first = int(self._graph.indptr[n])
        self._start_arcs = slice(first, first + self._slots)

    @staticmethod
    def _turns(before: Floats, after: Floats) -> Floats:
        """``get_angle_df`` of every pair of directions, computed once per distinct pair."""
        pairs, inverse = np.unique(np.hstack([before, after]).reshape(-1, 4), axis=0, return_inverse=True)
        angles = np.array([Vector2d(a, b).get_angle_df(Vector2d(c, d)) for a, b, c, d in pairs.tolist()])
        if angles.size and not np.all(np.isfinite(angles)):
            raise ValueError("a turn angle is NaN: a direction has length zero (a zero init_direction, "
                             "or an edge between two vertices at the same coordinate)")
        turns: Floats = angles[inverse.reshape(-1)]
        return turns

    def route(self, init_direction: Vector2d, vs: Vertex, ends: Union[Set[Vertex], Set[Edge]]) -> ExactRoute:
        """The cheapest route from ``vs`` heading ``init_direction`` to any of ``ends``."""
        workspace = self.workspace
        _ = workspace[vs]  # the module's KeyError for a start without a coordinate
        goals = self._goal_states(vs, ends)
        if goals is None:
            return ExactRoute([], 0.0)
        if not goals:
            return ExactRoute([], math.inf)

        first = self._out_start.get(vs.id, 0)
        count = self._out_count.get(vs.id, 0)
        out = np.arange(first, first + count, dtype=np.int64)
        heading = np.array([[init_direction.x, init_direction.y]], dtype=np.float64)
        slots = self._graph.indices[self._start_arcs], self._graph.data[self._start_arcs]
        slots[0][:] = self._start
        slots[1][:] = 1.0
        slots[0][:count] = out
        if count:
            slots[1][:count] = self._weights[out] + self.penalty * self._turns(
                np.repeat(heading, count, axis=0), self._directions[out])
        self._graph.has_sorted_indices = False

        distances, parents = _csgraph.dijkstra(self._graph, indices=self._start, return_predecessors=True)
        targets = np.array(sorted(goals), dtype=np.int64)
        best = int(targets[np.argmin(distances[targets])])
        if not np.isfinite(distances[best]):
            return ExactRoute([], math.inf)
        path: List[Edge] = []
        state = best
        while state != self._start:
            path.append(Edge(self._edges[state].endPointX, self._edges[state].endPointY))
            state = int(parents[state])
        path.reverse()
        return ExactRoute(path, float(distances[best]))

    def _goal_states(self, vs: Vertex, ends: Union[Set[Vertex], Set[Edge]]) -> Set[int] | None:
        """The states that reach a goal; None when the start itself is one."""
        states: Set[int] = set()
        for goal in ends:
            if isinstance(goal, Vertex):
                if goal.id == vs.id:
                    return None
                states.update(np.flatnonzero(self._heads == goal.id).tolist())
            else:
                if goal.endPointX.id == -1 and goal.endPointY.id == vs.id:
                    return None
                k = self._index.get(goal)
                if k is not None:
                    states.add(k)
        return states


def exact_route(
    workspace: Workspace,
    init_direction: Vector2d,
    vs: Vertex,
    ends: Union[Set[Vertex], Set[Edge]],
    cost: Mapping[Edge, float],
    rotation_penalty: float,
) -> ExactRoute:
    """The true optimum of the route that ``get_path_gbrs`` is asked for with the same arguments.

    Its cost never exceeds the module's and equals it when
    ``rotation_penalty`` is 0. For many routes on one floor, build one
    ``ExactRouter`` and call its ``route`` instead: building the state graph
    is most of the work.
    """
    return ExactRouter(workspace, cost, rotation_penalty).route(init_direction, vs, ends)
