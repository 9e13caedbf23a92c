"""The dorvanel command, run the way a user runs it: as a program in a subprocess."""

import importlib.util
import math
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

# The console script that pip installed beside this interpreter.
COMMAND = Path(sys.executable).with_name("dorvanel")


def run(command, *args, hide=(), cwd=None):
    """Run ``python -m dorvanel_tools command args``; ``hide`` names modules made unimportable for the run."""
    env = dict(os.environ)
    if hide:
        shim = Path(cwd) / "hidden-modules"
        for name in hide:
            (shim / name).mkdir(parents=True, exist_ok=True)
            (shim / name / "__init__.py").write_text(
                f"raise ModuleNotFoundError(\"No module named '{name}'\", name={name!r})\n"
            )
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(shim), env.get("PYTHONPATH")]))
    return subprocess.run(
        [sys.executable, "-m", "dorvanel_tools", command, *map(str, args)],
        capture_output=True, text=True, env=env, cwd=cwd, timeout=300,
    )


def field(output, name):
    match = re.search(rf"^{name}:\s+(\S+)", output, re.MULTILINE)
    assert match, f"no {name!r} line in:\n{output}"
    return match.group(1)


def check_ok(result):
    assert result.returncode == 0, result.stderr
    assert "Traceback" not in result.stderr


def check_rejected(result):
    assert result.returncode != 0
    assert "Traceback" not in result.stdout + result.stderr
    assert "error" in result.stderr.lower()


# --- the command itself --------------------------------------------------------------------------


@pytest.mark.parametrize("args", [(), ("route", "--help"), ("movingai", "--help"), ("fleet", "--help"),
                                  ("mapf", "--help"), ("--help",)])
def test_help_explains_every_command(args):
    result = subprocess.run([str(COMMAND), *args], capture_output=True, text=True, timeout=60)
    text = result.stdout + result.stderr
    assert result.returncode == (0 if "--help" in args else 2)
    assert "Traceback" not in text
    assert "usage: dorvanel" in text
    if args == ("--help",):
        assert all(name in text for name in ("route", "movingai", "fleet", "mapf", "Exit status"))


@pytest.mark.parametrize("args", [("nonsense",), ("route", "--penalty")])
def test_unknown_commands_and_missing_values_exit_2(args):
    result = subprocess.run([sys.executable, "-m", "dorvanel_tools", *args], capture_output=True, text=True)
    assert result.returncode == 2
    assert "Traceback" not in result.stderr and "error" in result.stderr


# --- the main job: one route drawn on the floor ------------------------------------------------


@pytest.mark.parametrize(
    "args",
    [
        (),
        ("--penalty", "0"),
        ("--penalty", "5", "--heading", "north"),
        ("--pick", "6,20", "--arrive", "west"),
        ("--dock", "0,0", "--pick", "19,39", "--heading", "west", "--penalty", "2.5"),
    ],
)
def test_route_cost_is_moves_plus_weighted_rotation(args):
    result = run("route", *args)
    check_ok(result)
    out = result.stdout
    cost, moves = float(field(out, "cost")), int(field(out, "moves"))
    turns, rotation = int(field(out, "turns")), float(field(out, "rotation"))
    penalty = float(args[args.index("--penalty") + 1]) if "--penalty" in args else 1.0
    # Unit move costs: what the planner charged must be what the drawn route shows.
    assert math.isclose(cost, moves + penalty * rotation, rel_tol=1e-12)
    assert moves > 0 and (turns == 0) == (rotation == 0)
    # The floor is drawn with exactly one dock and one pick marker.
    floor_lines = [line for line in out.splitlines() if line.startswith("  ") and set(line.strip()) <= set(".#SG+-| ")]
    assert len(floor_lines) == 20
    assert sum(line.count("S") for line in floor_lines) == 1
    assert sum(line.count("G") for line in floor_lines) == 1


def test_turn_penalty_straightens_the_route():
    free = run("route", "--penalty", "0")
    costly = run("route", "--penalty", "1")
    check_ok(free)
    check_ok(costly)
    free, costly = free.stdout, costly.stdout
    assert float(field(free, "cost")) == int(field(free, "moves"))
    assert int(field(costly, "turns")) < int(field(free, "turns"))


def test_route_arrives_with_the_requested_heading():
    out = run("route", "--pick", "9,20", "--arrive", "west").stdout
    row = next(line for line in out.splitlines() if "G" in line and line.startswith("  "))
    # Arriving heading west means the last move comes from the cell to the right of the pick.
    assert row[row.index("G") + 1] == "-"


@pytest.mark.parametrize(
    "args",
    [
        ("--penalty", "-1"),
        ("--penalty", "abc"),
        ("--penalty", "nan"),
        ("--penalty", "inf"),
        ("--heading", "up"),
        ("--dock", "3"),
        ("--dock", "a,b"),
        ("--dock", "20,0"),
        ("--pick", "3,5"),  # a shelf cell
        ("--pick", "19,2"),  # the dock itself
        ("--pick", "5,20", "--arrive", "south"),  # entered from a shelf
        ("--png",),
        ("--unknown",),
    ],
)
def test_route_rejects_bad_arguments(args):
    check_rejected(run("route", *args))


def test_route_writes_a_picture(tmp_path):
    pytest.importorskip("matplotlib", reason="expected without the examples extra: matplotlib is not installed")
    target = tmp_path / "route.png"
    result = run("route", "--png", target)
    check_ok(result)
    assert f"picture:  {target}" in result.stdout
    assert target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_route_runs_on_the_base_install(tmp_path):
    result = run("route", hide=["numpy", "scipy", "matplotlib", "tqdm", "distributed"], cwd=tmp_path)
    check_ok(result)
    assert int(field(result.stdout, "moves")) > 0


@pytest.mark.parametrize("args, hidden", [
    (("movingai", "floor.map"), "numpy"),
    (("route", "--png", "route.png"), "matplotlib"),
])
def test_a_command_without_its_optional_package_names_the_extra(tmp_path, args, hidden):
    (tmp_path / "floor.map").write_text("type octile\nheight 1\nwidth 2\nmap\n..\n")
    result = run(*args, hide=[hidden], cwd=tmp_path)
    assert result.returncode == 2
    assert "Traceback" not in result.stderr
    assert f"needs {hidden}" in result.stderr and "'tools' extra" in result.stderr
    assert result.stdout == "" and not (tmp_path / "route.png").exists()


# --- the fleet: many routes, optionally spread over processes ----------------------------------


FLEET = ("--size", 40, "--robots", 40, "--seed", 7)


def summary(result):
    check_ok(result)
    assert float(field(result.stdout, "routes per second")) > 0
    return re.search(r"^routes: .*$", result.stdout, re.MULTILINE).group(0)


@pytest.fixture(scope="module")
def fleet_alone():
    """The summary line of a fleet run in one process."""
    return summary(run("fleet", *FLEET))


def test_fleet_plans_the_same_routes_with_workers(fleet_alone):
    assert fleet_alone.startswith("routes: 40 planned, 0 without a route;")
    assert summary(run("fleet", *FLEET, "--workers", 2)) == fleet_alone


def test_fleet_on_threads_plans_the_optimum(tmp_path):
    pytest.importorskip("numpy")
    outs = [tmp_path / f"threads-{n}.tsv" for n in (1, 2)]
    for n, out in zip((1, 2), outs):
        result = run("fleet", *FLEET, "--threads", n, "--out", out)
        assert f"planned on: the native grid planner, exact, {n} thread" in result.stdout
        assert summary(result).startswith("routes: 40 planned, 0 without a route;")
    assert outs[0].read_bytes() == outs[1].read_bytes()
    module = tmp_path / "module.tsv"
    check_ok(run("fleet", *FLEET, "--out", module))
    costs = [[float.fromhex(line.split("\t")[3]) for line in out.read_text().splitlines()] for out in (outs[0], module)]
    # Never above the module's route, and below it somewhere on this floor.
    assert all(best <= cost * (1 + 1e-12) for best, cost in zip(*costs))
    assert any(best < cost * (1 - 1e-9) for best, cost in zip(*costs))


@pytest.mark.parametrize("workers", [1, 2])
def test_fleet_without_tqdm(tmp_path, workers, fleet_alone):
    result = run("fleet", *FLEET, "--workers", workers, hide=["tqdm"], cwd=tmp_path)
    assert summary(result) == fleet_alone
    assert "tqdm is not installed" in result.stderr


def test_fleet_shows_progress_with_tqdm():
    pytest.importorskip("tqdm", reason="expected without the examples extra: tqdm is not installed")
    result = run("fleet", *FLEET)
    check_ok(result)
    assert "40/40" in result.stderr


@pytest.mark.parametrize(
    "args",
    [
        ("--robots", "0"),
        ("--robots", "many"),
        ("--size", "3"),
        ("--size", "100000"),
        ("--size", "4.5"),
        ("--workers", "0"),
        ("--seed", "-1"),
        ("--penalty", "-0.5"),
        ("--dask-workers", "0"),
        ("--workers", "2", "--dask-workers", "2"),
        ("--dask-workers", "2", "--scheduler", "tcp://127.0.0.1:8786"),
        ("--threads", "0"),
        ("--threads", "2", "--workers", "2"),
    ],
)
def test_fleet_rejects_bad_arguments(args):
    check_rejected(run("fleet", *args))


# --- the fleet on a map file -------------------------------------------------------------------

SHIPPED_MAPS = Path(__import__("dorvanel_tools").__file__).parent / "maps"
# Two rooms without a door: random robots are drawn in the larger one, so every one has a route.
ROOMS = "type octile\nheight 3\nwidth 9\nmap\n.....@...\n.....@...\n.....@...\n"


def fleet_lines(out):
    """(start cell, goal cell, moves) of every robot of a --out file."""
    rows = [row.split("\t") for row in out.read_text().splitlines()]
    return [(tuple(map(int, row[1].split(","))), tuple(map(int, row[2].split(","))), int(row[4])) for row in rows]


def test_fleet_on_a_map_draws_robots_that_have_routes(tmp_path):
    pytest.importorskip("numpy")
    (tmp_path / "rooms.map").write_text(ROOMS)
    outs = []
    for engine in ("1", "2"):
        out = tmp_path / f"routes-{engine}.tsv"
        line = summary(run("fleet", "--map", "rooms.map", "--robots", 30, "--workers", engine, "--out", out,
                           cwd=tmp_path))
        assert line.startswith("routes: 30 planned, 0 without a route;")
        outs.append(out.read_bytes())
    assert outs[0] == outs[1]
    assert all(start[1] < 5 and goal[1] < 5 and moves > 0 for start, goal, moves in fleet_lines(out))


def test_fleet_on_a_map_plans_the_routes_of_its_scenario_file(tmp_path):
    pytest.importorskip("numpy")
    scen = SHIPPED_MAPS / "warehouse-32x64.map-random.scen"
    out = tmp_path / "routes.tsv"
    result = run("fleet", "--map", SHIPPED_MAPS / "warehouse-32x64.map", "--scen", scen, "--robots", 5, "--out", out)
    assert summary(result).startswith("routes: 5 planned, 0 without a route;")
    assert f"robots: 5 from {scen}, heading east" in result.stdout
    rows = [row.split("\t") for row in scen.read_text().splitlines()[1:6]]
    # The file's x is the column and y the row.
    assert [(start, goal) for start, goal, _ in fleet_lines(out)] == [
        ((int(r[5]), int(r[4])), (int(r[7]), int(r[6]))) for r in rows]


@pytest.mark.parametrize("args, message", [
    (("--scen", "rooms.scen"), "--scen needs --map"),
    (("--map", "rooms.map", "--scen", "rooms.scen", "--robots", 3), "--robots 3: rooms.scen holds 2 routes"),
    (("--map", "rooms.map", "--size", 40), "not allowed with argument"),
    (("--map", "no-such.map",), "no-such.map"),
])
def test_fleet_on_a_map_rejects_bad_arguments(tmp_path, args, message):
    pytest.importorskip("numpy")
    (tmp_path / "rooms.map").write_text(ROOMS)
    (tmp_path / "rooms.scen").write_text("version 1\n" + "0\trooms.map\t9\t3\t0\t0\t4\t2\t6\n" * 2)
    result = run("fleet", *args, cwd=tmp_path)
    assert result.returncode == 2
    check_rejected(result)
    assert message in result.stderr


# --- the fleet's routes written out, and planned on Dask ---------------------------------------


@pytest.fixture(scope="module")
def fleet_routes(tmp_path_factory):
    """The summary and the --out file of a fleet run in one process."""
    out = tmp_path_factory.mktemp("fleet") / "routes.tsv"
    result = run("fleet", *FLEET, "--out", out)
    return summary(result), out.read_bytes()


def test_fleet_out_has_one_line_per_robot_in_order(fleet_routes):
    line, routes = fleet_routes
    rows = [row.split("\t") for row in routes.decode().splitlines()]
    assert [int(row[0]) for row in rows] == list(range(40))
    assert all(re.fullmatch(r"\d+,\d+", cell) for row in rows for cell in row[1:3])
    assert all(row[1] != row[2] for row in rows)
    # The exact costs and the moves add up to the summary's totals.
    cost = sum(float.fromhex(row[3]) for row in rows)
    moves = sum(int(row[4]) for row in rows)
    assert f"total cost {cost:.6f}, moves {moves}," in line


@pytest.mark.parametrize("engine", ["--workers", "--dask-workers", "--scheduler"])
def test_fleet_out_is_the_same_on_every_engine(tmp_path, request, fleet_routes, engine):
    if engine == "--scheduler":
        engine_args = (engine, request.getfixturevalue("dask_scheduler"))
    else:
        if engine == "--dask-workers":
            pytest.importorskip("distributed")
        engine_args = (engine, 2)
    out = tmp_path / "routes.tsv"
    result = run("fleet", *FLEET, *engine_args, "--out", out)
    assert (summary(result), out.read_bytes()) == fleet_routes
    if importlib.util.find_spec("tqdm"):
        assert "40/40" in result.stderr


def test_fleet_on_dask_needs_distributed(tmp_path):
    result = run("fleet", *FLEET, "--dask-workers", 2, hide=["distributed"], cwd=tmp_path)
    assert result.returncode == 2
    assert "Traceback" not in result.stderr
    assert "distributed" in result.stderr
    if sys.version_info >= (3, 9):
        assert "'tools' extra" in result.stderr
    else:
        # The extra leaves distributed out on 3.8: the hint names no extra to install.
        assert "pip install" not in result.stderr and "Python 3.9 or newer" in result.stderr
