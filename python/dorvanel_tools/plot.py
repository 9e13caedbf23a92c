"""Draw a floor and a route on it with matplotlib, or a fleet's plan as an animation.

Free cells are light, blocked cells (shelves) dark; the route runs through the
cell centres, with its turns marked, from the start (a triangle pointing along
the robot's heading) to the goal (a star). Rows grow downwards, as in the
terminal drawing of ``dorvanel route``. The floor is a warehouse ``Floor`` or
a map read with ``dorvanel_tools.floors.read_map``. ``animate_fleet`` draws a
fleet's plan (``dorvanel_tools.mapf``) as an animated GIF.

The picture keeps to about 2000 pixels on its long side, whatever the size of
the floor: small floors get 36 pixels a cell, large ones fewer. The title and
the legend are always inside it.

Only this module needs matplotlib (the ``tools`` extra); it uses the figure
API directly, so it needs no display and leaves pyplot's state alone. The
file is written whole or not at all (``dorvanel_tools.output``).
"""

from __future__ import annotations

import os
from typing import IO, TYPE_CHECKING, Any, Optional, Sequence, Union

from dorvanel_tools._optional import require
from dorvanel_tools.layout import Cell, Floor
from dorvanel_tools.output import replacing

require("matplotlib", "drawing floors (dorvanel_tools.plot)")
import numpy as np  # noqa: E402  (matplotlib needs it)
from matplotlib.colors import ListedColormap  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402
from matplotlib import colormaps  # noqa: E402

from dorvanel_tools.floors import floor_free  # noqa: E402

if TYPE_CHECKING:
    import numpy.typing as npt

    from dorvanel_tools.floors import GridMap

FREE_COLOUR = "#f4f1ea"
SHELF_COLOUR = "#6b4f3a"
GRID_COLOUR = "#d9d4c7"
ROUTE_COLOUR = "#1f6fb4"
TURN_COLOUR = "#f08c00"
START_COLOUR = "#2b9348"
GOAL_COLOUR = "#d62828"

# The start marker points along the heading (d_row, d_col); rows grow downwards.
_ARROWS = {(-1, 0): "^", (1, 0): "v", (0, 1): ">", (0, -1): "<"}
# A fleet's robots: a colour each, and (d_row, d_col) of headings 0-3.
_ROBOT_COLOURS = colormaps["tab20"]
_TICKS = ((0, 1), (1, 0), (0, -1), (-1, 0))


# Pixels of one cell on a small floor, and of the floor's long side on a large one.
CELL_PIXELS = 36.0
LONG_SIDE_PIXELS = 1800.0
DPI = 100
# Room around the floor for the axis labels, the title and the legend, in pixels.
MARGIN_PIXELS = (110.0, 170.0)


def blocked_cells(floor: Union[Floor, "GridMap"]) -> "npt.NDArray[np.bool_]":
    """The floor as a boolean array, True where a cell is blocked (a shelf)."""
    return ~floor_free(floor)


def draw_floor(
    floor: Union[Floor, "GridMap"],
    route: Sequence[Cell],
    turns: Sequence[Cell],
    path: Union[str, "os.PathLike[str]"],
    *,
    heading: Optional[Cell] = None,
    title: str = "",
) -> None:
    """Save a PNG picture of ``floor`` with ``route`` (cells from start to goal) drawn on it.

    ``floor`` is a warehouse ``Floor`` or a ``GridMap``; ``turns`` are the
    cells where the route turns; ``heading`` (d_row, d_col) points the start
    marker. An existing file at ``path`` is replaced only once the picture is
    complete.
    """
    blocked = blocked_cells(floor)
    rows, cols = blocked.shape
    cell = min(CELL_PIXELS, LONG_SIDE_PIXELS / max(rows, cols))
    # Lines and markers shrink with the cells, down to what stays visible.
    scale = max(0.4, min(1.0, cell / 12.0))
    width, height = cols * cell + MARGIN_PIXELS[0], rows * cell + MARGIN_PIXELS[1]
    fig = Figure(figsize=(max(400.0, width) / DPI, max(300.0, height) / DPI), dpi=DPI)
    ax = fig.subplots()
    ax.imshow(
        blocked,
        cmap=ListedColormap([FREE_COLOUR, SHELF_COLOUR]),
        vmin=0,
        vmax=1,
        interpolation="nearest",
        extent=(-0.5, cols - 0.5, rows - 0.5, -0.5),
    )
    # Faint cell borders make the moves countable where cells are large enough to show them.
    # (Two line collections: a tick per border would take seconds on a large floor.)
    if cell >= 10:
        ax.vlines(np.arange(cols + 1) - 0.5, -0.5, rows - 0.5, colors=GRID_COLOUR, linewidths=0.5)
        ax.hlines(np.arange(rows + 1) - 0.5, -0.5, cols - 0.5, colors=GRID_COLOUR, linewidths=0.5)

    if route:
        ax.plot(
            [c for _, c in route], [r for r, _ in route],
            color=ROUTE_COLOUR, linewidth=2.5 * scale, solid_capstyle="round", label="route", zorder=3,
        )
        if turns:
            ax.scatter(
                [c for _, c in turns], [r for r, _ in turns],
                s=60 * scale**2, color=TURN_COLOUR, edgecolors="black", linewidths=0.6 * scale, label="turn",
                zorder=4,
            )
        start, goal = route[0], route[-1]
        ax.scatter(
            [start[1]], [start[0]], marker=_ARROWS.get(heading or (0, 0), "o"), s=160 * scale**2,
            color=START_COLOUR, edgecolors="black", linewidths=0.8 * scale, label="start", zorder=5,
        )
        ax.scatter(
            [goal[1]], [goal[0]], marker="*", s=260 * scale**2,
            color=GOAL_COLOUR, edgecolors="black", linewidths=0.8 * scale, label="goal", zorder=5,
        )

    ax.set_xlim(-0.5, cols - 0.5)
    ax.set_ylim(rows - 0.5, -0.5)
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    ax.set_xlabel("column")
    ax.set_ylabel("row")
    ax.set_aspect("equal")
    if title:
        ax.set_title(title, wrap=True)
    # A shelf swatch for the legend: the shelves are part of the image, not an artist of their own.
    ax.scatter([], [], marker="s", s=80, color=SHELF_COLOUR, label="shelf" if isinstance(floor, Floor) else "blocked")
    # Below the axis labels at any size: the distance is in font sizes, not in parts of the axes.
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, 0.0), borderaxespad=3.2, ncol=5 if width >= 500 else 2,
              frameon=False)
    # The saved picture is cut to what is drawn: the title and the legend included.
    with replacing(path, "wb") as out:
        fig.savefig(out, format="png", bbox_inches="tight", pad_inches=0.15, pil_kwargs={"compress_level": 1})


def animate_fleet(
    free: "npt.ArrayLike",
    states: "npt.ArrayLike",
    goals: Sequence[Cell],
    out: IO[bytes],
    *,
    title: str = "",
    seconds_per_step: float = 0.25,
) -> None:
    """Write an animated GIF of a fleet's plan to the binary file ``out``, one frame per time step.

    ``states`` is ``(steps + 1, robots, 3)``: row, column and heading (0 east
    to 3 north, or -1 without turns) of each robot at each time. Each robot
    has a colour of its own; a dot with a tick towards its heading shows it,
    a ring of its colour its goal. Needs Pillow, which matplotlib brings.
    """
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    image = require("PIL.Image", "drawing fleets (dorvanel_tools.plot)")
    cells = np.asarray(free, dtype=bool)
    track = np.asarray(states)
    rows, cols = cells.shape
    robots = track.shape[1]
    colours = [_ROBOT_COLOURS(k % _ROBOT_COLOURS.N) for k in range(robots)]

    width = max(3.0, cols * 0.25)
    fig = Figure(figsize=(width, max(3.0, rows * 0.25) + 0.4), dpi=80)
    # Its background copies are not typed in matplotlib's annotations.
    canvas: Any = FigureCanvasAgg(fig)
    ax = fig.subplots()
    fig.subplots_adjust(left=0.02, right=0.98, bottom=0.02, top=1 - 0.35 / fig.get_figheight())
    ax.imshow(~cells, cmap=ListedColormap([FREE_COLOUR, SHELF_COLOUR]), vmin=0, vmax=1,
              interpolation="nearest", extent=(-0.5, cols - 0.5, rows - 0.5, -0.5))
    ax.set_xlim(-0.5, cols - 0.5)
    ax.set_ylim(rows - 0.5, -0.5)
    ax.set_aspect("equal")
    ax.set_xticks([])
    ax.set_yticks([])
    # A dot fills most of its cell: marker sizes are in square points.
    size = (0.7 * 72 * width / cols) ** 2
    ax.scatter([c for _, c in goals], [r for r, _ in goals], s=size * 1.6, facecolors="none",
               edgecolors=colours, linewidths=1.0, zorder=2)
    dots = ax.scatter(track[0, :, 1], track[0, :, 0], s=size, c=colours, edgecolors="black",
                      linewidths=0.4, zorder=3)
    turning = bool((track[..., 2] >= 0).any())
    ticks = None
    if turning:
        steps = np.array(_TICKS)
        d = steps[track[0, :, 2] % 4]
        ticks = ax.quiver(track[0, :, 1], track[0, :, 0], d[:, 1], d[:, 0], angles="xy", scale_units="xy",
                          scale=2.2, width=0.004, headwidth=0, headlength=0, headaxislength=0, zorder=4)
    caption = ax.set_title(title, fontsize=9)
    # The floor and the goals are drawn once; each frame redraws the robots and the caption.
    moving = [dots, caption] + ([ticks] if ticks is not None else [])
    for artist in moving:
        artist.set_animated(True)
    canvas.draw()
    background = canvas.copy_from_bbox(fig.bbox)
    frames = []
    for t in range(len(track)):
        dots.set_offsets(np.column_stack([track[t, :, 1], track[t, :, 0]]))
        if ticks is not None:
            d = np.array(_TICKS)[track[t, :, 2] % 4]
            ticks.set_offsets(np.column_stack([track[t, :, 1], track[t, :, 0]]))
            ticks.set_UVC(d[:, 1], d[:, 0])
        caption.set_text(f"{title}  t = {t}" if title else f"t = {t}")
        canvas.restore_region(background)
        for artist in moving:
            fig.draw_artist(artist)
        rgb = image.fromarray(np.asarray(canvas.buffer_rgba())[..., :3])
        frames.append(rgb.quantize(colors=64, method=image.Quantize.FASTOCTREE))
    duration = int(seconds_per_step * 1000)
    frames[0].save(out, format="GIF", save_all=True, append_images=frames[1:], duration=duration, loop=0)
