"""Fleets that do not collide (dorvanel_tools.mapf) and the independent plan check
(dorvanel_tools.mapf_check): the check against hand-made plans, the planner on floors where
robots must step aside, with and without turns, every plan it gives passed through the check,
the scenario files and the plan formats."""

import math
import textwrap
from pathlib import Path

import pytest

import dorvanel_tools
from conftest import not_under_sanitizers
from test_examples import check_ok, field, run
from test_interrupts import run_child
from test_out_of_memory import run_exhausted

np = pytest.importorskip("numpy")
from dorvanel_tools.floors import (  # noqa: E402
    FloorFileError, GridMap, map_text, random_scenarios, read_map, scenario_text)
from dorvanel_tools.mapf import action_lines, configuration_text, plan_fleet, read_agents  # noqa: E402
from dorvanel_tools.mapf_check import check_actions, check_plan  # noqa: E402

PUBLISHED_MAP = Path(dorvanel_tools.__file__).parent / "maps" / "random-32-32-10.map"


def floor(*rows):
    return np.array([[c == "." for c in row] for row in rows])


# A corridor with a pocket above its middle, a T junction, a corridor with no way past.
POCKET = floor("##.##", ".....")
JUNCTION = floor("#.#", "...")
CORRIDOR = floor("....")


def checked(free, starts, goals, plan, headings=None):
    """The plan's check, which must pass and agree with the plan's own figures."""
    report = check_plan(free, starts, goals, plan.states, turns=plan.turns, headings=headings)
    assert report.ok, [str(v) for v in report.violations]
    assert (report.sum_of_costs, report.makespan) == (plan.sum_of_costs, plan.makespan)
    assert report.costs == plan.costs.tolist()
    assert plan.sum_of_costs >= plan.lower_bound
    if plan.turns:
        assert check_actions(free, starts, goals, action_lines(plan), headings=headings).costs == report.costs
    return report


# --- the check ----------------------------------------------------------------------------------

OPEN = floor("...", "..#", "...")


@pytest.mark.parametrize("states, turns, first", [
    # (time, robot, kind) of the first violation; robot 0 from (0, 0) to (0, 2), robot 1 from
    # (2, 0) to (2, 2); with turns both start facing east.
    ([[(0, 1), (2, 0)], [(0, 2), (2, 1)], [(0, 2), (2, 2)]], False, (0, 0, "start")),
    ([[(0, 0), (2, 0)], [(0, 2), (2, 1)], [(0, 2), (2, 2)]], False, (1, 0, "illegal step")),
    ([[(0, 0), (2, 0)], [(-1, 0), (2, 1)], [(0, 0), (2, 2)]], False, (1, 0, "outside")),
    ([[(0, 0), (2, 0)], [(0, 1), (2, 1)], [(1, 1), (2, 2)], [(1, 2), (2, 2)]], False, (3, 0, "blocked")),
    ([[(0, 0), (2, 0)], [(1, 0), (1, 0)], [(1, 1), (2, 0)]], False, (1, 1, "vertex conflict")),
    ([[(0, 0), (2, 0)], [(1, 0), (2, 0)], [(2, 0), (1, 0)]], False, (2, 1, "swap conflict")),
    ([[(0, 0), (2, 0)], [(0, 1), (2, 1)]], False, (1, 0, "goal")),
    # With turns: a half turn in one step, a move sideways, then a plan that holds.
    ([[(0, 0, 0), (2, 0, 0)], [(0, 0, 2), (2, 1, 0)]], True, (1, 0, "illegal step")),
    ([[(0, 0, 0), (2, 0, 0)], [(1, 0, 0), (2, 1, 0)]], True, (1, 0, "illegal step")),
    ([[(0, 0, 0), (2, 0, 0)], [(0, 1, 0), (2, 1, 0)], [(0, 2, 0), (2, 2, 0)]], True, None),
])
def test_the_check_names_the_first_violation(states, turns, first):
    found = check_plan(OPEN, [(0, 0), (2, 0)], [(0, 2), (2, 2)], states, turns=turns).first
    assert (found and (found.time, found.robot, found.kind)) == first


def test_the_check_finds_every_conflict_and_recomputes_the_costs():
    # Robot 0 joins robot 1 in (0, 1) at time 1; at time 2 robots 1 and 2 swap, and robot 2
    # joins robot 0.
    free = floor("....")
    states = [[(0, 0), (0, 1), (0, 2)], [(0, 1), (0, 1), (0, 2)], [(0, 1), (0, 2), (0, 1)]]
    report = check_plan(free, [(0, 0), (0, 1), (0, 2)], [(0, 1), (0, 2), (0, 1)], states, turns=False)
    assert [(v.time, v.robot, v.kind, v.other) for v in report.violations] == [
        (1, 1, "vertex conflict", 0), (2, 2, "vertex conflict", 0), (2, 2, "swap conflict", 1)]
    assert report.costs == [1, 2, 2] and (report.sum_of_costs, report.makespan) == (5, 2)


@pytest.mark.parametrize("actions, first", [
    (["F,F", "F,F"], None),
    (["F,X", "F,F"], (2, 0, "unknown action")),
    (["C,F", "F,F"], (2, 0, "outside")),      # north, off the top row
    (["F,F,R,F", "F,F"], (4, 0, "blocked")),  # south from (0, 2) into (1, 2)
    (["R,F", "C,F"], (2, 1, "vertex conflict")),  # both into (1, 0)
])
def test_the_check_replays_actions(actions, first):
    # Robot 0 from (0, 0) to (0, 2), robot 1 from (2, 0) to (2, 2), both facing east.
    report = check_actions(OPEN, [(0, 0), (2, 0)], [(0, 2), (2, 2)], actions)
    found = report.first
    assert (found and (found.time, found.robot, found.kind)) == first
    assert report.sum_of_costs == 4 or first is not None


# --- the planner --------------------------------------------------------------------------------

STEP_ASIDE = {
    "corridor with a pocket": (POCKET, [(1, 0), (1, 4)], [(1, 4), (1, 0)], [0, 2]),
    "swap at a junction": (JUNCTION, [(1, 0), (1, 2)], [(1, 2), (1, 0)], [0, 2]),
}


@pytest.mark.parametrize("turns", [True, False], ids=["turns", "no turns"])
@pytest.mark.parametrize("improve", [False, True], ids=["first plan", "improved"])
@pytest.mark.parametrize("case", sorted(STEP_ASIDE))
def test_robots_step_aside_to_let_others_pass(case, improve, turns):
    free, starts, goals, headings = STEP_ASIDE[case]
    facing = headings if turns else None
    plan = plan_fleet(free, starts, goals, headings=facing, turns=turns, time_limit=5.0, improve=improve)
    assert plan.solved
    checked(free, starts, goals, plan, headings=facing)
    if improve:
        # A floor this small is searched to its end: the plan is the cheapest found.
        assert plan.search_finished and plan.sum_of_costs <= plan.first_sum_of_costs


@pytest.mark.parametrize("turns", [True, False], ids=["turns", "no turns"])
def test_a_fleet_without_a_plan_is_proved_so(turns):
    plan = plan_fleet(CORRIDOR, [(0, 1), (0, 2)], [(0, 2), (0, 1)], turns=turns, time_limit=10.0)
    assert not plan.solved and plan.search_finished
    assert plan.states.shape == (0, 2, 3) and plan.sum_of_costs == 0
    # A goal in another part of the floor needs no search.
    apart = plan_fleet(floor("..#.."), [(0, 0)], [(0, 4)], turns=turns)
    assert not apart.solved and apart.search_finished and apart.configurations == 0


@pytest.mark.parametrize("turns", [True, False], ids=["turns", "no turns"])
def test_fleets_on_the_published_map_are_planned_and_checked(turns):
    grid = read_map(PUBLISHED_MAP)
    routes = random_scenarios(grid, 60, seed=5)
    starts, goals = [r.start for r in routes], [r.goal for r in routes]
    plan = plan_fleet(grid, starts, goals, turns=turns, time_limit=10.0, improve=False, seed=3)
    assert plan.solved and plan.first_sum_of_costs == plan.sum_of_costs
    checked(grid.free, starts, goals, plan)
    # The bound: each robot's own shortest time, from the grid planner's exact routes.
    from dorvanel_tools.grid import GridPlanner

    own = GridPlanner(grid.free).routes(starts, [(0, 1)] * 60, goals, 1 / (math.pi / 2) if turns else 0.0)
    assert plan.lower_bound == round(sum(r.cost for r in own))
    # The same seed gives the same plan.
    again = plan_fleet(grid, starts, goals, turns=turns, time_limit=10.0, improve=False, seed=3)
    assert np.array_equal(again.states, plan.states)


@pytest.mark.parametrize("turns", [True, False], ids=["turns", "no turns"])
def test_a_dense_fleet_passes_in_one_cell_aisles(turns):
    # Robots meet head-on in the aisles and must enter them in the right
    # order: they back out and step aside (robots that turn drive such a plan
    # made without turns), and every step is still checked.
    from dorvanel_tools.layout import warehouse_floor

    shelves = warehouse_floor(15, 41, shelf_depth=2, aisle=1)
    free = np.ones((15, 41), dtype=bool)
    free[tuple(np.array(sorted(shelves.shelf_cells())).T)] = False
    routes = random_scenarios(GridMap("warehouse", free), 150, seed=2)
    starts, goals = [r.start for r in routes], [r.goal for r in routes]
    plan = plan_fleet(free, starts, goals, turns=turns, time_limit=10.0, improve=False, seed=1)
    assert plan.solved
    checked(free, starts, goals, plan)


def test_the_anytime_phase_improves_within_its_time():
    grid = read_map(PUBLISHED_MAP)
    routes = random_scenarios(grid, 40, seed=8)
    starts, goals = [r.start for r in routes], [r.goal for r in routes]
    plan = plan_fleet(grid, starts, goals, turns=False, time_limit=0.3, seed=1)
    assert plan.solved and (plan.seconds >= 0.3 or plan.search_finished)
    assert plan.sum_of_costs <= plan.first_sum_of_costs
    checked(grid.free, starts, goals, plan)


@pytest.mark.parametrize("call, message", [
    (dict(starts=[(0, 5)]), "starts[0] (0, 5) is outside the 2 x 5 floor"),
    (dict(goals=[(0, 0)]), "goals[0] (0, 0) is a blocked cell"),
    (dict(starts=[(1, 0), (1, 0)], goals=[(1, 4), (1, 3)]), "robot 0 and robot 1 both start on (1, 0)"),
    (dict(starts=[(1, 0), (1, 1)], goals=[(1, 4), (1, 4)]), "robot 0 and robot 1 both have the goal (1, 4)"),
    (dict(headings=[5]), "robot 0's heading is 5: 0 (east), 1 (south), 2 (west) or 3 (north)"),
    (dict(headings=[0], turns=False), "headings need the model with turns"),
    (dict(goals=[(1, 4), (1, 3)]), "starts, goals and headings must have one row per robot, got 1, 2 and 1"),
    (dict(starts=[], goals=[]), "a fleet needs at least one robot"),
    (dict(time_limit=-1.0), "the time limit is -1: it must be a number of seconds >= 0"),
    (dict(time_limit=math.nan), "the time limit is nan: it must be a number of seconds >= 0"),
    (dict(seed=-1), "seed must be a whole number from 0 to 2**64 - 1, got -1"),
])
def test_bad_input_is_refused_naming_what_is_wrong(call, message):
    args = dict(starts=[(1, 0)], goals=[(1, 4)])
    args.update(call)
    starts, goals = args.pop("starts"), args.pop("goals")
    with pytest.raises(ValueError) as caught:
        plan_fleet(POCKET, starts, goals, **args)
    assert str(caught.value) == message


# --- files --------------------------------------------------------------------------------------


def test_scenarios_written_by_the_tools_are_read_back_as_fleets(tmp_path):
    grid = read_map(PUBLISHED_MAP)
    routes = random_scenarios(grid, 30, seed=2)
    assert len({r.start for r in routes}) == len({r.goal for r in routes}) == 30
    (tmp_path / "floor.map").write_text(map_text(grid.free))
    copy = read_map(tmp_path / "floor.map")
    assert np.array_equal(copy.free, grid.free)
    scen = tmp_path / "floor.map.scen"
    scen.write_text(scenario_text(copy, routes))
    starts, goals = read_agents(scen, copy, 12)
    assert starts.tolist() == [list(r.start) for r in routes[:12]]
    assert goals.tolist() == [list(r.goal) for r in routes[:12]]
    with pytest.raises(ValueError, match="holds 30 routes: a fleet of 31 robots needs between 1 and 30"):
        read_agents(scen, copy, 31)
    scen.write_text(scenario_text(copy, routes).replace("\t32\t32\t", "\t31\t32\t", 1))
    with pytest.raises(FloorFileError, match="line 2: the scenario's map is 31 wide"):
        read_agents(scen, copy, 1)


def test_the_configuration_list_holds_the_plan_as_viewers_read_it():
    plan = plan_fleet(JUNCTION, [(1, 0), (1, 2)], [(1, 2), (1, 0)], headings=[0, 2], time_limit=5.0)
    text = configuration_text(plan, "junction.map")
    head, solution = text.split("solution=\n")
    fields = dict(line.split("=", 1) for line in head.splitlines())
    assert fields == {"agents": "2", "map_file": "junction.map", "solver": "dorvanel", "solved": "1",
                      "soc": str(plan.sum_of_costs), "soc_lb": str(plan.lower_bound),
                      "makespan": str(plan.makespan), "comp_time": fields["comp_time"],
                      "starts": "(0,1),(2,1),", "goals": "(2,1),(0,1),"}
    lines = solution.splitlines()
    assert len(lines) == plan.makespan + 1
    # x is the column, y the row.
    read = [[[int(y), int(x)] for x, y in (pair.split(",") for pair in line.split(":")[1][1:-2].split("),("))]
            for line in lines]
    assert read == plan.states[:, :, :2].tolist()
    assert [line.split(":")[0] for line in lines] == [str(t) for t in range(len(lines))]
    assert all(set(line) <= set("FRCW,") for line in action_lines(plan))


# --- long calls ---------------------------------------------------------------------------------

# A fleet on a warehouse floor with 1-cell aisles and two more robots that
# must pass each other in a closed corridor of three cells: there is no plan,
# and the search for a first one goes on far longer than the time limit of a
# minute (only the one-step planner asks whether to stop then). In a child
# interpreter, stopped by SIGINT from a timer thread of the child (the call
# releases the interpreter lock). The latency is in the child's CPU time.
INTERRUPTED = textwrap.dedent("""
    import json, os, signal, threading, time
    import numpy as np
    from dorvanel_tools.floors import GridMap, random_scenarios
    from dorvanel_tools.layout import warehouse_floor
    from dorvanel_tools.mapf import plan_fleet

    signal.signal(signal.SIGINT, signal.default_int_handler)
    floor = warehouse_floor(63, 161, shelf_depth=2, aisle=1)
    free = np.ones((63, 161), dtype=bool)
    free[tuple(np.array(sorted(floor.shelf_cells())).T)] = False
    routes = random_scenarios(GridMap("warehouse", free), 150, seed=1)
    free = np.vstack([free, np.zeros((2, 161), dtype=bool)])
    free[64, :3] = True
    starts = [r.start for r in routes] + [(64, 0), (64, 2)]
    goals = [r.goal for r in routes] + [(64, 2), (64, 0)]
    sent = []
    def interrupt():
        sent.append(time.process_time())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(0.5, interrupt).start()
    try:
        plan_fleet(free, starts, goals, time_limit=60.0)
        latency = None
    except KeyboardInterrupt:
        latency = time.process_time() - sent[0]
    after = plan_fleet(free, [(0, 0)], [(0, 3)]).sum_of_costs == 3
    print(json.dumps({"latency": latency, "after": after}))
""")


@not_under_sanitizers
def test_sigint_stops_a_long_plan_at_once():
    result = run_child(INTERRUPTED)
    assert result["latency"] is not None and result["latency"] < 0.1, result
    assert result["after"], result


@not_under_sanitizers
def test_exhausted_memory_is_a_memory_error_and_planning_works_on():
    # The robots' distance tables alone (1 GB) need far more than the limit leaves.
    run_exhausted("""
        import numpy as np
        from dorvanel_tools.mapf import plan_fleet
        free = np.ones((400, 400), dtype=bool)
        starts, goals = [(0, c) for c in range(400)], [(399, c) for c in range(400)]
        limit_address_space(64 << 20)
        try:
            plan_fleet(free, starts, goals)
            outcome = "planned"
        except MemoryError:
            outcome = "MemoryError"
        lift_limit()
        assert outcome == "MemoryError", outcome
        small = plan_fleet(free[:3, :3], [(0, 0)], [(2, 2)])
        assert small.solved and small.sum_of_costs == 5, small
        print("DONE")
    """)


# --- the command line ---------------------------------------------------------------------------


@pytest.fixture(scope="module")
def floor_files(tmp_path_factory):
    """A small map of the published kind with a scenario file of 12 routes, written by the tools."""
    folder = tmp_path_factory.mktemp("mapf")
    free = np.ones((8, 10), dtype=bool)
    free[2:6, [2, 3, 6, 7]] = False
    (folder / "small.map").write_text(map_text(free))
    grid = read_map(folder / "small.map")
    (folder / "small.scen").write_text(scenario_text(grid, random_scenarios(grid, 12, seed=4)))
    return folder, grid


def plan_from_files(grid, scen, out, actions):
    """The plan's positions and actions as the files hold them, checked."""
    starts, goals = read_agents(scen, grid, 8)
    text = out.read_text()
    assert "solved=1\n" in text
    positions = [[[int(y), int(x)] for x, y in (pair.split(",") for pair in line.split(":")[1][1:-2].split("),("))]
                 for line in text.split("solution=\n")[1].splitlines()]
    assert check_plan(grid, starts, goals, positions, turns=False).ok
    if actions is not None:
        assert check_actions(grid, starts, goals, actions.read_text().splitlines()).ok


@pytest.mark.parametrize("turns", [True, False], ids=["turns", "no turns"])
def test_the_command_plans_checks_and_writes_both_formats(floor_files, turns):
    folder, grid = floor_files
    out, actions = folder / f"plan-{turns}.txt", folder / f"actions-{turns}.txt"
    args = ["--agents", 8, "--time-limit", 0.2, "--out", out] + (["--actions", actions] if turns else ["--no-turns"])
    result = run("mapf", folder / "small.map", folder / "small.scen", *args, cwd=folder)
    check_ok(result)
    assert field(result.stdout, "solved") == "yes,"
    assert int(field(result.stdout, "makespan")) > 0
    plan_from_files(grid, folder / "small.scen", out, actions if turns else None)


def test_the_command_draws_the_fleet(floor_files):
    folder, _ = floor_files
    gif = folder / "fleet.gif"
    check_ok(run("mapf", folder / "small.map", folder / "small.scen", "--agents", 4, "--time-limit", 0.1,
                 "--gif", gif, cwd=folder))
    assert gif.read_bytes()[:6] == b"GIF89a"


def first_route_twice(scen, folder):
    lines = scen.read_text().splitlines()
    twice = folder / "twice.scen"
    twice.write_text("\n".join(lines[:2] + lines[1:2]) + "\n")
    return twice


@pytest.mark.parametrize("args, status, message", [
    (["--agents", 13], 2, "holds 12 routes: a fleet of 13 robots needs between 1 and 12"),
    (["--agents", 2, "--no-turns", "--actions", "actions.txt"], 2, "cannot go with --no-turns"),
    (["--agents", 2, "--gif", "missing/fleet.gif"], 2, "there is no folder missing"),
    (["--agents", 2, first_route_twice], 2, "robot 0 and robot 1 both start on"),
    (["--agents", 8, "--time-limit", 0], 1, "no plan found within the time limit"),
])
def test_the_command_refuses_bad_input_and_writes_nothing_then(floor_files, tmp_path, args, status, message):
    folder, grid = floor_files
    scen = folder / "small.scen"
    for change in [a for a in args if callable(a)]:
        scen = change(scen, tmp_path)
    kept = tmp_path / "plan.txt"
    kept.write_text("an earlier plan\n")
    result = run("mapf", folder / "small.map", scen, *[a for a in args if not callable(a)], "--out", kept,
                 cwd=tmp_path)
    assert result.returncode == status and "Traceback" not in result.stderr
    assert message in result.stdout + result.stderr
    if status == 2:
        assert kept.read_text() == "an earlier plan\n"
    else:  # no plan: its configuration list says so
        assert "solved=0\n" in kept.read_text()
    assert not [p.name for p in tmp_path.iterdir() if p.name.startswith(".")]  # no temporary file left
