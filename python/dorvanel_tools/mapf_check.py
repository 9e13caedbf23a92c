"""An independent check of a fleet's plan: every action replayed, every collision found.

Written apart from the planner (it imports nothing of it, only the standard
library), so that a plan it passes is right by a second, plain reading of the
rules:

- each robot starts on its start (facing its heading, with turns);
- each step is one action: with turns ``F`` one cell forward, ``R`` a quarter
  clockwise as the map is drawn (east, south, west, north), ``C`` a quarter
  counter-clockwise, or ``W`` wait; without turns a move to a side neighbour
  or a wait;
- every cell a robot stands on is a free cell inside the floor;
- no two robots are in one cell at one time, and no two swap cells in one
  step;
- every robot is at its goal at the end.

A robot's cost is the time it arrives at its goal for the last time (0 if it
never leaves it); the sum of costs and the makespan follow.

>>> free = [[False, False, True, False, False], [True, True, True, True, True]]
>>> plan = [[(1, 0), (1, 4)], [(1, 1), (1, 3)], [(1, 2), (1, 2)]]     # both robots into (1, 2)
>>> report = check_plan(free, [(1, 0), (1, 4)], [(1, 4), (1, 0)], plan, turns=False)
>>> report.ok, str(report.first)
(False, 'robot 1 at time 2: vertex conflict with robot 0 in cell (1, 2)')
>>> [v.kind for v in report.violations]
['vertex conflict', 'goal', 'goal']

Cells are ``(row, column)``; a plan is a sequence over time of one state per
robot: ``(row, column)`` without turns, ``(row, column, heading)`` with
(heading 0 east, 1 south, 2 west, 3 north). Numpy arrays work too.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Sequence, Tuple

Cell = Tuple[int, int]
State = Tuple[int, int, int]

# (d_row, d_col) of headings 0-3: east, south, west, north.
STEPS: Tuple[Cell, ...] = ((0, 1), (1, 0), (0, -1), (-1, 0))
# Kinds of violations, in the words of the reports.
START, OUTSIDE, BLOCKED, ILLEGAL, ACTION = "start", "outside", "blocked", "illegal step", "unknown action"
VERTEX, SWAP, GOAL = "vertex conflict", "swap conflict", "goal"


@dataclass(frozen=True)
class Violation:
    """One broken rule: which robot, at which time, what kind, and the other robot of a conflict."""

    robot: int
    time: int
    kind: str
    detail: str
    other: Optional[int] = None

    def __str__(self) -> str:
        return f"robot {self.robot} at time {self.time}: {self.detail}"


@dataclass(frozen=True)
class PlanCheck:
    """What the check found: every violation (by time, then robot; robots not at their goals at the
    end last) and the plan's figures."""

    violations: List[Violation]
    costs: List[int]
    sum_of_costs: int
    makespan: int
    states: List[List[State]] = field(repr=False)

    @property
    def ok(self) -> bool:
        return not self.violations

    @property
    def first(self) -> Optional[Violation]:
        """The first violation, or None."""
        return self.violations[0] if self.violations else None


def _plain(value: Any) -> Any:
    """Nested lists of Python numbers, from nested sequences or a numpy array."""
    return value.tolist() if hasattr(value, "tolist") else value


def _floor(free: Any) -> List[List[bool]]:
    grid = _plain(getattr(free, "free", free))
    rows = [[bool(c) for c in _plain(row)] for row in grid]
    if not rows or any(len(row) != len(rows[0]) for row in rows) or not rows[0]:
        raise ValueError("the floor must be a non-empty rectangle of cells")
    return rows


def _cells(cells: Any, robots: Optional[int], what: str) -> List[Cell]:
    pairs = [tuple(int(v) for v in _plain(c)) for c in _plain(cells)]
    if any(len(p) != 2 for p in pairs) or (robots is not None and len(pairs) != robots):
        raise ValueError(f"{what} must be one (row, column) pair per robot")
    return [(p[0], p[1]) for p in pairs]


def check_plan(free: Any, starts: Any, goals: Any, plan: Any, *, turns: bool = True,
               headings: Optional[Sequence[int]] = None) -> PlanCheck:
    """Check ``plan``, one state per robot at each time, from ``starts`` to ``goals``.

    ``free`` is the floor (True where free; a ``GridMap`` works);
    ``headings`` the robots' first headings with turns (default: all east).
    ``ValueError`` for a plan of no time steps or of states of the wrong size.
    """
    floor = _floor(free)
    first = _cells(starts, None, "starts")
    last = _cells(goals, len(first), "goals")
    width = 3 if turns else 2
    states: List[List[State]] = []
    for t, config in enumerate(_plain(plan)):
        row = [tuple(int(v) for v in _plain(s)) for s in _plain(config)]
        if len(row) != len(first) or any(len(s) < width for s in row):
            raise ValueError(f"the plan's time {t} must hold one state of {width} numbers per robot")
        states.append([(s[0], s[1], s[2] if turns else -1) for s in row])
    if not states:
        raise ValueError("the plan must hold at least the starts (time 0)")
    facing = [0] * len(first) if headings is None else [int(h) for h in _plain(headings)]
    violations = [Violation(i, 0, START, f"starts at {s[:3] if turns else s[:2]}, not at "
                                       f"{first[i] + ((facing[i],) if turns else ())}")
                  for i, s in enumerate(states[0])
                  if s[:2] != first[i] or (turns and s[2] != facing[i])]
    return _judge(floor, last, states, turns, violations)


def check_actions(free: Any, starts: Any, goals: Any, actions: Sequence[Any], *,
                  headings: Optional[Sequence[int]] = None) -> PlanCheck:
    """Replay each robot's actions (a string such as ``"F,R,W"`` or a sequence of letters) from
    its start and heading, then check the plan they make, as ``check_plan`` does with turns.

    A robot whose actions end waits from then on. An unknown action and a move
    off the free cells are violations; the robot then stays where it was.
    """
    floor = _floor(free)
    first = _cells(starts, None, "starts")
    if len(actions) != len(first):
        raise ValueError(f"actions must hold one line per robot: {len(first)} robots, {len(actions)} lines")
    facing = [0] * len(first) if headings is None else [int(h) for h in _plain(headings)]
    lines = [a.split(",") if isinstance(a, str) else list(a) for a in actions]
    lines = [[] if line == [""] else [letter.strip() for letter in line] for line in lines]
    steps = max((len(line) for line in lines), default=0)
    here: List[State] = [(r, c, h) for (r, c), h in zip(first, facing)]
    states = [list(here)]
    violations: List[Violation] = []
    for t in range(1, steps + 1):
        for i, line in enumerate(lines):
            action = line[t - 1] if t <= len(line) else "W"
            row, col, h = here[i]
            if action == "F":
                d_row, d_col = STEPS[h % 4]
                moved = (row + d_row, col + d_col, h)
                problem = _off_floor(floor, moved[:2])
                if problem:
                    violations.append(Violation(i, t, problem[0], f"F from {(row, col)} {problem[1]}"))
                else:
                    here[i] = moved
            elif action in ("R", "C"):
                here[i] = (row, col, (h + (1 if action == "R" else 3)) % 4)
            elif action != "W":
                violations.append(Violation(i, t, ACTION, f"{action!r} is not one of F, R, C, W"))
        states.append(list(here))
    return _judge(floor, _cells(goals, len(first), "goals"), states, True, violations)


def _off_floor(floor: List[List[bool]], cell: Cell) -> Optional[Tuple[str, str]]:
    row, col = cell
    if not (0 <= row < len(floor) and 0 <= col < len(floor[0])):
        return OUTSIDE, f"leaves the {len(floor)} x {len(floor[0])} floor at {cell}"
    if not floor[row][col]:
        return BLOCKED, f"enters the blocked cell {cell}"
    return None


def _step_problem(a: State, b: State, turns: bool) -> Optional[str]:
    """Why the step from state a to state b is not one action, or None."""
    moved = (b[0] - a[0], b[1] - a[1])
    if not turns:
        return None if moved in STEPS or moved == (0, 0) else f"jumps from {a[:2]} to {b[:2]}"
    if moved == (0, 0):
        if (b[2] - a[2]) % 4 == 2 or not 0 <= b[2] < 4:
            return f"turns from heading {a[2]} to {b[2]} in one step"
        return None
    if b[2] != a[2] or moved != STEPS[a[2] % 4]:
        return f"goes from {a} to {b}, not one cell forward"
    return None


def _judge(floor: List[List[bool]], goals: List[Cell], states: List[List[State]], turns: bool,
           violations: List[Violation]) -> PlanCheck:
    robots = len(goals)
    for t, config in enumerate(states):
        where: Dict[Cell, int] = {}
        for i, s in enumerate(config):
            # Reported where a robot gets there, not again while it stays.
            problem = _off_floor(floor, s[:2]) if t == 0 or states[t - 1][i][:2] != s[:2] else None
            if problem:
                violations.append(Violation(i, t, problem[0], f"stands outside the free cells: {problem[1]}"))
            if t > 0:
                step = _step_problem(states[t - 1][i], s, turns)
                if step:
                    violations.append(Violation(i, t, ILLEGAL, step))
            other = where.setdefault(s[:2], i)
            if other != i:
                violations.append(Violation(i, t, VERTEX, f"vertex conflict with robot {other} in cell {s[:2]}",
                                            other))
        if t > 0:
            before = {s[:2]: i for i, s in enumerate(states[t - 1])}
            for i, s in enumerate(config):
                j = before.get(s[:2])
                if j is not None and j != i and config[j][:2] == states[t - 1][i][:2] and i > j:
                    violations.append(Violation(i, t, SWAP, f"swap conflict with robot {j} between cells "
                                                            f"{states[t - 1][i][:2]} and {s[:2]}", j))
    costs = [0] * robots
    for t, config in enumerate(states):
        for i, s in enumerate(config):
            if s[:2] != goals[i]:
                costs[i] = t + 1
    end = len(states) - 1
    for i, s in enumerate(states[-1]):
        if s[:2] != goals[i]:
            costs[i] = end
            violations.append(Violation(i, end, GOAL, f"ends at {s[:2]}, not at its goal {goals[i]}"))
    # Collisions and steps of a time before the robots left off their goals at the end.
    violations.sort(key=lambda v: (v.time, v.kind == GOAL, v.robot))
    return PlanCheck(violations, costs, sum(costs), max(costs, default=0), states)
