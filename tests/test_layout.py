"""Route helpers of dorvanel_tools.layout: a route turned into cells and turns, with or without
the row-by-row numbering of grid floors, and the planner built on them."""

import math

import pytest

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

from dorvanel_tools.fleet import make_jobs
from dorvanel_tools.layout import (
    HEADINGS,
    Planner,
    build_workspace,
    carved_workspace,
    route_cells,
    turns_along,
    unit_costs,
    warehouse_floor,
)

# Along row 0 to its end, then down the last column: one turn, heading east at the start.
L_ROUTE = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 3), (2, 3)]


def column_by_column(rows, cols):
    """A hand-made rows x cols floor whose cell (i, j) is vertex j * rows + i, with side moves."""
    w = Workspace()
    for i in range(rows):
        for j in range(cols):
            w.set_mapping(Vertex(j * rows + i), Vector2d(i, j))
    for i in range(rows):
        for j in range(cols):
            for di, dj in HEADINGS.values():
                if 0 <= i + di < rows and 0 <= j + dj < cols:
                    w.graph.insert(Edge(w[float(i), float(j)], w[float(i + di), float(j + dj)]))
    return w


def shifted(rows, cols, down):
    """Workspace(rows, cols)'s numbering, but every cell mapped ``down`` rows lower."""
    w = Workspace()
    for e in Workspace(rows, cols, 1.0).graph.edges:
        w.graph.insert(e)
    for k in range(rows * cols):
        w.set_mapping(Vertex(k), Vector2d(k // cols + down, k % cols))
    return w


def remapped(rows, cols):
    """Workspace(rows, cols) with vertex 0 moved to another cell afterwards."""
    w = Workspace(rows, cols, 1.0)
    w.set_mapping(Vertex(0), Vector2d(rows + 1, 0))
    return w


def l_route(w):
    route = get_path_gbrs(w, Vector2d(0, 1), w[0.0, 0.0], {w[2.0, 3.0]}, unit_costs(w), 1.0)
    return route.path


@pytest.mark.parametrize("cols", [None, 4])
def test_route_cells_of_a_grid_floor(cols):
    w = carved_workspace(3, 4, [(1, 1), (2, 1)])
    assert route_cells(w, l_route(w), cols) == L_ROUTE
    assert route_cells(w, [], cols) == []


def test_route_cells_of_a_hand_made_floor_are_looked_up():
    w = column_by_column(3, 4)
    assert route_cells(w, l_route(w)) == L_ROUTE


@pytest.mark.parametrize(
    "make, cols",
    [
        (lambda: Workspace(3, 5, 0.6), 5),
        (lambda: build_workspace(warehouse_floor(12, 20)), 20),
        (lambda: carved_workspace(4, 6, [(i, 5) for i in range(4)] + [(0, j) for j in range(6)]), 6),
        (lambda: carved_workspace(3, 4, [(i, j) for i in (1, 2) for j in range(4)]), 4),
        (lambda: column_by_column(3, 4), None),
        (lambda: shifted(3, 4, 2), None),
        (lambda: remapped(3, 4), None),
        (lambda: Workspace(), None),
    ],
    ids=["grid", "warehouse", "last-column-and-top-row-blocked", "top-row-only", "column-by-column",
         "shifted", "remapped", "empty"],
)
def test_planner_knows_a_row_by_row_floor(make, cols):
    assert Planner(make(), 1.0).cols == cols


@pytest.mark.parametrize("w", [column_by_column(3, 4), Workspace(3, 4, 1.0)], ids=["hand-made", "grid"])
def test_planner_counts_moves_and_turns_on_any_numbering(w):
    (cost, moves, turns), = Planner(w, 1.0).plan([(0, 0, 0, 1, 2, 3)])
    assert (cost, moves, turns) == (pytest.approx(5 + math.pi / 2, rel=1e-12), 5, 1)


@pytest.mark.parametrize("moves", [4, 8])
@pytest.mark.parametrize("penalty", [0.0, 1.0])
def test_planner_gives_the_same_outcomes_with_or_without_lookups(moves, penalty):
    floor = warehouse_floor(24, 30)
    planner = Planner(build_workspace(floor, moves), penalty)
    jobs = make_jobs(floor.free_cells(), 60, seed=3)
    fast = planner.plan(jobs)
    planner.cols = None
    assert fast == planner.plan(jobs)


@pytest.mark.parametrize(
    "cells, heading, turns",
    [
        ([(0, 0), (0, 1), (0, 2)], (0, 1), []),
        ([(0, 0), (0, 1), (0, 2)], (1, 0), [((0, 0), math.pi / 2)]),
        ([(0, 0), (0, 1), (0, 0)], (0, 1), [((0, 1), math.pi)]),
        ([(0, 0), (0, 1), (1, 1), (1, 2), (1, 3)], (0, 1), [((0, 1), math.pi / 2), ((1, 1), math.pi / 2)]),
        ([(0, 0), (1, 1), (2, 2), (2, 3)], (0, 1), [((0, 0), math.pi / 4), ((2, 2), math.pi / 4)]),
        ([(0, 0)], (0, 1), []),
    ],
    ids=["straight", "turn-on-the-start-cell", "reversal", "zigzag", "diagonal", "no-move"],
)
def test_turns_along(cells, heading, turns):
    found = turns_along(cells, heading)
    assert [cell for cell, _ in found] == [cell for cell, _ in turns]
    assert [angle for _, angle in found] == pytest.approx([angle for _, angle in turns], rel=1e-12)
