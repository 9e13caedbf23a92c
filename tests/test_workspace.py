import array
import gc
import math
import random
import weakref
from fractions import Fraction

import pytest

from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

from conftest import pairs

NAN = float("nan")


def xy(c):
    return (c.x, c.y)


def grid_edges(n, m):
    """The directed side-neighbour edges of an n x m grid, by vertex id."""
    out = set()
    for i in range(n):
        for j in range(m):
            for di, dj in [(0, 1), (0, -1), (-1, 0), (1, 0)]:
                a, b = i + di, j + dj
                if 0 <= a < n and 0 <= b < m:
                    out.add((i * m + j, a * m + b))
    return out


@pytest.fixture
def grid():
    return Workspace(3, 3, 0.6)


# --- the grid constructor ------------------------------------------------------------


def test_grid_75x75():
    w = Workspace(75, 75, 0.6)
    assert len(w.graph.vertices) == 5625
    assert len(w.graph.edges) == 22200
    assert w.grid_length == 0.6
    assert w.get_inv_cord(Vector2d(0, 0)) == Vertex(0)
    assert xy(w.get_cord(Vertex(0))) == (0.0, 0.0)
    assert xy(w.get_cord(Vertex(76))) == (1.0, 1.0)
    assert xy(w[Vertex(5624)]) == (74.0, 74.0)
    with pytest.raises(KeyError) as info:
        w.get_cord(Vertex(-1))
    assert info.value.args == ("<Vertex: -1>",)


@pytest.mark.parametrize("n, m", [(2, 3), (3, 2), (1, 1), (1, 4), (4, 1), (4, 5)])
def test_grid_layout(n, m):
    w = Workspace(n, m, 0.6)
    g = w.graph
    assert {v.id for v in g.vertices} == set(range(n * m))
    for i in range(n):
        for j in range(m):
            v = Vertex(i * m + j)
            assert xy(w[v]) == (float(i), float(j))
            assert w[Vector2d(i, j)] == v
            assert w[(float(i), float(j))] == v
    expected = grid_edges(n, m)
    assert pairs(g.edges) == expected
    assert len(expected) == 2 * (n * (m - 1) + (n - 1) * m)
    for a, b in pairs(g.edges):
        ca, cb = w[Vertex(a)], w[Vertex(b)]
        assert abs(ca.x - cb.x) + abs(ca.y - cb.y) == 1
        assert g.exists(Edge(Vertex(b), Vertex(a)))
    for v in g.vertices:
        succ = {u.id for u in g.get_dt_successors(v)}
        assert succ == {b for a, b in expected if a == v.id}
        assert {u.id for u in g.get_dt_predecessors(v)} == succ


@pytest.mark.parametrize(
    "n, m, middle, neighbours, coords",
    [
        (2, 3, 4, {5, 3, 1}, {3: (1, 0), 4: (1, 1), 5: (1, 2)}),
        (3, 2, 2, {0, 4, 3}, {2: (1, 0), 3: (1, 1), 5: (2, 1)}),
        (3, 2, 3, {1, 5, 2}, {}),
    ],
)
def test_small_grid_cells(n, m, middle, neighbours, coords):
    w = Workspace(n, m, 0.6)
    assert len(w.graph.edges) == 14
    assert {u.id for u in w.graph.get_dt_successors(Vertex(middle))} == neighbours
    for vid, c in coords.items():
        assert xy(w[Vertex(vid)]) == c


def test_one_cell_grid():
    w = Workspace(1, 1, 0.6)
    assert w.graph.vertices == {Vertex(0)}
    assert w.graph.edges == set()
    assert w[(0, 0)] == Vertex(0)


@pytest.mark.parametrize(
    "n, m",
    [(0, 0), (0, 5), (5, 0), (-1, 3), (3, -1), (-3, -3), (-50000, -50000),
     (-(2**31), 2), (2**31 - 1, 0), (-1, 2**31 - 1)],
)
def test_empty_grids(n, m):
    w = Workspace(n, m, 2.5)
    assert w.graph.vertices == set()
    assert w.graph.edges == set()
    assert w.grid_length == 2.5
    with pytest.raises(KeyError):
        w[Vertex(0)]
    with pytest.raises(KeyError):
        w[(0, 0)]


def test_coordinates_are_not_scaled():
    w = Workspace(2, 2, 0.5)
    assert xy(w[Vertex(3)]) == (1.0, 1.0)
    with pytest.raises(KeyError):
        w[(0.5, 0.5)]


@pytest.mark.parametrize(
    "n, m",
    [(50000, 50000), (46341, 46341), (65536, 32768), (2, 2**30), (2**31 - 1, 2**31 - 1)],
)
def test_too_many_cells_is_value_error(n, m):
    # Refused before anything is allocated: a grid this large could not be built.
    with pytest.raises(ValueError) as info:
        Workspace(n, m, 1)
    msg = str(info.value)
    assert str(n) in msg and str(m) in msg


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((75, 75), {}),
        ((2.5, 3, 1.0), {}),
        ((2, 3, "1"), {}),
        ((2, 3, None), {}),
        ((2**31, 1, 1.0), {}),
        ((1, -(2**31) - 1, 1.0), {}),
        ((2, 3, 1.0, 4), {}),
        ((2, 3), {"length": 1.0}),
    ],
)
def test_constructor_type_errors(args, kwargs):
    with pytest.raises(TypeError, match=r"^__init__\(\): incompatible constructor arguments"):
        Workspace(*args, **kwargs)


def test_constructor_keywords_and_conversions():
    w = Workspace(n=2, m=3, l=1)
    assert len(w.graph.vertices) == 6
    assert w.grid_length == 1.0 and type(w.grid_length) is float
    for l in [0.0, -1.0, math.inf]:
        assert Workspace(1, 1, l).grid_length == l
    assert math.isnan(Workspace(1, 1, NAN).grid_length)


def test_default_workspace():
    w = Workspace()
    assert w.grid_length == 0.6
    assert w.graph.vertices == set() and w.graph.edges == set()
    with pytest.raises(KeyError):
        w[Vertex(0)]


# --- mapping ----------------------------------------------------------------------------


def test_set_mapping_leaves_graph_alone():
    w = Workspace()
    w.set_mapping(Vertex(1), Vector2d(10, 10))
    assert xy(w.get_cord(Vertex(1))) == (10.0, 10.0)
    assert w.get_inv_cord(Vector2d(10, 10)) == Vertex(1)
    assert w.graph.vertices == set()


def test_remapping_a_vertex_keeps_its_old_coordinate_entry():
    w = Workspace()
    w[Vertex(1)] = (0, 0)
    w[Vertex(1)] = (5, 5)
    assert xy(w[Vertex(1)]) == (5.0, 5.0)
    assert w[(5, 5)] == Vertex(1)
    assert w[(0, 0)] == Vertex(1)


def test_remapping_a_coordinate_keeps_the_old_vertex_entry():
    w = Workspace()
    w[Vertex(1)] = (0, 0)
    w[Vertex(2)] = (0, 0)
    assert w[(0, 0)] == Vertex(2)
    assert xy(w[Vertex(1)]) == (0.0, 0.0)
    assert xy(w[Vertex(2)]) == (0.0, 0.0)


def test_set_mapping_overwrites_grid_entries(grid):
    grid.set_mapping(Vertex(4), Vector2d(7, 7))
    assert xy(grid[Vertex(4)]) == (7.0, 7.0)
    assert grid[(1, 1)] == Vertex(4)
    grid[(0, 0)] = Vertex(8)
    assert grid[(0, 0)] == Vertex(8)
    assert xy(grid[Vertex(0)]) == (0.0, 0.0)
    assert len(grid.graph.edges) == 24


@pytest.mark.parametrize(
    "assign",
    [
        lambda w: w.set_mapping(Vertex(2), Vector2d(10, 12)),
        lambda w: w.set_mapping(Vector2d(10, 12), Vertex(2)),
        lambda w: w.set_mapping(v=Vector2d(10, 12), c=Vertex(2)),
        lambda w: w.set_mapping(c=Vertex(2), v=Vector2d(10, 12)),
        lambda w: w.set_mapping(Vector2d(10, 12), c=Vertex(2)),
        lambda w: w.__setitem__(Vertex(2), Vector2d(10, 12)),
        lambda w: w.__setitem__(Vector2d(10, 12), Vertex(2)),
        lambda w: w.__setitem__((10, 12), Vertex(2)),
        lambda w: w.__setitem__((10.0, 12.0), Vertex(2)),
        lambda w: w.__setitem__([10, 12], Vertex(2)),
        lambda w: w.__setitem__(Vertex(2), (10, 12)),
        lambda w: w.__setitem__(Vertex(2), [10.0, 12]),
    ],
)
def test_every_way_to_map(assign):
    w = Workspace()
    assign(w)
    assert repr(w[Vertex(2)]) == "<Vector2d: 10.000000, 12.000000>"
    assert repr(w[w[Vertex(2)]]) == "<Vertex: 2>"
    assert w[(10, 12)] == Vertex(2)
    assert w.graph.vertices == set()


@pytest.mark.parametrize(
    "lookup",
    [
        lambda w: w[Vector2d(1, 2)],
        lambda w: w[(1, 2)],
        lambda w: w[1, 2],
        lambda w: w[1.0, 2.0],
        lambda w: w[[1, 2]],
        lambda w: w[(True, 2)],
        lambda w: w[range(1, 3)],
        lambda w: w[array.array("d", [1, 2])],
        lambda w: w[b"\x01\x02"],
        lambda w: w[(Fraction(1), 2)],
        lambda w: w.get_inv_cord(Vector2d(1, 2)),
    ],
)
def test_every_way_to_look_up_a_vertex(grid, lookup):
    assert lookup(grid) == Vertex(5)


def test_vertex_lookups(grid):
    assert xy(grid[Vertex(5)]) == (1.0, 2.0)
    assert xy(grid.get_cord(Vertex(5))) == (1.0, 2.0)


class PairLike:
    """A sequence by the interpreter's check, without being a list or tuple."""

    def __init__(self, items, bad_len=None, bad_item=None):
        self.items, self.bad_len, self.bad_item = items, bad_len, bad_item

    def __len__(self):
        if self.bad_len:
            raise self.bad_len
        return len(self.items)

    def __getitem__(self, i):
        if self.bad_item:
            raise self.bad_item
        return self.items[i]


class BadFloat:
    def __float__(self):
        raise ZeroDivisionError("no float today")


def test_custom_sequence_is_a_pair(grid):
    assert grid[PairLike([2.0, 1.0])] == Vertex(7)
    grid[PairLike([9, 9])] = Vertex(20)
    assert xy(grid[Vertex(20)]) == (9.0, 9.0)


@pytest.mark.parametrize(
    "key",
    [
        (1, 2, 3),
        (1,),
        (),
        "ab",
        "a",
        b"abc",
        ("1", 2),
        (1, None),
        (1, 2**2000),
        (1, BadFloat()),
        {1, 2},
        {1: 1, 0: 0},
        1,
        1.5,
        None,
        Edge(Vertex(0), Vertex(1)),
        PairLike([1, 2], bad_len=RuntimeError("len broke")),
        PairLike([1, 2], bad_len=KeyError("len broke")),
        PairLike([1, 2], bad_item=ValueError("item broke")),
        PairLike([1, 2], bad_item=KeyError("item broke")),
        PairLike([1, 2], bad_item=IndexError("item broke")),
        PairLike([1, 2, 3]),
    ],
)
def test_unacceptable_keys_are_type_errors(grid, key):
    with pytest.raises(TypeError, match=r"^__getitem__\(\): incompatible function arguments"):
        grid[key]
    with pytest.raises(TypeError, match=r"^__setitem__\(\): incompatible function arguments"):
        grid[key] = Vertex(100)
    with pytest.raises(TypeError, match=r"^__setitem__\(\): incompatible function arguments"):
        grid[Vertex(100)] = key
    with pytest.raises(KeyError):
        grid[Vertex(100)]


@pytest.mark.parametrize(
    "call",
    [
        lambda w: w.set_mapping(v=Vertex(1), c=Vector2d(10, 10)),
        lambda w: w.set_mapping(Vertex(1), c=Vector2d(10, 10)),
        lambda w: w.set_mapping(Vertex(1), (10, 10)),
        lambda w: w.set_mapping((10, 10), Vertex(1)),
        lambda w: w.set_mapping(Vertex(1), Vector2d(10, 10), Vertex(1)),
        lambda w: w.set_mapping(Vertex(1)),
        lambda w: w.get_cord(v=Vertex(1)),
        lambda w: w.get_cord(Vector2d(10, 10)),
        lambda w: w.get_cord(1),
        lambda w: w.get_inv_cord(c=Vector2d(10, 10)),
        lambda w: w.get_inv_cord((10, 10)),
        lambda w: w.get_inv_cord(Vertex(1)),
        lambda w: w.__getitem__(),
        lambda w: w.__setitem__(Vertex(1), Vertex(2)),
        lambda w: w.__setitem__(Vector2d(10, 10), Vector2d(10, 10)),
        lambda w: w.__setitem__((10, 10), (10, 10)),
    ],
)
def test_unmatched_mapping_calls_change_nothing(call):
    w = Workspace()
    with pytest.raises(TypeError, match=r"incompatible function arguments"):
        call(w)
    with pytest.raises(KeyError):
        w[Vertex(1)]
    with pytest.raises(KeyError):
        w[(10, 10)]


def test_pair_signatures_in_type_error():
    with pytest.raises(TypeError) as info:
        Workspace()["ab"] = Vertex(1)
    lines = str(info.value).split("\n")
    ws, v2, vx = "dorvanel.workspace.Workspace", "dorvanel.workspace.Vector2d", "dorvanel.workspace.Vertex"
    assert lines[1:6] == [
        f"    1. (self: {ws}, arg0: {vx}, arg1: {v2}) -> None",
        f"    2. (self: {ws}, arg0: {v2}, arg1: {vx}) -> None",
        f"    3. (self: {ws}, arg0: Tuple[float, float], arg1: {vx}) -> None",
        f"    4. (self: {ws}, arg0: {vx}, arg1: Tuple[float, float]) -> None",
        "",
    ]
    assert lines[6].endswith(", 'ab', <Vertex: 1>")
    with pytest.raises(TypeError) as info:
        Workspace()[(1, 2, 3)]
    assert str(info.value).split("\n")[3] == (
        f"    3. (self: {ws}, arg0: Tuple[float, float]) -> {vx}"
    )


@pytest.mark.parametrize(
    "lookup, text",
    [
        (lambda w: w[Vertex(-1)], "<Vertex: -1>"),
        (lambda w: w.get_cord(Vertex(9)), "<Vertex: 9>"),
        (lambda w: w[(1, 2)], "<Vector2d: 1.000000, 2.000000>"),
        (lambda w: w[[1.5, -2]], "<Vector2d: 1.500000, -2.000000>"),
        (lambda w: w[Vector2d(10, 12)], "<Vector2d: 10.000000, 12.000000>"),
        (lambda w: w.get_inv_cord(Vector2d(0.0000001, 0)), "<Vector2d: 0.000000, 0.000000>"),
        (lambda w: w[(0, 3)], "<Vector2d: 0.000000, 3.000000>"),
    ],
)
def test_key_error_argument_is_the_key_text(lookup, text):
    w = Workspace(1, 3, 0.6)
    with pytest.raises(KeyError) as info:
        lookup(w)
    assert info.value.args == (text,)


@pytest.mark.parametrize("key", [(0, -0.0), (-0.0, 0), (-0.0, -0.0), Vector2d(-0.0, -0.0)])
def test_negative_zero_is_zero(grid, key):
    assert grid[key] == Vertex(0)
    if isinstance(key, Vector2d):
        assert grid.get_inv_cord(key) == Vertex(0)


def test_negative_zero_key_overwrites_zero():
    w = Workspace()
    w[Vertex(1)] = (0.0, 0.0)
    w[Vertex(2)] = (-0.0, 0.0)
    assert w[(0.0, 0.0)] == Vertex(2)


# --- NaN coordinates ---------------------------------------------------------------------


NAN_KEYS = [(NAN, 1.0), (1.0, NAN), (NAN, NAN), (NAN, -math.inf), (math.inf, NAN), (-NAN, 0.0)]


def test_nan_keys_do_not_disturb_ordinary_ones():
    w = Workspace(4, 4, 1)
    for k, key in enumerate(NAN_KEYS):
        w[Vector2d(*key)] = Vertex(100 + k)
        w[(k + 0.5, -1.0)] = Vertex(200 + k)  # ordinary keys added among them
        for i in range(4):
            for j in range(4):
                assert w[(i, j)] == Vertex(i * 4 + j)
        for kk in range(k + 1):
            assert w[(kk + 0.5, -1.0)] == Vertex(200 + kk)
    for missing in [(0.5, 0.5), (-1, 0), (4, 0), (math.inf, 0)]:
        with pytest.raises(KeyError):
            w[missing]


def test_nan_key_behaves_like_a_key(grid):
    grid[Vector2d(NAN, 1)] = Vertex(7)
    other_nan = math.inf - math.inf
    assert grid[Vector2d(other_nan, 1)] == Vertex(7)
    assert grid[(float("nan"), 1.0)] == Vertex(7)
    assert grid[(-NAN, 1)] == Vertex(7)  # every NaN is the same key
    c = grid[Vertex(7)]
    assert math.isnan(c.x) and c.y == 1.0
    with pytest.raises(KeyError):
        grid[(NAN, 2)]
    with pytest.raises(KeyError):
        grid[(1, NAN)]
    grid[(NAN, 1)] = Vertex(42)  # overwrites like any other key
    assert grid[(NAN, 1)] == Vertex(42)
    assert grid[(2, 1)] == Vertex(7)  # the grid's own entry is untouched
    grid[Vertex(9)] = (1, NAN)
    assert grid[(1, NAN)] == Vertex(9)
    assert grid[(1, 1)] == Vertex(4)
    assert grid[(NAN, 1)] == Vertex(42)


# --- copies and the live graph reference ------------------------------------------------


def test_lookups_return_copies(grid):
    c = grid[Vertex(0)]
    c += Vector2d(1, 1)
    d = grid.get_cord(Vertex(0))
    d.x = 50
    assert xy(grid[Vertex(0)]) == (0.0, 0.0)
    assert grid[(1, 1)] == Vertex(4)
    assert grid[(0, 0)] == Vertex(0)


def test_stored_values_are_copies():
    w = Workspace()
    c = Vector2d(1, 1)
    w[Vertex(1)] = c
    c += Vector2d(1, 1)
    d = Vector2d(5, 5)
    w[d] = Vertex(2)
    d.y = 6
    assert xy(w[Vertex(1)]) == (1.0, 1.0)
    assert w[(1, 1)] == Vertex(1)
    assert w[(5, 5)] == Vertex(2)
    with pytest.raises(KeyError):
        w[(2, 2)]


def test_graph_is_a_live_reference(grid):
    g = grid.graph
    assert isinstance(g, Graph)
    assert grid.graph is g
    g.insert(Vertex(100))
    g.remove(Vertex(4))
    assert Vertex(100) in grid.graph.vertices
    assert Vertex(4) not in grid.graph.vertices
    assert len(grid.graph.edges) == 24 - 8
    # The mapping is independent of the graph.
    with pytest.raises(KeyError):
        grid[Vertex(100)]
    assert grid[(1, 1)] == Vertex(4)
    with pytest.raises(AttributeError):
        grid.graph = Graph()
    with pytest.raises(AttributeError):
        grid.foo = 1


def test_graph_reference_keeps_workspace_alive():
    w = Workspace(2, 3, 0.6)
    alive = weakref.ref(w)
    g = w.graph
    del w
    gc.collect()
    assert alive() is not None
    for _ in range(20):  # churn the allocator where the workspace used to be
        Workspace(2, 3, 0.6).graph.insert(Vertex(-5))
    assert pairs(g.edges) == grid_edges(2, 3)
    g.insert(Edge(Vertex(0), Vertex(5)))
    assert alive().graph.exists(Edge(Vertex(0), Vertex(5)))
    del g
    gc.collect()
    assert alive() is None


def test_edits_of_a_large_generated_graph():
    # A grid graph is built by appending in order; edit it in random order and
    # compare with the edge set computed here.
    n, m = 40, 41
    w = Workspace(n, m, 0.6)
    g = w.graph
    vertices, edges = set(range(n * m)), grid_edges(n, m)
    rng = random.Random(5)
    for step in range(1500):
        a = rng.randrange(-5, n * m + 5)
        b = a + rng.choice([1, -1, m, -m, 2])
        op = rng.choice(["rv", "re", "re", "ie", "iv"])
        if op == "rv":
            g.remove(Vertex(a))
            vertices.discard(a)
            edges = {e for e in edges if a not in e}
        elif op == "re":
            g.remove(Edge(Vertex(a), Vertex(b)))
            edges.discard((a, b))
        elif op == "ie":
            g.insert(Edge(Vertex(a), Vertex(b)))
            edges.add((a, b))
            vertices |= {a, b}
        else:
            g.insert(Vertex(a))
            vertices.add(a)
        for v in (a, b):
            assert {u.id for u in g.get_dt_successors(Vertex(v))} == {y for x, y in edges if x == v}
            assert {u.id for u in g.get_dt_predecessors(Vertex(v))} == {x for x, y in edges if y == v}
        if step % 300 == 0:
            assert {v.id for v in g.vertices} == vertices
            assert pairs(g.edges) == edges
    assert {v.id for v in g.vertices} == vertices
    assert pairs(g.edges) == edges
    assert w[(1, 1)] == Vertex(m + 1)  # the mapping never follows the graph


# --- grid_length --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "value, stored", [(2, 2.0), (0.25, 0.25), (True, 1.0), (Fraction(1, 4), 0.25), (-3, -3.0)]
)
def test_grid_length_write_converts(value, stored):
    w = Workspace()
    w.grid_length = value
    assert w.grid_length == stored and type(w.grid_length) is float


@pytest.mark.parametrize("value", ["2", None, (1, 2), Vector2d(1, 1)])
def test_grid_length_rejects_non_numbers(value):
    w = Workspace(1, 1, 0.5)
    with pytest.raises(TypeError):
        w.grid_length = value
    assert w.grid_length == 0.5
