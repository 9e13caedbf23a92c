"""The search's routes against the exact optimum: how often and how far above it, and what the optimum costs.

``get_path_gbrs`` generates each move once, from the first arrival at its
cell; ``dorvanel_tools.exact_route`` finds the true optimum under the same
cost rule (scipy's Dijkstra over states (vertex, arriving edge)). For each
floor and cost kind the script plans the same random routes both ways, with
turn penalty 1 and the robot starting east, and prints:

- above:  routes the search returns above the optimum, of all routes (a
          difference that rounding explains is none: ``dorvanel_tools.optimum``);
- mean / worst excess: over the routes above, in percent of the optimum;
- search:  the module's time per route (its call, cost dict conversion included);
- exact:   the reference's time per route, and once per floor the time to
           build its state graph (``ExactRouter``), which ``exact_route``
           pays on every call.

Floors: the shipped 32 x 64 MovingAI warehouse map with 4 and with 8 moves,
and a 300 x 300 warehouse floor (``warehouse_floor(300, 300)``) with 4 moves.
Costs: every move its length ("unit"), or its length times a random factor
from 1 to 3 ("random"). Times are process CPU time.

Usage:  python bench/bench_exact.py [--routes N]     (default 450)

``bench/run.py`` runs it too, and puts its table into ``bench/results.md``.
"""

import argparse
import random
import time
from pathlib import Path

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Vector2d

import dorvanel_tools
from dorvanel_tools import ExactRouter, edge_lengths
from dorvanel_tools.floors import free_cells, occupancy_workspace, read_map
from dorvanel_tools.layout import build_workspace, warehouse_floor
from dorvanel_tools.optimum import above_optimum, below_optimum, straight_rounding

PENALTY = 1.0
ROUTES = 450
SHIPPED_MAP = Path(dorvanel_tools.__file__).parent / "maps" / "warehouse-32x64.map"
HEADER = ["floor", "costs", "above", "mean excess", "worst excess", "search per route", "exact per route",
          "exact build"]


def floors():
    grid = read_map(SHIPPED_MAP)
    cells = free_cells(grid)
    for moves in (4, 8):
        yield f"{SHIPPED_MAP.name}, {moves} moves", moves, occupancy_workspace(grid.free, moves=moves), cells
    floor = warehouse_floor(300, 300)
    yield "warehouse 300 x 300, 4 moves", 4, build_workspace(floor), floor.free_cells()


def measure(w, moves, cells, cost, routes, seed):
    rng = random.Random(seed)
    pairs = [rng.sample(cells, 2) for _ in range(routes)]
    heading = Vector2d(0, 1)
    began = time.process_time()
    found = [get_path_gbrs(w, heading, w[s], {w[g]}, cost, PENALTY) for s, g in pairs]
    search = time.process_time() - began
    began = time.process_time()
    router = ExactRouter(w, cost, PENALTY)
    built = time.process_time() - began
    began = time.process_time()
    best = [router.route(heading, w[s], {w[g]}).cost for s, g in pairs]
    exact = time.process_time() - began
    rounding = straight_rounding(moves)
    assert not any(below_optimum(f.cost, b) for f, b in zip(found, best)), "the optimum is above a found route"
    excess = [f.cost / b - 1 for f, b in zip(found, best) if above_optimum(f.cost, b, len(f.path), PENALTY, rounding)]
    return excess, search / routes, exact / routes, built


def rows(routes=ROUTES, progress=lambda row: None):
    """One row per floor and cost kind, as text cells under HEADER."""
    table = []
    for name, moves, w, cells in floors():
        lengths = edge_lengths(w)
        rng = random.Random(7)
        for kind, cost in (("unit", lengths),
                           ("random", {e: d * rng.uniform(1, 3) for e, d in lengths.items()})):
            excess, search, exact, built = measure(w, moves, cells, cost, routes, seed=3)
            mean = f"{100 * sum(excess) / len(excess):.2f}%" if excess else "-"
            worst = f"{100 * max(excess):.2f}%" if excess else "-"
            table.append([name, kind, f"{len(excess)} of {routes}", mean, worst, f"{1e3 * search:.2f} ms",
                          f"{1e3 * exact:.2f} ms ({exact / search:.1f}x)", f"{built:.2f} s"])
            progress(table[-1])
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--routes", type=int, default=ROUTES)
    args = parser.parse_args()
    print("| " + " | ".join(HEADER) + " |")
    print("|" + "---|" * len(HEADER))
    rows(args.routes, lambda row: print("| " + " | ".join(row) + " |", flush=True))


if __name__ == "__main__":
    main()
