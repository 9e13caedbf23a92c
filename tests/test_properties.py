"""Property-based tests.

1. A state machine edits a Graph (inserting and removing vertices and edges)
   and a Workspace's coordinate map, and after every step compares every
   query with a plain Python model. Ids come from the whole signed 32-bit
   range, mostly from a small pool so that they collide; coordinates include
   NaN (of either sign and with payloads), both infinities, -0.0 and huge
   values.
2. The search on generated floors (obstacles, costs with ties, zeros and huge
   values, headings, penalties, vertex and edge goals, relabelled ids) against
   the reference model, bit for bit.
"""

import gc
import math
import struct

from hypothesis import HealthCheck, event, given, note, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, rule

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from conftest import bits
from gbrs_reference import reference_path, to_ids

INT_MIN, INT_MAX = -(2 ** 31), 2 ** 31 - 1


def _double(pattern):
    return struct.unpack("<d", struct.pack("<Q", pattern))[0]


NAN_PAYLOAD = _double(0x7FF8000000000001)
NEGATIVE_NAN = _double(0xFFF8000000000000)

ids = st.one_of(
    st.sampled_from([INT_MIN, INT_MIN + 1, -2, -1, 0, 1, 2, 3, 7, INT_MAX - 1, INT_MAX]),
    st.integers(INT_MIN, INT_MAX),
)
components = st.one_of(
    st.sampled_from([0.0, -0.0, 1.0, -1.0, 2.5, math.nan, NAN_PAYLOAD, NEGATIVE_NAN, math.inf,
                     -math.inf, 1.7976931348623157e308, -1e308, 5e-324, 2.0 ** 53]),
    st.floats(allow_nan=True, allow_infinity=True),
)
coordinates = st.tuples(components, components)


def coordinate_key(c):
    """The coordinate map's notion of one key: 0.0 and -0.0 are the same, and
    so are all NaNs."""
    return tuple("NaN" if z != z else (0.0 if z == 0 else z) for z in c)


def text(c):
    return "<Vector2d: %f, %f>" % c


class GraphAndMapping(RuleBasedStateMachine):
    """A Workspace's graph and coordinate map against sets and dicts."""

    @initialize(n=st.integers(-1, 3), m=st.integers(0, 3))
    def start(self, n, m):
        self.w = Workspace(n, m, 0.5) if n >= 0 else Workspace()
        self.g = self.w.graph
        self.vertices = set()
        self.edges = set()
        self.cord = {}  # vertex id -> coordinate as stored
        self.inverse = {}  # coordinate key -> vertex id
        self.seen_ids = {-1, 0}
        self.seen_cords = [(0.0, 0.0)]
        n = max(n, 0)
        for i in range(n):
            for j in range(m):
                vid = i * m + j
                self.vertices.add(vid)
                self.cord[vid] = (float(i), float(j))
                self.inverse[coordinate_key((i, j))] = vid
                for a, b in ((i, j + 1), (i, j - 1), (i - 1, j), (i + 1, j)):
                    if 0 <= a < n and 0 <= b < m:
                        self.edges.add((vid, a * m + b))
        self.seen_ids |= self.vertices

    def _see(self, *vids):
        self.seen_ids.update(vids)

    # --- graph edits -------------------------------------------------------

    @rule(a=ids, b=ids)
    def insert_edge(self, a, b):
        self._see(a, b)
        self.g.insert(Edge(Vertex(a), Vertex(b)))
        self.edges.add((a, b))
        self.vertices |= {a, b}

    @rule(v=ids)
    def insert_vertex(self, v):
        self._see(v)
        self.g.insert(Vertex(v))
        self.vertices.add(v)

    @rule(data=st.data())
    def remove_edge(self, data):
        if self.edges and data.draw(st.booleans()):
            a, b = data.draw(st.sampled_from(sorted(self.edges)))
        else:
            a, b = data.draw(ids), data.draw(ids)
        self._see(a, b)
        self.g.remove(Edge(Vertex(a), Vertex(b)))
        self.edges.discard((a, b))

    @rule(data=st.data())
    def remove_vertex(self, data):
        if self.vertices and data.draw(st.booleans()):
            v = data.draw(st.sampled_from(sorted(self.vertices)))
        else:
            v = data.draw(ids)
        self._see(v)
        self.g.remove(Vertex(v))
        self.vertices.discard(v)
        self.edges = {e for e in self.edges if v not in e}

    @rule()
    def read_graph_again(self):
        """Drop the member reference and read it anew."""
        del self.g
        gc.collect()
        self.g = self.w.graph

    # --- coordinate map ----------------------------------------------------

    @rule(v=ids, c=coordinates, form=st.integers(0, 5))
    def set_mapping(self, v, c, form):
        self._see(v)
        self.seen_cords.append(c)
        vertex, vector = Vertex(v), Vector2d(*c)
        w = self.w
        if form == 0:
            w.set_mapping(vertex, vector)
        elif form == 1:
            w.set_mapping(v=vector, c=vertex)
        elif form == 2:
            w[vertex] = vector
        elif form == 3:
            w[vector] = vertex
        elif form == 4:
            w[c] = vertex
        else:
            w[vertex] = list(c)
        self.cord[v] = c
        self.inverse[coordinate_key(c)] = v

    @rule(v=ids)
    def look_up_vertex(self, v):
        self._see(v)
        self.check_cord(v)

    @rule(c=coordinates, form=st.integers(0, 3))
    def look_up_coordinate(self, c, form):
        self.seen_cords.append(c)
        self.check_inverse(c, form)

    @rule(data=st.data())
    def search(self, data):
        """The search on whatever the graph and the map now hold (self-loops,
        unmapped vertices, NaN and infinite coordinates, extreme ids)."""
        vs = Vertex(data.draw(st.sampled_from(sorted(self.seen_ids))))
        pool = data.draw(st.lists(st.sampled_from([0.0, 1.0, 2.5, 1e308, math.inf, math.nan, 1]),
                                  min_size=1, max_size=3))
        cost = {Edge(Vertex(a), Vertex(b)): data.draw(st.sampled_from(pool)) for a, b in sorted(self.edges)}
        if self.edges and data.draw(st.booleans()):
            ends = {Edge(Vertex(a), Vertex(b)) for a, b in data.draw(
                st.sets(st.sampled_from(sorted(self.edges)), min_size=1, max_size=2))}
        else:
            ends = {Vertex(v) for v in data.draw(st.sets(st.sampled_from(sorted(self.seen_ids)), max_size=2))}
        args = (self.w, Vector2d(*data.draw(coordinates)), vs, ends, cost, data.draw(st.sampled_from(pool)))
        assert search_outcome(module_search, *args) == search_outcome(reference_path, *args)

    # --- checks --------------------------------------------------------------

    def check_cord(self, v):
        for get in (self.w.get_cord, self.w.__getitem__):
            try:
                got = get(Vertex(v))
            except KeyError as e:
                assert v not in self.cord
                assert e.args == ("<Vertex: %d>" % v,)
            else:
                assert v in self.cord
                assert (bits(got.x), bits(got.y)) == tuple(bits(z) for z in self.cord[v])

    def check_inverse(self, c, form):
        key = [Vector2d(*c), Vector2d(*c), c, list(c)][form]
        get = self.w.get_inv_cord if form == 0 else self.w.__getitem__
        try:
            got = get(key)
        except KeyError as e:
            assert coordinate_key(c) not in self.inverse
            if c[0] == c[0] and c[1] == c[1]:
                assert e.args == (text(c),)
        else:
            assert got.id == self.inverse.get(coordinate_key(c))

    @invariant()
    def graph_matches_model(self):
        g = self.g
        assert {v.id for v in g.vertices} == self.vertices
        assert {(e.endPointX.id, e.endPointY.id) for e in g.edges} == self.edges
        for v in self.seen_ids:
            vertex = Vertex(v)
            assert g.exists(vertex) == (v in self.vertices)
            assert {u.id for u in g.get_dt_successors(vertex)} == {b for a, b in self.edges if a == v}
            assert {u.id for u in g.get_dt_predecessors(vertex)} == {a for a, b in self.edges if b == v}
        for a, b in self.edges:
            assert g.exists(Edge(Vertex(a), Vertex(b)))

    @invariant()
    def mapping_matches_model(self):
        for v in self.seen_ids:
            self.check_cord(v)
        for i, c in enumerate(self.seen_cords):
            self.check_inverse(c, i % 4)


TestGraphAndMapping = GraphAndMapping.TestCase
TestGraphAndMapping.settings = settings(max_examples=60, stateful_step_count=30, deadline=None,
                                        suppress_health_check=[HealthCheck.too_slow])


# ---------------------------------------------------------------------------
# The search on generated floors


COST_VALUES = [0.0, 0.0, 1.0, 1.0, 1.0, 2.0, 0.5, 3, 1, 1e300, 1.7976931348623157e308, 2 ** 53 + 1]
costs = st.one_of(st.sampled_from(COST_VALUES),
                  st.floats(0.0, 10.0), st.floats(allow_nan=True, allow_infinity=True))
headings = st.one_of(
    st.sampled_from([(0.0, 1.0), (1.0, 0.0), (0.0, -1.0), (-1.0, 0.0), (1.0, 1.0), (0.0, 0.0),
                     (-0.0, 0.0), (1e-300, 0.0), (1e300, -1e300), (0.3, -0.7)]),
    st.tuples(st.floats(-5, 5), st.floats(-5, 5)),
    st.tuples(st.floats(allow_nan=True, allow_infinity=True), st.floats(allow_nan=True, allow_infinity=True)),
)
penalties = st.one_of(st.sampled_from([0.0, 0, 1.0, 1, 0.5, 2.0, 1e300, -1.0]),
                      st.floats(0, 5), st.floats(allow_nan=True, allow_infinity=True))


@st.composite
def floors(draw):
    n, m = draw(st.integers(1, 7)), draw(st.integers(1, 7))
    cells = n * m
    # Relabelled floors use arbitrary distinct ids (extremes, -1) for the cells.
    if draw(st.booleans()):
        labels = list(range(cells))
        w = Workspace(n, m, 1.0)
    else:
        # A run of consecutive ids (at either end of the range, or around -1
        # and 0), shuffled over the cells.
        base = draw(st.sampled_from([INT_MIN, INT_MAX - cells + 1, -cells // 2, -1, -cells]))
        labels = [base + k for k in draw(st.permutations(range(cells)))]
        w = Workspace()
        for cell, vid in enumerate(labels):
            w[Vertex(vid)] = Vector2d(cell // m, cell % m)
        for i in range(n):
            for j in range(m):
                for a, b in ((i, j + 1), (i, j - 1), (i - 1, j), (i + 1, j)):
                    if 0 <= a < n and 0 <= b < m:
                        w.graph.insert(Edge(Vertex(labels[i * m + j]), Vertex(labels[a * m + b])))
    start = draw(st.integers(0, cells - 1))
    vs = Vertex(labels[start])
    obstacles = draw(st.sets(st.integers(0, cells - 1), max_size=cells // 3))
    for cell in obstacles - {start}:
        w.graph.remove(Vertex(labels[cell]))
    edges = sorted((e.endPointX.id, e.endPointY.id) for e in w.graph.edges)
    # Costs: a few values (many ties) or anything; a missing one is a KeyError
    # if the search reaches its edge.
    tie_pool = draw(st.lists(costs, min_size=1, max_size=3))
    pick = st.sampled_from(tie_pool) if draw(st.booleans()) else costs
    cost = {Edge(Vertex(a), Vertex(b)): draw(pick) for a, b in edges}
    if edges and draw(st.integers(0, 9)) == 0:
        a, b = draw(st.sampled_from(edges))
        del cost[Edge(Vertex(a), Vertex(b))]
    if draw(st.booleans()) or not edges:
        goal_cells = draw(st.sets(st.integers(0, cells - 1), min_size=draw(st.sampled_from([0, 1, 1])),
                                  max_size=3))
        ends = {Vertex(labels[c]) for c in goal_cells}
    else:
        ends = {Edge(Vertex(a), Vertex(b)) for a, b in draw(st.sets(st.sampled_from(edges), min_size=1,
                                                                   max_size=3))}
        if draw(st.integers(0, 9)) == 0:
            ends.add(Edge(Vertex(-1), vs))
    return w, Vector2d(*draw(headings)), vs, ends, cost, draw(penalties)


def search_outcome(search, *args):
    try:
        path, cost = search(*args)
    except KeyError as e:
        return ("KeyError", e.args)
    return (path, bits(cost))


def module_search(*args, **kwargs):
    p = get_path_gbrs(*args, **kwargs)
    return to_ids(p), p.cost


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(floors())
def test_search_matches_the_reference_bit_for_bit(floor):
    w, d, vs, ends, cost, penalty = floor
    note(f"d=({d.x!r}, {d.y!r}) vs={vs.id} ends={ends} penalty={penalty!r}")
    expected = search_outcome(reference_path, *floor)
    event("KeyError" if expected[0] == "KeyError" else
          "NaN cost" if expected[1] == "NaN" else "path" if expected[0] else "empty path")
    assert search_outcome(module_search, *floor) == expected
    # Keyword arguments, and a second run on the reused node pool, agree.
    assert search_outcome(lambda *a: module_search(**dict(zip(
        ("workspace", "init_direction", "vs", "ends", "cost", "rotation_penalty"), a))), *floor) == expected
