"""Tools around the ``dorvanel`` module: floors, route helpers, an exact reference and the command line.

Pure Python; installed with the module. What needs more than the base
install is imported where it is used, from the ``tools`` extra
(``pip install 'dorvanel[tools]'``); without it those parts raise an
``ImportError`` that names the extra.

- ``dorvanel_tools.layout``: warehouse floors, grid workspaces with 4 or 8
  moves, ``edge_lengths``, ``route_cells``, ``turns_along``, ``Planner``
  (base install);
- ``dorvanel_tools.costs``: ``check_costs`` (base install);
- ``dorvanel_tools.exact``: ``exact_route``, the true optimum under the
  search's cost rule, on any workspace (numpy, scipy);
- ``dorvanel_tools.grid``: ``GridPlanner``, exact routes, distance fields and
  batches on grid floors held as numpy arrays, in native code (numpy);
- ``dorvanel_tools.floors``: MovingAI maps and scenarios, occupancy grids
  (numpy);
- ``dorvanel_tools.plot``: a floor and a route as a PNG picture (matplotlib);
- ``dorvanel_tools.fleet``, ``dorvanel_tools.fleet_dask``: many routes in one
  process, a process pool or on Dask (tqdm, distributed);
- ``dorvanel_tools.cli``: the ``dorvanel`` command (``route``, ``movingai``,
  ``fleet``).
"""

from typing import TYPE_CHECKING

from dorvanel_tools.costs import check_costs
from dorvanel_tools.layout import edge_lengths, route_cells, turns_along, unit_costs

if TYPE_CHECKING:
    from dorvanel_tools.exact import ExactRoute, ExactRouter, exact_route
    from dorvanel_tools.grid import GridPlanner, GridRoute

# Imported on first use: they need numpy (and scipy), the rest of this list does not.
_LAZY = {
    "ExactRoute": "exact",
    "ExactRouter": "exact",
    "exact_route": "exact",
    "GridPlanner": "grid",
    "GridRoute": "grid",
}


def __getattr__(name: str) -> object:
    if name in _LAZY:
        import importlib

        return getattr(importlib.import_module(f"dorvanel_tools.{_LAZY[name]}"), name)
    raise AttributeError(f"module 'dorvanel_tools' has no attribute {name!r}")


__all__ = [
    "ExactRoute",
    "ExactRouter",
    "GridPlanner",
    "GridRoute",
    "check_costs",
    "edge_lengths",
    "exact_route",
    "route_cells",
    "turns_along",
    "unit_costs",
]
