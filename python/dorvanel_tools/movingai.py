"""``dorvanel movingai``: plan routes on a MovingAI benchmark map and check them against its scenarios.

Loads a ``.map`` file into a workspace (blocked cells taken out of the graph;
``--moves 8`` adds diagonal moves that cut no blocked corner) and plans every
route of a ``.scen`` file, or ``--pairs N`` random pairs of free cells drawn
with ``--seed``. Every move costs its length (1, or the square root of 2
diagonally) and every turn ``--penalty`` per radian; a robot starts heading
along +column (east) and its goal is the goal cell, reached from any side.

The checks, with ``--scen`` and ``--penalty 0`` (the file's lengths have no
turns in them, so with a penalty above 0 no file check applies):

- ``--moves 8``: every cost must equal the file's length (8-connected, as
  published) to 1e-6 relative;
- ``--moves 4``: every cost must equal the 4-connected length that a
  breadth-first search of this tool's own finds, and must not be below the
  file's length (an 8-connected length is a lower bound).

With a turn penalty above 0, or with random pairs, the summary says that
nothing was checked and which options check.

``--exact`` also finds every route's true optimum with the native grid
planner (``dorvanel_tools.grid``, on ``--threads N`` threads) and reports how
many routes the module's search returns above it, with the mean and worst
excess; a difference that rounding explains (``dorvanel_tools.optimum``) is
no excess. ``--out PATH`` writes one line per route, in order: start x,
start y, goal x, goal y, cost (``float.hex``), moves, turns and, with
``--exact``, the optimum (``float.hex``); the file is replaced only once it
is complete::

    dorvanel movingai arena.map --scen arena.map.scen --moves 8 --penalty 0
    dorvanel movingai arena.map --pairs 500 --seed 3 --exact --threads 2

Needs numpy: the ``tools`` extra.
"""

from __future__ import annotations

import argparse
import math
import random
import time
from typing import Any, Callable, Dict, List, Optional, Sequence, TextIO

from dorvanel_tools.arguments import (
    CHECK_FAILED,
    OK,
    UsageError,
    counted,
    int_at_least,
    non_negative_float,
    progress,
)
from dorvanel_tools.layout import HEADINGS, MOVES, Cell, Job, Outcome, Planner
from dorvanel_tools.output import check_target, replacing

HEADING = HEADINGS["east"]
# The files give lengths to 8 decimals.
LENGTH_TOLERANCE = 1e-6
# Routes go to the planner in batches, between two updates of the progress bar.
BATCH = 64


def register(new_parser: Callable[..., argparse.ArgumentParser]) -> None:
    """Add this command to the ``dorvanel`` command line."""
    parser = new_parser(
        "movingai",
        help="plan and check routes on a MovingAI benchmark map",
        description="Plan turn-aware routes on a MovingAI grid map (.map), for every route of a scenario "
                    "file (.scen) or for random pairs of free cells. With --scen and --penalty 0 each cost "
                    "is checked: against the file's 8-connected lengths with --moves 8, against a "
                    "breadth-first search with --moves 4; exit status 1 if a check fails. With a turn "
                    "penalty above 0, or random pairs, nothing is checked and the summary says so.",
    )
    parser.add_argument("map", metavar="MAP", help="the .map file")
    routes = parser.add_mutually_exclusive_group()
    routes.add_argument("--scen", metavar="SCEN", help="plan every route of this .scen file")
    routes.add_argument("--pairs", type=int_at_least(1), default=100, metavar="N",
                        help="plan N random pairs of free cells (the default, N = %(default)s)")
    parser.add_argument("--seed", type=int_at_least(0), default=1, metavar="S",
                        help="seed of the random pairs (default: %(default)s)")
    parser.add_argument("--moves", type=int, choices=MOVES, default=4,
                        help="4: side moves only; 8: diagonal moves too, cutting no blocked corner "
                             "(default: %(default)s)")
    parser.add_argument("--penalty", type=non_negative_float, default=1.0, metavar="P",
                        help="cost of turning, per radian of rotation (default: %(default)s)")
    parser.add_argument("--exact", action="store_true",
                        help="also find every route's exact optimum and report the routes planned above it")
    parser.add_argument("--threads", type=int_at_least(1, 256), default=1, metavar="N",
                        help="with --exact: threads that find the optima (default: %(default)s)")
    parser.add_argument("--out", metavar="PATH",
                        help="write one line per route: start x, start y, goal x, goal y, cost (float.hex), "
                             "moves, turns[, optimum (float.hex)]; the file is replaced once complete")
    parser.set_defaults(run=run)


def random_jobs(free: Sequence[Cell], pairs: int, seed: int) -> List[Job]:
    """``pairs`` routes between two different cells of ``free``, drawn with ``seed``."""
    rng = random.Random(seed)
    return [(*start, *HEADING, *goal) for start, goal in (rng.sample(free, 2) for _ in range(pairs))]


def same_length(cost: float, length: float) -> bool:
    return abs(cost - length) <= LENGTH_TOLERANCE * max(1.0, length)


def describe(job: Job) -> str:
    si, sj, _, _, gi, gj = job
    return f"x={sj} y={si} -> x={gj} y={gi}"


def file_mismatches(lines: Sequence[int], jobs: Sequence[Job], outcomes: Sequence[Outcome],
                    lengths: Sequence[float]) -> List[str]:
    """A line for every route whose cost is not the file's 8-connected length."""
    wrong: List[str] = []
    for line, job, (cost, _, _), length in zip(lines, jobs, outcomes, lengths):
        if not same_length(cost, length):
            found = "no route" if math.isinf(cost) else f"cost {cost!r}"
            wrong.append(f"mismatch: line {line}: {describe(job)}: {found}, the file says {length!r}")
    return wrong


def bfs_mismatches(free: Any, lines: Sequence[int], jobs: Sequence[Job], outcomes: Sequence[Outcome],
                   lengths: Sequence[float]) -> List[str]:
    """A line for every route whose cost is not its breadth-first length, or is below the file's length."""
    from dorvanel_tools.floors import bfs_lengths

    searched: Dict[Cell, Dict[Cell, int]] = {}
    wrong: List[str] = []
    for line, job, (cost, _, _), length in zip(lines, jobs, outcomes, lengths):
        start, goal = job[:2], job[4:]
        if start not in searched:
            searched[start] = bfs_lengths(free, start)
        shortest = searched[start].get(goal, math.inf)
        found = "no route" if math.isinf(cost) else f"cost {cost!r}"
        if cost != shortest:
            wrong.append(f"mismatch: line {line}: {describe(job)}: {found}, breadth-first search finds {shortest!r}")
        elif cost < length and not same_length(cost, length):
            wrong.append(f"mismatch: line {line}: {describe(job)}: {found}, below the file's length {length!r}")
    return wrong


def write_routes(out: TextIO, jobs: Sequence[Job], outcomes: Sequence[Outcome],
                 optima: Optional[Sequence[float]]) -> None:
    for k, ((si, sj, _, _, gi, gj), (cost, moves, turns)) in enumerate(zip(jobs, outcomes)):
        fields = [sj, si, gj, gi, cost.hex(), moves, turns]
        if optima is not None:
            fields.append(optima[k].hex())
        out.write("\t".join(map(str, fields)) + "\n")


def run(args: argparse.Namespace) -> int:
    if args.out is not None:
        check_target(args.out, "--out")
    from dorvanel_tools.floors import FloorFileError, free_cells, occupancy_workspace, read_map, read_scenarios

    if args.threads > 1 and not args.exact:
        raise UsageError(f"--threads {args.threads} finds the optima of --exact: it needs --exact")
    try:
        grid = read_map(args.map)
        scenarios = read_scenarios(args.scen, grid) if args.scen else []
    except FloorFileError as exc:
        raise UsageError(str(exc)) from None
    if args.scen:
        jobs = [(*s.start, *HEADING, *s.goal) for s in scenarios]
    else:
        free = free_cells(grid)
        if len(free) < 2:
            raise UsageError(f"{grid.path} has {counted(len(free), 'free cell')}, random pairs need at least 2")
        jobs = random_jobs(free, args.pairs, args.seed)

    began = time.perf_counter()
    planner = Planner(occupancy_workspace(grid.free, moves=args.moves), args.penalty)
    built = time.perf_counter()
    outcomes: List[Outcome] = []
    bar = progress(len(jobs), "route")
    try:
        for k in range(0, len(jobs), BATCH):
            outcomes += planner.plan(jobs[k:k + BATCH])
            bar.update(len(jobs[k:k + BATCH]))
    finally:
        bar.close()
    elapsed = time.perf_counter() - built

    source = args.scen if args.scen else f"{len(jobs)} random pairs of free cells, seed {args.seed}"
    routed = [o for o in outcomes if o[1] >= 0]
    print(f"map:               {grid.path}, {grid.height} rows x {grid.width} columns, "
          f"{counted(int(grid.free.sum()), 'free cell')}, {args.moves} moves (built in {built - began:.2f} s)")
    print(f"routes:            {len(jobs)} from {source}, turn penalty {args.penalty:g} per radian")
    print(f"planned:           {len(routed)}")
    print(f"unreachable:       {len(outcomes) - len(routed)}")
    print(f"routes per second: {len(outcomes) / elapsed if outcomes else 0.0:.1f}")
    if routed:
        print(f"mean cost:         {sum(o[0] for o in routed) / len(routed):.6f}")
        print(f"mean turns:        {sum(o[2] for o in routed) / len(routed):.3f}")

    failed = False
    if args.scen and args.penalty == 0:
        lines = [s.line for s in scenarios]
        lengths = [s.optimal for s in scenarios]
        if args.moves == 8:
            wrong = file_mismatches(lines, jobs, outcomes, lengths)
            reference = "the file's 8-connected lengths"
        else:
            wrong = bfs_mismatches(grid.free, lines, jobs, outcomes, lengths)
            reference = ("4-connected lengths of a breadth-first search, "
                         "never below the file's 8-connected lengths")
        for line in wrong:
            print(line)
        print(f"checked:           {len(outcomes)} routes against {reference}")
        print(f"mismatches:        {len(wrong)}")
        failed = bool(wrong)
    elif args.scen:
        print("checked:           nothing: the file's lengths have no turns in them; "
              "--penalty 0 checks every cost against the file")
    else:
        print("checked:           nothing: random pairs come with no lengths; --scen FILE --penalty 0 checks "
              "every cost against a scenario file")

    optima: Optional[List[float]] = None
    if args.exact:
        from dorvanel_tools.optimum import grid_optima

        bar = progress(len(jobs), "optimum")
        began = time.perf_counter()
        try:
            optima = grid_optima(args.penalty, grid.free, args.moves, jobs, bar.update, args.threads)
        finally:
            bar.close()
        failed = exact_report(optima, outcomes, args.moves, args.penalty, time.perf_counter() - began,
                              args.threads) or failed
    if args.out is not None:
        with replacing(args.out) as out:
            write_routes(out, jobs, outcomes, optima)
        print(f"routes written to {args.out}")
    return CHECK_FAILED if failed else OK


def exact_report(optima: Sequence[float], outcomes: Sequence[Outcome], moves: int, penalty: float,
                 elapsed: float, threads: int) -> bool:
    """Print how far the planned routes are above their optima; True if one disagrees in a way no search may."""
    from dorvanel_tools.optimum import above_optimum, below_optimum, straight_rounding

    rounding = straight_rounding(moves)
    excess: List[float] = []
    below = 0
    for (cost, route_moves, _), best in zip(outcomes, optima):
        if math.isinf(cost) or math.isinf(best):
            below += math.isinf(cost) != math.isinf(best)
        elif below_optimum(cost, best):
            below += 1
        elif above_optimum(cost, best, route_moves, penalty, rounding):
            excess.append(cost / best - 1)
    print(f"exact optimum:     {len(optima)} routes in {elapsed:.2f} s "
          f"(native grid planner, {counted(threads, 'thread')})")
    print(f"above optimum:     {len(excess)} of {len(optima)}")
    if excess:
        print(f"mean excess:       {100 * sum(excess) / len(excess):.2f}% (of the routes above)")
        print(f"worst excess:      {100 * max(excess):.2f}%")
    if below:
        print(f"error: {below} routes disagree with their optimum in a way no search may (cheaper or "
              "unreachable): the reference or the planner is wrong")
    return bool(below)
