"""``dorvanel fleet``: plan routes for a whole fleet of robots on one floor.

Hundreds of robots, each with a random free start cell, a random heading and
a random free goal cell, are routed one by one on a warehouse floor of
``--size`` x ``--size`` cells with shelves, or on a MovingAI map
(``--map FILE``: the random cells come from its largest connected part, so
every robot has a route); with ``--scen FILE`` the robots are the routes of
a scenario file instead, each starting heading east (``--robots N``: its
first N routes). The run prints how many routes it planned per second. The
random draws depend only on ``--seed``, so two runs with the same arguments
plan the same routes, on any engine::

    dorvanel fleet
    dorvanel fleet --robots 1000 --workers 2
    dorvanel fleet --robots 1000 --threads 2
    dorvanel fleet --map arena.map --scen arena.map.scen --workers 2
    dorvanel fleet --robots 1000 --dask-workers 2 --out routes.tsv
    dorvanel fleet --robots 100000 --scheduler tcp://scheduler:8786

Engines: this process (the default); ``--workers N`` processes of this
machine; ``--threads N`` threads of this process, which plan every route's
exact optimum with the native grid planner (``dorvanel_tools.grid``) instead
of the module's search; ``--dask-workers N`` worker processes of a local Dask
cluster, started for the run; or ``--scheduler ADDRESS``, a Dask cluster that
already runs, on as many machines as it has (``dorvanel_tools.fleet_dask``).
Each worker builds its own workspace and cost table once, from the floor's
plain description, and then receives plain (row, column) pairs and returns
plain numbers: the module's objects never cross a process boundary. Ctrl-C reaches only this process,
which drops the batches not planned yet and stops the processes it started.

``--out PATH`` writes every robot's route cost exactly, so the engines can be
compared byte for byte; the file is replaced only once it is complete. A
progress bar is shown when tqdm is installed; maps need numpy and Dask needs
distributed (all come with the ``tools`` extra).
"""

from __future__ import annotations

import argparse
import functools
import random
import time
from contextlib import closing
from dataclasses import dataclass
from typing import Callable, List, Optional, Sequence, TextIO, Tuple

from dorvanel_tools.arguments import OK, UsageError, counted, int_at_least, non_negative_float, progress
from dorvanel_tools.layout import HEADINGS, Cell, Job, Outcome, turns_along, warehouse_floor
from dorvanel_tools.output import check_target, replacing
from dorvanel_tools.workers import Finished, FleetFloor, floor_planner, on_processes

BATCH = 16
ROBOTS = 200

# An engine plans batches of jobs and yields (batch index, outcomes) as batches finish.
Engine = Callable[[Sequence[Sequence[Job]], FleetFloor, float], Finished]


def in_this_process(batches: Sequence[Sequence[Job]], floor: FleetFloor, penalty: float) -> Finished:
    planner = floor_planner(floor, penalty)
    for k, batch in enumerate(batches):
        yield k, planner.plan(batch)


def exact_on_threads(batches: Sequence[Sequence[Job]], floor: FleetFloor, penalty: float, *,
                     threads: int) -> Finished:
    """The optimal routes (``dorvanel_tools.grid``), ``threads`` at a time, with the interpreter lock released."""
    from dorvanel_tools.floors import floor_free
    from dorvanel_tools.grid import GridPlanner
    from dorvanel_tools.optimum import exact_routes

    planner = GridPlanner(floor_free(floor))
    for k, batch in enumerate(batches):
        routes = exact_routes(planner, batch, penalty, threads)
        yield k, [exact_outcome(job, route.cells.tolist(), route.cost) for job, route in zip(batch, routes)]


def exact_outcome(job: Job, cells: List[List[int]], cost: float) -> Outcome:
    """A route of the grid planner (its cells as lists) as the module's planner reports one: cost, moves, turns."""
    if not cells:
        return (cost, -1, 0)
    return (cost, len(cells) - 1, len(turns_along([(row, col) for row, col in cells], (job[2], job[3]))))


@dataclass(frozen=True)
class Fleet:
    """The floor of a run, its robots' jobs and how to describe both."""

    floor: FleetFloor
    jobs: List[Job]
    floor_text: str
    robots_text: str


def make_jobs(free: Sequence[Cell], robots: int, seed: int) -> List[Job]:
    """``robots`` jobs between two different cells of ``free``, with random headings, drawn with ``seed``."""
    rng = random.Random(seed)
    headings = list(HEADINGS.values())
    jobs: List[Job] = []
    for _ in range(robots):
        start = rng.choice(free)
        goal = rng.choice(free)
        while goal == start:
            goal = rng.choice(free)
        heading = rng.choice(headings)
        jobs.append((start[0], start[1], heading[0], heading[1], goal[0], goal[1]))
    return jobs


def warehouse_fleet(size: int, robots: int, seed: int) -> Fleet:
    floor = warehouse_floor(size, size)
    return Fleet(floor, make_jobs(floor.free_cells(), robots, seed),
                 f"{floor.rows} x {floor.cols} cells, {counted(len(floor.shelves), 'shelf block')}",
                 f"{robots}, random")


def map_fleet(map_file: str, scen_file: Optional[str], robots: Optional[int], seed: int) -> Fleet:
    """The robots of a scenario file on a map (heading east, as ``dorvanel movingai``), or random ones."""
    from dorvanel_tools.floors import FloorFileError, largest_connected_part, read_map, read_scenarios

    try:
        grid = read_map(map_file)
        scenarios = read_scenarios(scen_file, grid) if scen_file is not None else None
    except FloorFileError as exc:
        raise UsageError(str(exc)) from None
    floor_text = f"{grid.path}, {grid.height} rows x {grid.width} columns, " \
                 f"{counted(int(grid.free.sum()), 'free cell')}"
    if scenarios is not None:
        if robots is not None and robots > len(scenarios):
            raise UsageError(f"--robots {robots}: {scen_file} holds {counted(len(scenarios), 'route')}")
        chosen = scenarios[:robots]
        east = HEADINGS["east"]
        jobs = [(*s.start, *east, *s.goal) for s in chosen]
        return Fleet(grid, jobs, floor_text, f"{len(jobs)} from {scen_file}, heading east")
    part = largest_connected_part(grid.free)
    if len(part) < 2:
        raise UsageError(f"{grid.path}: its largest connected part has {counted(len(part), 'free cell')}, "
                         "random robots need at least 2")
    robots = ROBOTS if robots is None else robots
    return Fleet(grid, make_jobs(part, robots, seed), floor_text,
                 f"{robots}, random in the largest connected part ({counted(len(part), 'cell')})")


def plan_all(jobs: List[Job], floor: FleetFloor, penalty: float, engine: Engine) -> List[Outcome]:
    """Plan every job on ``engine``, in batches; results in job order."""
    batches = [jobs[k:k + BATCH] for k in range(0, len(jobs), BATCH)]
    results: List[List[Outcome]] = [[] for _ in batches]
    bar = progress(len(jobs), "route")
    try:
        with closing(engine(batches, floor, penalty)) as finished:
            for k, outcomes in finished:
                results[k] = outcomes
                bar.update(len(outcomes))
    finally:
        bar.close()
    return [outcome for batch in results for outcome in batch]


def write_routes(out: TextIO, jobs: Sequence[Job], outcomes: Sequence[Outcome]) -> None:
    """One line per robot, in robot order: robot, start cell, goal cell, exact cost, moves.

    The cost is written with ``float.hex``, so two runs can be compared byte for
    byte; a robot without a route has cost ``inf`` and -1 moves.
    """
    for robot, ((si, sj, _, _, gi, gj), (cost, moves, _)) in enumerate(zip(jobs, outcomes)):
        out.write(f"{robot}\t{si},{sj}\t{gi},{gj}\t{cost.hex()}\t{moves}\n")


def register(new_parser: Callable[..., argparse.ArgumentParser]) -> None:
    """Add this command to the ``dorvanel`` command line."""
    parser = new_parser(
        "fleet",
        help="plan many robots' routes on one floor, on processes or Dask",
        description="Plan turn-aware routes for many robots on one floor (an N x N warehouse floor or a "
                    "MovingAI map), with random starts, headings and goals or the routes of a scenario "
                    "file, in this process, on worker processes or on a Dask cluster, and report routes "
                    "per second.",
    )
    parser.add_argument("--robots", type=int_at_least(1), metavar="N",
                        help=f"number of robots to route (default: {ROBOTS}; with --scen, every route of the "
                             "file, or its first N)")
    floors = parser.add_mutually_exclusive_group()
    floors.add_argument("--size", type=int_at_least(5, 1000), default=300, metavar="N",
                        help="the warehouse floor is N x N cells, 5 to 1000 (default: %(default)s)")
    floors.add_argument("--map", metavar="FILE",
                        help="plan on this MovingAI map instead; random cells come from its largest connected part")
    parser.add_argument("--scen", metavar="FILE",
                        help="with --map: the robots are the routes of this MovingAI scenario file, heading east")
    parser.add_argument("--seed", type=int_at_least(0), default=1, metavar="N",
                        help="seed of the random starts, headings and goals (default: %(default)s)")
    parser.add_argument("--penalty", type=non_negative_float, default=1.0, metavar="FLOAT",
                        help="cost of turning, per radian of rotation (default: %(default)s)")
    parser.add_argument("--out", metavar="PATH",
                        help="write every robot's route, one line each: robot, start, goal, cost (float.hex), "
                             "moves; the file is replaced once complete")
    engines = parser.add_mutually_exclusive_group()
    engines.add_argument("--workers", type=int_at_least(1, 256), default=1, metavar="N",
                         help="worker processes; 1 plans in this process (default: %(default)s)")
    engines.add_argument("--dask-workers", type=int_at_least(1, 256), metavar="N",
                         help="plan on a local Dask cluster of N worker processes")
    engines.add_argument("--scheduler", metavar="ADDRESS",
                         help="plan on the running Dask cluster whose scheduler is at ADDRESS (tcp://host:port)")
    engines.add_argument("--threads", type=int_at_least(1, 256), metavar="N",
                         help="plan every route's exact optimum with the native grid planner, on N threads")
    parser.set_defaults(run=run)


def choose_engine(args: argparse.Namespace) -> Tuple[Engine, str]:
    """The engine the arguments ask for, and how to name it; ImportError if it needs a missing package."""
    dask_workers: Optional[int] = args.dask_workers
    scheduler: Optional[str] = args.scheduler
    if scheduler is not None:
        from dorvanel_tools import fleet_dask

        return functools.partial(fleet_dask.plan_on_dask, scheduler=scheduler), f"the Dask cluster at {scheduler}"
    if dask_workers is not None:
        from dorvanel_tools import fleet_dask

        engine = functools.partial(fleet_dask.plan_on_dask, workers=dask_workers)
        return engine, f"a local Dask cluster of {dask_workers} workers"
    if args.threads is not None:
        engine = functools.partial(exact_on_threads, threads=args.threads)
        return engine, f"the native grid planner, exact, {counted(args.threads, 'thread')}"
    if args.workers == 1:
        return in_this_process, "this process"
    return functools.partial(on_processes, workers=args.workers), f"{args.workers} worker processes"


def run(args: argparse.Namespace) -> int:
    if args.out is not None:
        check_target(args.out, "--out")
    if args.scen is not None and args.map is None:
        raise UsageError("--scen needs --map: the map the scenario file's routes are on")
    engine, engine_name = choose_engine(args)
    if args.map is not None:
        fleet = map_fleet(args.map, args.scen, args.robots, args.seed)
    else:
        fleet = warehouse_fleet(args.size, ROBOTS if args.robots is None else args.robots, args.seed)
    print(f"floor: {fleet.floor_text}; robots: {fleet.robots_text}; planned on: {engine_name}")

    began = time.perf_counter()
    try:
        outcomes = plan_all(fleet.jobs, fleet.floor, args.penalty, engine)
    except ConnectionError as exc:
        raise UsageError(str(exc)) from None
    elapsed = time.perf_counter() - began

    routed = [o for o in outcomes if o[1] >= 0]
    print(
        f"routes: {len(routed)} planned, {len(outcomes) - len(routed)} without a route; "
        f"total cost {sum(o[0] for o in routed):.6f}, moves {sum(o[1] for o in routed)}, "
        f"turns {sum(o[2] for o in routed)}"
    )
    in_process = args.workers == 1 and args.dask_workers is None and args.scheduler is None
    setup_note = " (including building the floor)" if in_process else " (including the workers' setup)"
    print(f"time: {elapsed:.2f} s{setup_note}")
    print(f"routes per second: {len(outcomes) / elapsed:.1f}")
    if args.out is not None:
        with replacing(args.out) as out:
            write_routes(out, fleet.jobs, outcomes)
        print(f"routes written to {args.out}")
    return OK
