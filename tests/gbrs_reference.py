"""Plain-Python model of the rotation-aware search behind ``get_path_gbrs``.

The model follows the search step by step so that its results can be compared
with the native module bit for bit:

* states are edges: a node means "arrived at Y through the edge X -> Y";
* the start node arrives at ``vs`` through a virtual edge from vertex -1 whose
  direction is ``c - p0`` with ``p0 = c - init_direction`` (this may differ from
  ``init_direction`` in the last bit);
* every popped node is goal-tested, the start node included;
* an edge is generated at most once per search, by the first node that is
  expanded at its tail; out-edges are walked in ascending target id;
* the turn angle is computed exactly like ``Vector2d.get_angle_df`` (each
  component divided by its own vector's length, the two products added, then
  ``acos`` without clamping, so a value just outside [-1, 1] gives NaN);
* a generated node costs ``(parent + angle * rotation_penalty) + cost[edge]``;
* the frontier is a binary heap driven by hand with strict ``>`` comparisons,
  which are false whenever a NaN is involved.

Only Python floats are used, so every intermediate value is the same IEEE
double that the native code computes. Where Python raises instead of
producing NaN (0/0, acos outside [-1, 1]), the NaN is made by an invalid
floating-point operation, as the processor makes it for the native code, so
it carries the platform's default NaN bits rather than those of a constant.
"""

import math

from dorvanel.workspace import Edge, Vertex

__all__ = ["reference_path", "to_ids", "angle_df"]


def _invalid():
    """The NaN that an invalid operation yields on this machine."""
    inf = math.inf
    return inf - inf


def _div(x, y):
    """IEEE division (Python raises on a zero divisor instead)."""
    if y == 0.0:
        if x != x:
            return x
        if x == 0.0:
            return _invalid()
        negative = (math.copysign(1.0, x) < 0) != (math.copysign(1.0, y) < 0)
        return -math.inf if negative else math.inf
    return x / y


def angle_df(ax, ay, vx, vy):
    """The angle between (ax, ay) and (vx, vy), as get_angle_df computes it."""
    la = math.sqrt(ax * ax + ay * ay)
    lv = math.sqrt(vx * vx + vy * vy)
    d = _div(ax, la) * _div(vx, lv) + _div(ay, la) * _div(vy, lv)
    try:
        return math.acos(d)
    except ValueError:  # |d| > 1 after rounding: not clamped
        return _invalid()


class _Node:
    __slots__ = ("parent", "cost", "x", "y")

    def __init__(self, parent, cost, x, y):
        self.parent = parent
        self.cost = cost
        self.x = x  # id of the edge's source vertex
        self.y = y  # id of the edge's target vertex


class _Frontier:
    """Array-backed binary heap, lowest cost at index 0."""

    def __init__(self):
        self.h = []

    def __len__(self):
        return len(self.h)

    def _sift_up(self, hole, m):
        # Up from the hole while the parent is strictly greater (never with NaN).
        h = self.h
        while hole > 0:
            p = (hole - 1) // 2
            if h[p].cost > m.cost:
                h[hole] = h[p]
                hole = p
            else:
                break
        h[hole] = m

    def push(self, m):
        self.h.append(m)
        self._sift_up(len(self.h) - 1, m)

    def pop(self):
        h = self.h
        result = h[0]
        if len(h) == 1:
            h.pop()
            return result
        last = h.pop()
        k = len(h)
        hole = 0
        lim = (k - 1) // 2
        while hole < lim:
            r = 2 * hole + 2
            l = r - 1
            c = l if h[r].cost > h[l].cost else r
            h[hole] = h[c]
            hole = c
        if hole == lim and k % 2 == 0:
            h[hole] = h[k - 1]
            hole = k - 1
        self._sift_up(hole, last)
        return result


def _goal_test(ends):
    ends = list(ends)
    if any(isinstance(e, Edge) for e in ends):
        goal_edges = {(e.endPointX.id, e.endPointY.id) for e in ends}
        return lambda node: (node.x, node.y) in goal_edges
    goal_vertices = {v.id for v in ends}
    return lambda node: node.y in goal_vertices


def reference_path(workspace, init_direction, vs, ends, cost, rotation_penalty, counts=None):
    """Run the search on the given Workspace and return (path, cost).

    ``path`` is a list of (source id, target id) pairs in travel order and
    ``cost`` a float. Takes the same objects as ``get_path_gbrs``; ``ends`` is a
    set of Vertex (vertex goals) or of Edge (edge goals). Raises the
    workspace's KeyError for a missing coordinate and KeyError("<Edge: a, b>")
    for a generated edge without a cost. ``counts``, a dict, if given, gains
    the number of nodes expanded (taken off the frontier, not a goal) under
    "expanded".
    """
    graph = workspace.graph
    penalty = float(rotation_penalty)
    costs = {(e.endPointX.id, e.endPointY.id): float(c) for e, c in cost.items()}
    is_goal = _goal_test(ends)

    coords = {}

    def cord(vid):
        xy = coords.get(vid)
        if xy is None:
            c = workspace[Vertex(vid)]  # raises the workspace's KeyError
            xy = coords[vid] = (c.x, c.y)
        return xy

    out_targets = {}

    def successors(vid):
        targets = out_targets.get(vid)
        if targets is None:
            targets = sorted(v.id for v in graph.get_dt_successors(Vertex(vid)))
            out_targets[vid] = targets
        return targets

    cx, cy = cord(vs.id)
    p0x = cx - init_direction.x
    p0y = cy - init_direction.y
    start_dir = (cx - p0x, cy - p0y)

    root = _Node(None, 0.0, -1, -1)
    start = _Node(root, 0.0, -1, vs.id)
    frontier = _Frontier()
    frontier.push(start)
    generated = set()

    while len(frontier):
        n = frontier.pop()
        if is_goal(n):
            path = []
            node = n
            while node.parent is not None and node.parent.parent is not None:
                path.append((node.x, node.y))
                node = node.parent
            path.reverse()
            return path, n.cost
        if counts is not None:
            counts["expanded"] = counts.get("expanded", 0) + 1
        y = n.y
        for t in successors(y):
            if (y, t) in generated:
                continue
            generated.add((y, t))
            tx, ty = cord(t)
            yx, yy = cord(y)
            new_dir = (tx - yx, ty - yy)
            if n is start:
                prev_dir = start_dir
            else:
                px, py = cord(n.x)
                prev_dir = (yx - px, yy - py)
            a = angle_df(prev_dir[0], prev_dir[1], new_dir[0], new_dir[1])
            try:
                c = costs[(y, t)]
            except KeyError:
                raise KeyError("<Edge: %d, %d>" % (y, t)) from None
            frontier.push(_Node(n, (n.cost + a * penalty) + c, y, t))
    return [], 0.0


def to_ids(path_info):
    """The path of a PathInfo as a list of (source id, target id) pairs."""
    return [(e.endPointX.id, e.endPointY.id) for e in path_info.path]
