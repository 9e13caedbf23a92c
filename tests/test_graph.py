import random
from collections import defaultdict

import pytest

from dorvanel.workspace import Graph, Vertex

from conftest import E, pairs


def ids(vertices):
    return {v.id for v in vertices}


def state(g, probe):
    """Everything observable about `g` for the vertex ids in `probe`."""
    return (
        ids(g.vertices),
        pairs(g.edges),
        {i: ids(g.get_dt_successors(Vertex(i))) for i in probe},
        {i: ids(g.get_dt_predecessors(Vertex(i))) for i in probe},
    )


@pytest.fixture
def triangle():
    """Edges 1->2, 1->3, 3->2 (the example graph of the docstrings)."""
    g = Graph()
    for a, b in [(1, 2), (1, 3), (3, 2)]:
        g.insert(E(a, b))
    return g


# --- insert / remove / exists ------------------------------------------------


def test_insert_edge_adds_both_endpoints_and_indexes():
    g = Graph()
    g.insert(E(1, 2))
    assert ids(g.vertices) == {1, 2}
    assert pairs(g.edges) == {(1, 2)}
    assert ids(g.get_dt_successors(Vertex(1))) == {2}
    assert ids(g.get_dt_predecessors(Vertex(2))) == {1}
    assert g.get_dt_successors(Vertex(2)) == set()
    assert g.get_dt_predecessors(Vertex(1)) == set()
    assert g.exists(E(1, 2)) is True
    assert g.exists(E(2, 1)) is False


def test_insert_is_idempotent():
    g = Graph()
    g.insert(Vertex(1))
    g.insert(Vertex(1))
    g.insert(E(1, 2))
    g.insert(E(1, 2))
    g.insert(Vertex(2))
    assert ids(g.vertices) == {1, 2}
    assert pairs(g.edges) == {(1, 2)}
    assert ids(g.get_dt_successors(Vertex(1))) == {2}


def test_lone_vertex_has_no_neighbours():
    g = Graph()
    g.insert(Vertex(5))
    assert g.exists(Vertex(5)) is True
    assert g.edges == set()
    assert g.get_dt_successors(Vertex(5)) == set()
    assert g.get_dt_predecessors(Vertex(5)) == set()


def test_remove_edge_keeps_endpoints():
    g = Graph()
    g.insert(E(1, 2))
    g.insert(E(2, 1))
    g.remove(E(1, 2))
    assert ids(g.vertices) == {1, 2}
    assert pairs(g.edges) == {(2, 1)}
    assert g.get_dt_successors(Vertex(1)) == set()
    assert g.get_dt_predecessors(Vertex(2)) == set()
    assert ids(g.get_dt_successors(Vertex(2))) == {1}
    g.remove(E(1, 2))  # again: nothing changes
    assert state(g, range(3)) == ({1, 2}, {(2, 1)}, {0: set(), 1: set(), 2: {1}},
                                  {0: set(), 1: {2}, 2: set()})


@pytest.mark.parametrize("item", [Vertex(9), E(9, 1), E(1, 9), E(2, 1)])
def test_absent_items_are_no_errors(triangle, item):
    before = state(triangle, range(10))
    assert triangle.exists(item) is False
    triangle.remove(item)
    assert state(triangle, range(10)) == before


def test_never_inserted_vertex_has_empty_neighbour_sets(triangle):
    assert triangle.get_dt_successors(Vertex(7)) == set()
    assert triangle.get_dt_predecessors(Vertex(-7)) == set()


def test_remove_source_vertex(triangle):
    triangle.remove(Vertex(1))
    assert triangle.exists(Vertex(1)) is False
    assert pairs(triangle.edges) == {(3, 2)}
    assert ids(triangle.get_dt_predecessors(Vertex(2))) == {3}
    assert triangle.get_dt_predecessors(Vertex(3)) == set()
    assert triangle.get_dt_successors(Vertex(1)) == set()


def test_remove_vertex_also_removes_edges_entering_it(triangle):
    triangle.remove(Vertex(2))
    assert ids(triangle.vertices) == {1, 3}
    assert pairs(triangle.edges) == {(1, 3)}
    assert ids(triangle.get_dt_successors(Vertex(1))) == {3}
    assert triangle.get_dt_successors(Vertex(3)) == set()
    assert triangle.get_dt_predecessors(Vertex(2)) == set()
    assert not triangle.exists(E(1, 2)) and not triangle.exists(E(3, 2))
    # No edge of the graph touches a vertex outside `vertices`.
    vs = ids(triangle.vertices)
    assert all(a in vs and b in vs for a, b in pairs(triangle.edges))
    # Re-inserting the vertex brings none of its old edges back.
    triangle.insert(Vertex(2))
    assert triangle.get_dt_predecessors(Vertex(2)) == set()
    assert pairs(triangle.edges) == {(1, 3)}


def test_self_loop():
    g = Graph()
    g.insert(E(4, 4))
    g.insert(E(4, 5))
    assert ids(g.get_dt_successors(Vertex(4))) == {4, 5}
    assert ids(g.get_dt_predecessors(Vertex(4))) == {4}
    g.remove(E(4, 4))
    assert ids(g.vertices) == {4, 5}
    assert ids(g.get_dt_successors(Vertex(4))) == {5}
    assert g.get_dt_predecessors(Vertex(4)) == set()
    g.insert(E(4, 4))
    g.insert(E(5, 4))
    g.remove(Vertex(4))
    assert ids(g.vertices) == {5}
    assert g.edges == set()
    assert g.get_dt_successors(Vertex(4)) == set()
    assert g.get_dt_predecessors(Vertex(4)) == set()
    assert g.get_dt_successors(Vertex(5)) == set()
    assert g.get_dt_predecessors(Vertex(5)) == set()


def test_negative_and_extreme_ids():
    g = Graph()
    lo, hi = -(2**31), 2**31 - 1
    g.insert(E(lo, hi))
    g.insert(E(-1, lo))
    assert ids(g.vertices) == {lo, hi, -1}
    assert ids(g.get_dt_predecessors(Vertex(lo))) == {-1}
    assert ids(g.get_dt_successors(Vertex(lo))) == {hi}
    g.remove(Vertex(lo))
    assert ids(g.vertices) == {hi, -1}
    assert g.edges == set()


# --- returned sets are copies --------------------------------------------------


@pytest.mark.parametrize(
    "read",
    [
        lambda g: g.vertices,
        lambda g: g.edges,
        lambda g: g.get_dt_successors(Vertex(1)),
        lambda g: g.get_dt_predecessors(Vertex(2)),
    ],
    ids=["vertices", "edges", "successors", "predecessors"],
)
def test_returned_sets_are_independent(triangle, read):
    s = read(triangle)
    kept = set(s)
    s.clear()
    assert read(triangle) == kept
    # A set read earlier keeps its elements when the graph changes later.
    s = read(triangle)
    triangle.remove(Vertex(1))
    triangle.remove(Vertex(2))
    assert s == kept


def test_edge_taken_from_edges_is_a_copy(triangle):
    before = state(triangle, range(4))
    for e in triangle.edges:
        e.endPointX = Vertex(99)
        e.endPointY.__init__(98)  # re-init is a no-op; still must not reach the graph
    assert state(triangle, range(4)) == before
    assert not triangle.exists(E(99, 2))


def test_container_properties_are_read_only(triangle):
    with pytest.raises(AttributeError):
        triangle.vertices = set()
    with pytest.raises(AttributeError):
        triangle.edges = set()
    with pytest.raises(AttributeError):
        del triangle.edges


# --- keyword and argument rules ------------------------------------------------


def test_edge_overloads_take_item_keyword():
    g = Graph()
    g.insert(item=E(1, 2))
    assert pairs(g.edges) == {(1, 2)}
    g.remove(item=E(1, 2))
    assert g.edges == set() and ids(g.vertices) == {1, 2}


@pytest.mark.parametrize(
    "call",
    [
        lambda g: g.insert(item=Vertex(1)),
        lambda g: g.remove(item=Vertex(1)),
        lambda g: g.exists(item=Vertex(1)),
        lambda g: g.exists(item=E(1, 2)),
        lambda g: g.get_dt_successors(v=Vertex(1)),
        lambda g: g.get_dt_predecessors(v=Vertex(1)),
        lambda g: g.insert(e=E(1, 2)),
        lambda g: g.insert(1),
        lambda g: g.insert(None),
        lambda g: g.insert((1, 2)),
        lambda g: g.insert(),
        lambda g: g.insert(E(3, 4), E(5, 6)),
        lambda g: g.remove(1),
        lambda g: g.exists(1),
        lambda g: g.get_dt_successors(1),
        lambda g: g.get_dt_predecessors(E(1, 2)),
    ],
)
def test_unmatched_arguments_raise_type_error_and_change_nothing(triangle, call):
    before = state(triangle, range(7))
    with pytest.raises(TypeError, match=r"incompatible function arguments"):
        call(triangle)
    assert state(triangle, range(7)) == before


def test_type_error_lists_overloads_with_set_result_type():
    with pytest.raises(TypeError) as info:
        Graph().get_dt_successors(v=Vertex(1))
    lines = str(info.value).split("\n")
    assert lines[0] == (
        "get_dt_successors(): incompatible function arguments. "
        "The following argument types are supported:"
    )
    assert lines[1] == (
        "    1. (self: dorvanel.workspace.Graph, arg0: dorvanel.workspace.Vertex)"
        " -> Set[dorvanel.workspace.Vertex]"
    )
    assert lines[2] == ""
    assert lines[3].startswith("Invoked with: <dorvanel.workspace.Graph object at ")
    assert lines[3].endswith("; kwargs: v=<Vertex: 1>")
    with pytest.raises(TypeError) as info:
        Graph().insert(item=Vertex(1))
    assert str(info.value).split("\n")[1:3] == [
        "    1. (self: dorvanel.workspace.Graph, item: dorvanel.workspace.Edge) -> None",
        "    2. (self: dorvanel.workspace.Graph, arg0: dorvanel.workspace.Vertex) -> None",
    ]


# --- randomised comparison with a plain model -------------------------------------


class Model:
    def __init__(self):
        self.vertices = set()
        self.edges = set()

    def insert_vertex(self, v):
        self.vertices.add(v)

    def insert_edge(self, a, b):
        self.edges.add((a, b))
        self.vertices |= {a, b}

    def remove_vertex(self, v):
        self.vertices.discard(v)
        self.edges = {e for e in self.edges if v not in e}

    def remove_edge(self, a, b):
        self.edges.discard((a, b))

    def state(self, probe):
        succ, pred = defaultdict(set), defaultdict(set)
        for a, b in self.edges:
            succ[a].add(b)
            pred[b].add(a)
        return (
            set(self.vertices),
            set(self.edges),
            {i: succ.get(i, set()) for i in probe},
            {i: pred.get(i, set()) for i in probe},
        )


def apply_edit(g, model, op, a, b):
    """Applies one insert or removal of a vertex or edge to the graph and the model."""
    if op == "iv":
        g.insert(Vertex(a))
        model.insert_vertex(a)
    elif op == "ie":
        g.insert(E(a, b))
        model.insert_edge(a, b)
    elif op == "rv":
        g.remove(Vertex(a))
        model.remove_vertex(a)
    else:
        g.remove(E(a, b))
        model.remove_edge(a, b)


@pytest.mark.parametrize("seed", range(8))
def test_random_edits_match_model(seed):
    rng = random.Random(seed)
    probe = range(-4, 5)
    g, model = Graph(), Model()
    for step in range(300):
        op = rng.choice(["iv", "ie", "ie", "rv", "re", "re"])
        a, b = rng.choice(probe), rng.choice(probe)
        apply_edit(g, model, op, a, b)
        assert state(g, probe) == model.state(probe), (seed, step, op, a, b)
        assert g.exists(Vertex(a)) == (a in model.vertices)
        assert g.exists(E(a, b)) == ((a, b) in model.edges)


@pytest.mark.parametrize("seed", range(2))
def test_random_edits_of_large_graph_match_model(seed):
    # Thousands of vertices and edges inserted in random order, so the ordered
    # sets grow, split, shrink and empty out in the middle as well as at the ends.
    rng = random.Random(1000 + seed)
    g, model = Graph(), Model()
    touched = set()
    for step in range(6000):
        op = rng.choices(["iv", "ie", "rv", "re"], weights=[3, 6, 1, 2])[0]
        if step >= 4500:  # then mostly removals
            op = rng.choice(["rv", "rv", "re"])
            a = rng.choice(sorted(model.vertices)) if model.vertices else 0
        else:
            a = rng.randrange(-1500, 1500)
        b = a + rng.randrange(-3, 4)
        if op == "re" and model.edges and rng.random() < 0.7:
            a, b = rng.choice(sorted(model.edges))
        apply_edit(g, model, op, a, b)
        touched |= {a, b}
        assert g.exists(Vertex(a)) == (a in model.vertices)
        assert g.exists(E(a, b)) == ((a, b) in model.edges)
        if step % 250 == 249:
            assert state(g, touched) == model.state(touched), (seed, step)
            touched.clear()
    assert state(g, touched) == model.state(touched)
    # Drain what is left in random order: whole chunks empty out mid-set.
    rest = sorted(model.vertices)
    rng.shuffle(rest)
    for k, v in enumerate(rest):
        g.remove(Vertex(v))
        model.remove_vertex(v)
        if k % 200 == 0:
            assert state(g, rest[k:k + 50]) == model.state(rest[k:k + 50])
    assert g.vertices == set() and g.edges == set()
