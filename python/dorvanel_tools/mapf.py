"""Plans for a fleet of robots that never collide, on a grid floor, planned in native code.

Robots drive on the free cells of a floor (a ``GridMap`` or an ``(H, W)``
boolean array, True where free), between cells that share a side. Time runs
in steps; in each step every robot takes one action, in one of two models:

- with turns (``turns=True``, the default), a robot faces a heading, 0 east,
  1 south, 2 west or 3 north (clockwise as the map is drawn, rows
  downwards; the order of ``GridPlanner.headings``), and either moves one
  cell forward (``F``), turns a quarter clockwise (``R``: east to south) or
  counter-clockwise (``C``), or waits (``W``);
- without turns, a robot moves to a side neighbour or waits.

Two robots may never be in one cell at one time, nor swap cells in one step
(one may enter the cell another leaves). A robot's goal is a cell, reached
facing any way; its cost is the time it arrives there for the last time (it
stays from then on), and a plan's sum of costs and makespan are the sum and
the largest of these. No plan costs less than the lower bound, the sum of
each robot's own shortest time to its goal.

``plan_fleet`` searches the robots' joint configurations in native code,
with the interpreter lock released. It finds a plan whenever one exists,
given time; the first plan comes at once, and with time left it keeps
looking for cheaper ones until ``time_limit``. The same ``seed`` gives the
same first plan. Ctrl-C stops it at once (``KeyboardInterrupt``) and
exhausted memory raises ``MemoryError``.

>>> import numpy as np
>>> free = np.ones((2, 5), dtype=bool)
>>> free[0, [0, 1, 3, 4]] = False              # a corridor with a pocket above its middle
>>> plan = plan_fleet(free, [(1, 0), (1, 4)], [(1, 4), (1, 0)], turns=False, time_limit=1.0)
>>> plan.solved, plan.lower_bound               # one robot waits in the pocket for the other
(True, 8)
>>> plan.states.shape[1:], plan.states[0].tolist()  # (time, robot, (row, column, heading))
((2, 3), [[1, 0, -1], [1, 4, -1]])

The field's file formats: ``read_agents`` reads the robots of a MovingAI
scenario file (its first k routes), ``configuration_text`` writes a plan as
the configuration list that multi-robot plan viewers read, and
``action_lines`` a plan with turns as one line of actions per robot.
``dorvanel_tools.mapf_check.check_plan`` checks any plan independently.
Needs numpy (the ``tools`` extra).
"""

from __future__ import annotations

import math
import os
from dataclasses import dataclass
from typing import TYPE_CHECKING, List, Optional, Sequence, Tuple, Union

from dorvanel_tools import _native
from dorvanel_tools._optional import require
from dorvanel_tools.floors import GridMap, read_scenarios

if TYPE_CHECKING:
    import numpy as np
    import numpy.typing as npt
else:
    np = require("numpy", "planning fleets (dorvanel_tools.mapf)")
    npt = require("numpy.typing", "planning fleets (dorvanel_tools.mapf)")

Cells = Union[npt.ArrayLike, Sequence[Tuple[int, int]]]
Integers = npt.NDArray[np.int64]

# A heading's action letters: a quarter clockwise, a quarter counter-clockwise.
ACTIONS = "FRCW"
HEADING_NAMES = ("east", "south", "west", "north")
SOLVER = "dorvanel"


@dataclass(frozen=True, eq=False)
class FleetPlan:
    """A fleet's plan, or the failure to find one, with its figures.

    ``states`` is an ``(steps + 1, robots, 3)`` array: each robot's row,
    column and heading (0-3, or -1 without turns) at each time, from the
    starts to the goals; ``(0, robots, 3)`` when ``solved`` is False, and then
    the costs and the figures of the plan are 0. ``costs`` holds each robot's
    cost. ``first_sum_of_costs`` and ``first_makespan`` are those of the first
    plan found, ``first_seconds`` the time it took; ``seconds`` is the whole
    call. ``search_finished`` is True when the search ended before the time
    limit: without a plan, no plan exists; with one, no plan has fewer
    robot-steps away from the goals.
    """

    solved: bool
    turns: bool
    starts: Integers
    headings: Integers
    goals: Integers
    states: Integers
    costs: Integers
    sum_of_costs: int
    makespan: int
    lower_bound: int
    first_sum_of_costs: int
    first_makespan: int
    seconds: float
    first_seconds: float
    search_finished: bool
    configurations: int


def _pairs(cells: Cells) -> Integers:
    array = np.asarray(cells)
    return array.reshape(0, 2) if array.size == 0 else array


def plan_fleet(floor: Union[GridMap, npt.ArrayLike], starts: Cells, goals: Cells, *,
               headings: Optional[npt.ArrayLike] = None, turns: bool = True, time_limit: float = 10.0,
               seed: int = 0, improve: bool = True, threads: int = 1) -> FleetPlan:
    """A plan that takes robot i from ``starts[i]`` to ``goals[i]`` without collisions.

    ``starts`` and ``goals`` are ``(row, column)`` cells, one per robot;
    ``headings`` (with turns only) the robots' first headings, 0-3 (default:
    all east). ``time_limit`` is in seconds from the call (``math.inf`` for
    none); with ``improve=False`` the first plan is returned at once.
    ``threads`` threads compute the robots' distance tables. ``ValueError``
    names a bad argument: a start or goal blocked or outside the floor, two
    robots on one start or one goal, a heading other than 0-3.
    """
    free = floor.free if isinstance(floor, GridMap) else floor
    if not 0 <= seed < 2 ** 64:
        raise ValueError(f"seed must be a whole number from 0 to 2**64 - 1, got {seed}")
    if isinstance(time_limit, bool) or not isinstance(time_limit, (int, float)):
        raise ValueError(f"time_limit must be a number of seconds, got {time_limit!r}")
    first = _pairs(starts)
    last = _pairs(goals)
    facing = None if headings is None else np.asarray(headings)
    (states, costs, first_costs, lower_bound, seconds, first_seconds, finished,
     configurations) = _native.plan_fleet(free, first, last, facing, turns, float(time_limit), seed,
                                          improve, threads)
    solved = len(states) > 0
    robots = states.shape[1]
    if facing is None:
        facing = np.full(robots, 0 if turns else -1, dtype=np.int64)
    return FleetPlan(
        solved=solved, turns=turns, starts=first.astype(np.int64), headings=facing.astype(np.int64),
        goals=last.astype(np.int64), states=states, costs=costs, sum_of_costs=int(costs.sum()),
        makespan=int(costs.max(initial=0)), lower_bound=lower_bound,
        first_sum_of_costs=int(first_costs.sum()), first_makespan=int(first_costs.max(initial=0)),
        seconds=seconds, first_seconds=first_seconds, search_finished=finished,
        configurations=configurations)


def read_agents(scenario: Union[str, os.PathLike[str]], grid: GridMap,
                count: int) -> Tuple[Integers, Integers]:
    """The starts and goals, ``(count, 2)`` arrays of ``(row, column)``, of the first ``count``
    routes of a MovingAI scenario file on ``grid``.

    ``FloorFileError`` for a file that does not follow the format;
    ``ValueError`` when it holds fewer than ``count`` routes.
    """
    routes = read_scenarios(scenario, grid)
    if not 1 <= count <= len(routes):
        raise ValueError(f"{os.fspath(scenario)} holds {len(routes)} routes: a fleet of {count} robots "
                         f"needs between 1 and {len(routes)}")
    chosen = routes[:count]
    return (np.array([r.start for r in chosen], dtype=np.int64).reshape(count, 2),
            np.array([r.goal for r in chosen], dtype=np.int64).reshape(count, 2))


def action_lines(plan: FleetPlan) -> List[str]:
    """One line per robot of its actions, comma-separated ``F``, ``R``, ``C`` or ``W``, one per step.

    For a solved plan with turns; ``ValueError`` otherwise.
    """
    if not plan.turns or not plan.solved:
        raise ValueError("actions are written for a solved plan with turns")
    lines = []
    for robot in range(plan.states.shape[1]):
        track = plan.states[:, robot].tolist()
        lines.append(",".join(_action(a, b) for a, b in zip(track, track[1:])))
    return lines


def _action(before: List[int], after: List[int]) -> str:
    if before[:2] != after[:2]:
        return "F"
    return {0: "W", 1: "R", 3: "C"}[(after[2] - before[2]) % 4]


def configuration_text(plan: FleetPlan, map_file: str, solver: str = SOLVER) -> str:
    """The plan as the configuration list that multi-robot plan viewers read.

    ``key=value`` lines (``agents``, ``map_file``, ``solver``, ``solved``,
    ``soc``, ``soc_lb``, ``makespan``, ``comp_time`` in milliseconds,
    ``starts`` and ``goals``), then ``solution=`` and one line
    ``t:(x,y),(x,y),...`` per time step, x the column and y the row (no
    headings: viewers draw positions).
    """

    def cells(pairs: Sequence[Sequence[int]]) -> str:
        return "".join(f"({col},{row})," for row, col in pairs)

    lines = [
        f"agents={len(plan.starts)}",
        f"map_file={map_file}",
        f"solver={solver}",
        f"solved={int(plan.solved)}",
        f"soc={plan.sum_of_costs}",
        f"soc_lb={plan.lower_bound}",
        f"makespan={plan.makespan}",
        f"comp_time={math.ceil(plan.seconds * 1000)}",
        f"starts={cells(plan.starts.tolist())}",
        f"goals={cells(plan.goals.tolist())}",
        "solution=",
    ]
    lines += [f"{t}:{cells(config)}" for t, config in enumerate(plan.states[:, :, :2].tolist())]
    return "\n".join(lines) + "\n"
