"""``dorvanel fleet``: plan routes for a whole fleet of robots on one warehouse floor.

Hundreds of robots, each with a random free start cell, a random heading and
a random free goal cell on a 300 x 300 floor with shelves, are routed one by
one; the run prints how many routes it planned per second. The random draws
depend only on ``--seed``, so two runs with the same arguments plan the same
routes, on any engine.

    dorvanel fleet
    dorvanel fleet --robots 1000 --workers 2
    dorvanel fleet --robots 1000 --dask-workers 2 --out routes.tsv
    dorvanel fleet --robots 100000 --scheduler tcp://scheduler:8786

Engines: this process (the default); ``--workers N`` processes of this
machine; ``--dask-workers N`` worker processes of a local Dask cluster, started
for the run; or ``--scheduler ADDRESS``, a Dask cluster that already runs,
on as many machines as it has (``dorvanel_tools.fleet_dask``). Each worker builds its own
workspace and cost table once, from the floor description, and then receives
plain (row, column) pairs and returns plain numbers: the module's objects
never cross a process boundary.

``--out PATH`` writes every robot's route cost exactly, so the engines can be
compared byte for byte. A progress bar is shown when tqdm is installed; Dask
needs distributed (both come with the ``tools`` extra).
"""

from __future__ import annotations

import argparse
import functools
import random
import signal
import time
from concurrent.futures import ProcessPoolExecutor, as_completed
from contextlib import closing
from typing import Callable, Generator, List, Optional, Sequence, TextIO, Tuple

from dorvanel_tools.cli import OK, UsageError, int_at_least, non_negative_float, progress
from dorvanel_tools.layout import HEADINGS, Floor, Job, Outcome, Planner, build_workspace, warehouse_floor

BATCH = 16

# An engine plans batches of jobs and yields (batch index, outcomes) as batches finish.
Finished = Generator[Tuple[int, List[Outcome]], None, None]
Engine = Callable[[Sequence[Sequence[Job]], Floor, float], Finished]

# What one worker process plans with, built once by setup().
_planner: Optional[Planner] = None


def setup(floor: Floor, penalty: float) -> None:
    """Build this worker process's planner."""
    global _planner
    # Ctrl-C is handled by the parent, which stops handing out batches.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    _planner = Planner(build_workspace(floor), penalty)


def plan_batch(jobs: Sequence[Job]) -> List[Outcome]:
    assert _planner is not None, "setup() must run first"
    return _planner.plan(jobs)


def in_this_process(batches: Sequence[Sequence[Job]], floor: Floor, penalty: float) -> Finished:
    planner = Planner(build_workspace(floor), penalty)
    for k, batch in enumerate(batches):
        yield k, planner.plan(batch)


def on_processes(batches: Sequence[Sequence[Job]], floor: Floor, penalty: float, *, workers: int) -> Finished:
    with ProcessPoolExecutor(workers, initializer=setup, initargs=(floor, penalty)) as pool:
        futures = {pool.submit(plan_batch, batch): k for k, batch in enumerate(batches)}
        try:
            for future in as_completed(futures):
                yield futures[future], future.result()
        finally:
            # Interrupted or failed: drop the batches not started yet.
            for future in futures:
                future.cancel()


def make_jobs(floor: Floor, robots: int, seed: int) -> List[Job]:
    rng = random.Random(seed)
    free = floor.free_cells()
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


def plan_all(jobs: List[Job], floor: Floor, penalty: float, engine: Engine) -> List[Outcome]:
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
        help="plan many robots' routes on one warehouse floor, on processes or Dask",
        description="Plan turn-aware routes for many robots with random starts, headings and goals on one "
                    "N x N warehouse floor, in this process, on worker processes or on a Dask cluster, "
                    "and report routes per second.",
    )
    parser.add_argument("--robots", type=int_at_least(1), default=200, metavar="N",
                        help="number of robots to route (default: %(default)s)")
    parser.add_argument("--size", type=int_at_least(5, 1000), default=300, metavar="N",
                        help="the floor is N x N cells, 5 to 1000 (default: %(default)s)")
    parser.add_argument("--seed", type=int_at_least(0), default=1, metavar="N",
                        help="seed of the random starts, headings and goals (default: %(default)s)")
    parser.add_argument("--penalty", type=non_negative_float, default=1.0, metavar="FLOAT",
                        help="cost of turning, per radian of rotation (default: %(default)s)")
    parser.add_argument("--out", metavar="PATH",
                        help="write every robot's route, one line each: robot, start, goal, cost (float.hex), moves")
    engines = parser.add_mutually_exclusive_group()
    engines.add_argument("--workers", type=int_at_least(1, 256), default=1, metavar="N",
                         help="worker processes; 1 plans in this process (default: %(default)s)")
    engines.add_argument("--dask-workers", type=int_at_least(1, 256), metavar="N",
                         help="plan on a local Dask cluster of N worker processes")
    engines.add_argument("--scheduler", metavar="ADDRESS",
                         help="plan on the running Dask cluster whose scheduler is at ADDRESS (tcp://host:port)")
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
    if args.workers == 1:
        return in_this_process, "this process"
    return functools.partial(on_processes, workers=args.workers), f"{args.workers} worker processes"


def run(args: argparse.Namespace) -> int:
    engine, engine_name = choose_engine(args)
    try:
        # Opened before planning, so that a bad path costs no planning time.
        out = open(args.out, "w", encoding="utf-8") if args.out else None
    except OSError as exc:
        raise UsageError(f"cannot write the routes to {args.out}: {exc.strerror or exc}") from None

    floor = warehouse_floor(args.size, args.size)
    jobs = make_jobs(floor, args.robots, args.seed)
    print(
        f"floor: {floor.rows} x {floor.cols} cells, {len(floor.shelves)} shelf blocks; "
        f"robots: {len(jobs)}; planned on: {engine_name}"
    )

    began = time.perf_counter()
    try:
        outcomes = plan_all(jobs, floor, args.penalty, engine)
    except ConnectionError as exc:
        raise UsageError(str(exc)) from None
    elapsed = time.perf_counter() - began

    routed = [o for o in outcomes if o[1] >= 0]
    print(
        f"routes: {len(routed)} planned, {len(outcomes) - len(routed)} without a route; "
        f"total cost {sum(o[0] for o in routed):.6f}, moves {sum(o[1] for o in routed)}, "
        f"turns {sum(o[2] for o in routed)}"
    )
    setup_note = " (including building the floor)" if engine is in_this_process else " (including the workers' setup)"
    print(f"time: {elapsed:.2f} s{setup_note}")
    print(f"routes per second: {len(outcomes) / elapsed:.1f}")
    if out is not None:
        with out:
            write_routes(out, jobs, outcomes)
        print(f"routes written to {args.out}")
    return OK
