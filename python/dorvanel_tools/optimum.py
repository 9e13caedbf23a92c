"""Planned routes against their optimum: the optimum of many grid routes, and when a route counts as above it.

``dorvanel movingai --exact`` and ``bench/bench_exact.py`` compare the cost
of every route the module plans with the true optimum under the same cost
rule (``grid_optima`` finds it with the native grid planner,
``dorvanel_tools.grid``). Two costs of one route differ by rounding alone
when:

- they add the same numbers in another order: up to ``SUM_TOLERANCE`` of
  the cost;
- one of them drives straight on along a diagonal more often. The module
  charges that a tiny turn: the angle between two equal diagonal directions
  is the arc cosine of a cosine that rounds to just below 1, about 2.1e-8
  radians, and it is not clamped (the guide explains it). A route of n moves
  carries at most n of them, each times the turn penalty.

A route counts as above its optimum only beyond both; one below its optimum
beyond the first means that the planner or the reference is wrong.

Needs numpy (the ``tools`` extra).
"""

from __future__ import annotations

from typing import Any, Callable, List, Sequence

from dorvanel.workspace import Vector2d

from dorvanel_tools.grid import GridPlanner, GridRoute
from dorvanel_tools.layout import Job, grid_steps

# Two sums of the same numbers in different orders.
SUM_TOLERANCE = 1e-9
# Routes planned between two calls of a progress callback, per thread.
BATCH = 64


def straight_rounding(moves: int) -> float:
    """The largest angle the module charges for driving straight on along a move of the grid (0 with 4 moves)."""
    return max(Vector2d(*step).get_angle_df(Vector2d(*step)) for step in grid_steps(moves))


def above_optimum(cost: float, optimum: float, route_moves: int, penalty: float, rounding: float) -> bool:
    """Whether a route of ``route_moves`` moves costs more than ``optimum`` beyond rounding.

    ``rounding`` is ``straight_rounding`` of the grid the route was planned on.
    """
    return cost - optimum > SUM_TOLERANCE * max(1.0, optimum) + penalty * route_moves * rounding


def below_optimum(cost: float, optimum: float) -> bool:
    """Whether a route costs less than its optimum beyond rounding, which no search may."""
    return optimum - cost > SUM_TOLERANCE * max(1.0, optimum)


def exact_routes(planner: GridPlanner, jobs: Sequence[Job], penalty: float, threads: int = 1) -> List[GridRoute]:
    """The optimal route of every job (start, heading, goal cell reached from any side) on ``threads`` threads."""
    if not jobs:
        return []
    return planner.routes([job[0:2] for job in jobs], [job[2:4] for job in jobs], [job[4:6] for job in jobs],
                          penalty, threads=threads)


def grid_optima(penalty: float, free: Any, moves: int, jobs: Sequence[Job], done: Callable[[int], object],
                threads: int = 1) -> List[float]:
    """The optimum of every job on the floor ``free`` with ``moves`` moves; ``math.inf`` where unreachable.

    Every move costs its length and every turn ``penalty`` per radian, as in
    ``Planner``; the native grid planner finds them, ``threads`` routes at a
    time. ``done(n)`` is called as routes are finished (for a progress bar).
    """
    planner = GridPlanner(free, moves=moves)
    optima: List[float] = []
    step = BATCH * threads
    for k in range(0, len(jobs), step):
        optima += [route.cost for route in exact_routes(planner, jobs[k:k + step], penalty, threads)]
        done(len(jobs[k:k + step]))
    return optima
