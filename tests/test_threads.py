"""Several Python threads searching at once get exactly the single-threaded
results. The search keeps one node pool for the whole module; it is safe
because every call holds the interpreter lock from argument conversion to
result. The threads switch as often as the interpreter allows, and some cost
values are objects whose conversion sleeps, so that other threads run whole
searches while one call is half-way through reading its arguments.
"""

import random
import sys
import threading
import time

import pytest

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from conftest import bits


class SleepyCost:
    """A cost whose conversion lets other threads run."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        time.sleep(0)
        return self.value


def make_queries(w, seed, count):
    """Searches on `w` with varied starts, goals, headings, penalties and costs."""
    rng = random.Random(seed)
    vertices = sorted(v.id for v in w.graph.vertices)
    edges = sorted(w.graph.edges, key=lambda e: (e.endPointX.id, e.endPointY.id))
    queries = []
    for k in range(count):
        cost = {e: rng.choice([1.0, 1.0, 2.0, 0.5, 3]) for e in edges}
        if k % 3 == 0:
            for e in rng.sample(edges, 3):
                cost[e] = SleepyCost(rng.choice([1.0, 4.0]))
        if k % 2:
            ends = {Vertex(rng.choice(vertices)) for _ in range(rng.randint(1, 2))}
        else:
            ends = {Edge(Vertex(e.endPointX.id), Vertex(e.endPointY.id)) for e in rng.sample(edges, 2)}
        direction = Vector2d(*rng.choice([(0, 1), (1, 0), (-1, 0), (1, 1), (0.3, -2.0)]))
        penalty = rng.choice([0.0, 1.0, 0.5, 2.5])
        queries.append((w, direction, Vertex(rng.choice(vertices)), ends, cost, penalty))
    return queries


def run(query):
    p = get_path_gbrs(*query)
    return [(e.endPointX.id, e.endPointY.id) for e in p.path], bits(p.cost)


def floor(n, m, seed):
    """An n x m grid with some cells taken out."""
    rng = random.Random(seed)
    w = Workspace(n, m, 1.0)
    for vid in rng.sample(range(n * m), n * m // 8):
        w.graph.remove(Vertex(vid))
    return w


@pytest.fixture
def fast_switching():
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(old)


def test_threads_get_the_single_threaded_results(fast_switching):
    shared = floor(14, 17, seed=1)
    # Own floors of different sizes: the pool is grown by whichever thread
    # needs more, while the others use it.
    own = [floor(5 + 7 * t, 9 + 3 * t, seed=10 + t) for t in range(4)]
    work = []
    for t in range(4):
        queries = make_queries(shared, seed=100 + t, count=12) + make_queries(own[t], seed=200 + t, count=12)
        random.Random(t).shuffle(queries)
        work.append(queries)
    expected = [[run(q) for q in queries] for queries in work]
    assert sum(len(path) > 0 for per_thread in expected for path, _ in per_thread) > 40

    rounds = 4
    results = [[] for _ in work]
    errors = []
    log = []  # (thread, "begin" or "end") of every call, in the order they happened
    start = threading.Barrier(len(work))

    def logged(t, query):
        log.append((t, "begin"))
        result = run(query)
        log.append((t, "end"))
        return result

    def worker(t):
        try:
            start.wait()
            for _ in range(rounds):
                results[t].append([logged(t, q) for q in work[t]])
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(len(work))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=300)
    assert not any(thread.is_alive() for thread in threads)
    assert not errors, errors
    for t in range(len(work)):
        assert results[t] == [expected[t]] * rounds
    # The calls did overlap: other threads finished searches while a call was
    # between its begin and its end.
    open_calls, overlaps = set(), 0
    for t, event in log:
        if event == "begin":
            open_calls.add(t)
        else:
            open_calls.discard(t)
            overlaps += bool(open_calls)
    assert overlaps > 10
