"""Floors users bring: occupancy grids, MovingAI maps and scenarios (dorvanel_tools.floors), and
``dorvanel movingai`` run on them as a user runs it."""

import heapq
import math
import random
import re
from collections import deque
from pathlib import Path

import pytest

from test_examples import check_ok, check_rejected, field, run

np = pytest.importorskip("numpy")
from dorvanel_tools.floors import FloorFileError, occupancy_workspace, read_map, read_scenarios  # noqa: E402
from dorvanel_tools.layout import Planner  # noqa: E402

BLOCKED = "@TOW"


def map_text(rows, newline="\n"):
    return newline.join(["type octile", f"height {len(rows)}", f"width {len(rows[0])}", "map", *rows]) + newline


def scen_text(routes, width, height, version="1"):
    """``routes``: (start row, start col, goal row, goal col, optimal length)."""
    lines = [f"version {version}"]
    for si, sj, gi, gj, length in routes:
        bucket = math.floor(length / 4)
        lines.append(f"{bucket}\tfloor.map\t{width}\t{height}\t{sj}\t{si}\t{gj}\t{gi}\t{length:.8f}")
    return "\n".join(lines) + "\n"


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return path


def free_of(rows):
    return [[c in ".GS" for c in row] for row in rows]


def floor_of(w):
    """A workspace's vertices and moves, as (row, col) cells."""
    cell = lambda v: (int(w[v].x), int(w[v].y))  # noqa: E731
    return {cell(v) for v in w.graph.vertices}, {(cell(e.endPointX), cell(e.endPointY)) for e in w.graph.edges}


SIDES = ((1, 0), (-1, 0), (0, 1), (0, -1))
DIAGONALS = ((1, 1), (1, -1), (-1, 1), (-1, -1))


def steps(cells, i, j, moves):
    """The moves out of free cell (i, j) with their lengths; a diagonal needs both side cells free."""
    found = [((i + di, j + dj), 1.0) for di, dj in SIDES if (i + di, j + dj) in cells]
    if moves == 8:
        found += [((i + di, j + dj), math.sqrt(2)) for di, dj in DIAGONALS
                  if {(i + di, j + dj), (i + di, j), (i, j + dj)} <= cells]
    return found


def cell_set(free):
    return {(i, j) for i, row in enumerate(free) for j, ok in enumerate(row) if ok}


def expected_floor(free, moves=4):
    cells = cell_set(free)
    return cells, {((i, j), there) for i, j in cells for there, _ in steps(cells, i, j, moves)}


def bfs_lengths(free, start):
    """4-connected shortest path lengths from ``start`` to every reachable cell."""
    cells = cell_set(free)
    dist = {start: 0}
    queue = deque([start])
    while queue:
        here = queue.popleft()
        for there, _ in steps(cells, *here, 4):
            if there not in dist:
                dist[there] = dist[here] + 1
                queue.append(there)
    return dist


def octile_lengths(free, start):
    """8-connected shortest path lengths (diagonals sqrt 2, no corner cutting), by Dijkstra."""
    cells = cell_set(free)
    dist = {start: 0.0}
    queue = [(0.0, start)]
    while queue:
        d, here = heapq.heappop(queue)
        if d > dist[here]:
            continue
        for there, step in steps(cells, *here, 8):
            if d + step < dist.get(there, math.inf):
                dist[there] = d + step
                heapq.heappush(queue, (d + step, there))
    return dist


def random_rows(height, width, seed, blocked_share=0.25):
    rng = random.Random(seed)
    return ["".join(rng.choice(BLOCKED) if rng.random() < blocked_share else rng.choice("..GS")
                    for _ in range(width)) for _ in range(height)]


# --- occupancy grids ---------------------------------------------------------------------------

GRID = [
    [1, 1, 0, 1, 1],
    [1, 0, 0, 1, 0],
    [1, 1, 1, 1, 1],
]


@pytest.mark.parametrize(
    "as_given",
    [
        lambda g: np.array(g, dtype=bool),
        lambda g: np.array(g, dtype=np.uint8) * 255,
        lambda g: [[bool(c) for c in row] for row in g],
        lambda g: tuple(tuple(row) for row in g),
    ],
    ids=["numpy-bool", "numpy-uint8", "lists-of-bool", "tuples-of-int"],
)
@pytest.mark.parametrize("moves", [4, 8])
def test_occupancy_grid_keeps_the_free_cells_and_the_moves_between_them(as_given, moves):
    w = occupancy_workspace(as_given(GRID), 0.5, moves=moves)
    assert floor_of(w) == expected_floor(GRID, moves)
    assert w.grid_length == 0.5


def test_diagonal_moves_cut_no_blocked_corner():
    _, moves = floor_of(occupancy_workspace([[1, 0], [1, 1]], moves=8))
    assert ((1, 0), (0, 1)) not in moves and ((1, 1), (0, 0)) not in moves  # (0, 1) is blocked
    _, moves = floor_of(occupancy_workspace([[1, 1], [1, 1]], moves=8))
    assert {((0, 0), (1, 1)), ((1, 1), (0, 0)), ((0, 1), (1, 0)), ((1, 0), (0, 1))} <= moves


def test_moves_other_than_4_or_8_are_refused():
    with pytest.raises(ValueError, match="moves must be 4 or 8"):
        occupancy_workspace(GRID, moves=6)


@pytest.mark.parametrize("moves, reference", [(4, bfs_lengths), (8, octile_lengths)])
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_turn_free_routes_are_shortest_lengths(moves, reference, seed):
    rows = random_rows(9, 13, seed, blocked_share=0.3)
    free = free_of(rows)
    planner = Planner(occupancy_workspace(free, moves=moves), 0.0)
    cells = sorted(cell_set(free))
    rng = random.Random(seed)
    for start in rng.sample(cells, 4):
        lengths = reference(free, start)
        goals = rng.sample(cells, 8)
        jobs = [(*start, 0, 1, *goal) for goal in goals]
        for goal, (cost, _, _) in zip(goals, planner.plan(jobs)):
            assert cost == pytest.approx(lengths.get(goal, math.inf), rel=1e-12)


@pytest.mark.parametrize(
    "grid", [[], [[]], [1, 0, 1], [[1, 0], [1]], np.ones((2, 2, 2), dtype=bool), [[None, 1]]],
    ids=["empty", "empty-row", "one-dimensional", "ragged", "three-dimensional", "not-numbers"],
)
def test_occupancy_grid_must_be_a_filled_rectangle(grid):
    with pytest.raises(ValueError, match="occupancy grid"):
        occupancy_workspace(grid)


# --- MovingAI map files ------------------------------------------------------------------------


@pytest.mark.parametrize("newline", ["\n", "\r\n"])
def test_map_file_cells_become_workspace_cells(tmp_path, newline):
    # Wider than high, so that rows and columns cannot be mixed up; every character kind once.
    rows = ["..@T.G", "SOW...", ".@@.W."]
    path = write(tmp_path, "floor.map", map_text(rows, newline))
    grid = read_map(path)  # a path object or a string
    assert (grid.path, grid.height, grid.width) == (str(path), 3, 6)
    assert grid.free.tolist() == free_of(rows)
    assert floor_of(occupancy_workspace(grid.free)) == expected_floor(free_of(rows))


@pytest.mark.parametrize(
    "text, line, problem",
    [
        ("", 1, "expected 'type octile', found ''"),
        ("height 2\nwidth 2\nmap\n..\n..\n", 1, "expected 'type octile'"),
        ("type octile\nwidth 2\nheight 2\nmap\n..\n..\n", 2, "expected 'height N'"),
        ("type octile\nheight two\nwidth 2\nmap\n..\n..\n", 2, "expected 'height N'"),
        ("type octile\nheight 2\nwidth 0\nmap\n..\n..\n", 3, "expected 'width N'"),
        ("type octile\nheight 2\nwidth 2\n..\n..\n", 4, "expected 'map', found '..'"),
        ("type octile\nheight 2\nwidth 2\n", 4, "expected 'map', found the end of the file"),
        ("type octile\nheight 2\nwidth 3\nmap\n...\n..\n", 6, "row 1 has 2 cells, the header says 3"),
        ("type octile\nheight 2\nwidth 2\nmap\n...\n..\n", 5, "row 0 has 3 cells, the header says 2"),
        ("type octile\nheight 3\nwidth 2\nmap\n..\n..\n", 7, "the file ends after 2 of the map's 3 rows"),
        ("type octile\nheight 1\nwidth 2\nmap\n..\n..\n", 6, "more rows than the header's height 1"),
    ],
)
def test_map_file_errors_name_the_file_and_the_line(tmp_path, text, line, problem):
    path = str(write(tmp_path, "broken.map", text))
    with pytest.raises(FloorFileError) as caught:
        read_map(path)
    assert str(caught.value).startswith(f"{path}, line {line}: ")
    assert problem in caught.value.problem


def test_map_file_may_end_in_blank_lines(tmp_path):
    grid = read_map(str(write(tmp_path, "floor.map", map_text(["..", ".@"]) + "\n\n")))
    assert grid.free.tolist() == [[True, True], [True, False]]


# --- MovingAI scenario files -------------------------------------------------------------------


@pytest.fixture
def small_map(tmp_path):
    return read_map(str(write(tmp_path, "floor.map", map_text(["....@", ".@@..", "....."]))))


@pytest.mark.parametrize("version", ["1", "1.0"])
def test_scenario_x_is_the_column_and_y_the_row(tmp_path, small_map, version):
    text = scen_text([(0, 3, 2, 4, 5), (1, 0, 1, 0, 0)], 5, 3, version) + "\n"
    scenarios = read_scenarios(str(write(tmp_path, "floor.scen", text)), small_map)
    assert [(s.line, s.bucket, s.start, s.goal, s.optimal) for s in scenarios] == [
        (2, 1, (0, 3), (2, 4), 5.0),  # bucket floor(5 / 4)
        (3, 0, (1, 0), (1, 0), 0.0),
    ]


@pytest.mark.parametrize(
    "text, line, problem",
    [
        ("version 2\n", 1, "expected 'version 1'"),
        ("0\tfloor.map\t5\t3\t0\t0\t1\t0\t1\n", 1, "expected 'version 1'"),
        ("version 1\n0 floor.map 5 3 0 0 1 0 1\n", 2, "expected 9 tab-separated fields, found 1"),
        ("version 1\n0\tfloor.map\t5\t3\t0\t0\t1\t0\n", 2, "expected 9 tab-separated fields, found 8"),
        ("version 1\n0\tfloor.map\t5\t3\t0\tzero\t1\t0\t1\n", 2, "expected whole numbers"),
        ("version 1\n0\tfloor.map\t5\t3\t0\t0\t1\t0\tnan\n", 2, "optimal length nan is not a number >= 0"),
        ("version 1\n0\tfloor.map\t5\t3\t0\t0\t1\t0\t1\n0\tfloor.map\t3\t5\t0\t0\t1\t0\t1\n", 3,
         "the scenario's map is 3 wide and 5 high"),
        ("version 1\n0\tfloor.map\t5\t3\t5\t0\t1\t0\t1\n", 2, "the start x=5 y=0 is outside the 5 x 3 map"),
        ("version 1\n0\tfloor.map\t5\t3\t0\t0\t0\t3\t1\n", 2, "the goal x=0 y=3 is outside the 5 x 3 map"),
        ("version 1\n0\tfloor.map\t5\t3\t0\t0\t-1\t0\t1\n", 2, "the goal x=-1 y=0 is outside"),
        ("version 1\n0\tfloor.map\t5\t3\t4\t0\t0\t0\t4\n", 2, "the start x=4 y=0 is a blocked cell"),
        ("version 1\n0\tfloor.map\t5\t3\t0\t0\t2\t1\t3\n", 2, "the goal x=2 y=1 is a blocked cell"),
        # Maps of one family share their size: only the name tells them apart.
        ("version 1\n0\tmaps/floor.map\t5\t3\t0\t0\t1\t0\t1\n0\tother.map\t5\t3\t0\t0\t1\t0\t1\n", 3,
         "the scenario is for the map other.map, not floor.map"),
    ],
)
def test_scenario_errors_name_the_file_and_the_line(tmp_path, small_map, text, line, problem):
    path = str(write(tmp_path, "floor.scen", text))
    with pytest.raises(FloorFileError) as caught:
        read_scenarios(path, small_map)
    assert str(caught.value).startswith(f"{path}, line {line}: ")
    assert problem in caught.value.problem


# --- dorvanel movingai --------------------------------------------------------------------------

HEIGHT, WIDTH = 18, 27


@pytest.fixture(scope="module")
def scenario_floor(tmp_path_factory):
    """A random map and a scenario file of reachable pairs with their 8-connected lengths, as published."""
    where = tmp_path_factory.mktemp("movingai")
    rows = random_rows(HEIGHT, WIDTH, seed=5)
    free = free_of(rows)
    cells = sorted(cell_set(free))
    rng = random.Random(6)
    routes = [(*cells[0], *cells[0], 0.0)]  # start and goal the same cell
    while len(routes) < 40:
        start, goal = rng.sample(cells, 2)
        length = octile_lengths(free, start).get(goal)
        if length is not None:
            routes.append((*start, *goal, length))
    map_path = write(where, "floor.map", map_text(rows))
    return map_path, routes


def movingai(tmp_path, scenario_floor, *args, routes=None):
    map_path, true_routes = scenario_floor
    scen = write(tmp_path, "floor.scen", scen_text(routes or true_routes, WIDTH, HEIGHT))
    return run("movingai", map_path, "--scen", scen, *args)


@pytest.mark.parametrize("moves, penalty, reference", [
    ("8", "0", "the file's 8-connected lengths"),
    ("4", "-0", "4-connected lengths of a breadth-first search, never below the file's 8-connected lengths"),
])
def test_movingai_checks_turn_free_costs(tmp_path, scenario_floor, moves, penalty, reference):
    result = movingai(tmp_path, scenario_floor, "--penalty", penalty, "--moves", moves)
    check_ok(result)
    out, routes = result.stdout, scenario_floor[1]
    assert ", turn penalty 0 per radian\n" in out
    assert (int(field(out, "planned")), int(field(out, "unreachable"))) == (len(routes), 0)
    assert f"checked:           {len(routes)} routes against {reference}\n" in out
    assert int(field(out, "mismatches")) == 0 and "mismatch:" not in out
    if moves == "8":
        assert float(field(out, "mean cost")) == pytest.approx(sum(r[4] for r in routes) / len(routes), abs=1e-6)


def test_movingai_shipped_scenarios_are_8_connected_as_published():
    import dorvanel_tools

    maps = Path(dorvanel_tools.__file__).parent / "maps"
    scen = maps / "warehouse-32x64.map-random.scen"
    result = run("movingai", maps / "warehouse-32x64.map", "--scen", scen, "--moves", "8", "--penalty", "0")
    check_ok(result)
    assert "checked:           24 routes against the file's 8-connected lengths\n" in result.stdout
    assert int(field(result.stdout, "mismatches")) == 0
    rows = [line.split("\t") for line in scen.read_text().splitlines()[1:]]
    assert all(int(row[0]) == math.floor(float(row[8]) / 4) for row in rows)
    assert [int(row[0]) for row in rows] == sorted(int(row[0]) for row in rows)


def test_movingai_says_which_options_check_when_nothing_is_checked(tmp_path, scenario_floor):
    free = movingai(tmp_path, scenario_floor, "--penalty", "0")
    costly = movingai(tmp_path, scenario_floor)
    pairs = run("movingai", scenario_floor[0], "--pairs", 5)
    for result, how in ((costly, "--penalty 0 checks every cost"), (pairs, "--scen FILE --penalty 0 checks")):
        check_ok(result)
        assert re.search(rf"^checked: +nothing: .*{how}", result.stdout, re.MULTILINE), result.stdout
        assert "mismatches:" not in result.stdout
    assert float(field(costly.stdout, "mean cost")) > float(field(free.stdout, "mean cost"))
    assert float(field(costly.stdout, "mean turns")) <= float(field(free.stdout, "mean turns"))


@pytest.mark.parametrize("moves, changes, listed", [
    ("8", ((3, +2), (17, -1e-3)), ["5", "19"]),  # line 1 is the version line
    # 4 moves: a file length above the 4-connected length is wrong; one below it is a lower bound.
    ("4", ((3, +100), (17, -1)), ["5"]),
])
def test_movingai_lists_every_wrong_length(tmp_path, scenario_floor, moves, changes, listed):
    routes = list(scenario_floor[1])
    for k, change in changes:
        si, sj, gi, gj, length = routes[k]
        routes[k] = (si, sj, gi, gj, length + change)
    result = movingai(tmp_path, scenario_floor, "--penalty", "0", "--moves", moves, routes=routes)
    assert result.returncode == 1, result.stderr
    assert "Traceback" not in result.stderr
    assert re.findall(r"^mismatch: line (\d+): ", result.stdout, re.MULTILINE) == listed
    assert int(field(result.stdout, "mismatches")) == len(listed)


@pytest.mark.parametrize("moves", ["4", "8"])
def test_movingai_out_and_exact(tmp_path, scenario_floor, moves):
    out = tmp_path / "routes.tsv"
    result = movingai(tmp_path, scenario_floor, "--moves", moves, "--exact", "--out", out)
    check_ok(result)
    # The optima do not depend on how many threads find them.
    on_threads = tmp_path / "threads.tsv"
    check_ok(movingai(tmp_path, scenario_floor, "--moves", moves, "--exact", "--threads", "2", "--out", on_threads))
    assert on_threads.read_bytes() == out.read_bytes()
    rows = [line.split("\t") for line in out.read_text().splitlines()]
    routes = scenario_floor[1]
    assert [tuple(map(int, row[:4])) for row in rows] == [(sj, si, gj, gi) for si, sj, gi, gj, _ in routes]
    costs = [float.fromhex(row[4]) for row in rows]
    optima = [float.fromhex(row[7]) for row in rows]
    assert all(len(row) == 8 and int(row[5]) >= 0 and int(row[6]) >= 0 for row in rows)
    assert all(best <= cost * (1 + 1e-12) for cost, best in zip(costs, optima))
    # Each move may carry the rounding of a straight diagonal move's angle (below), times the penalty 1.
    above = sum(not math.isclose(cost, best, rel_tol=1e-9, abs_tol=DIAGONAL_ROUNDING * int(row[5]))
                for cost, best, row in zip(costs, optima, rows))
    assert int(field(result.stdout, "above optimum")) == above
    assert float(field(result.stdout, "mean cost")) == pytest.approx(sum(costs) / len(costs), abs=1e-6)


# The angle the module charges for driving straight on along a diagonal:
# arccos of a cosine that rounds to just below 1 (the guide explains it).
DIAGONAL_ROUNDING = 2.2e-8
def test_movingai_exact_absorbs_the_rounding_of_diagonal_moves(tmp_path):
    import dorvanel_tools

    # Rows 5-10, columns 19-24 of the published random-32-32-10 map: from
    # x=1 y=4 heading east to x=4 y=1 the module's route and the optimum
    # cost the same but for one such rounding (2.6e-9 of the cost).
    published = read_map(Path(dorvanel_tools.__file__).parent / "maps" / "random-32-32-10.map")
    piece = ["".join("." if free else "@" for free in row) for row in published.free[5:11, 19:25]]
    map_path = write(tmp_path, "floor.map", map_text(piece))
    length = octile_lengths(free_of(piece), (4, 1))[(1, 4)]
    scen = write(tmp_path, "floor.scen", scen_text([(4, 1, 1, 4, length)], 6, 6))
    out = tmp_path / "routes.tsv"
    result = run("movingai", map_path, "--scen", scen, "--moves", "8", "--exact", "--out", out)
    check_ok(result)
    row = out.read_text().split("\t")
    cost, best = float.fromhex(row[4]), float.fromhex(row[7])
    assert 1e-9 < cost / best - 1 and cost - best < DIAGONAL_ROUNDING
    assert int(field(result.stdout, "above optimum")) == 0


def test_movingai_random_pairs_repeat_with_their_seed(tmp_path):
    # Two rooms with no door: about half of the pairs have no route.
    rows = ["....@....", "....@....", "....@...."]
    map_path = write(tmp_path, "rooms.map", map_text(rows))
    runs = [run("movingai", map_path, "--pairs", 30, "--seed", seed) for seed in (4, 4, 5)]
    for result in runs:
        check_ok(result)
    summaries = [[field(r.stdout, name) for name in ("planned", "unreachable", "mean cost", "mean turns")]
                 for r in runs]
    assert summaries[0] == summaries[1] != summaries[2]
    planned, unreachable = int(summaries[0][0]), int(summaries[0][1])
    assert planned + unreachable == 30 and planned > 0 and unreachable > 0


@pytest.mark.parametrize(
    "map_body, scen_body, args, message",
    [
        ("type octile\nheight 2\nwidth 3\nmap\n...\n..\n", None, (), "floor.map, line 6: row 1 has 2 cells"),
        (None, "version 1\n0\tfloor.map\t27\t18\t0\t0\t40\t0\t1\n", (), "floor.scen, line 2: the goal x=40 y=0 is outside"),
        (None, "version 1\n0\tfloor.map\t27\t18\t0\t0\t1\n", (), "floor.scen, line 2: expected 9 tab-separated fields"),
        (None, "version 1\n0\tfloor.map\t18\t27\t0\t0\t1\t0\t1\n", (), "floor.scen, line 2: the scenario's map is 18 wide and 27 high, "),
        (None, "\x00\x01binary", (), "floor.scen, line 1: expected 'version 1'"),
        ("type octile\nheight 1\nwidth 3\nmap\n.@@\n", None, ("--pairs", 5), "has 1 free cell, random pairs need at least 2"),
        (None, "version 1\n0\tmaze-32-32-2.map\t27\t18\t0\t0\t1\t0\t1\n", (),
         "floor.scen, line 2: the scenario is for the map maze-32-32-2.map, not floor.map"),
    ],
    ids=["short-row", "outside", "fields", "size", "binary", "one-free-cell", "another-map"],
)
def test_movingai_rejects_bad_files(tmp_path, scenario_floor, map_body, scen_body, args, message):
    map_path = write(tmp_path, "floor.map", map_body) if map_body else scenario_floor[0]
    scen = ("--scen", write(tmp_path, "floor.scen", scen_body)) if scen_body else ()
    result = run("movingai", map_path, *scen, *args)
    assert result.returncode == 2
    check_rejected(result)
    assert message in result.stderr


@pytest.mark.parametrize(
    "args",
    [
        ("no-such.map",),
        ("MAP", "--scen", "no-such.scen"),
        ("MAP", "--scen", "SCEN", "--pairs", "3"),
        ("MAP", "--pairs", "0"),
        ("MAP", "--penalty", "-1"),
        ("MAP", "--seed", "x"),
        ("MAP", "--moves", "6"),
        ("MAP", "--exact", "--threads", "0"),
        ("MAP", "--threads", "2"),
        (),
    ],
)
def test_movingai_rejects_bad_arguments(tmp_path, scenario_floor, args):
    scen = write(tmp_path, "floor.scen", scen_text(scenario_floor[1], WIDTH, HEIGHT))
    names = {"MAP": scenario_floor[0], "SCEN": scen}
    result = run("movingai", *(names.get(a, a) for a in args), cwd=tmp_path)
    assert result.returncode == 2
    check_rejected(result)
