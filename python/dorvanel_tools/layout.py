"""Warehouse floors described in plain data, grid workspaces with 4 or 8 moves, and route helpers.

A floor is a grid of ``rows`` x ``cols`` cells. Cell ``(i, j)`` is row ``i``
(counted downwards on screen) and column ``j`` (counted to the right); in the
workspace it is the vertex at coordinate ``(i, j)``. Shelf blocks are
rectangles of cells taken out of the graph, so robots drive only through the
aisles between them.

The description is made of ints and tuples only: it can be printed, compared
and sent to another process, where ``build_workspace`` turns it into a
``Workspace`` (the module's own objects stay in the process that made them).

Grid workspaces come with ``moves=4`` (a move joins two cells that share a
side, as ``Workspace(n, m, l)`` makes them) or ``moves=8`` (also the four
diagonal moves, each only between two free cells whose two shared side
neighbours are free too, so that no route cuts a blocked corner).
``edge_lengths`` gives every move its Euclidean length (1 or the square root
of 2 between cells), for use as costs.

Everything here runs on the base install: no numpy needed.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Dict, Iterable, Iterator, List, Optional, Sequence, Tuple

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

# (row, column) of a cell, or (d_row, d_col) of a heading.
Cell = Tuple[int, int]

MOVES = (4, 8)
_SIDES: Tuple[Cell, ...] = ((0, 1), (0, -1), (-1, 0), (1, 0))
_DIAGONALS: Tuple[Cell, ...] = ((1, 1), (1, -1), (-1, 1), (-1, -1))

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


def grid_steps(moves: int) -> Tuple[Cell, ...]:
    """The (d_row, d_col) of every move on a grid floor with ``moves`` moves (4: the sides; 8: the diagonals too)."""
    if moves not in MOVES:
        raise ValueError(f"moves must be 4 or 8, got {moves!r}")
    return _SIDES + (_DIAGONALS if moves == 8 else ())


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


def build_workspace(floor: Floor, moves: int = 4) -> Workspace:
    """The floor as a workspace: the full grid with every shelf cell taken out of its graph."""
    return carved_workspace(floor.rows, floor.cols, floor.shelf_cells(), floor.cell_length, moves)


def carved_workspace(
    rows: int, cols: int, blocked: Iterable[Cell], cell_length: float = 1.0, moves: int = 4
) -> Workspace:
    """A ``rows`` x ``cols`` grid workspace with the ``blocked`` cells taken out of its graph.

    Removing a vertex also removes every move into or out of it, so no route
    can enter a blocked cell; the cell keeps its coordinate mapping. With
    ``moves=8`` the diagonal moves between free cells are added, except where
    one of the two side cells they pass is blocked (no corner cutting).
    """
    if moves not in MOVES:
        raise ValueError(f"moves must be 4 or 8, got {moves!r}")
    w = Workspace(rows, cols, cell_length)
    graph = w.graph
    blocked_cells = set(blocked)
    for i, j in blocked_cells:
        # Float coordinates are looked up in the binding's first pass; ints
        # would take a second, converting pass, which doubles the lookup time.
        graph.remove(w[float(i), float(j)])
    if moves == 8:

        def free(i: int, j: int) -> bool:
            return 0 <= i < rows and 0 <= j < cols and (i, j) not in blocked_cells

        for i in range(rows):
            for j in range(cols):
                if not free(i, j):
                    continue
                here = w[float(i), float(j)]
                for di, dj in _DIAGONALS:
                    if free(i + di, j + dj) and free(i + di, j) and free(i, j + dj):
                        graph.insert(Edge(here, w[float(i + di), float(j + dj)]))
    return w


def unit_costs(w: Workspace) -> dict[Edge, float]:
    """Cost 1.0 for every move between two neighbouring cells."""
    return {e: 1.0 for e in w.graph.edges}


def edge_lengths(w: Workspace) -> dict[Edge, float]:
    """Every edge's Euclidean length, from the coordinates of its two vertices.

    On a grid workspace that is 1.0 for a side move and the square root of 2
    for a diagonal one, whatever ``grid_length`` is (coordinates are cell
    indices); multiply by ``grid_length`` for metres.
    """
    return _lengths(w, _coordinates(w))


def _coordinates(w: Workspace) -> Dict[Vertex, Vector2d]:
    return {v: w[v] for v in w.graph.vertices}


def _lengths(w: Workspace, where: Dict[Vertex, Vector2d]) -> dict[Edge, float]:
    lengths: dict[Edge, float] = {}
    for e in w.graph.edges:
        a, b = where[e.endPointX], where[e.endPointY]
        lengths[e] = math.hypot(b.x - a.x, b.y - a.y)
    return lengths


def _row_by_row_columns(where: Dict[Vertex, Vector2d]) -> Optional[int]:
    """``cols`` if every vertex is cell ``(i, j)`` numbered ``i * cols + j``, else None.

    That is how ``Workspace(n, m, l)`` numbers its cells, and so every floor
    built here; a hand-made workspace may number its cells any way. Blocked
    cells are not in the graph, so ``cols`` comes from a vertex below the top
    row, not from the widest row left.
    """
    ids = [v.id for v in where]
    xs = [c.x for c in where.values()]
    ys = [c.y for c in where.values()]
    cells = all(map(float.is_integer, xs)) and all(map(float.is_integer, ys))
    if not ids or not cells or min(xs) < 0 or min(ys) < 0:
        return None
    widest = int(max(ys)) + 1
    below = next((k for k, x in enumerate(xs) if x >= 1), None)
    # With every vertex in the top row, any width at least the widest row numbers it.
    cols = widest if below is None else (ids[below] - int(ys[below])) // int(xs[below])
    # Exact in floats: a product beyond 2**53 is far beyond any vertex id.
    if cols < widest or ids != [x * cols + y for x, y in zip(xs, ys)]:
        return None
    return cols


def route_cells(w: Workspace, path: Sequence[Edge], cols: Optional[int] = None) -> List[Cell]:
    """The cells a route visits, from its start to its end (empty for an empty route).

    Each cell is looked up in the workspace, unless ``cols`` says that the
    workspace numbers cell ``(i, j)`` as vertex ``i * cols + j`` (as
    ``Workspace(n, m, l)`` and the floors built here do): then the cells are
    computed from the vertex ids, with no lookup per move.
    """
    if not path:
        return []
    if cols is not None:
        # An edge hashes to its target's id plus one: reading the hash makes
        # no Vertex object, which endPointY would.
        cells = [divmod(path[0].endPointX.id, cols)]
        cells.extend([divmod(h - 1, cols) for h in map(hash, path)])
        return cells
    where = [w[path[0].endPointX]]
    where.extend(w[e.endPointY] for e in path)
    return [(int(c.x), int(c.y)) for c in where]


def turns_along(cells: Sequence[Cell], heading: Cell) -> List[Tuple[Cell, float]]:
    """Where a robot starting with ``heading`` rotates along ``cells``, and by how much (radians).

    A rotation on the start cell, before the first move, counts as a turn too;
    a reversal is a turn of pi.
    """
    turns: List[Tuple[Cell, float]] = []
    previous = heading
    for here, there in zip(cells, cells[1:]):
        step = (there[0] - here[0], there[1] - here[1])
        # Most moves go straight on: the same step again is no turn.
        if step != previous:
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


# One route request: start row, start column, heading row, heading column, goal row, goal column.
Job = Tuple[int, int, int, int, int, int]
# What planning it gives: cost, moves and turns of the route; cost inf and moves -1 when there is none.
Outcome = Tuple[float, int, int]


class Planner:
    """Plans routes on one workspace: every move costs its length, every turn ``penalty`` per radian.

    Building the workspace and its cost table is the expensive part, so a
    process builds one planner and hands it many jobs. Each job's goal is a
    cell (any arrival counts); a job whose start is its goal needs no moves.
    The workspace must not change once the planner is built.
    """

    def __init__(self, workspace: Workspace, penalty: float) -> None:
        self.workspace = workspace
        where = _coordinates(workspace)
        self.costs = _lengths(workspace, where)
        self.penalty = penalty
        # On a floor numbered row by row (every floor built here) a route
        # becomes cells by arithmetic on its vertex ids, with no lookups.
        self.cols = _row_by_row_columns(where)

    def plan(self, jobs: Iterable[Job]) -> List[Outcome]:
        w, cols = self.workspace, self.cols
        outcomes: List[Outcome] = []
        for si, sj, hi, hj, gi, gj in jobs:
            goals = {w[gi, gj]}
            route = get_path_gbrs(w, Vector2d(hi, hj), w[si, sj], goals, self.costs, self.penalty)
            path = route.path
            if path:
                turns = turns_along(route_cells(w, path, cols), (hi, hj))
                outcomes.append((route.cost, len(path), len(turns)))
            elif (si, sj) == (gi, gj):
                outcomes.append((0.0, 0, 0))
            else:
                outcomes.append((math.inf, -1, 0))
        return outcomes
