"""Pictures of floors (dorvanel_tools.plot): a real map and a large warehouse floor, drawn whole at a sensible size."""

import time
from pathlib import Path

import pytest

pytest.importorskip("matplotlib", reason="expected without the tools extra: matplotlib is not installed")
import numpy as np  # noqa: E402
from matplotlib.colors import to_rgb  # noqa: E402
from matplotlib.image import imread  # noqa: E402

import dorvanel_tools  # noqa: E402
from dorvanel.algorithms import get_path_gbrs  # noqa: E402
from dorvanel.workspace import Vector2d  # noqa: E402
from dorvanel_tools.floors import occupancy_workspace, read_map  # noqa: E402
from dorvanel_tools.layout import Planner, build_workspace, route_cells, turns_along, warehouse_floor  # noqa: E402
from dorvanel_tools.plot import FREE_COLOUR, SHELF_COLOUR, blocked_cells, draw_floor  # noqa: E402

# The published random-32-32-10 benchmark map, shipped with the tools.
MAP = Path(dorvanel_tools.__file__).parent / "maps" / "random-32-32-10.map"


def published_map():
    grid = read_map(MAP)
    return grid, occupancy_workspace(grid.free)


def large_warehouse():
    floor = warehouse_floor(300, 300)
    return floor, build_workspace(floor)


def floor_pixels(image):
    """Top, left, height and width in pixels of the drawn floor: where the free cells' colour is."""
    rows, cols = np.nonzero(np.all(np.abs(image[:, :, :3] - to_rgb(FREE_COLOUR)) < 1 / 255, axis=2))
    return rows.min(), cols.min(), rows.max() + 1 - rows.min(), cols.max() + 1 - cols.min()


@pytest.mark.parametrize("make", [published_map, large_warehouse], ids=["random-32-32-10", "warehouse-300"])
def test_a_floor_is_drawn_whole_at_a_sensible_size(tmp_path, make):
    floor, w = make()
    blocked = blocked_cells(floor)
    rows, cols = blocked.shape
    free = np.argwhere(~blocked)
    start, goal = tuple(free[0]), tuple(free[-1])
    planner = Planner(w, 1.0)
    route = route_cells(w, get_path_gbrs(w, Vector2d(0, 1), w[start], {w[goal]}, planner.costs, 1.0).path)
    target = tmp_path / "floor.png"
    target.write_bytes(b"an earlier picture")
    began = time.process_time()
    draw_floor(floor, route, [cell for cell, _ in turns_along(route, (0, 1))], target, heading=(0, 1),
               title="a title as long as a sentence that describes the route on this floor")
    # Loosely: a picture of this size took 16 s before.
    assert time.process_time() - began < 10
    image = imread(target)
    assert max(image.shape[:2]) <= 2000
    top, left, height, width = floor_pixels(image)
    # The whole floor, with room around it for the title above and the legend below.
    assert abs(height / width - rows / cols) < 0.02 and top > 20 and image.shape[0] - (top + height) > 40

    def colour(cell):
        y = int(top + (cell[0] + 0.5) * height / rows)
        x = int(left + (cell[1] + 0.5) * width / cols)
        return tuple(image[y, x, :3])

    def clear(cell):
        """Away from the route and its markers."""
        return all((cell[0] + di, cell[1] + dj) not in route for di in (-1, 0, 1) for dj in (-1, 0, 1))

    route = set(route)
    a_free = next(c for c in map(tuple, free[len(free) // 2:]) if clear(c))
    a_blocked = next(c for c in map(tuple, np.argwhere(blocked)) if clear(c))
    assert colour(a_free) == pytest.approx(to_rgb(FREE_COLOUR), abs=1 / 255)
    assert colour(a_blocked) == pytest.approx(to_rgb(SHELF_COLOUR), abs=1 / 255)
