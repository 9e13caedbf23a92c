"""Exact turn-aware routes on grid floors held as numpy arrays, planned in native code.

A ``GridPlanner`` holds one floor: a boolean array ``free`` of shape
``(H, W)``, True where a robot can drive (a ``GridMap``'s ``free`` works), and
what moving costs. Cells are ``(row, col)``; rows grow downwards as the map is
drawn. With ``moves=4`` a robot moves to the four side neighbours, with
``moves=8`` also diagonally, but never across a blocked corner.

A robot on a cell faces a *heading*, the ``(d_row, d_col)`` of a move:
``planner.headings`` lists them, clockwise from east. Each move costs its move
cost plus ``penalty`` times the angle between the heading the robot faces and
the move, in radians (computed as ``Vector2d.get_angle_df`` computes it), as in
the module's search. The search here is exact: it finds the cheapest route
over (cell, heading) states, where the module's search returns the cheapest
route under its first-generation rule.

``costs`` is one of:

- a number: every move costs it times its length (1, or the square root of 2
  diagonally);
- an ``(H, W)`` array of entering costs: a move costs the entered cell's cost
  times its length;
- an ``(H, W, moves)`` array of per-move costs: ``costs[row, col, k]`` is the
  cost of leaving ``(row, col)`` along ``headings[k]``.

Costs must be finite and >= 0 wherever the planner reads them (entering costs
of free cells, per-move costs of the moves the floor allows); the others are
ignored. A bad array, cell or heading raises ``ValueError`` naming it.

>>> import numpy as np
>>> free = np.ones((5, 7), dtype=bool)
>>> free[1:4, 3] = False                      # a shelf across the middle
>>> planner = GridPlanner(free)
>>> planner.headings
[(0, 1), (1, 0), (0, -1), (-1, 0)]
>>> route = planner.route((2, 0), (0, 1), (2, 6), penalty=1.0)
>>> round(route.cost, 6), len(route.cells)    # 10 moves, three right-angle turns
(14.712389, 11)
>>> route.cells[:4].tolist()                  # round the shelf's lower end
[[2, 0], [2, 1], [2, 2], [3, 2]]
>>> field = planner.distances((2, 6), penalty=1.0)
>>> field.shape, round(float(field[2, 0, 0]), 6)  # the cost-to-go from (2, 0) facing east
((5, 7, 4), 14.712389)

Many routes at once, on several threads (the interpreter lock is released
while they are planned, and the results do not depend on the threads):

>>> starts = [(2, 0), (0, 0)]
>>> routes = planner.routes(starts, [(0, 1), (1, 0)], [(2, 6), (4, 6)], 1.0, threads=2)
>>> [round(r.cost, 6) for r in routes]
[14.712389, 11.570796]

Ctrl-C stops any call at once (``KeyboardInterrupt``); exhausted memory is a
``MemoryError``. Needs numpy (the ``tools`` extra).
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING, List, Optional, Sequence, Tuple, Union

from dorvanel_tools import _native
from dorvanel_tools._optional import require

if TYPE_CHECKING:
    import numpy as np
    import numpy.typing as npt
else:
    np = require("numpy", "the grid planner (dorvanel_tools.grid)")
    npt = require("numpy.typing", "the grid planner (dorvanel_tools.grid)")

Pair = Tuple[int, int]
Pairs = Union[npt.ArrayLike, Sequence[Pair]]
Cells = npt.NDArray[np.int64]


@dataclass(frozen=True, eq=False)
class GridRoute:
    """A planned route: its ``cost`` and its ``cells``, an ``(n, 2)`` array of ``(row, col)``, start first.

    ``cost`` is ``math.inf`` and ``cells`` empty when no route reaches the
    goal; a start that is already the goal gives cost 0.0 and one cell.
    ``expanded`` counts the states the search expanded (for a route that
    followed a distance field, the states it looked at).
    """

    cost: float
    cells: Cells
    expanded: int = 0


class GridPlanner:
    """Exact turn-aware routes and distance fields on one grid floor (see the module's docstring)."""

    def __init__(self, free: npt.ArrayLike, *, moves: int = 4,
                 costs: Union[float, npt.ArrayLike] = 1.0) -> None:
        self._native = _native.GridPlanner(free, moves, costs)

    @property
    def shape(self) -> Pair:
        """``(H, W)``: rows and columns of the floor."""
        return self._native.shape

    @property
    def headings(self) -> List[Pair]:
        """The ``(d_row, d_col)`` of every move, in the order of a per-move cost array's
        last axis and of a distance field's last axis."""
        return self._native.headings

    def route(self, start: Pair, heading: Pair, goal: Pair, penalty: float,
              goal_heading: Optional[Pair] = None, *,
              field: Optional[npt.ArrayLike] = None) -> GridRoute:
        """The cheapest route from ``start``, facing ``heading``, to ``goal``.

        With ``goal_heading`` the route must arrive moving that way (a start on
        the goal facing that way needs no move). With ``field``, a distance
        field from ``distances(goal, penalty, goal_heading)``, the route
        follows the field instead of searching; ``ValueError`` if the field
        was made for another goal, heading or penalty.
        """
        if field is None:
            return GridRoute(*self._native.route(start, heading, goal, penalty, goal_heading))
        return GridRoute(*self._native.follow(field, start, heading, goal, penalty, goal_heading))

    def routes(self, starts: Pairs, headings: Pairs, goals: Pairs, penalty: float,
               goal_headings: Optional[Pairs] = None, threads: int = 1) -> List[GridRoute]:
        """``route`` for every row of ``starts``, ``headings`` and ``goals`` (each ``(N, 2)``), in order.

        ``threads`` threads plan them, each with memory of its own; the routes
        are the same for any number of threads. All or nothing: a bad row, an
        interrupt or exhausted memory leaves no partial result.
        """
        costs, expanded, offsets, cells = self._native.routes(
            np.asarray(starts), np.asarray(headings), np.asarray(goals), penalty,
            None if goal_headings is None else np.asarray(goal_headings), threads)
        bounds = offsets.tolist()
        return [GridRoute(cost, cells[bounds[i]:bounds[i + 1]], count)
                for i, (cost, count) in enumerate(zip(costs.tolist(), expanded.tolist()))]

    def distances(self, goal: Pair, penalty: float,
                  goal_heading: Optional[Pair] = None) -> npt.NDArray[np.float64]:
        """The cost-to-go to ``goal`` from every cell while facing every heading.

        An ``(H, W, len(headings))`` array; ``inf`` where no route reaches the
        goal (and on blocked cells). With ``goal_heading``, routes must arrive
        moving that way.
        """
        return self._native.distances(goal, penalty, goal_heading)
