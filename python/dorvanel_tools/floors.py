"""Floors that users already have: occupancy grids and MovingAI grid maps with their scenarios.

An occupancy grid is a 2-D array of cells, ``True`` (or any non-zero value)
where a robot can drive; ``occupancy_workspace`` turns it into a ``Workspace``
whose blocked cells are taken out of the graph. Cell ``(row, col)`` is the
vertex at coordinate ``(row, col)``, as on every floor of the examples.

The MovingAI grid format, used by path-finding research for its benchmark
maps, comes in two files:

- a map (``.map``): the header lines ``type octile``, ``height H``,
  ``width W`` and ``map``, then H rows of W characters each; ``.``, ``G`` and
  ``S`` are free cells, every other character is blocked;
- a scenario file (``.scen``): the line ``version 1`` (or ``version 1.0``),
  then one tab-separated line per route: bucket, map file, map width, map
  height, start x, start y, goal x, goal y, optimal length. x is the column
  and y the row, both counted from 0. The map file must be the map's own
  file name (its folder aside): maps of one benchmark family share their
  size, so a scenario file of another map would otherwise be checked against
  the wrong floor.

A file that does not follow the format raises ``FloorFileError`` with the
file, the line and what is wrong::

    grid = read_map("arena.map")
    w = occupancy_workspace(grid.free, moves=8)
    for s in read_scenarios("arena.map.scen", grid):
        print(s.start, s.goal, s.optimal)

The published benchmark scenarios give 8-connected lengths: a diagonal move
costs the square root of 2 and may not cut a blocked corner, so build the
workspace with ``moves=8`` and ``edge_lengths`` as costs to reproduce them;
their bucket column is floor(length / 4). ``bfs_lengths`` gives 4-connected
lengths, for floors without diagonal moves; ``largest_connected_part`` the
cells between which random routes always exist.

``random_scenarios`` makes scenarios of random routes in the largest part of
a map, as the multi-robot benchmark's are made, and ``scenario_text`` and
``map_text`` write scenarios and floors in these formats. Needs numpy (the
``tools`` extra).
"""

from __future__ import annotations

import math
import os
import random
from collections import deque
from dataclasses import dataclass
from typing import TYPE_CHECKING, Dict, List, Sequence, Union

from dorvanel.workspace import Workspace

from dorvanel_tools._optional import require
from dorvanel_tools.layout import Cell, Floor, carved_workspace

if TYPE_CHECKING:
    import numpy as np
    import numpy.typing as npt
else:
    np = require("numpy", "reading floors (dorvanel_tools.floors)")
    npt = require("numpy.typing", "reading floors (dorvanel_tools.floors)")

FREE_CHARACTERS = frozenset(".GS")

Occupancy = Union[npt.NDArray[np.generic], Sequence[Sequence[object]]]


class FloorFileError(ValueError):
    """A map or scenario file that does not follow its format."""

    def __init__(self, path: str, line: int, problem: str) -> None:
        super().__init__(f"{path}, line {line}: {problem}")
        self.path = path
        self.line = line
        self.problem = problem


@dataclass(frozen=True, eq=False)
class GridMap:
    """A map read from ``path``: ``free[row, col]`` is True where a robot can drive."""

    path: str
    free: npt.NDArray[np.bool_]

    @property
    def height(self) -> int:
        return int(self.free.shape[0])

    @property
    def width(self) -> int:
        return int(self.free.shape[1])


@dataclass(frozen=True)
class Scenario:
    """One route of a scenario file, with cells as (row, column)."""

    line: int
    bucket: int
    start: Cell
    goal: Cell
    optimal: float


def occupancy_grid(grid: Occupancy) -> npt.NDArray[np.bool_]:
    """The grid as a 2-D boolean array, True where free; ``ValueError`` if it is not a non-empty rectangle."""
    try:
        cells = np.asarray(grid)
    except ValueError:  # nested sequences of different lengths
        raise ValueError("the occupancy grid's rows are not all the same length") from None
    if cells.ndim != 2 or cells.dtype == object:
        raise ValueError(f"the occupancy grid must be a rectangle of cells, got an array of shape {cells.shape}")
    if cells.size == 0:
        raise ValueError(f"the occupancy grid has no cells (shape {cells.shape})")
    return cells.astype(bool)


def floor_free(floor: Union[Floor, GridMap]) -> npt.NDArray[np.bool_]:
    """A warehouse ``Floor`` or a map as a boolean array, True where a robot can stand."""
    if isinstance(floor, GridMap):
        return np.asarray(floor.free, dtype=bool)
    free = np.ones((floor.rows, floor.cols), dtype=bool)
    for shelf in floor.shelves:
        free[shelf.top:shelf.top + shelf.height, shelf.left:shelf.left + shelf.width] = False
    return free


def occupancy_workspace(grid: Occupancy, cell_length: float = 1.0, moves: int = 4) -> Workspace:
    """The grid as a workspace: every cell a vertex, the blocked ones taken out of the graph.

    ``moves=8`` adds the diagonal moves that cut no blocked corner.
    """
    free = occupancy_grid(grid)
    rows, cols = free.shape
    blocked = np.argwhere(~free).tolist()
    return carved_workspace(rows, cols, ((i, j) for i, j in blocked), cell_length, moves)


def _lines(path: str) -> List[str]:
    """The file's lines without their line ends (bytes that are not text read as replacement characters)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    if len(lines) > 1 and not lines[-1]:
        lines.pop()  # the end of the last line starts no further line
    return lines


def _found(lines: List[str], index: int) -> str:
    """What line ``index`` holds, shortened, for an error message."""
    if index >= len(lines):
        return "the end of the file"
    line = lines[index]
    return repr(line if len(line) <= 40 else line[:40] + "...")


def _header_number(path: str, lines: List[str], index: int, key: str) -> int:
    words = lines[index].split() if index < len(lines) else []
    try:
        if len(words) != 2 or words[0] != key or int(words[1]) < 1:
            raise ValueError
    except ValueError:
        raise FloorFileError(path, index + 1, f"expected '{key} N' with N a whole number >= 1, "
                                              f"found {_found(lines, index)}") from None
    return int(words[1])


def read_map(file: str | os.PathLike[str]) -> GridMap:
    """Read a MovingAI ``.map`` file."""
    path = os.fspath(file)
    lines = _lines(path)
    words = lines[0].split()
    if len(words) != 2 or words[0] != "type":
        raise FloorFileError(path, 1, f"expected 'type octile', found {_found(lines, 0)}")
    height = _header_number(path, lines, 1, "height")
    width = _header_number(path, lines, 2, "width")
    if len(lines) < 4 or lines[3].strip() != "map":
        raise FloorFileError(path, 4, f"expected 'map', found {_found(lines, 3)}")

    rows = lines[4:4 + height]
    for r, row in enumerate(rows):
        if len(row) != width:
            raise FloorFileError(path, 5 + r, f"row {r} has {len(row)} cells, the header says {width}")
    if len(rows) < height:
        raise FloorFileError(path, 5 + len(rows), f"the file ends after {len(rows)} of the map's {height} rows")
    free = np.array([[c in FREE_CHARACTERS for c in row] for row in rows], dtype=bool)
    for number, extra in enumerate(lines[4 + height:], start=5 + height):
        if extra.strip():
            raise FloorFileError(path, number, f"more rows than the header's height {height}")
    return GridMap(path, free)


def read_scenarios(file: str | os.PathLike[str], grid: GridMap) -> List[Scenario]:
    """Read a MovingAI ``.scen`` file of routes on ``grid``, checking each route against the map."""
    path = os.fspath(file)
    lines = _lines(path)
    if lines[0].split() not in (["version", "1"], ["version", "1.0"]):
        raise FloorFileError(path, 1, f"expected 'version 1', found {_found(lines, 0)}")
    scenarios: List[Scenario] = []
    for number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        scenarios.append(_scenario(path, number, line, grid))
    return scenarios


def map_name(path: str) -> str:
    """The file name of a map, without its folder (a scenario file's map column may name one, with / or \\)."""
    return path.replace("\\", "/").rsplit("/", 1)[-1]


def _scenario(path: str, number: int, line: str, grid: GridMap) -> Scenario:
    def fail(problem: str) -> FloorFileError:
        return FloorFileError(path, number, problem)

    fields = line.split("\t")
    if len(fields) != 9:
        raise fail(f"expected 9 tab-separated fields, found {len(fields)}")
    try:
        bucket, width, height, sx, sy, gx, gy = (int(fields[k]) for k in (0, 2, 3, 4, 5, 6, 7))
        optimal = float(fields[8])
    except ValueError:
        raise fail("expected whole numbers in fields 1 and 3 to 8 and a number in field 9") from None
    if not (math.isfinite(optimal) and optimal >= 0):
        raise fail(f"the optimal length {fields[8]} is not a number >= 0")
    # Maps of one benchmark family share their size (random-32-32-10 and
    # random-32-32-20), so only the name tells that a file is for another map.
    named, given = map_name(fields[1]), map_name(grid.path)
    if named != given:
        raise fail(f"the scenario is for the map {named}, not {given} (if it is the same map under "
                   f"another name, give the map file the name {named})")
    if (width, height) != (grid.width, grid.height):
        raise fail(f"the scenario's map is {width} wide and {height} high, {grid.path} is "
                   f"{grid.width} wide and {grid.height} high")
    start, goal = (sy, sx), (gy, gx)
    for name, (row, col) in (("start", start), ("goal", goal)):
        if not (0 <= row < grid.height and 0 <= col < grid.width):
            raise fail(f"the {name} x={col} y={row} is outside the {grid.width} x {grid.height} map")
        if not grid.free[row, col]:
            raise fail(f"the {name} x={col} y={row} is a blocked cell")
    return Scenario(number, bucket, start, goal, optimal)


def free_cells(grid: GridMap) -> List[Cell]:
    """The free cells of the map, row by row."""
    return [(i, j) for i, j in np.argwhere(grid.free).tolist()]


def bfs_lengths(free: npt.NDArray[np.bool_], start: Cell) -> Dict[Cell, int]:
    """4-connected shortest lengths from ``start`` to every cell it reaches, by breadth-first search."""
    return _breadth_first(free.tolist(), start)


def _breadth_first(cells: List[List[bool]], start: Cell) -> Dict[Cell, int]:
    rows, cols = len(cells), len(cells[0])
    lengths = {start: 0}
    queue = deque([start])
    while queue:
        i, j = here = queue.popleft()
        for there in ((i + 1, j), (i - 1, j), (i, j + 1), (i, j - 1)):
            ni, nj = there
            if 0 <= ni < rows and 0 <= nj < cols and cells[ni][nj] and there not in lengths:
                lengths[there] = lengths[here] + 1
                queue.append(there)
    return lengths


def largest_connected_part(free: npt.NDArray[np.bool_]) -> List[Cell]:
    """The free cells of the largest part of the map in which every cell reaches every other, row by row.

    Cells are connected through their sides (a diagonal move that cuts no
    corner joins no cells that side moves do not). Of two parts of one size,
    the one with the first cell in row order.
    """
    cells = free.tolist()
    seen: set[Cell] = set()
    largest: List[Cell] = []
    for i, j in np.argwhere(free).tolist():
        if (i, j) not in seen:
            part = _breadth_first(cells, (i, j))
            seen.update(part)
            if len(part) > len(largest):
                largest = sorted(part)
    return largest


def random_scenarios(grid: GridMap, count: int, seed: int) -> List[Scenario]:
    """``count`` routes between random free cells of the map's largest part (``largest_connected_part``).

    As the random scenarios of the multi-robot benchmark are made: the starts
    are ``count`` different cells and the goals too (a route may start on
    another's goal), all drawn with ``seed``; the first k routes are a fleet
    of k robots. Each route's length is its 4-connected shortest length, its
    bucket that length divided by 4, rounded down. ``ValueError`` if the part
    holds fewer than ``count`` cells.
    """
    from dorvanel_tools.grid import GridPlanner

    cells = largest_connected_part(grid.free)
    if not 1 <= count <= len(cells):
        raise ValueError(f"{count} routes need between 1 and {len(cells)} cells, the free cells of "
                         f"the largest part of {grid.path}")
    rng = random.Random(seed)
    starts, goals = rng.sample(cells, count), rng.sample(cells, count)
    routes = GridPlanner(grid.free).routes(starts, [(0, 1)] * count, goals, 0.0)
    return [Scenario(line, int(r.cost) // 4, start, goal, r.cost)
            for line, (start, goal, r) in enumerate(zip(starts, goals, routes), start=2)]


def scenario_text(grid: GridMap, scenarios: Sequence[Scenario]) -> str:
    """The routes as a MovingAI scenario file for the map ``grid`` (named by its file name)."""
    name = os.path.basename(grid.path)
    lines = ["version 1"]
    for s in scenarios:
        (si, sj), (gi, gj) = s.start, s.goal
        lines.append(f"{s.bucket}\t{name}\t{grid.width}\t{grid.height}\t{sj}\t{si}\t{gj}\t{gi}\t{s.optimal:.8f}")
    return "\n".join(lines) + "\n"


def map_text(free: Occupancy) -> str:
    """An occupancy grid as a MovingAI map file: ``.`` free, ``@`` blocked."""
    cells = occupancy_grid(free)
    rows = ["".join("." if c else "@" for c in row) for row in cells.tolist()]
    return "\n".join(["type octile", f"height {len(rows)}", f"width {len(rows[0])}", "map", *rows]) + "\n"
