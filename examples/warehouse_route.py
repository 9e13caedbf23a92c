"""A robot's route across a warehouse floor, saved as a picture.

The floor is 20 x 40 cells with rows of shelf blocks; the robot waits at the
dock (19, 2) facing east and drives to the pick cell (9, 20). Every move costs
1 and every turn 1 per radian, so the route keeps its turns few. The same
route, drawn in the terminal, is ``dorvanel route``.

    pip install '.[tools]'
    python examples/warehouse_route.py
"""

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Vector2d

from dorvanel_tools.layout import HEADINGS, build_workspace, route_cells, turns_along, unit_costs, warehouse_floor
from dorvanel_tools.plot import draw_floor

if __name__ == "__main__":
    floor = warehouse_floor(20, 40)
    w = build_workspace(floor)
    heading = HEADINGS["east"]
    route = get_path_gbrs(w, Vector2d(*heading), w[19, 2], {w[9, 20]}, unit_costs(w), 1.0)
    cells = route_cells(w, route.path)
    turns = [cell for cell, _ in turns_along(cells, heading)]
    title = f"{len(route.path)} moves, {len(turns)} turns, cost {route.cost:.2f} (turn penalty 1/rad)"
    draw_floor(floor, cells, turns, "warehouse_route.png", heading=heading, title=title)
    print(f"{title}; picture: warehouse_route.png")
