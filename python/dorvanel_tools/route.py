"""``dorvanel route``: plan one robot's route across a warehouse floor and draw it in the terminal.

The floor is a 20 x 40 grid with rows of shelf blocks; the shelf cells are
taken out of the workspace's graph. A robot waits at a dock cell, facing a
given heading, and must drive to a pick cell next to a shelf. Every move costs
1 and every turn costs ``--penalty`` per radian of rotation, so a higher
penalty buys routes with fewer turns::

    dorvanel route
    dorvanel route --penalty 0 --heading north
    dorvanel route --pick 6,20 --arrive west --png route.png

It runs on the base install; only ``--png`` needs matplotlib (the ``tools``
extra).
"""

from __future__ import annotations

import argparse
import math
from typing import Callable, List, Optional, Sequence, Set, Tuple

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex

from dorvanel_tools.arguments import CHECK_FAILED, OK, UsageError, cell_argument, non_negative_float
from dorvanel_tools.layout import (
    HEADINGS,
    Cell,
    Floor,
    build_workspace,
    route_cells,
    turns_along,
    unit_costs,
    warehouse_floor,
)
from dorvanel_tools.output import check_target

FLOOR = warehouse_floor(20, 40)
DOCK: Cell = (19, 2)
PICK: Cell = (9, 20)

FREE, SHELF, START, GOAL, TURN = ".", "#", "S", "G", "+"
ACROSS, ALONG = "-", "|"
LEGEND = "S dock   G pick   -| route   + turn   # shelf   . free"


def register(new_parser: Callable[..., argparse.ArgumentParser]) -> None:
    """Add this command to the ``dorvanel`` command line."""
    parser = new_parser(
        "route",
        help="plan one route on a warehouse floor and draw it",
        description="Plan a turn-aware route from a dock to a pick cell on a 20 x 40 warehouse floor "
                    "and draw it in the terminal. Every move costs 1 and every turn --penalty per radian.",
    )
    parser.add_argument(
        "--penalty", type=non_negative_float, default=1.0, metavar="FLOAT",
        help="cost of turning, per radian of rotation (default: %(default)s)",
    )
    parser.add_argument(
        "--heading", choices=sorted(HEADINGS), default="east",
        help="where the robot faces at the dock (default: %(default)s)",
    )
    parser.add_argument(
        "--dock", type=cell_argument, default=DOCK, metavar="ROW,COL",
        help="start cell (default: %d,%d)" % DOCK,
    )
    parser.add_argument(
        "--pick", type=cell_argument, default=PICK, metavar="ROW,COL",
        help="goal cell (default: %d,%d)" % PICK,
    )
    parser.add_argument(
        "--arrive", choices=sorted(HEADINGS), default=None,
        help="heading the robot must have when it reaches the pick cell (default: any)",
    )
    parser.add_argument(
        "--png", metavar="PATH", default=None,
        help="also draw the floor and the route into a PNG picture (needs matplotlib)",
    )
    parser.set_defaults(run=run)


def check(args: argparse.Namespace) -> None:
    """Refuse cells the robot cannot use, naming the option."""
    shelves = FLOOR.shelf_cells()
    for name in ("dock", "pick"):
        cell: Cell = getattr(args, name)
        if not FLOOR.inside(cell):
            raise UsageError(f"--{name} {cell[0]},{cell[1]} is outside the {FLOOR.rows} x {FLOOR.cols} floor")
        if cell in shelves:
            raise UsageError(f"--{name} {cell[0]},{cell[1]} is a shelf cell")
    if args.dock == args.pick:
        raise UsageError("--dock and --pick are the same cell")
    if args.arrive is not None:
        di, dj = HEADINGS[args.arrive]
        before = (args.pick[0] - di, args.pick[1] - dj)
        if not FLOOR.inside(before) or before in shelves:
            raise UsageError(f"the pick cell cannot be entered heading {args.arrive}: {before} is not a free cell")


def draw(floor: Floor, cells: Sequence[Cell], turn_cells: Set[Cell]) -> List[str]:
    """The floor as text, two characters a cell, with the route drawn over it."""
    shelves = floor.shelf_cells()
    # Cell (i, j) is canvas[i][2 * j]; canvas[i][2 * j + 1] is the gap to its right.
    canvas = [
        list(" ".join(SHELF if (i, j) in shelves else FREE for j in range(floor.cols)) + " ")
        for i in range(floor.rows)
    ]
    for (i, j), (k, l) in zip(cells, cells[1:]):
        if i == k:
            # A move along a row also fills the gap between the two cells.
            canvas[i][2 * j] = canvas[k][2 * l] = ACROSS
            canvas[i][2 * min(j, l) + 1] = ACROSS
        else:
            for r, c in ((i, j), (k, l)):
                if canvas[r][2 * c] != ACROSS:
                    canvas[r][2 * c] = ALONG
    for i, j in turn_cells:
        canvas[i][2 * j] = TURN
    if cells:
        canvas[cells[0][0]][2 * cells[0][1]] = START
        canvas[cells[-1][0]][2 * cells[-1][1]] = GOAL
    return ["".join(row).rstrip() for row in canvas]


def run(args: argparse.Namespace) -> int:
    check(args)
    draw_floor: Optional[Callable[..., None]] = None
    if args.png is not None:
        check_target(args.png, "--png")
        # Only this flag needs matplotlib; find out before planning anything.
        from dorvanel_tools.plot import draw_floor

    w = build_workspace(FLOOR)
    cost: dict[Edge, float] = unit_costs(w)
    heading: Cell = HEADINGS[args.heading]
    dock: Cell = args.dock
    pick: Cell = args.pick
    start: Vertex = w[dock]
    goal: Vertex = w[pick]

    if args.arrive is None:
        goals: Set[Vertex] = {goal}
        route = get_path_gbrs(w, Vector2d(*heading), start, goals, cost, args.penalty)
    else:
        di, dj = HEADINGS[args.arrive]
        entries: Set[Edge] = {Edge(w[args.pick[0] - di, args.pick[1] - dj], goal)}
        route = get_path_gbrs(w, Vector2d(*heading), start, entries, cost, args.penalty)

    arrival = f" arriving {args.arrive}" if args.arrive else ""
    print(f"Warehouse floor: {FLOOR.rows} x {FLOOR.cols} cells, {len(FLOOR.shelves)} shelf blocks")
    print(
        f"Dock {args.dock} heading {args.heading} -> pick {args.pick}{arrival}, "
        f"turn penalty {args.penalty:g} per radian"
    )
    path = route.path
    if not path:
        print(f"no route from {args.dock} to {args.pick}")
        return CHECK_FAILED

    cells = route_cells(w, path)
    turns: List[Tuple[Cell, float]] = turns_along(cells, heading)
    rotation = sum(angle for _, angle in turns)
    print()
    for line in draw(FLOOR, cells, {cell for cell, _ in turns}):
        print("  " + line)
    print()
    print("  " + LEGEND)
    print()
    print(f"cost:     {route.cost!r}")
    print(f"moves:    {len(path)}")
    print(f"turns:    {len(turns)}")
    print(f"rotation: {rotation!r} rad ({math.degrees(rotation):g} degrees)")

    if draw_floor is not None:
        draw_floor(
            FLOOR, cells, [cell for cell, _ in turns], args.png,
            heading=heading,
            title=f"{len(path)} moves, {len(turns)} turns, cost {route.cost:.2f} (turn penalty {args.penalty:g}/rad)",
        )
        print(f"picture:  {args.png}")
    return OK
