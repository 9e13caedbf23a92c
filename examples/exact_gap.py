"""How far the search's routes are from the optimum, on a benchmark map.

``get_path_gbrs`` generates every move once, from the first arrival at a
cell, so with a turn penalty it can miss a cheaper route that arrives at a
cell later from another heading. ``exact_route`` (here its reusable form,
``ExactRouter``) finds the optimum under the same cost rule; this script
plans 200 random routes on the shipped 32 x 64 warehouse map with 8 moves and
random costs, and prints how many came out above the optimum (beyond
rounding: ``dorvanel_tools.optimum``).

    pip install '.[tools]'
    python examples/exact_gap.py
"""

import random
from pathlib import Path

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Vector2d

import dorvanel_tools
from dorvanel_tools import ExactRouter, edge_lengths
from dorvanel_tools.floors import free_cells, occupancy_workspace, read_map
from dorvanel_tools.optimum import above_optimum, straight_rounding

MAP = Path(dorvanel_tools.__file__).parent / "maps" / "warehouse-32x64.map"

if __name__ == "__main__":
    rng = random.Random(1)
    grid = read_map(MAP)
    w = occupancy_workspace(grid.free, moves=8)
    cost = {e: length * rng.uniform(1, 3) for e, length in edge_lengths(w).items()}
    reference = ExactRouter(w, cost, 1.0)
    rounding = straight_rounding(8)
    gaps = []
    for _ in range(200):
        start, goal = rng.sample(free_cells(grid), 2)
        found = get_path_gbrs(w, Vector2d(0, 1), w[start], {w[goal]}, cost, 1.0)
        best = reference.route(Vector2d(0, 1), w[start], {w[goal]}).cost
        if above_optimum(found.cost, best, len(found.path), 1.0, rounding):
            gaps.append(found.cost / best - 1)
    print(f"{len(gaps)} of 200 routes above the optimum, worst by {100 * max(gaps, default=0):.1f}%")
