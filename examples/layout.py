"""A warehouse floor described in plain data, and the few helpers the examples share.

A floor is a grid of ``rows`` x ``cols`` cells. Cell ``(i, j)`` is row ``i``
(counted downwards on screen) and column ``j`` (counted to the right); in the
workspace it is the vertex at coordinate ``(i, j)``. Shelf blocks are
rectangles of cells taken out of the graph, so robots drive only through the
aisles between them.

The description is made of ints and tuples only: it can be printed, compared
and sent to another process, where ``build_workspace`` turns it into a
``Workspace`` (the module's own objects stay in the process that made them).
"""

from __future__ import annotations

import argparse
import math
from dataclasses import dataclass
from typing import Callable, Dict, Iterator, List, Sequence, Tuple

from dorvanel.workspace import Edge, Workspace

# (row, column) of a cell, or (d_row, d_col) of a heading.
Cell = Tuple[int, int]

# Compass headings on screen: north is up (towards row 0), east is right.
HEADINGS: Dict[str, Cell] = {
    "north": (-1, 0),
    "east": (0, 1),
    "south": (1, 0),
    "west": (0, -1),
}


@dataclass(frozen=True)
class Shelf:
    """A block of shelf cells: ``height`` rows from ``top``, ``width`` columns from ``left``."""

    top: int
    left: int
    height: int
    width: int

    def cells(self) -> Iterator[Cell]:
        for i in range(self.top, self.top + self.height):
            for j in range(self.left, self.left + self.width):
                yield (i, j)


@dataclass(frozen=True)
class Floor:
    """A warehouse floor: its size, its shelf blocks and the length of one cell in metres."""

    rows: int
    cols: int
    shelves: Tuple[Shelf, ...]
    cell_length: float = 1.0

    def shelf_cells(self) -> set[Cell]:
        return {cell for shelf in self.shelves for cell in shelf.cells()}

    def inside(self, cell: Cell) -> bool:
        return 0 <= cell[0] < self.rows and 0 <= cell[1] < self.cols

    def free_cells(self) -> List[Cell]:
        """The cells a robot can stand on, row by row."""
        shelves = self.shelf_cells()
        return [
            (i, j)
            for i in range(self.rows)
            for j in range(self.cols)
            if (i, j) not in shelves
        ]


def _spread(total: int, block: int, gap: int, margin: int) -> List[int]:
    """Start positions of as many blocks as fit in ``total`` cells, centred, ``gap`` apart."""
    count = max(0, (total - 2 * margin + gap) // (block + gap))
    used = count * block + (count - 1) * gap if count else 0
    first = (total - used) // 2
    return [first + k * (block + gap) for k in range(count)]


def warehouse_floor(
    rows: int,
    cols: int,
    *,
    shelf_depth: int = 2,
    shelf_length: int = 8,
    aisle: int = 2,
    cross_aisle: int = 3,
    margin: int = 2,
) -> Floor:
    """A floor with rows of back-to-back shelf blocks.

    Blocks are ``shelf_depth`` cells deep and ``shelf_length`` cells long, with
    ``aisle`` free rows between two rows of blocks, ``cross_aisle`` free columns
    between two blocks of a row, and at least ``margin`` free cells along the
    walls. The pattern is centred, so every free cell is reachable from every
    other one.
    """
    tops = _spread(rows, shelf_depth, aisle, margin)
    lefts = _spread(cols, shelf_length, cross_aisle, margin)
    shelves = tuple(Shelf(top, left, shelf_depth, shelf_length) for top in tops for left in lefts)
    return Floor(rows, cols, shelves)


def build_workspace(floor: Floor) -> Workspace:
    """The floor as a workspace: the full grid with every shelf cell taken out of its graph."""
    w = Workspace(floor.rows, floor.cols, floor.cell_length)
    graph = w.graph
    for i, j in floor.shelf_cells():
        # Removing a vertex also removes every move into or out of it.
        graph.remove(w[i, j])
    return w


def unit_costs(w: Workspace) -> dict[Edge, float]:
    """Cost 1.0 for every move between two neighbouring cells."""
    return {e: 1.0 for e in w.graph.edges}


def route_cells(w: Workspace, path: Sequence[Edge]) -> List[Cell]:
    """The cells a route visits, from its start to its end (empty for an empty route)."""
    if not path:
        return []
    cells = [w[path[0].endPointX]]
    cells.extend(w[e.endPointY] for e in path)
    return [(int(c.x), int(c.y)) for c in cells]


def turns_along(cells: Sequence[Cell], heading: Cell) -> List[Tuple[Cell, float]]:
    """Where a robot starting with ``heading`` rotates along ``cells``, and by how much (radians).

    A rotation on the start cell, before the first move, counts as a turn too;
    a reversal is a turn of pi.
    """
    turns: List[Tuple[Cell, float]] = []
    previous = heading
    for here, there in zip(cells, cells[1:]):
        step = (there[0] - here[0], there[1] - here[1])
        angle = _angle(previous, step)
        if angle > 1e-12:
            turns.append((here, angle))
        previous = step
    return turns


def _angle(a: Cell, b: Cell) -> float:
    """The angle between two non-zero directions, in radians."""
    cross = a[0] * b[1] - a[1] * b[0]
    dot = a[0] * b[0] + a[1] * b[1]
    return abs(math.atan2(cross, dot))


# Command-line value checks shared by the example scripts: each turns a bad
# value into a one-line argparse error instead of a traceback.


def non_negative_float(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not (math.isfinite(value) and value >= 0.0):
        raise argparse.ArgumentTypeError(f"expected a finite number >= 0, got {text!r}")
    return value


def int_at_least(low: int, high: int | None = None) -> Callable[[str], int]:
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
        if value < low or (high is not None and value > high):
            bounds = f"between {low} and {high}" if high is not None else f">= {low}"
            raise argparse.ArgumentTypeError(f"expected a whole number {bounds}, got {text!r}")
        return value

    return parse


def cell_argument(text: str) -> Cell:
    """A ``ROW,COL`` pair such as ``19,0``."""
    parts = text.split(",")
    try:
        if len(parts) != 2:
            raise ValueError
        return (int(parts[0]), int(parts[1]))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected ROW,COL such as 19,0, got {text!r}") from None
