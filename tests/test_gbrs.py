"""Tests of dorvanel.algorithms: the rotation-aware search, PathInfo and the
get_path_gbrs entry with its argument conversion.

Results are checked against worked examples and, on seeded random cases,
against the plain-Python model in gbrs_reference, bit for bit.
"""

import gc
import math
import random
import weakref

import pytest

from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from conftest import Floaty, bits
from gbrs_reference import angle_df, reference_path, to_ids

HALF_PI = math.pi / 2

SIG_VERTEX = (
    "(workspace: dorvanel.workspace.Workspace, init_direction: dorvanel.workspace.Vector2d, "
    "vs: dorvanel.workspace.Vertex, ends: Set[dorvanel.workspace.Vertex], "
    "cost: Dict[dorvanel.workspace.Edge, float], rotation_penalty: float) "
    "-> dorvanel.algorithms.PathInfo"
)
SIG_EDGE = SIG_VERTEX.replace("ends: Set[dorvanel.workspace.Vertex]", "ends: Set[dorvanel.workspace.Edge]")
TYPE_ERROR_HEAD = (
    "get_path_gbrs(): incompatible function arguments. The following argument types are supported:\n"
    "    1. " + SIG_VERTEX + "\n"
    "    2. " + SIG_EDGE + "\n"
    "\n"
    "Invoked with: "
)


def unit_costs(w, value=1.0):
    return {e: value for e in w.graph.edges}


def edge(w, a, b):
    """The edge between the cells at coordinates a and b."""
    return Edge(w[a], w[b])


def coords_of(w, path_info):
    """The path as a list of cell coordinates, start first."""
    path = path_info.path
    if not path:
        return []
    cells = [w[path[0].endPointX]] + [w[e.endPointY] for e in path]
    return [(c.x, c.y) for c in cells]


def outcome_module(*args):
    try:
        p = get_path_gbrs(*args)
    except KeyError as e:
        return ("KeyError", e.args)
    return ("ok", to_ids(p), bits(p.cost))


def outcome_reference(*args):
    try:
        path, cost = reference_path(*args)
    except KeyError as e:
        return ("KeyError", e.args)
    return ("ok", path, bits(cost))


def assert_matches_reference(*args):
    expected = outcome_reference(*args)
    assert outcome_module(*args) == expected
    return expected


@pytest.fixture
def grid3():
    return Workspace(3, 3, 1.0)


# ---------------------------------------------------------------------------
# The docstring example (its text and doctest run with every other docstring)


@pytest.fixture(scope="module")
def docstring_query():
    w = Workspace(75, 75, 0.6)
    return w, Vector2d(0, 1), w[0, 0], {Edge(w[11, 12], w[12, 12])}, {e: 1 for e in w.graph.edges}, 1


def test_docstring_example_route(docstring_query):
    w = docstring_query[0]
    p = get_path_gbrs(*docstring_query)
    assert bits(p.cost) == bits(25.5707963267949) == bits((22 + HALF_PI) + 2)
    cells = coords_of(w, p)
    assert len(p.path) == 24 and cells[0] == (0, 0) and cells[-2:] == [(11, 12), (12, 12)]
    assert all(abs(a[0] - b[0]) + abs(a[1] - b[1]) == 1 for a, b in zip(cells, cells[1:]))
    assert outcome_module(*docstring_query) == outcome_reference(*docstring_query)


# ---------------------------------------------------------------------------
# Worked cases of the search


def test_equal_cost_routes_break_ties_by_the_heap_rules(grid3):
    w = grid3
    args = (w, Vector2d(1, 1), w[0, 0], {w[2, 2]}, unit_costs(w, 1), 1)
    p = get_path_gbrs(*args)
    assert coords_of(w, p) == [(0, 0), (1, 0), (2, 0), (2, 1), (2, 2)]
    assert bits(p.cost) == bits(((((0.0 + angle_df(1, 1, 1, 0)) + 1) + 1) + HALF_PI + 1) + 1)
    assert_matches_reference(*args)


def test_first_generation_of_an_edge_wins(grid3):
    w = grid3
    cost = unit_costs(w, 1)
    cost[edge(w, (0, 0), (1, 0))] = 3
    cost[edge(w, (0, 1), (0, 2))] = 3
    args = (w, Vector2d(1, 0), w[0, 0], {w[1, 2]}, cost, 1)
    p = get_path_gbrs(*args)
    assert coords_of(w, p) == [(0, 0), (0, 1), (1, 1), (1, 2)]
    assert bits(p.cost) == bits(7.71238898038469)
    # The later arrival at (1, 1) heading +y would have reached (1, 2) for less.
    assert 6.570796326794897 < p.cost
    assert_matches_reference(*args)


@pytest.mark.parametrize("goal_kind", ["vertex", "vertex among others", "virtual edge", "virtual edge among others"])
def test_start_node_passes_the_goal_test(grid3, goal_kind):
    w = grid3
    vs = w[1, 1]
    ends = {
        "vertex": {Vertex(vs.id)},
        "vertex among others": {w[1, 2], vs, w[0, 0]},
        "virtual edge": {Edge(Vertex(-1), vs)},
        "virtual edge among others": {edge(w, (1, 1), (1, 2)), Edge(Vertex(-1), vs)},
    }[goal_kind]
    p = get_path_gbrs(w, Vector2d(0, 1), vs, ends, {}, 1.0)  # nothing is generated: no cost needed
    assert p.path == [] and bits(p.cost) == bits(0.0)


def test_edge_from_minus_one_is_only_the_start_when_it_ends_at_vs(grid3):
    w = grid3
    p = get_path_gbrs(w, Vector2d(0, 1), w[1, 1], {Edge(Vertex(-1), w[1, 2])}, unit_costs(w), 1.0)
    assert p.path == [] and p.cost == 0.0  # never popped: the frontier runs empty


@pytest.mark.parametrize(
    "target, turn",
    [((1, 2), 0.0), ((2, 1), HALF_PI), ((0, 1), HALF_PI), ((1, 0), math.pi)],
    ids=["straight", "right", "left", "reverse"],
)
def test_first_move_is_measured_against_init_direction(grid3, target, turn):
    w = grid3
    p = get_path_gbrs(w, Vector2d(0, 1), w[1, 1], {edge(w, (1, 1), target)}, unit_costs(w, 1.0), 2.0)
    assert coords_of(w, p) == [(1, 1), target]
    assert bits(p.cost) == bits((0.0 + turn * 2.0) + 1.0)


def test_init_direction_length_does_not_matter(grid3):
    w = grid3
    p = get_path_gbrs(w, Vector2d(0, 7.5), w[1, 1], {edge(w, (1, 1), (2, 1))}, unit_costs(w), 1.0)
    assert bits(p.cost) == bits(HALF_PI + 1.0)


def test_reversal_back_to_the_vertex_just_left():
    w = Workspace(1, 2, 1.0)  # a dead end: the only way back is a U-turn
    args = (w, Vector2d(0, 1), w[0, 0], {edge(w, (0, 1), (0, 0))}, unit_costs(w), 1.5)
    p = get_path_gbrs(*args)
    assert coords_of(w, p) == [(0, 0), (0, 1), (0, 0)]
    assert bits(p.cost) == bits(((0.0 + 0.0) + 1.0 + math.pi * 1.5) + 1.0)
    assert_matches_reference(*args)


def test_zero_rotation_penalty_sums_edge_costs():
    w = Workspace(6, 6, 1.0)
    rng = random.Random(7)
    cost = {e: rng.choice([0.25, 0.5, 1.0, 3.0]) for e in w.graph.edges}
    args = (w, Vector2d(1, 0), w[0, 5], {w[5, 0]}, cost, 0)
    p = get_path_gbrs(*args)
    total = 0.0
    for e in p.path:
        total = total + cost[e]
    assert len(p.path) >= 10 and bits(p.cost) == bits(total)
    assert_matches_reference(*args)


def test_start_direction_is_recomputed_from_the_virtual_start_point():
    # From (3, 3), (3 - (3 - 0.1), 3 - (3 - 0.7)) is not exactly (0.1, 0.7).
    w = Workspace(8, 8, 1.0)
    init = Vector2d(0.1, 0.7)
    recomputed = (3 - (3 - 0.1), 3 - (3 - 0.7))
    assert recomputed != (0.1, 0.7)
    expected = (0.0 + angle_df(*recomputed, 0.0, 1.0) * 1.0) + 1.0
    assert bits(expected) != bits((0.0 + angle_df(0.1, 0.7, 0.0, 1.0) * 1.0) + 1.0)
    p = get_path_gbrs(w, init, w[3, 3], {edge(w, (3, 3), (3, 4))}, unit_costs(w), 1.0)
    assert bits(p.cost) == bits(expected)
    for goal in ({w[7, 7]}, {w[0, 0]}, {edge(w, (4, 0), (3, 0))}):
        assert_matches_reference(w, init, w[3, 3], goal, unit_costs(w, 1), 1.0)


@pytest.mark.parametrize("ends", ["empty set", "unreachable vertex", "unreachable edge", "absent edge"])
def test_no_goal_reached_gives_an_empty_path(ends):
    w = Workspace(4, 4, 1.0)
    # Cell (3, 3) loses both neighbours, so nothing leads into it any more.
    w.graph.remove(Vertex(w[2, 3].id))
    w.graph.remove(Vertex(w[3, 2].id))
    ends = {
        "empty set": set(),
        "unreachable vertex": {w[3, 3]},
        "unreachable edge": {Edge(w[3, 3], w[2, 3])},
        "absent edge": {Edge(Vertex(0), Vertex(5))},
    }[ends]
    p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], ends, unit_costs(w), 1.0)
    assert p.path == [] and bits(p.cost) == bits(0.0)


def test_start_without_out_edges():
    w = Workspace(2, 2, 1.0)
    w.graph.remove(Vertex(0))  # vertex 0 keeps its coordinate
    p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(3)}, unit_costs(w), 1.0)
    assert p.path == [] and p.cost == 0.0


def test_search_after_removing_cells_generates_every_reachable_edge():
    # With the goal cell removed every reachable edge is generated; the
    # outgoing edges the search walks must be exactly the graph's edges, which
    # bound the node records a search uses.
    w = Workspace(12, 12, 1.0)
    for vid in (13, 14, 26, 40, 77, 78, 79, 100, 143):
        w.graph.remove(Vertex(vid))
    listed = {(e.endPointX.id, e.endPointY.id) for e in w.graph.edges}
    out = {(v, s.id) for v in range(144) for s in w.graph.get_dt_successors(Vertex(v))}
    assert out == listed
    assert_matches_reference(w, Vector2d(1, 0), Vertex(0), {Vertex(143)}, unit_costs(w), 1.0)
    assert_matches_reference(w, Vector2d(1, 0), Vertex(0), {Vertex(140)}, unit_costs(w), 1.0)


EXTREME_IDS = {-1: (0, 0), 0: (0, 1), 2147483647: (1, 1), -2147483648: (1, 0), 5: (2, 0)}
EXTREME_EDGES = [(-1, -1), (-1, 0), (0, 2147483647), (2147483647, -2147483648),
                 (-2147483648, -1), (-2147483648, 5), (0, -1), (5, 5)]


@pytest.fixture
def extreme_ids():
    """A hand-made layout with ids -1, 0, 5 and both ends of the id range,
    and self-loops (zero-length moves)."""
    w = Workspace()
    for vid, xy in EXTREME_IDS.items():
        w[Vertex(vid)] = Vector2d(*xy)
    for a, b in EXTREME_EDGES:
        w.graph.insert(Edge(Vertex(a), Vertex(b)))
    return w, {Edge(Vertex(a), Vertex(b)): 1.0 + 0.5 * (a == b) for a, b in EXTREME_EDGES}


@pytest.mark.parametrize("vs", sorted(EXTREME_IDS))
def test_extreme_vertex_ids(extreme_ids, vs):
    w, cost = extreme_ids
    goals = [{Vertex(5)}, {Vertex(-1)}, {Edge(Vertex(-1), Vertex(-1))}, {Edge(Vertex(-2147483648), Vertex(-1))}]
    for ends in goals:
        for init in (Vector2d(0, 1), Vector2d(1, 0), Vector2d(0, 0)):
            assert_matches_reference(w, init, Vertex(vs), ends, cost, 1.0)
    del cost[Edge(Vertex(-1), Vertex(-1))]
    assert outcome_module(w, Vector2d(0, 1), Vertex(-1), {Vertex(5)}, cost, 1.0) == ("KeyError", ("<Edge: -1, -1>",))


# ---------------------------------------------------------------------------
# Errors raised by the search


@pytest.mark.parametrize("ends", [{Vertex(1)}, {Edge(Vertex(0), Vertex(1))}, set()])
def test_start_vertex_without_coordinate(grid3, ends):
    with pytest.raises(KeyError) as info:
        get_path_gbrs(grid3, Vector2d(0, 1), Vertex(99), ends, unit_costs(grid3), 1.0)
    assert info.value.args == ("<Vertex: 99>",)
    with pytest.raises(KeyError) as info:  # the start is looked up even when it is a goal
        get_path_gbrs(grid3, Vector2d(0, 1), Vertex(99), {Vertex(99)}, {}, 1.0)
    assert info.value.args == ("<Vertex: 99>",)


def test_missing_cost_of_a_generated_edge(grid3):
    w = grid3
    edges_before = {(e.endPointX.id, e.endPointY.id) for e in w.graph.edges}
    cost = unit_costs(w)
    del cost[edge(w, (1, 1), (2, 1))]
    with pytest.raises(KeyError) as info:
        get_path_gbrs(w, Vector2d(0, 1), w[1, 1], {w[0, 0]}, cost, 1.0)
    assert info.value.args == ("<Edge: 4, 7>",)
    assert {(e.endPointX.id, e.endPointY.id) for e in w.graph.edges} == edges_before
    assert w[Vertex(4)] == Vector2d(1, 1)
    # Only generated edges need a cost: the goal is popped before (1, 1) is expanded.
    p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[0, 1]}, cost, 1.0)
    assert to_ids(p) == [(0, 1)] and p.cost == 1.0
    # The next call runs normally on a complete cost dict.
    assert_matches_reference(w, Vector2d(0, 1), w[1, 1], {w[0, 0]}, unit_costs(w), 1.0)


@pytest.mark.parametrize(
    "mapped, costs, message",
    [
        ({0: (0, 0), 1: (0, 1)}, {(0, 1)}, "<Vertex: 2>"),  # coordinate checked before the cost
        ({0: (0, 0), 1: (0, 1)}, set(), "<Edge: 0, 1>"),  # the first out-edge fails first
        ({0: (0, 0), 1: (0, 1), 2: (1, 0), 3: (5, 5)}, {(0, 1), (0, 2), (1, 3)}, "<Edge: 2, 3>"),
        ({0: (0, 0), 1: (0, 1), 2: (1, 0)}, {(0, 1), (0, 2), (2, 3)}, "<Vertex: 3>"),
    ],
)
def test_missing_coordinate_of_a_reached_vertex_and_missing_cost(mapped, costs, message):
    w = Workspace()
    for vid, xy in mapped.items():
        w[Vertex(vid)] = Vector2d(*xy)
    for a, b in [(0, 1), (0, 2), (1, 3), (2, 3)]:
        w.graph.insert(Edge(Vertex(a), Vertex(b)))
    # (0, 1) is the cheaper branch, so (1, 3) is generated before (2, 3).
    cost = {Edge(Vertex(a), Vertex(b)): 1.0 if (a, b) != (0, 2) else 2.0 for a, b in costs}
    args = (w, Vector2d(0, 1), Vertex(0), {Vertex(42)}, cost, 1.0)
    with pytest.raises(KeyError) as info:
        get_path_gbrs(*args)
    assert info.value.args == (message,)
    assert outcome_reference(*args) == ("KeyError", (message,))


# ---------------------------------------------------------------------------
# PathInfo


def test_path_info_constructor():
    p = PathInfo()
    assert p.path == [] and type(p.cost) is float and bits(p.cost) == bits(0.0)
    with pytest.raises(TypeError) as info:
        PathInfo(1)
    assert str(info.value).startswith(
        "__init__(): incompatible constructor arguments. The following argument types are supported:\n"
        "    1. dorvanel.algorithms.PathInfo()\n"
    )


@pytest.fixture
def found_path():
    w = Workspace(4, 4, 1.0)
    return get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[3, 3]}, unit_costs(w), 1.0)


def test_path_info_attributes_are_read_only(found_path):
    p = found_path
    for name, value in (("path", []), ("cost", 1.0)):
        with pytest.raises(AttributeError):
            setattr(p, name, value)
        with pytest.raises(AttributeError):
            delattr(p, name)
    with pytest.raises(AttributeError):
        p.extra = 1
    assert len(p.path) == 6 and p.cost > 6


def test_path_reads_are_new_lists_of_references_to_the_stored_edges(found_path):
    p = found_path
    first, second = p.path, p.path
    assert first is not second and first == second
    first.clear()
    second.append(Edge(Vertex(7), Vertex(8)))
    assert len(p.path) == 6
    second[0].endPointX = Vertex(42)  # writes through to the stored edge
    assert p.path[0].endPointX.id == 42
    third = p.path
    third[1].endPointY = Vertex(43)
    assert second[1].endPointY.id == 43 and p.path[1] == Edge(Vertex(third[1].endPointX.id), Vertex(43))


def test_path_element_keeps_path_info_alive():
    w = Workspace(4, 4, 1.0)
    p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[3, 3]}, unit_costs(w), 1.0)
    ids = to_ids(p)
    ref = weakref.ref(p)
    last = p.path[-1]
    del p
    gc.collect()
    assert ref() is not None
    assert (last.endPointX.id, last.endPointY.id) == ids[-1]
    last.endPointY = Vertex(5)
    assert ref().path[-1].endPointY.id == 5
    del last
    gc.collect()
    assert ref() is None


def test_every_call_returns_a_new_path_info(grid3):
    args = (grid3, Vector2d(0, 1), Vertex(0), {Vertex(8)}, unit_costs(grid3), 1.0)
    p, q = get_path_gbrs(*args), get_path_gbrs(*args)
    assert p is not q and type(p) is PathInfo
    p.path[0].endPointY = Vertex(99)
    assert to_ids(q) == to_ids(get_path_gbrs(*args))


# ---------------------------------------------------------------------------
# Overload selection and argument conversion


def test_vertex_and_edge_goals_select_their_overload():
    # The cheapest arrival at (1, 1) comes from (0, 1); the edge goal demands
    # the arrival from (1, 0), so the two overloads give different routes.
    w = Workspace(3, 3, 1.0)
    cost = unit_costs(w)
    via_side = edge(w, (1, 0), (1, 1))
    vertex_goal = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[1, 1]}, cost, 1.0)
    edge_goal = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {via_side}, cost, 1.0)
    assert coords_of(w, vertex_goal) == [(0, 0), (0, 1), (1, 1)]
    assert coords_of(w, edge_goal) == [(0, 0), (1, 0), (1, 1)]
    assert vertex_goal.cost < edge_goal.cost
    assert_matches_reference(w, Vector2d(0, 1), w[0, 0], {w[1, 1]}, cost, 1.0)
    assert_matches_reference(w, Vector2d(0, 1), w[0, 0], {via_side}, cost, 1.0)


def test_keywords_and_positions_give_the_same_result(grid3):
    w = grid3
    args = (w, Vector2d(1, 1), w[0, 0], {w[2, 2]}, unit_costs(w, 1), 1)
    names = ("workspace", "init_direction", "vs", "ends", "cost", "rotation_penalty")
    expected = outcome_module(*args)
    p = get_path_gbrs(**dict(zip(names, args)))
    assert ("ok", to_ids(p), bits(p.cost)) == expected
    shuffled = dict(zip(reversed(names[2:]), reversed(args[2:])))
    p = get_path_gbrs(args[0], args[1], **shuffled)
    assert ("ok", to_ids(p), bits(p.cost)) == expected


class FloatSub(float):
    pass


class SetSub(set):
    pass


class DictSub(dict):
    pass


@pytest.mark.parametrize(
    "convert_value, penalty",
    [
        (float, 1.0),  # float-only arguments: served without conversion
        (int, 1),
        (int, 1.0),
        (float, 1),
        (FloatSub, FloatSub(1.0)),
        (lambda c: Floaty(float(c)), Floaty(1.0)),
        (lambda c: Floaty(float(c)), True),
        (lambda c: float(c) if c == 3 else int(c), 1.0),  # ints and floats mixed
    ],
    ids=["float", "int", "int-float", "float-int", "float-subclass", "__float__", "bool-penalty", "mixed"],
)
@pytest.mark.parametrize("goal", ["vertex", "edge"])
def test_cost_and_penalty_conversions(convert_value, penalty, goal):
    w = Workspace(4, 4, 1.0)
    base = {e: 3 if (e.endPointX.id * 7 + e.endPointY.id) % 3 == 0 else 1 for e in w.graph.edges}
    cost = {e: convert_value(c) for e, c in base.items()}
    ends = {w[3, 2]} if goal == "vertex" else {edge(w, (3, 1), (3, 2))}
    p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], ends, cost, penalty)
    expected = outcome_reference(w, Vector2d(0, 1), w[0, 0], ends, {e: float(c) for e, c in base.items()}, 1.0)
    assert ("ok", to_ids(p), bits(p.cost)) == expected and p.path


def test_bool_costs_convert(grid3):
    w = grid3
    cost = {e: e.endPointY.id != 4 for e in w.graph.edges}  # entering the centre is free
    p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, cost, False)
    assert p.cost == 3.0 and (1, 4) in to_ids(p)
    assert outcome_module(w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, cost, False) == outcome_reference(
        w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, {e: float(c) for e, c in cost.items()}, 0.0)


def test_subclasses_are_accepted(grid3):
    class VertexSub(Vertex):
        pass

    class EdgeSub(Edge):
        pass

    class VectorSub(Vector2d):
        pass

    w = grid3
    reference = outcome_module(w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, unit_costs(w), 1.0)
    assert outcome_module(w, Vector2d(0, 1), w[0, 0], SetSub({w[2, 2]}), DictSub(unit_costs(w)), 1.0) == reference
    ends = SetSub({edge(w, (2, 1), (2, 2)), edge(w, (1, 2), (2, 2))})
    assert outcome_module(w, Vector2d(0, 1), w[0, 0], ends, DictSub(unit_costs(w)), 1.0) == reference
    assert outcome_module(w, VectorSub(0, 1), VertexSub(0), {VertexSub(8)}, unit_costs(w), 1.0) == reference
    ends = {EdgeSub(Vertex(7), Vertex(8)), EdgeSub(Vertex(5), Vertex(8))}
    cost = {EdgeSub(e.endPointX, e.endPointY): 1.0 for e in w.graph.edges}
    assert outcome_module(w, Vector2d(0, 1), w[0, 0], ends, cost, 1.0) == reference


def test_arguments_are_left_unchanged(grid3):
    w = grid3
    init, vs = Vector2d(0.1, 0.7), w[1, 1]
    ends = {w[2, 2], w[0, 0]}
    cost = unit_costs(w, 1)
    cost_items = list(cost.items())
    get_path_gbrs(w, init, vs, ends, cost, 1)
    assert (init.x, init.y, vs.id) == (0.1, 0.7, 4)
    assert ends == {w[2, 2], w[0, 0]} and list(cost.items()) == cost_items


def test_duplicate_goals_collapse():
    w = Workspace(3, 3, 1.0)
    ends = {Edge(Vertex(0), Vertex(1)), Edge(Vertex(0), Vertex(1))}
    assert len(ends) == 1
    ends = {Edge(Vertex(7), Vertex(8)), Edge(Vertex(5), Vertex(8))}  # same hash, both kept
    assert_matches_reference(w, Vector2d(0, 1), Vertex(0), ends, unit_costs(w), 1.0)


@pytest.fixture
def tiny():
    w = Workspace(1, 2, 1.0)
    return w, {e: 1.0 for e in w.graph.edges}


def _frozen(args):
    args[3] = frozenset(args[3])


def _mutator(index, value):
    def mutate(args):
        args[index] = value

    return mutate


@pytest.mark.parametrize(
    "mutate",
    [
        _mutator(1, (0, 1)),
        _mutator(1, [0.0, 1.0]),
        _frozen,
        lambda a: a.__setitem__(3, list(a[3])),
        lambda a: a.__setitem__(3, tuple(a[3])),
        lambda a: a.__setitem__(3, dict.fromkeys(a[3])),
        _mutator(3, {Vertex(1), Edge(Vertex(0), Vertex(1))}),
        _mutator(3, {Vertex(1), 1}),
        _mutator(3, None),
        _mutator(4, {Vertex(1): 1.0}),
        _mutator(4, {(0, 1): 1.0}),
        lambda a: a.__setitem__(4, {k: "1" for k in a[4]}),
        lambda a: a.__setitem__(4, {k: None for k in a[4]}),
        lambda a: a.__setitem__(4, {k: 10 ** 400 for k in a[4]}),
        lambda a: a.__setitem__(4, {k: -(10 ** 400) for k in a[4]}),
        lambda a: a.__setitem__(4, list(a[4].items())),
        lambda a: a.__setitem__(4, __import__("types").MappingProxyType(a[4])),
        _mutator(4, None),
        _mutator(5, "1"),
        _mutator(5, None),
        _mutator(5, 10 ** 400),
        _mutator(5, 1j),
        _mutator(2, 0),
        _mutator(2, None),
        _mutator(2, Edge(Vertex(0), Vertex(1))),
        _mutator(0, None),
        _mutator(0, Workspace().graph),
    ],
    ids=[
        "init-tuple", "init-list", "ends-frozenset", "ends-list", "ends-tuple", "ends-dict",
        "ends-mixed", "ends-int", "ends-None", "cost-vertex-key", "cost-tuple-key", "cost-str",
        "cost-None-value", "cost-huge-int", "cost-huge-negative-int", "cost-list", "cost-mappingproxy",
        "cost-None", "penalty-str", "penalty-None", "penalty-huge-int", "penalty-complex",
        "vs-int", "vs-None", "vs-edge", "workspace-None", "workspace-graph",
    ],
)
def test_rejected_arguments_list_both_signatures(tiny, mutate):
    w, cost = tiny
    args = [w, Vector2d(0, 1), Vertex(0), {Vertex(1)}, cost, 1.0]
    mutate(args)
    with pytest.raises(TypeError) as info:
        get_path_gbrs(*args)
    assert str(info.value).startswith(TYPE_ERROR_HEAD)


def test_type_error_message_in_full(tiny):
    w, _ = tiny
    with pytest.raises(TypeError) as info:
        get_path_gbrs(w, (0, 1), Vertex(0), set(), {}, 1.0)
    assert str(info.value) == TYPE_ERROR_HEAD + repr(w) + ", (0, 1), <Vertex: 0>, set(), {}, 1.0"
    with pytest.raises(TypeError) as info:
        get_path_gbrs(w, Vector2d(0, 1), vs=Vertex(0), ends=set(), cost={}, penalty=1.0)
    assert str(info.value) == (
        TYPE_ERROR_HEAD + repr(w) + ", <Vector2d: 0.000000, 1.000000>; "
        "kwargs: vs=<Vertex: 0>, ends=set(), cost={}, penalty=1.0"
    )


@pytest.mark.parametrize("count", [0, 5, 7])
def test_wrong_argument_count(tiny, count):
    w, cost = tiny
    args = [w, Vector2d(0, 1), Vertex(0), {Vertex(1)}, cost, 1.0, 1.0][:count]
    with pytest.raises(TypeError) as info:
        get_path_gbrs(*args)
    assert str(info.value).startswith(TYPE_ERROR_HEAD)


def test_large_int_cost_rounds_like_python(grid3):
    w = grid3
    cost = unit_costs(w, 2 ** 53 + 1)
    p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(1)}, cost, 0)
    assert bits(p.cost) == bits(float(2 ** 53 + 1))


# ---------------------------------------------------------------------------
# Seeded random comparison with the reference model

DIRECTIONS = [
    (0.0, 1.0), (1.0, 0.0), (0.0, -1.0), (-1.0, 0.0),
    (1.0, 1.0), (-1.0, 1.0), (1.0, -1.0), (-2.0, -2.0),
    (0.1, 0.7), (-0.3, 0.1), (0.7, -0.2), (1e-3, 5.0), (3.0, 0.25),
]


def _random_direction(rng):
    if rng.random() < 0.8:
        return Vector2d(*rng.choice(DIRECTIONS))
    return Vector2d(rng.uniform(-2, 2), rng.uniform(-2, 2))


def _random_costs(rng, edges, mode):
    if mode == "unit-int":
        return {e: 1 for e in edges}
    if mode == "unit-float":
        return {e: 1.0 for e in edges}
    if mode == "small-int":
        return {e: rng.randint(1, 3) for e in edges}
    if mode == "few-floats":
        return {e: rng.choice([0.5, 1.0, 1.5, 2.25]) for e in edges}
    if mode == "uniform":
        return {e: rng.uniform(0.1, 4.0) for e in edges}
    return {e: rng.choice([1, 2, 1.0, 0.1, 0.7, 2 ** 53 + 1 if rng.random() < 0.01 else 3]) for e in edges}


def _random_goals(rng, w, vs, kinds):
    vertices = sorted(v.id for v in w.graph.vertices)
    edges = sorted((e.endPointX.id, e.endPointY.id) for e in w.graph.edges)
    count = rng.choice([0, 1, 1, 1, 2, 3])
    if kinds == "vertex" or not edges:
        pool = vertices or [vs.id]
        ends = {Vertex(rng.choice(pool)) for _ in range(count)}
        if rng.random() < 0.05:
            ends.add(Vertex(vs.id))
        if rng.random() < 0.05:
            ends.add(Vertex(10 ** 6))  # never reached
        return ends
    ends = {Edge(Vertex(a), Vertex(b)) for a, b in (rng.choice(edges) for _ in range(count))}
    if rng.random() < 0.05:
        ends.add(Edge(Vertex(-1), vs))
    if rng.random() < 0.05:
        ends.add(Edge(Vertex(vs.id), Vertex(vs.id)))  # not in the grid
    return ends


def _grid_case(rng):
    n, m = rng.randint(1, 12), rng.randint(1, 12)
    w = Workspace(n, m, 1.0)
    obstacle_rate = rng.choice([0.0, 0.0, 0.1, 0.2, 0.35])
    cells = list(range(n * m))
    vs = Vertex(rng.choice(cells))
    for vid in cells:
        if vid != vs.id and rng.random() < obstacle_rate:
            w.graph.remove(Vertex(vid))
    if rng.random() < 0.03:
        w.graph.remove(Vertex(vs.id))  # the start keeps its coordinate
    cost = _random_costs(rng, w.graph.edges, rng.choice(
        ["unit-int", "unit-float", "small-int", "few-floats", "uniform", "mixed"]))
    penalty = rng.choice([0, 0.0, 1, 1.0, 0.5, 2.0, 1.25, rng.uniform(0.0, 3.0)])
    ends = _random_goals(rng, w, vs, rng.choice(["vertex", "edge"]))
    return w, _random_direction(rng), vs, ends, cost, penalty


def _degenerate_case(rng):
    w, init, vs, ends, cost, penalty = _grid_case(rng)
    trouble = rng.choice(["zero-direction", "nan-cost", "self-loops", "penalty", "odd-costs", "mixed"])
    if trouble in ("zero-direction", "mixed"):
        init = Vector2d(0.0, rng.choice([0.0, -0.0]))
    if trouble in ("nan-cost", "mixed") and cost:
        for e in rng.sample(sorted(cost, key=lambda e: (e.endPointX.id, e.endPointY.id)), min(3, len(cost))):
            cost[e] = math.nan
    if trouble in ("self-loops", "mixed"):
        for v in rng.sample(sorted(x.id for x in w.graph.vertices), min(4, len(w.graph.vertices))):
            loop = Edge(Vertex(v), Vertex(v))
            w.graph.insert(loop)  # a zero-length move: its turn angle is NaN
            cost[loop] = rng.choice([0.0, 1.0, 0.5])
    if trouble == "penalty":
        penalty = rng.choice([-1.0, -0.0, math.inf, math.nan, 1e308])
    if trouble == "odd-costs":
        for e in cost:
            cost[e] = rng.choice([-1.0, 0.0, -0.0, 1.0, math.inf, 1e-300])
    return w, init, vs, ends, cost, penalty


def _irregular_case(rng):
    """Arbitrary ids (including -1), coordinates and directed edges."""
    w = Workspace()
    ids = rng.sample(range(-3, 40), rng.randint(2, 25))
    for vid in ids:
        if rng.random() < 0.97:
            scale = rng.choice([1.0, 0.1, 1e-3, 37.5])
            w[Vertex(vid)] = Vector2d(round(rng.uniform(-5, 5), rng.choice([0, 1, 3, 17])) * scale,
                                      round(rng.uniform(-5, 5), rng.choice([0, 1, 3, 17])) * scale)
    density = rng.uniform(0.05, 0.4)
    for a in ids:
        for b in ids:
            if rng.random() < density:
                w.graph.insert(Edge(Vertex(a), Vertex(b)))
    cost = {e: rng.choice([1.0, 1, 0.5, rng.uniform(0, 3)]) for e in w.graph.edges if rng.random() < 0.99}
    vs = Vertex(rng.choice(ids))
    ends = _random_goals(rng, w, vs, rng.choice(["vertex", "edge"]))
    return w, _random_direction(rng), vs, ends, cost, rng.choice([0, 1.0, 0.75, 3])


def _random_case(seed):
    rng = random.Random(seed)
    kind = rng.random()
    if kind < 0.7:
        return _grid_case(rng)
    if kind < 0.87:
        return _degenerate_case(rng)
    return _irregular_case(rng)


@pytest.mark.parametrize("seed", range(400))
def test_random_cases_match_reference_bit_for_bit(seed):
    args = _random_case(seed)
    expected = outcome_reference(*args)
    assert outcome_module(*args) == expected


def test_random_cases_cover_the_interesting_outcomes():
    """Guards the generator: the seeds above must reach every kind of result."""
    seen = set()
    for seed in range(400):
        w, init, vs, ends, cost, penalty = args = _random_case(seed)
        result = outcome_reference(*args)
        if result[0] == "KeyError":
            seen.add("error")
            continue
        _, path, cost_bits = result
        seen.add("nan" if cost_bits == b"NaN" else "path" if path else "empty")
        if path and len(path) >= 10:
            seen.add("long")
        if any(isinstance(e, Edge) for e in ends) and path:
            seen.add("edge-goal")
        if init.x == 0 and init.y == 0:
            seen.add("zero-direction")
    assert seen >= {"error", "nan", "path", "empty", "long", "edge-goal", "zero-direction"}
