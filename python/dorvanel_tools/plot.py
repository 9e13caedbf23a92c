"""Draw a warehouse floor and a route on it with matplotlib.

Free cells are light, shelf cells dark; the route runs through the cell
centres, with its turns marked, from the start (a triangle pointing along the
robot's heading) to the goal (a star). Rows grow downwards, as in the terminal
drawing of ``dorvanel route``.

Only this module needs matplotlib (the ``tools`` extra); it uses the figure
API directly, so it needs no display and leaves pyplot's state alone.
"""

from __future__ import annotations

import os
from typing import Optional, Sequence, Union

from dorvanel_tools._optional import require
from dorvanel_tools.layout import Cell, Floor

require("matplotlib", "drawing floors (dorvanel_tools.plot)")
from matplotlib.colors import ListedColormap  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402

FREE_COLOUR = "#f4f1ea"
SHELF_COLOUR = "#6b4f3a"
ROUTE_COLOUR = "#1f6fb4"
TURN_COLOUR = "#f08c00"
START_COLOUR = "#2b9348"
GOAL_COLOUR = "#d62828"

# The start marker points along the heading (d_row, d_col); rows grow downwards.
_ARROWS = {(-1, 0): "^", (1, 0): "v", (0, 1): ">", (0, -1): "<"}


def draw_floor(
    floor: Floor,
    route: Sequence[Cell],
    turns: Sequence[Cell],
    path: Union[str, "os.PathLike[str]"],
    *,
    heading: Optional[Cell] = None,
    title: str = "",
) -> None:
    """Save a PNG picture of ``floor`` with ``route`` (cells from start to goal) drawn on it."""
    shelves = floor.shelf_cells()
    grid = [[1 if (i, j) in shelves else 0 for j in range(floor.cols)] for i in range(floor.rows)]

    scale = 0.3
    fig = Figure(figsize=(max(4.0, floor.cols * scale), max(3.0, floor.rows * scale + 1.2)), dpi=120)
    ax = fig.subplots()
    ax.imshow(
        grid,
        cmap=ListedColormap([FREE_COLOUR, SHELF_COLOUR]),
        vmin=0,
        vmax=1,
        interpolation="nearest",
        extent=(-0.5, floor.cols - 0.5, floor.rows - 0.5, -0.5),
    )
    # Faint cell borders make the moves countable on small floors.
    if floor.rows * floor.cols <= 100 * 100:
        ax.set_xticks([j - 0.5 for j in range(floor.cols + 1)], minor=True)
        ax.set_yticks([i - 0.5 for i in range(floor.rows + 1)], minor=True)
        ax.grid(which="minor", color="#d9d4c7", linewidth=0.5)
        ax.tick_params(which="minor", length=0)

    if route:
        ax.plot(
            [c for _, c in route], [r for r, _ in route],
            color=ROUTE_COLOUR, linewidth=2.5, solid_capstyle="round", label="route", zorder=3,
        )
        if turns:
            ax.scatter(
                [c for _, c in turns], [r for r, _ in turns],
                s=60, color=TURN_COLOUR, edgecolors="black", linewidths=0.6, label="turn", zorder=4,
            )
        start, goal = route[0], route[-1]
        ax.scatter(
            [start[1]], [start[0]], marker=_ARROWS.get(heading or (0, 0), "o"), s=160,
            color=START_COLOUR, edgecolors="black", linewidths=0.8, label="start", zorder=5,
        )
        ax.scatter(
            [goal[1]], [goal[0]], marker="*", s=260,
            color=GOAL_COLOUR, edgecolors="black", linewidths=0.8, label="goal", zorder=5,
        )

    ax.set_xlim(-0.5, floor.cols - 0.5)
    ax.set_ylim(floor.rows - 0.5, -0.5)
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    ax.set_xlabel("column")
    ax.set_ylabel("row")
    ax.set_aspect("equal")
    if title:
        ax.set_title(title)
    # A shelf swatch for the legend: the shelves are part of the image, not an artist of their own.
    ax.scatter([], [], marker="s", s=80, color=SHELF_COLOUR, label="shelf")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.12), ncol=5, frameon=False)
    fig.tight_layout()
    fig.savefig(path, format="png")
