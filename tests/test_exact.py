"""dorvanel_tools.exact_route, the true optimum, against a plain state-space search and against the module."""

import heapq
import itertools
import math
import os
import random
import subprocess
import sys

import pytest

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from dorvanel_tools import check_costs, edge_lengths, exact_route
from dorvanel_tools.layout import carved_workspace

pytest.importorskip("scipy", reason="expected without the tools extra: scipy is not installed")


def turn(w, a, b):
    return w[a.endPointY] - w[a.endPointX], w[b.endPointY] - w[b.endPointX]


def reference_optimum(w, heading, vs, ends, cost, penalty):
    """Dijkstra over states (vertex, arriving edge) with heapq: the optimum, written as plainly as possible."""
    if any(isinstance(g, Vertex) and g == vs for g in ends):
        return 0.0
    goal_vertices = {g.id for g in ends if isinstance(g, Vertex)}
    goal_edges = {(g.endPointX.id, g.endPointY.id) for g in ends if isinstance(g, Edge)}
    out = {}
    for e in w.graph.edges:
        out.setdefault(e.endPointX.id, []).append(e)
    best = {}
    queue = []
    tie = itertools.count()  # edges do not order: equal costs pop in push order
    for e in out.get(vs.id, []):
        d = w[e.endPointY] - w[e.endPointX]
        heapq.heappush(queue, (penalty * heading.get_angle_df(d) + cost[e], next(tie), e))
    while queue:
        d, _, e = heapq.heappop(queue)
        x, y = e.endPointX.id, e.endPointY.id
        if (x, y) in best:
            continue
        best[x, y] = d
        if y in goal_vertices or (x, y) in goal_edges:
            return d
        for s in out.get(y, []):
            if (s.endPointX.id, s.endPointY.id) not in best:
                before, after = turn(w, e, s)
                heapq.heappush(queue, (d + penalty * before.get_angle_df(after) + cost[s], next(tie), s))
    return math.inf


def path_cost(w, heading, path, cost, penalty):
    total, previous = 0.0, heading
    for e in path:
        d = w[e.endPointY] - w[e.endPointX]
        total += penalty * previous.get_angle_df(d) + cost[e]
        previous = d
    return total


def random_floor(seed, moves):
    rng = random.Random(seed)
    rows, cols = rng.randint(2, 6), rng.randint(2, 6)
    blocked = [(i, j) for i in range(rows) for j in range(cols) if rng.random() < 0.2]
    w = carved_workspace(rows, cols, blocked, moves=moves)
    lengths = edge_lengths(w)
    cost = {e: length * rng.choice([1.0, 1.0, 2.0, 3.0, rng.uniform(0.1, 3)]) for e, length in lengths.items()}
    return rng, w, cost


@pytest.mark.parametrize("moves", [4, 8])
@pytest.mark.parametrize("seed", range(12))
def test_exact_route_is_the_optimum_and_never_above_the_module(seed, moves):
    rng, w, cost = random_floor(seed, moves)
    vertices = sorted(w.graph.vertices, key=lambda v: v.id)
    edges = sorted(w.graph.edges, key=lambda e: (e.endPointX.id, e.endPointY.id))
    if len(vertices) < 2 or not edges:
        pytest.skip("the random floor has nothing to route on")
    for _ in range(6):
        penalty = rng.choice([0.0, 0.0, 0.5, 1.0, 3.0])
        heading = Vector2d(*rng.choice([(0, 1), (1, 0), (-1, 0), (0, -1), (1, 1)]))
        vs = rng.choice(vertices)
        ends = set(rng.sample(vertices, 2)) if rng.random() < 0.6 else set(rng.sample(edges, min(2, len(edges))))
        best = exact_route(w, heading, vs, ends, cost, penalty)
        expected = reference_optimum(w, heading, vs, ends, cost, penalty)
        assert best.cost == pytest.approx(expected, rel=1e-12)
        if math.isfinite(best.cost):
            # The path is a route from vs to a goal, and it costs what it says.
            assert path_cost(w, heading, best.path, cost, penalty) == pytest.approx(best.cost, rel=1e-12)
            if best.path:
                assert best.path[0].endPointX == vs
                last = best.path[-1]
                assert last.endPointY in ends or last in ends
        module = get_path_gbrs(w, heading, vs, ends, cost, penalty)
        if module.path:
            assert best.cost <= module.cost * (1 + 1e-12)
            if penalty == 0:
                assert best.cost == pytest.approx(module.cost, rel=1e-12)
        elif math.isfinite(best.cost):
            assert best.cost == 0.0  # the module's empty route: the start is a goal


def test_first_generation_hides_the_cheaper_route():
    w = Workspace(3, 3, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    cost[Edge(w[0, 0], w[1, 0])] = cost[Edge(w[0, 1], w[0, 2])] = 3.0
    args = (w, Vector2d(1, 0), w[0, 0], {w[1, 2]}, cost, 1.0)
    assert get_path_gbrs(*args).cost == 7.71238898038469
    best = exact_route(*args)
    assert best.cost == pytest.approx(6.570796326794897, rel=1e-15)
    assert [(w[e.endPointY].x, w[e.endPointY].y) for e in best.path] == [(1, 0), (1, 1), (1, 2)]


@pytest.mark.parametrize("ends, expected", [
    (lambda w: {w[0, 0]}, 0.0),  # the start is a goal
    (lambda w: {Edge(Vertex(-1), w[0, 0])}, 0.0),  # the start's own arrival
    (lambda w: {w[1, 1]}, math.inf),  # cut off
    (lambda w: set(), math.inf),
])
def test_exact_route_without_moves(ends, expected):
    w = carved_workspace(2, 2, [(0, 1), (1, 0)])
    best = exact_route(w, Vector2d(0, 1), w[0, 0], ends(w), edge_lengths(w), 1.0)
    assert (best.path, best.cost) == ([], expected)


@pytest.mark.parametrize("bad, message", [
    (math.nan, "the cost is NaN"),
    (-1.0, "is negative"),
    (math.inf, "the cost is infinite"),
    ("1", "is not a number"),
])
def test_check_costs_names_the_bad_entry(bad, message):
    w = Workspace(2, 2, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    check_costs(cost)
    cost[Edge(w[0, 0], w[0, 1])] = bad
    with pytest.raises(ValueError, match=r"1 bad cost entry: <Edge: 0, 1>: .*" + message):
        check_costs(cost)
    with pytest.raises(ValueError, match="bad cost entry"):
        exact_route(w, Vector2d(0, 1), w[0, 0], {w[1, 1]}, cost, 1.0)


def test_check_costs_counts_what_it_does_not_name():
    w = Workspace(3, 3, 1.0)
    with pytest.raises(ValueError, match=r"^24 bad cost entries: .*; and 19 more$"):
        check_costs({e: -1 for e in w.graph.edges})


@pytest.mark.parametrize("penalty", [-1.0, math.nan])
def test_exact_route_refuses_a_penalty_dijkstra_cannot_use(penalty):
    w = Workspace(2, 2, 1.0)
    with pytest.raises(ValueError, match="rotation penalty"):
        exact_route(w, Vector2d(0, 1), w[0, 0], {w[1, 1]}, edge_lengths(w), penalty)


@pytest.mark.parametrize("hidden, statement", [
    ("scipy", "from dorvanel.workspace import *; from dorvanel_tools import exact_route; "
              "w = Workspace(2, 2, 1.0); exact_route(w, Vector2d(0, 1), w[0, 0], {w[1, 1]}, {}, 1.0)"),
    ("numpy", "import dorvanel_tools.floors"),
    ("matplotlib", "import dorvanel_tools.plot"),
    ("distributed", "import dorvanel_tools.fleet_dask"),
])
def test_a_missing_optional_dependency_names_the_extra(tmp_path, hidden, statement):
    shim = tmp_path / hidden
    shim.mkdir()
    (shim / "__init__.py").write_text(f'raise ModuleNotFoundError("No module named {hidden!r}", name={hidden!r})\n')
    probe = f"try:\n    {statement}\nexcept ImportError as exc:\n    print(exc)\n"
    result = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, cwd=tmp_path,
                            env=dict(os.environ, PYTHONPATH=str(tmp_path)))
    assert result.returncode == 0, result.stderr
    assert hidden in result.stdout
    if hidden == "distributed" and sys.version_info < (3, 9):
        # The extra leaves it out there: no extra to name.
        assert "Python 3.9 or newer" in result.stdout
    else:
        assert "'tools' extra: pip install 'dorvanel[tools]'" in result.stdout
