"""Plan routes for a whole fleet of robots on one warehouse floor.

Hundreds of robots, each with a random free start cell, a random heading and
a random free goal cell on a 300 x 300 floor with shelves, are routed one by
one; the run prints how many routes it planned per second. The random draws
depend only on ``--seed``, so two runs with the same arguments plan the same
routes, with or without worker processes.

    python examples/fleet.py
    python examples/fleet.py --robots 1000 --workers 2

With ``--workers N`` the routes are spread over N processes. Each worker
builds its own workspace and cost table once, from the floor description,
and then receives plain (row, column) pairs and returns plain numbers: the
module's objects never cross a process boundary. The same pattern carries
over to a cluster engine such as Ray or Dask when one machine is not enough:
ship the floor description once to every worker (a Ray actor, a Dask worker
plugin), build the workspace there, and send the start/goal pairs in batches
as tasks.

A progress bar is shown when tqdm is installed (``pip install tqdm``).
"""

from __future__ import annotations

import argparse
import random
import signal
import sys
import time
from concurrent.futures import ProcessPoolExecutor, as_completed
from typing import List, Optional, Protocol, Sequence, Tuple

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from layout import (
    HEADINGS,
    Floor,
    build_workspace,
    int_at_least,
    non_negative_float,
    route_cells,
    turns_along,
    unit_costs,
    warehouse_floor,
)

# One robot's order: start row, start column, heading row, heading column, goal row, goal column.
Job = Tuple[int, int, int, int, int, int]
# What comes back for it: cost, moves and turns of its route (moves -1 when there is none).
Outcome = Tuple[float, int, int]

BATCH = 16

# What one process keeps between batches: its workspace, the cost table and the turn penalty.
_workspace: Optional[Workspace] = None
_costs: dict[Edge, float] = {}
_penalty = 0.0


def setup(floor: Floor, penalty: float, worker: bool = False) -> None:
    """Build this process's workspace and cost table (once per process)."""
    global _workspace, _costs, _penalty
    if worker:
        # Ctrl-C is handled by the parent, which stops handing out batches.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    _workspace = build_workspace(floor)
    _costs = unit_costs(_workspace)
    _penalty = penalty


def plan_batch(jobs: Sequence[Job]) -> List[Outcome]:
    w = _workspace
    assert w is not None, "setup() must run first"
    outcomes: List[Outcome] = []
    for si, sj, hi, hj, gi, gj in jobs:
        start: Vertex = w[si, sj]
        goals = {w[gi, gj]}
        route = get_path_gbrs(w, Vector2d(hi, hj), start, goals, _costs, _penalty)
        path = route.path
        if not path:
            outcomes.append((0.0, -1, 0))
            continue
        turns = turns_along(route_cells(w, path), (hi, hj))
        outcomes.append((route.cost, len(path), len(turns)))
    return outcomes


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


class Progress(Protocol):
    def update(self, n: int) -> object: ...

    def close(self) -> None: ...


class _NoBar:
    """Stands in for a progress bar when tqdm is not installed."""

    def update(self, n: int) -> None:
        pass

    def close(self) -> None:
        pass


def progress_bar(total: int) -> Progress:
    try:
        from tqdm import tqdm
    except ImportError:
        print("note: tqdm is not installed, so no progress bar is shown (pip install tqdm)", file=sys.stderr)
        return _NoBar()
    return tqdm(total=total, unit="route", file=sys.stderr)


def run(jobs: List[Job], floor: Floor, penalty: float, workers: int) -> List[Outcome]:
    """Plan every job, in this process or spread over ``workers`` processes; results in job order."""
    batches = [jobs[k:k + BATCH] for k in range(0, len(jobs), BATCH)]
    results: List[List[Outcome]] = [[] for _ in batches]
    bar = progress_bar(len(jobs))
    try:
        if workers == 1:
            setup(floor, penalty)
            for k, batch in enumerate(batches):
                results[k] = plan_batch(batch)
                bar.update(len(batch))
        else:
            with ProcessPoolExecutor(workers, initializer=setup, initargs=(floor, penalty, True)) as pool:
                futures = {pool.submit(plan_batch, batch): k for k, batch in enumerate(batches)}
                try:
                    for future in as_completed(futures):
                        k = futures[future]
                        results[k] = future.result()
                        bar.update(len(results[k]))
                except BaseException:
                    # Interrupted or failed: drop the batches not started yet.
                    for future in futures:
                        future.cancel()
                    raise
    finally:
        bar.close()
    return [outcome for batch in results for outcome in batch]


def parse_args(argv: Optional[Sequence[str]]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Plan turn-aware routes for many robots on one warehouse floor.")
    parser.add_argument("--robots", type=int_at_least(1), default=200, metavar="N",
                        help="number of robots to route (default: %(default)s)")
    parser.add_argument("--size", type=int_at_least(5, 1000), default=300, metavar="N",
                        help="the floor is N x N cells, 5 to 1000 (default: %(default)s)")
    parser.add_argument("--seed", type=int_at_least(0), default=1, metavar="N",
                        help="seed of the random starts, headings and goals (default: %(default)s)")
    parser.add_argument("--workers", type=int_at_least(1, 256), default=1, metavar="N",
                        help="worker processes; 1 plans in this process (default: %(default)s)")
    parser.add_argument("--penalty", type=non_negative_float, default=1.0, metavar="FLOAT",
                        help="cost of turning, per radian of rotation (default: %(default)s)")
    return parser.parse_args(argv)


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = parse_args(argv)
    floor = warehouse_floor(args.size, args.size)
    jobs = make_jobs(floor, args.robots, args.seed)
    print(
        f"floor: {floor.rows} x {floor.cols} cells, {len(floor.shelves)} shelf blocks; "
        f"robots: {len(jobs)}; workers: {args.workers}"
    )

    began = time.perf_counter()
    try:
        outcomes = run(jobs, floor, args.penalty, args.workers)
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        return 130
    elapsed = time.perf_counter() - began

    routed = [o for o in outcomes if o[1] >= 0]
    print(
        f"routes: {len(routed)} planned, {len(outcomes) - len(routed)} without a route; "
        f"total cost {sum(o[0] for o in routed):.6f}, moves {sum(o[1] for o in routed)}, "
        f"turns {sum(o[2] for o in routed)}"
    )
    setup_note = " (including the workers' setup)" if args.workers > 1 else " (including building the floor)"
    print(f"time: {elapsed:.2f} s{setup_note}")
    print(f"routes per second: {len(outcomes) / elapsed:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
