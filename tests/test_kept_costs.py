"""A cost dict's conversion reused by the calls that follow.

A call given the same cost dict as an earlier call may reuse that call's
conversion and layout; every way of changing what a fresh conversion gives
must then be seen. Each case plans a route, changes something, plans again
with the same dict and compares, bit for bit, with a call given a copy of the
dict (which is always read afresh). The change always changes the route or the
error, so a stale reuse fails the case.
"""

import json
import os
import subprocess
import sys

import pytest

from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Edge, Vector2d, Workspace

from conftest import SANITIZED, Floaty, bits, not_under_sanitizers

# Dicts are watched from 3.12: only there a conversion outlives its call.
WATCHED = sys.version_info >= (3, 12)

N = 5


def floor():
    return Workspace(N, N, 1.0)


def cost_of(e):
    """Costs that differ by edge, so that a cost read for the wrong edge shows."""
    return 1.0 + (e.endPointX.id * 7 + e.endPointY.id * 3) % 5 * 0.25


def costs(w, *extra):
    table = {e: cost_of(e) for e in w.graph.edges}
    table.update((e, cost_of(e)) for e in extra)
    return table


def first_move(w):
    return Edge(w[0, 0], w[0, 1])


def outcome(w, cost, ends=None, penalty=1.0):
    """The route (cost bits and edge ids) or the error a call gives."""
    try:
        # (3, 3) is on every floor here.
        p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[N - 2, N - 2]} if ends is None else ends,
                          cost, penalty)
    except Exception as e:  # noqa: BLE001 - the error is the outcome
        return type(e).__name__, str(e)
    return bits(p.cost), [(e.endPointX.id, e.endPointY.id) for e in p.path]


def without_first_move(w):
    cost = costs(w)
    del cost[first_move(w)]
    return cost


def with_first_move_last(w):
    cost = costs(w)
    cost[first_move(w)] = cost.pop(first_move(w))
    return cost


def with_varying_first_move(w):
    cost = costs(w)
    cost[first_move(w)] = Floaty(1.0)
    return cost


def key_of(cost, e):
    return next(k for k in cost if k == e)


# An edit changes the floor's state: {"w": workspace, "cost": dict}, the only
# references to them, so that an edit can free one.

def in_place(change):
    def edit(state):
        change(state["w"], state["cost"])
    return edit


def edit_graph(change):
    return in_place(lambda w, cost: change(w))


def reassign(end):
    def change(w, cost):
        setattr(key_of(cost, first_move(w)), end, w[1, 0] if end == "endPointY" else w[0, 2])
    return in_place(change)


def made_at(address, make):
    """make() again and again, the misses kept alive, until the result lies at `address`."""
    misses = []
    for _ in range(100_000):
        made = make()
        if id(made) == address:
            return made
        misses.append(made)
    if SANITIZED:
        pytest.skip("expected under the sanitizers: their allocator holds freed memory back")
    pytest.fail("the case needs a freed object's address reused")


def new_dict_at_the_same_address(state):
    items = list(state["cost"].items())
    items.append((first_move(state["w"]), 9.0))
    state["cost"] = made_at(id(state.pop("cost")), lambda: {k: v for k, v in items})


def new_workspace_at_the_same_address(state):
    # The same vertex ids, numbered on a floor of another shape.
    state["w"] = made_at(id(state.pop("w")), lambda: Workspace(N + 1, N - 1, 1.0))


def tall_floor_edges():
    return Workspace(N + 1, N - 1, 1.0).graph.edges


SHORTCUT = (0, N * N - 1)

CASES = {
    "item added": (without_first_move, in_place(lambda w, c: c.__setitem__(first_move(w), 1.0))),
    "item deleted": (costs, in_place(lambda w, c: c.__delitem__(first_move(w)))),
    "item replaced": (costs, in_place(lambda w, c: c.__setitem__(first_move(w), 9.0))),
    "cleared": (costs, in_place(lambda w, c: c.clear())),
    "update": (costs, in_place(lambda w, c: c.update({first_move(w): 9.0}))),
    "setdefault": (without_first_move, in_place(lambda w, c: c.setdefault(first_move(w), 1.0))),
    "pop": (costs, in_place(lambda w, c: c.pop(first_move(w)))),
    "popitem": (with_first_move_last, in_place(lambda w, c: c.popitem())),
    "freed, a new dict at its address": (costs, new_dict_at_the_same_address),
    "key's endPointX assigned": (costs, reassign("endPointX")),
    "key's endPointY assigned": (costs, reassign("endPointY")),
    "value's __float__ answers anew": (
        with_varying_first_move, in_place(lambda w, c: setattr(c[first_move(w)], "value", 9.0))),
    "graph: edge removed": (costs, edit_graph(lambda w: w.graph.remove(first_move(w)))),
    "graph: edge inserted": (
        lambda w: costs(w, Edge(w[0, 0], w[N - 1, N - 1])),
        edit_graph(lambda w: w.graph.insert(Edge(w[0, 0], w[N - 1, N - 1])))),
    "mapping: vertex moved": (costs, edit_graph(lambda w: w.set_mapping(w[0, 1], Vector2d(-1, 1)))),
    "freed, a new workspace at its address": (
        lambda w: costs(w, *tall_floor_edges()), new_workspace_at_the_same_address),
}


@pytest.mark.parametrize("prepare, edit", list(CASES.values()), ids=list(CASES))
def test_a_reused_dict_gives_what_a_fresh_read_gives(prepare, edit):
    state = {"w": floor()}
    state["cost"] = prepare(state["w"])
    before = outcome(state["w"], state["cost"])
    assert outcome(state["w"], state["cost"]) == before  # the same dict, unchanged
    edit(state)
    again = outcome(state["w"], state["cost"])
    assert again == outcome(state["w"], dict(state["cost"]))
    assert again != before


class EditingOnSecondIteration(set):
    """A goal set whose second iteration runs `edit`: the first overload pass
    has read the cost dict by then, and a second pass must follow."""

    def __init__(self, items, edit):
        super().__init__(items)
        self.edit = edit
        self.iterations = 0

    def __iter__(self):
        self.iterations += 1
        if self.iterations == 2:
            self.edit()
        return super().__iter__()


@pytest.mark.parametrize("change", ["value replaced", "key reassigned"])
def test_an_edit_between_the_overload_passes_is_seen(change):
    w = floor()
    cost = costs(w)
    if change == "value replaced":
        def edit():
            cost[first_move(w)] = 9.0
    else:
        def edit():
            key_of(cost, first_move(w)).endPointY = w[1, 0]
    ends = EditingOnSecondIteration({w[N - 2, N - 2]}, edit)
    before = outcome(w, dict(cost))
    # The int penalty fails the first pass after the dict was read.
    after = outcome(w, cost, ends=ends, penalty=1)
    assert ends.iterations >= 3
    assert after == outcome(w, dict(cost)) != before


def test_values_read_through_hooks_are_read_again_by_each_overload():
    # An empty set of goals converts for both overloads: the penalty refuses
    # the first in the converting pass (an ordinary exception), after the
    # first read of the dict; the second overload must read it again.
    w = floor()
    cost = costs(w)
    answers = []

    class Counted(Floaty):
        def __float__(self):
            answers.append(self.value)
            return self.value

    value = cost[first_move(w)] = Counted(1.0)

    class RefusesOnce:
        def __float__(self):
            if len(answers) == 1:
                value.value = 2.0
                raise ValueError("not this time")
            return 1.0

    assert get_path_gbrs(w, Vector2d(0, 1), w[0, 0], set(), cost, RefusesOnce()).path == []
    assert answers == [1.0, 2.0]


def test_a_dict_shared_by_two_workspaces_fits_each():
    a, b = floor(), Workspace(N + 1, N - 1, 1.0)
    cost = costs(a, *b.graph.edges)
    for _ in range(2):
        assert outcome(a, cost) == outcome(a, dict(cost))
        assert outcome(b, cost) == outcome(b, dict(cost))


# A child under the allocation shim: how many times each call reads its large
# cost dict. The module takes the list of a dict's entries from malloc in one
# block of 16 bytes an entry, 1.4 MiB on this floor (89,400 edges), where the
# layout's arrays stay below the 1 MiB that the shim counts.
READS = """
import ctypes, json, sys
from dorvanel.algorithms import get_path_gbrs
from dorvanel.workspace import Vector2d, Workspace

shim = ctypes.CDLL(None)
shim.failmalloc_arm.argtypes = (ctypes.c_long, ctypes.c_int)
shim.failmalloc_counted_large.restype = ctypes.c_long
w = Workspace(150, 150, 1.0)
cost = {e: 1.0 for e in w.graph.edges}

def reads(table, penalty):
    shim.failmalloc_arm(0, 0)
    get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[0, 1]}, table, penalty)
    shim.failmalloc_disarm()
    return shim.failmalloc_counted_large()

reads(dict(cost), 1.0)  # the first call grows the module's node pool
print(json.dumps({
    "fresh dict, float penalty": reads(dict(cost), 1.0),
    "fresh dict, int penalty": reads(dict(cost), 1),
    "same dict": [reads(cost, 1.0), reads(cost, 1.0), reads(cost, 1)],
}))
"""


TAKE_EVERY_DICT_WATCHER = """
import _testcapi
try:
    while True:
        _testcapi.add_dict_watcher(0)
except RuntimeError:  # no more dict watcher IDs available
    pass
"""


def reads_of(failmalloc, prologue=""):
    env = dict(os.environ, LD_PRELOAD=str(failmalloc), PYTHONMALLOC="malloc")
    proc = subprocess.run([sys.executable, "-c", prologue + READS], capture_output=True,
                          text=True, env=env, timeout=300)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return json.loads(proc.stdout)


@not_under_sanitizers
def test_each_call_reads_its_dict_at_most_once(failmalloc):
    reads = reads_of(failmalloc)
    once = reads["fresh dict, float penalty"]
    assert once >= 1
    # The int penalty fails the first overload pass after it read the dict.
    assert reads["fresh dict, int penalty"] == once
    if WATCHED:
        assert reads["same dict"] == [once, 0, 0]
    else:
        assert reads["same dict"] == [once] * 3


@not_under_sanitizers
@pytest.mark.skipif(not WATCHED, reason="expected: dicts are watched from 3.12")
def test_with_no_dict_watcher_free_every_call_reads_its_dict(failmalloc):
    pytest.importorskip("_testcapi")
    reads = reads_of(failmalloc, TAKE_EVERY_DICT_WATCHER)
    once = reads["fresh dict, float penalty"]
    assert reads["fresh dict, int penalty"] == 2 * once
    assert reads["same dict"] == [once, once, 2 * once]
