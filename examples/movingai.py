"""Plan routes on a MovingAI benchmark map, and check them against its scenario file.

Loads a ``.map`` file into a workspace (blocked cells taken out of the graph)
and plans every route of a ``.scen`` file, or ``--pairs N`` random pairs of
free cells drawn with ``--seed``. Every move costs 1 and every turn
``--penalty`` per radian; a robot starts heading along +column (east) and its
goal is the goal cell, reached from any side. The run prints how many routes
it planned, how fast, and their mean cost and turns.

With ``--scen`` and ``--penalty 0`` the cost of every route is a shortest
4-connected path length, so it is checked against the file's optimal length
(the MAPF benchmark sets are 4-connected); each mismatch is listed, and the
exit status is 1 if there is any.

    python examples/movingai.py arena.map --scen arena.map.scen --penalty 0
    python examples/movingai.py arena.map --pairs 500 --seed 3

Exit status: 0 on success, 1 when a checked route disagrees with its file,
2 on a bad argument or a file that does not follow the format.
"""

from __future__ import annotations

import argparse
import random
import sys
import time
from typing import List, Optional, Sequence

from floors import FloorFileError, Scenario, free_cells, occupancy_workspace, read_map, read_scenarios
from layout import HEADINGS, Cell, Job, Outcome, Planner, int_at_least, non_negative_float

HEADING = HEADINGS["east"]
# The files give optimal lengths to 8 decimals.
LENGTH_TOLERANCE = 1e-6


def parse_args(argv: Optional[Sequence[str]]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Plan turn-aware routes on a MovingAI grid map.")
    parser.add_argument("map", metavar="MAP", help="the .map file")
    routes = parser.add_mutually_exclusive_group()
    routes.add_argument("--scen", metavar="SCEN", help="plan every route of this .scen file")
    routes.add_argument("--pairs", type=int_at_least(1), default=100, metavar="N",
                        help="plan N random pairs of free cells (the default, N = %(default)s)")
    parser.add_argument("--seed", type=int_at_least(0), default=1, metavar="N",
                        help="seed of the random pairs (default: %(default)s)")
    parser.add_argument("--penalty", type=non_negative_float, default=1.0, metavar="FLOAT",
                        help="cost of turning, per radian of rotation (default: %(default)s)")
    return parser.parse_args(argv)


def random_jobs(free: Sequence[Cell], pairs: int, seed: int) -> List[Job]:
    """``pairs`` routes between two different cells of ``free``, drawn with ``seed``."""
    rng = random.Random(seed)
    return [(*start, *HEADING, *goal) for start, goal in (rng.sample(free, 2) for _ in range(pairs))]


def scenario_jobs(scenarios: Sequence[Scenario]) -> List[Job]:
    return [(*s.start, *HEADING, *s.goal) for s in scenarios]


def mismatches(scenarios: Sequence[Scenario], outcomes: Sequence[Outcome]) -> List[str]:
    """A line for every route whose cost is not the file's optimal length."""
    lines = []
    for s, (cost, _, _) in zip(scenarios, outcomes):
        if not abs(cost - s.optimal) <= LENGTH_TOLERANCE * max(1.0, s.optimal):
            found = "no route" if cost == float("inf") else f"cost {cost:g}"
            lines.append(f"mismatch: line {s.line}: x={s.start[1]} y={s.start[0]} -> x={s.goal[1]} y={s.goal[0]}: "
                         f"{found}, the file says {s.optimal:g}")
    return lines


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = parse_args(argv)
    try:
        grid = read_map(args.map)
        scenarios = read_scenarios(args.scen, grid) if args.scen else []
    except FloorFileError as exc:
        print(f"error: {exc}", file=sys.stderr)
        return 2
    except OSError as exc:
        print(f"error: cannot read {exc.filename}: {exc.strerror or exc}", file=sys.stderr)
        return 2
    if args.scen:
        jobs = scenario_jobs(scenarios)
    else:
        free = free_cells(grid)
        if len(free) < 2:
            print(f"error: {grid.path} has {len(free)} free cells, random pairs need at least 2", file=sys.stderr)
            return 2
        jobs = random_jobs(free, args.pairs, args.seed)

    began = time.perf_counter()
    planner = Planner(occupancy_workspace(grid.free), args.penalty)
    built = time.perf_counter()
    outcomes = planner.plan(jobs)
    elapsed = time.perf_counter() - built

    source = args.scen if args.scen else f"{len(jobs)} random pairs of free cells, seed {args.seed}"
    routed = [o for o in outcomes if o[1] >= 0]
    print(f"map:               {grid.path}, {grid.height} rows x {grid.width} columns, "
          f"{int(grid.free.sum())} free cells (built in {built - began:.2f} s)")
    print(f"routes:            {len(jobs)} from {source}, turn penalty {args.penalty:g} per radian")
    print(f"planned:           {len(routed)}")
    print(f"unreachable:       {len(outcomes) - len(routed)}")
    print(f"routes per second: {len(outcomes) / elapsed if outcomes else 0.0:.1f}")
    if routed:
        print(f"mean cost:         {sum(o[0] for o in routed) / len(routed):.6f}")
        print(f"mean turns:        {sum(o[2] for o in routed) / len(routed):.3f}")

    if args.scen and args.penalty == 0:
        wrong = mismatches(scenarios, outcomes)
        for line in wrong:
            print(line)
        print(f"checked:           {len(outcomes)} routes against the file's optimal lengths")
        print(f"mismatches:        {len(wrong)}")
        return 1 if wrong else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
