"""dorvanel_tools.GridPlanner, the native exact planner: its optimum against a plain search over
states written here and against the scipy reference, its distance fields, its batches on threads,
its refusals of bad arrays, and Ctrl-C and exhausted memory during a long call."""

import heapq
import math
import textwrap

import pytest

np = pytest.importorskip("numpy", reason="expected without the tools extra: numpy is not installed")

from dorvanel.algorithms import get_path_gbrs  # noqa: E402
from dorvanel.workspace import Edge, Vector2d  # noqa: E402

from conftest import not_under_sanitizers  # noqa: E402
from dorvanel_tools.floors import occupancy_workspace  # noqa: E402
from dorvanel_tools.grid import GridPlanner  # noqa: E402
from test_interrupts import run_child  # noqa: E402

SQRT2 = math.sqrt(2.0)


def close(a, b, tolerance=1e-9):
    if math.isinf(a) or math.isinf(b):
        return a == b
    return abs(a - b) <= tolerance * max(1.0, abs(b))


def angle(a, b):
    return Vector2d(*a).get_angle_df(Vector2d(*b))


def move_costs(free, moves, kind, rng):
    """The planner's ``costs`` argument of each kind, and the same costs per move as a dict
    {(cell, heading): cost} for the references."""
    headings = GridPlanner(free, moves=moves).headings
    rows, cols = free.shape
    entering = rng.uniform(1, 3, free.shape)
    per_move = rng.uniform(0.5, 2, free.shape + (moves,))
    given = {"scalar": 1.5, "entering": entering, "per move": per_move}[kind]
    table = {}
    for r, c in np.argwhere(free).tolist():
        for k, (dr, dc) in enumerate(headings):
            tr, tc = r + dr, c + dc
            inside = 0 <= tr < rows and 0 <= tc < cols
            if not inside or not free[tr, tc] or (dr and dc and not (free[tr, c] and free[r, tc])):
                continue
            length = SQRT2 if dr and dc else 1.0
            table[(r, c), k] = {"scalar": 1.5 * length, "entering": entering[tr, tc] * length,
                                "per move": per_move[r, c, k]}[kind]
    return given, headings, table


def plain_optimum(headings, table, penalty, start, heading, goal, goal_heading):
    """Dijkstra over (cell, heading) states with heapq, written as plainly as possible."""
    first = (start, headings.index(heading))
    done, queue = set(), [(0.0, first)]
    while queue:
        cost, (cell, k) = heapq.heappop(queue)
        if (cell, k) in done:
            continue
        done.add((cell, k))
        if cell == goal and (goal_heading is None or headings[k] == goal_heading):
            return cost
        for j, (dr, dc) in enumerate(headings):
            move = table.get((cell, j))
            if move is not None:
                nxt = ((cell[0] + dr, cell[1] + dc), j)
                heapq.heappush(queue, (cost + (move + penalty * angle(headings[k], headings[j])), nxt))
    return math.inf


def cost_along(headings, table, penalty, heading, cells):
    total, facing = 0.0, heading
    for (r, c), (tr, tc) in zip(cells, cells[1:]):
        step = (tr - r, tc - c)
        total += table[(r, c), headings.index(step)] + penalty * angle(facing, step)
        facing = step
    return total


CASES = [(moves, kind, penalty) for moves in (4, 8) for kind in ("scalar", "entering", "per move")
         for penalty in (0.0, 0.5, 2.0)]


@pytest.mark.parametrize("moves, kind, penalty", CASES)
def test_routes_are_the_optimum(moves, kind, penalty):
    """Every route, with any goal or with a goal heading, costs what a plain search finds, costs
    that along its cells, equals the scipy reference and is never above the module's search."""
    from dorvanel_tools.exact import ExactRouter

    rng = np.random.default_rng(moves * 100 + len(kind) * 10 + int(penalty * 2))
    free = rng.random((7, 9)) > 0.2
    costs, headings, table = move_costs(free, moves, kind, rng)
    planner = GridPlanner(free, moves=moves, costs=costs)
    w = occupancy_workspace(free, moves=moves)
    edge_cost = {e: table[(int(w[e.endPointX].x), int(w[e.endPointX].y)),
                          headings.index((int(w[e.endPointY].x - w[e.endPointX].x),
                                          int(w[e.endPointY].y - w[e.endPointX].y)))]
                 for e in w.graph.edges}
    reference = ExactRouter(w, edge_cost, penalty)
    cells = [tuple(c) for c in np.argwhere(free).tolist()]
    for trial in range(16):
        start, goal = (cells[i] for i in rng.integers(len(cells), size=2))
        heading = headings[rng.integers(moves)]
        goal_heading = headings[rng.integers(moves)] if trial % 4 == 0 else None
        route = planner.route(start, heading, goal, penalty, goal_heading)
        best = plain_optimum(headings, table, penalty, start, heading, goal, goal_heading)
        assert close(route.cost, best, 1e-12), (start, heading, goal, goal_heading)
        if math.isinf(best):
            assert route.cells.shape == (0, 2)
            continue
        path = [tuple(c) for c in route.cells.tolist()]
        assert path[0] == start and path[-1] == goal
        assert close(cost_along(headings, table, penalty, heading, path), route.cost, 1e-12)
        if start == goal:
            continue
        if goal_heading is None:
            ends = {w[goal]}
        else:
            before = (goal[0] - goal_heading[0], goal[1] - goal_heading[1])
            if before not in cells:
                continue
            ends = {Edge(w[before], w[goal])}
        assert close(route.cost, reference.route(Vector2d(*heading), w[start], ends).cost)
        module = get_path_gbrs(w, Vector2d(*heading), w[start], ends, edge_cost, penalty)
        assert route.cost <= module.cost * (1 + 1e-12)


@pytest.mark.parametrize("moves", [4, 8])
def test_a_distance_field_holds_every_states_route_and_routes_follow_it(moves):
    rng = np.random.default_rng(moves)
    free = rng.random((6, 8)) > 0.25
    planner = GridPlanner(free, moves=moves, costs=rng.uniform(1, 3, free.shape))
    cells = [tuple(c) for c in np.argwhere(free).tolist()]
    goal = cells[len(cells) // 2]
    for goal_heading in (None, planner.headings[1]):
        field = planner.distances(goal, 1.0, goal_heading)
        assert field.shape == free.shape + (moves,)
        assert np.isinf(field[~free]).all()
        for start in cells:
            for k, heading in enumerate(planner.headings):
                route = planner.route(start, heading, goal, 1.0, goal_heading)
                assert close(field[start + (k,)], route.cost, 1e-12)
                followed = planner.route(start, heading, goal, 1.0, goal_heading, field=field)
                assert close(followed.cost, route.cost, 1e-12)
                if math.isfinite(route.cost):
                    assert followed.cells[0].tolist() == list(start)
                    assert followed.cells[-1].tolist() == list(goal)


def test_a_field_that_cannot_be_followed_is_refused():
    free = np.ones((4, 4), dtype=bool)
    planner = GridPlanner(free)
    field = planner.distances((3, 3), 1.0)
    with pytest.raises(ValueError, match="not made for this goal"):
        planner.route((0, 0), (0, 1), (2, 2), 1.0, field=field)
    with pytest.raises(ValueError, match="does not lead to the goal"):
        planner.route((0, 0), (0, 1), (3, 3), 2.0, field=field)


def test_a_batch_gives_the_same_routes_on_any_number_of_threads():
    rng = np.random.default_rng(5)
    free = rng.random((30, 40)) > 0.2
    planner = GridPlanner(free, moves=8, costs=rng.uniform(1, 3, free.shape))
    cells = np.argwhere(free)
    starts, goals = cells[rng.integers(len(cells), size=200)], cells[rng.integers(len(cells), size=200)]
    headings = np.array(planner.headings)[rng.integers(8, size=200)]
    one = planner.routes(starts, headings, goals, 1.0)
    two = planner.routes(starts, headings, goals, 1.0, threads=2)
    singles = [planner.route(tuple(s), tuple(h), tuple(g), 1.0) for s, h, g in zip(starts, headings, goals)]
    for a, b, c in zip(one, two, singles):
        assert a.cost == b.cost == c.cost or math.isinf(a.cost) and math.isinf(b.cost)
        assert a.cells.tolist() == b.cells.tolist() == c.cells.tolist()
    assert planner.routes(np.zeros((0, 2), int), np.zeros((0, 2), int), np.zeros((0, 2), int), 1.0) == []


FREE = np.ones((3, 4), dtype=bool)
FREE[1, 2] = False
NAN_AT_FREE = np.ones((3, 4))
NAN_AT_FREE[2, 3] = np.nan
NOT_AT_BLOCKED = np.ones((3, 4))
NOT_AT_BLOCKED[1, 2] = np.nan  # a blocked cell's cost is never read


@pytest.mark.parametrize("free, moves, costs, message", [
    (FREE.astype(int), 4, 1.0, "free must be a boolean array"),
    (np.ones(4, dtype=bool), 4, 1.0, r"free must be a 2-D array with at least one cell, got shape \(4,\)"),
    (np.ones((0, 3), dtype=bool), 4, 1.0, "at least one cell"),
    (FREE, 6, 1.0, "moves must be 4 or 8, got 6"),
    (FREE, 4, np.ones((4, 3)), r"\(3, 4\) or \(3, 4, 4\) here, got shape \(4, 3\)"),
    (FREE, 4, np.ones((3, 4, 8)), r"got shape \(3, 4, 8\)"),
    (FREE, 4, np.ones((3, 4), dtype=bool), "array of numbers, got dtype bool"),
    (FREE, 4, np.ones((3, 4), dtype=complex), "array of numbers, got dtype complex128"),
    (FREE, 4, "cheap", "costs must be a number or an array of numbers, got 'cheap'"),
    (FREE, 4, -1.0, "the cost is -1: every cost must be a finite number >= 0"),
    (FREE, 4, math.inf, "the cost is inf"),
    (FREE, 4, NAN_AT_FREE, r"costs\[2, 3\] is nan"),
    (FREE, 4, -np.ones((3, 4, 4)), r"costs\[0, 0, 0\] is -1"),
    (FREE, 8, np.full((3, 4), 1.5e308), r"costs\[1, 1\] times the square root of 2 is inf"),
])
def test_bad_floors_and_costs_are_refused(free, moves, costs, message):
    with pytest.raises(ValueError, match=message):
        GridPlanner(free, moves=moves, costs=costs)


def test_costs_of_blocked_cells_are_not_read():
    assert GridPlanner(FREE, costs=NOT_AT_BLOCKED).route((0, 0), (0, 1), (2, 3), 0.0).cost == 5.0


@pytest.mark.parametrize("call, message", [
    (lambda p: p.route((3, 0), (0, 1), (0, 0), 1.0), r"the start \(3, 0\) is outside the 3 x 4 floor"),
    (lambda p: p.route((0, 0), (0, 1), (1, 2), 1.0), r"the goal \(1, 2\) is a blocked cell"),
    (lambda p: p.route((0, 0), (1, 1), (0, 1), 1.0), r"the heading \(1, 1\) is not one of the floor's headings"),
    (lambda p: p.route((0, 0), (0, 1), (0, 1), 1.0, (0, 2)), r"the goal heading \(0, 2\)"),
    (lambda p: p.route((0, 0), "east", (0, 1), 1.0), "the heading must be a pair of whole numbers, got 'east'"),
    (lambda p: p.route((0, 0), (0, 1), (0, 1), math.nan), "the penalty is nan"),
    (lambda p: p.route((0, 0), (0, 1), (0, 1), -1.0), "the penalty is -1"),
    (lambda p: p.distances((1, 2), 1.0), r"the goal \(1, 2\) is a blocked cell"),
    (lambda p: p.routes([(0, 0)], [(0, 1)], [(0, 1)], 1.0, threads=0), "threads must be at least 1"),
    (lambda p: p.routes([(0, 0)], [(0, 1)], [(0, 1), (0, 2)], 1.0), "as many rows each, got 1, 1, 2 and 2"),
    (lambda p: p.routes([(0, 0), (1, 2)], [(0, 1)] * 2, [(0, 1)] * 2, 1.0), r"starts\[1\] \(1, 2\) is a blocked cell"),
    (lambda p: p.routes([(0.5, 0)], [(0, 1)], [(0, 1)], 1.0), r"starts must be an \(N, 2\) array of whole numbers"),
    (lambda p: p.route((0, 0), (0, 1), (0, 1), 1.0, field=np.zeros((3, 4))), r"the field must be a float array of shape \(3, 4, 4\)"),
])
def test_bad_calls_are_refused(call, message):
    with pytest.raises(ValueError, match=message):
        call(GridPlanner(FREE))


# Long calls in a child interpreter, stopped by SIGINT from a timer thread of
# the child (it runs: the calls release the interpreter lock). Latencies are in
# the child's CPU time over all its threads, from the sending to the
# KeyboardInterrupt. The long calls: on a free 1000 x 1000 floor, routes to a
# walled-in cell, which search every state before they give up, a distance
# field, and a field of a floor where nothing costs anything, whose following
# looks at every state.
INTERRUPTED = textwrap.dedent("""
    import json, os, signal, threading, time
    import numpy as np
    from dorvanel_tools.grid import GridPlanner

    # Python's own handler, which a Python started with SIGINT ignored (as a
    # shell's background jobs are) does not install.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    free = np.ones((1000, 1000), dtype=bool)
    free[998, 999] = free[999, 998] = False      # (999, 999) walled in
    planner = GridPlanner(free, costs=np.random.default_rng(1).uniform(1, 3, free.shape))
    idle = GridPlanner(free, costs=0.0)
    flat = idle.distances((997, 997), 0.0)
    calls = {
        "route": lambda: planner.route((0, 0), (0, 1), (999, 999), 1.0),
        "distances": lambda: planner.distances((0, 0), 1.0),
        "following a field": lambda: idle.route((0, 0), (0, 1), (997, 997), 0.0, field=flat),
        "batch": lambda: planner.routes([(0, 0), (0, 999)], [(0, 1)] * 2, [(999, 999)] * 2, 1.0, threads=2),
        # The caller plans the first route, long enough for the other thread
        # to start and take the second, and then waits for that one.
        "batch, its caller waiting": lambda: planner.routes(
            [(0, 0), (0, 0)], [(0, 1)] * 2, [(100, 100), (999, 999)], 1.0, threads=2),
    }
    call = calls[CASE]
    began = time.perf_counter()
    call()
    took = time.perf_counter() - began

    sent = []
    def interrupt():
        sent.append(time.process_time())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(took / 4, interrupt).start()
    try:
        call()
        latency = None
    except KeyboardInterrupt:
        latency = time.process_time() - sent[0]
    after = planner.route((0, 0), (0, 1), (5, 5), 1.0).cost == planner.routes(
        [(0, 0)], [(0, 1)], [(5, 5)], 1.0, threads=2)[0].cost
    print(json.dumps({"latency": latency, "took": took, "after": after}))
""")


@not_under_sanitizers
@pytest.mark.parametrize("case", ["route", "distances", "following a field", "batch",
                                  "batch, its caller waiting"])
def test_sigint_stops_a_long_call_at_once(case):
    result = run_child(f"CASE = {case!r}\n" + INTERRUPTED)
    assert result["latency"] is not None, result
    # Two threads run in the batches: each is stopped within 0.1 s of CPU.
    assert result["latency"] < (0.2 if case.startswith("batch") else 0.1), result
    assert result["after"], result


@not_under_sanitizers
def test_exhausted_memory_is_a_memory_error_and_the_planner_works_on():
    """Each call that takes large memory (the floor, a batch's search spaces on threads, a
    distance field) raises MemoryError under an address-space limit, and plans as before once
    the limit is lifted."""
    from test_out_of_memory import run_exhausted

    output = run_exhausted("""
        import numpy as np
        from dorvanel_tools.grid import GridPlanner

        free = np.ones((1500, 1500), dtype=bool)
        planner = GridPlanner(free, moves=8)
        expected = planner.route((0, 0), (0, 1), (1499, 1499), 1.0).cost
        planner = GridPlanner(free, moves=8)  # with no search space kept yet
        # The batch first: its calling thread plans a route itself (and may plan both before the
        # other thread starts), and once a route has run the planner keeps its search space.
        calls = {
            "batch": lambda: planner.routes([(0, 0)] * 2, [(0, 1)] * 2, [(1499, 1499)] * 2, 1.0, threads=2),
            "floor": lambda: GridPlanner(free, moves=8),
            "field": lambda: planner.distances((0, 0), 1.0),
        }
        for name, call in calls.items():
            limit_address_space(64 << 20)
            try:
                call()
                print(name, "ran")
            except MemoryError:
                print(name, "MemoryError")
            lift_limit()
            assert planner.route((0, 0), (0, 1), (1499, 1499), 1.0).cost == expected
        print("DONE")
    """)
    assert output.splitlines()[:3] == ["batch MemoryError", "floor MemoryError", "field MemoryError"], output
