"""Fault-injection driver: runs small scenarios of calls into dorvanel with
allocations failing, one fault point per forked child, and checks what each
call left behind.

Runs in an interpreter that has failmalloc.c's shim preloaded and
PYTHONMALLOC=malloc (tests/test_out_of_memory.py starts it). For every
scenario the driver prepares the objects once, runs the calls once without
any failure in a child (the reference: results and a snapshot of the edited
objects after every call), and then forks one child per fault point k. The
child arms the shim to fail the k-th allocation from that moment (mode
"single"), or that one and every later one (mode "from k on"), runs the
calls, disarms, and checks:

- each call gave the reference's result, or raised MemoryError (after which
  the scenario stops);
- a call that raised MemoryError left the edited objects as they were before
  it or as the reference left them after it, never in between;
- every workspace involved is consistent: `edges`, `exists`, the successor
  and predecessor sets and the out-edges a search walks agree, and both
  directions of the vertex/coordinate mapping agree;
- the reference count of every argument object is what it was;
- a baseline search on a workspace of its own still gives its known result.

k runs from 1 until a child finishes without reaching the k-th allocation.

    python driver.py [--mode single|from-k] [--scenario NAME]...
        prints one JSON report: per scenario and mode the points tried, how
        many raised MemoryError, how many gave the correct result, and every
        failing point with what happened
    python driver.py --point NAME MODE K
        runs that one point in this process and prints its report; to see
        the stack of a crash or of the failed allocation, under gdb:

        cc -shared -fPIC -g -o /tmp/failmalloc.so tests/faultinject/failmalloc.c
        gdb -ex 'set environment LD_PRELOAD=/tmp/failmalloc.so' \
            -ex 'set environment PYTHONMALLOC=malloc' -ex run -ex bt \
            --args python tests/faultinject/driver.py --point NAME MODE K
        (break on the line `++failed;` of failmalloc.c, before `run`, to
        stop at the failed allocation instead)
"""

import argparse
import ctypes
import gc
import json
import math
import operator
import os
import signal
import sys
import tempfile
import time
import traceback

from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

_shim = ctypes.CDLL(None)  # the preloaded shim is in the global namespace
arm = _shim.failmalloc_arm
arm.argtypes, arm.restype = (ctypes.c_long, ctypes.c_int), None
disarm = _shim.failmalloc_disarm
disarm.argtypes, disarm.restype = (), ctypes.c_long

MODES = {"single": 0, "from-k": 1}  # the shim's `persistent` flag
CHILD_SECONDS = 30  # a child still running by then is killed by SIGALRM
MAX_POINTS = 20000  # a scenario that never finishes is reported, not looped on

MODULE_TYPES = (Vector2d, Vertex, Edge, Graph, Workspace, PathInfo)


def E(a, b):
    return Edge(Vertex(a), Vertex(b))


def call(function, *args):
    return function, args


def describe(step):
    function, args = step
    name = getattr(function, "__name__", None) or repr(function)
    text = "%s(%s)" % (name, ", ".join(_short_repr(a) for a in args))
    return text if len(text) <= 110 else text[:107] + "..."


def _short_repr(value):
    if isinstance(value, (Workspace, Graph, PathInfo)):
        return type(value).__name__
    text = repr(value)
    return text if len(text) <= 40 else text[:37] + "..."


def lookup(w, key):
    """w[key], or None when the key is not mapped."""
    try:
        return w[key]
    except KeyError:
        return None


# ---------------------------------------------------------------------------
# Plain forms: what results and snapshots are compared as


def plain(value):
    """A JSON-able form of a result or object, equal for equal values."""
    if isinstance(value, BaseException):
        return ["raised", type(value).__name__, str(value)]
    if isinstance(value, Vertex):
        return value.id
    if isinstance(value, Edge):
        return [value.endPointX.id, value.endPointY.id]
    if isinstance(value, Vector2d):
        return [value.x, value.y]
    if isinstance(value, PathInfo):
        return {"path": plain(value.path), "cost": value.cost}
    if isinstance(value, Workspace):
        floor = Floor.of(value)
        return floor.snapshot() if floor else "unconstructed Workspace"
    if isinstance(value, Graph):
        return graph_snapshot(value, ())
    if isinstance(value, (set, frozenset)):
        return sorted((plain(x) for x in value), key=json.dumps)
    if isinstance(value, (list, tuple)):
        return [plain(x) for x in value]
    return value


def canonical(value):
    return json.dumps(value, sort_keys=True)


def graph_snapshot(g, probe):
    edges = sorted(plain(e) for e in g.edges)
    vertices = sorted(v.id for v in g.vertices)
    ids = sorted(set(probe) | set(vertices) | {i for e in edges for i in e})
    return {
        "edges": edges,
        "vertices": vertices,
        "successors": {str(i): plain(g.get_dt_successors(Vertex(i))) for i in ids},
        "predecessors": {str(i): plain(g.get_dt_predecessors(Vertex(i))) for i in ids},
    }


class Floor:
    """A workspace and the vertex ids and coordinates a scenario may touch:
    what its snapshot covers and its consistency checks probe."""

    def __init__(self, w, ids, coords):
        self.w, self.ids, self.coords = w, list(ids), [tuple(c) for c in coords]

    @classmethod
    def of(cls, w):
        """The workspace with its own vertices and their coordinates; None
        for an unconstructed one."""
        try:
            ids = sorted(v.id for v in w.graph.vertices)
        except TypeError:
            return None
        coords = [plain(c) for c in (lookup(w, Vertex(i)) for i in ids) if c is not None]
        return cls(w, ids, coords)

    def snapshot(self):
        w = self.w
        return dict(
            graph_snapshot(w.graph, self.ids),
            grid_length=w.grid_length,
            coordinates={str(i): plain(lookup(w, Vertex(i))) for i in self.ids},
            vertex_at={canonical(c): plain(lookup(w, Vector2d(*c))) for c in self.coords})

    def problems(self):
        """How the workspace's indexes disagree with each other."""
        g = self.w.graph
        found = []
        edges = {tuple(plain(e)) for e in g.edges}
        vertices = {v.id for v in g.vertices}
        in_graph = sorted(vertices | {i for e in edges for i in e})
        ids = sorted(set(self.ids) | set(in_graph))
        for a in ids:
            if g.exists(Vertex(a)) != (a in vertices):
                found.append("exists(%r) disagrees with vertices" % Vertex(a))
        for a in in_graph:
            for b in in_graph:
                if g.exists(E(a, b)) != ((a, b) in edges):
                    found.append("exists(%r) disagrees with edges" % E(a, b))
        for a in ids:
            for name, read, expected in (
                    ("successors", g.get_dt_successors, {y for x, y in edges if x == a}),
                    ("predecessors", g.get_dt_predecessors, {x for x, y in edges if y == a})):
                got = {v.id for v in read(Vertex(a))}
                if got != expected:
                    found.append("get_dt_%s(%r) is %s, edges say %s"
                                 % (name, Vertex(a), sorted(got), sorted(expected)))
        found += self._search_problems(edges, ids)
        found += self._mapping_problems(ids)
        return found

    def _search_problems(self, edges, ids):
        """A search must travel every edge in `edges` and no other: one with
        a cost for exactly these edges fails on a missing cost if the
        out-edges it walks hold any other edge."""
        w = self.w
        mapped = {i for i in ids if lookup(w, Vertex(i)) is not None}
        cost = {E(*e): 1.0 for e in edges}
        heading = Vector2d(0, 1)
        found = []
        for a, b in sorted(edges):
            if a in mapped and b in mapped:
                try:
                    got = plain(get_path_gbrs(w, heading, Vertex(a), {E(a, b)}, cost, 0.0))
                except Exception as exc:
                    got = plain(exc)
                if got != {"path": [[a, b]], "cost": 1.0}:
                    found.append("a search from %r to its edge %r gives %s"
                                 % (Vertex(a), E(a, b), got))
        for a in sorted(mapped):
            try:
                get_path_gbrs(w, heading, Vertex(a), {Vertex(-2)}, cost, 0.0)
            except Exception as exc:
                found.append("a search from %r over every edge raises %r" % (Vertex(a), exc))
        return found

    def _mapping_problems(self, ids):
        w = self.w
        found = []
        for i in ids:
            c = lookup(w, Vertex(i))
            if c is not None and plain(lookup(w, c)) != i:
                found.append("w[%r] is %r but w[%r] is %r" % (Vertex(i), c, c, lookup(w, c)))
        for xy in self.coords:
            c = Vector2d(*xy)
            v = lookup(w, c)
            if v is not None and plain(lookup(w, v)) != list(xy):
                found.append("w[%r] is %r but w[%r] is %r" % (c, v, v, lookup(w, v)))
        return found


def grid(n, m):
    return Floor.of(Workspace(n, m, 1.0))


# ---------------------------------------------------------------------------
# Scenarios


class Scenario:
    """Calls into the module, run in order, and the objects they edit or
    read (Floor records, or module objects compared by their plain form)."""

    def __init__(self, steps, subjects):
        self.steps, self.subjects = steps, subjects

    def snapshot(self):
        return [s.snapshot() if isinstance(s, Floor) else plain(s) for s in self.subjects]

    def watched(self):
        """The argument objects whose reference counts must come back: the
        arguments and bound objects of the calls, and their elements."""
        found = {}

        def watch(value):
            if isinstance(value, MODULE_TYPES + (set, dict, list, tuple)):
                found[id(value)] = value

        for function, args in self.steps:
            for value in (getattr(function, "__self__", None),) + args:
                watch(value)
                if isinstance(value, dict):
                    for pair in value.items():
                        for item in pair:
                            watch(item)
                elif isinstance(value, (set, list, tuple)):
                    for item in value:
                        watch(item)
        return list(found.values())


SCENARIOS = {}


def scenario(name):
    def register(prepare):
        SCENARIOS[name] = prepare
        return prepare
    return register


@scenario("grid constructor")
def _grid_constructor():
    hollow = Workspace.__new__(Workspace)
    return Scenario([call(Workspace, 3, 4, 1.0), call(Workspace.__init__, hollow, 2, 3, 0.5)],
                    [hollow])


def _search_floor():
    floor = grid(4, 5)
    return floor, {e: 1.0 for e in floor.w.graph.edges}


@scenario("search, vertex goals")
def _search_vertex_goals():
    floor, cost = _search_floor()
    w = floor.w
    return Scenario([
        call(get_path_gbrs, w, Vector2d(0, 1), Vertex(0), {Vertex(19)}, cost, 1.0),
        call(get_path_gbrs, w, Vector2d(-1, 0), Vertex(7), {Vertex(0), Vertex(12)}, cost, 0.5),
        call(get_path_gbrs, w, Vector2d(1, 1), Vertex(3), {Vertex(-2)}, cost, 1.0),  # unreachable
    ], [floor])


@scenario("search, edge goals, int costs")
def _search_edge_goals():
    floor, cost = _search_floor()
    w = floor.w
    int_cost = {e: 2 for e in cost}
    return Scenario([
        call(get_path_gbrs, w, Vector2d(0, 1), Vertex(0), {E(18, 19)}, int_cost, 1),
        call(get_path_gbrs, w, Vector2d(1, 0), Vertex(12), {E(6, 5), E(1, 0)}, int_cost, 2),
    ], [floor])


@scenario("search, one cost dict on two floors")
def _search_one_dict():
    floor, cost = _search_floor()
    other = grid(5, 4)
    cost.update({e: 1.0 for e in other.w.graph.edges})
    return Scenario([
        # The int penalty fails the first overload pass after the dict was read.
        call(get_path_gbrs, floor.w, Vector2d(0, 1), Vertex(0), {Vertex(19)}, cost, 1),
        call(get_path_gbrs, other.w, Vector2d(0, 1), Vertex(0), {Vertex(19)}, cost, 1.0),
        call(get_path_gbrs, floor.w, Vector2d(1, 0), Vertex(0), {Vertex(19)}, cost, 1.0),
    ], [floor, other])


def _floor_of_ids(count):
    """An empty workspace with vertices 0 .. count-1 mapped to a 4-wide grid
    of coordinates."""
    w = Workspace()
    coords = [(float(i % 4), float(i // 4)) for i in range(count)]
    for i, c in enumerate(coords):
        w[Vertex(i)] = Vector2d(*c)
    return Floor(w, range(count), coords)


@scenario("40 Graph.insert calls")
def _inserts():
    floor = _floor_of_ids(11)
    g = floor.w.graph
    items = [E(a, (a + d) % 10) for d in (1, 3, 7) for a in range(10)]
    items += [E(0, 1), E(3, 6), Vertex(10), Vertex(10), E(10, 0), E(0, 10), E(10, 5),
              Vertex(4), E(5, 10), E(1, 0)]
    return Scenario([call(g.insert, item) for item in items], [floor])


@scenario("Graph.remove")
def _removes():
    floor = grid(3, 3)
    g = floor.w.graph
    for a, b in ((0, 4), (4, 0), (4, 8)):
        g.insert(E(a, b))
    items = [E(0, 1), E(0, 1), E(4, 0), Vertex(4), Vertex(8), Vertex(42), E(7, 6), Vertex(0),
             E(2, 5)]
    return Scenario([call(g.remove, item) for item in items], [floor])


@scenario("read edges and vertices")
def _read_sets():
    floor = grid(3, 4)
    g = floor.w.graph
    return Scenario([call(getattr, g, "edges"), call(getattr, g, "vertices")], [floor])


@scenario("read successor and predecessor sets")
def _read_neighbours():
    floor = grid(3, 3)
    g = floor.w.graph
    steps = []
    for i in floor.ids + [42]:
        steps += [call(g.get_dt_successors, Vertex(i)), call(g.get_dt_predecessors, Vertex(i))]
    return Scenario(steps, [floor])


@scenario("40 w[v] = c assignments")
def _assignments():
    w = Workspace()
    pairs = [(Vertex(i), Vector2d(i * 0.5, 40.0 - i)) for i in range(40)]
    floor = Floor(w, range(40), [plain(c) for _, c in pairs])
    return Scenario([call(operator.setitem, w, v, c) for v, c in pairs], [floor])


@scenario("set_mapping and w[...] = ... overloads")
def _mappings():
    w = Workspace()
    steps = [
        call(w.set_mapping, Vector2d(1.0, 2.0), Vertex(1)),
        call(w.set_mapping, Vertex(2), Vector2d(3.0, 4.0)),
        call(operator.setitem, w, Vector2d(5.0, 6.0), Vertex(3)),
        call(operator.setitem, w, (7.0, 8.0), Vertex(4)),
        call(operator.setitem, w, Vertex(5), (9.0, 10.0)),
        call(w.set_mapping, Vector2d(-1.0, 0.5), Vertex(-6)),
        call(w.set_mapping, Vertex(7), Vector2d(0.0, -0.25)),
    ]
    floor = Floor(w, [-6, 1, 2, 3, 4, 5, 7], [(1.0, 2.0), (3.0, 4.0), (5.0, 6.0), (7.0, 8.0),
                                               (9.0, 10.0), (-1.0, 0.5), (0.0, -0.25)])
    return Scenario(steps, [floor])


@scenario("lookups raising KeyError")
def _key_errors():
    floor = grid(3, 3)
    w = floor.w
    cost = {e: 1.0 for e in w.graph.edges}
    return Scenario([
        call(operator.getitem, w, Vertex(99)),
        call(operator.getitem, w, Vector2d(7.5, 1.0)),
        call(operator.getitem, w, (7.5, 2.0)),
        call(operator.getitem, w, Vertex(4)),
        call(w.get_cord, Vertex(-1)),
        call(w.get_inv_cord, Vector2d(0.5, 0.5)),
        call(get_path_gbrs, w, Vector2d(0, 1), Vertex(99), {Vertex(8)}, cost, 1.0),
        call(get_path_gbrs, w, Vector2d(0, 1), Vertex(0), {Vertex(8)}, {}, 1.0),
    ], [floor])


def _path_info():
    floor, cost = _search_floor()
    return get_path_gbrs(floor.w, Vector2d(0, 1), Vertex(0), {Vertex(19)}, cost, 1.0)


@scenario("read p.path")
def _read_path():
    p = _path_info()
    return Scenario([call(getattr, p, "path"), call(getattr, p, "cost"),
                     call(getattr, PathInfo(), "path")], [p])


def _first_edge_target(p):
    return p.path[0].endPointY


@scenario("member references")
def _member_references():
    floor = grid(3, 3)
    p = _path_info()
    e = E(1, 2)
    return Scenario([
        call(getattr, floor.w, "graph"),
        call(getattr, e, "endPointX"),
        call(_first_edge_target, p),
        call(setattr, e, "endPointY", Vertex(5)),
    ], [floor, p, e])


def _first_objects(cls):
    """The id of a second object of `cls`, made after a first one (which
    may fail for want of memory: the class must still make objects then)."""
    try:
        cls(3)
    except MemoryError:
        pass
    return cls(4).id


@scenario("first object of a new Python subclass")
def _new_subclass():
    # Its first object makes the binding library's cache entry for the class.
    sub = type("Sub", (Vertex,), {})
    return Scenario([call(_first_objects, sub), call(sub, 5)], [])


@scenario("calls raising TypeError")
def _type_errors():
    floor = grid(2, 2)
    w, g = floor.w, floor.w.graph
    cost = {e: 1.0 for e in g.edges}
    return Scenario([
        call(get_path_gbrs, w, (0, 1), Vertex(0), {Vertex(3)}, cost, 1.0),
        call(get_path_gbrs, w, Vector2d(0, 1), Vertex(0), {Vertex(3), E(0, 1)}, cost, 1.0),
        call(Vertex, 2 ** 40),
        call(operator.getitem, w, [1.0, 2.0, 3.0]),
        call(g.insert, None),
        call(operator.add, Vector2d(1, 2), 5),
        call(Workspace, 2, "x", 1.0),
    ], [floor])


@scenario("value types")
def _value_types():
    v, u, edited = Vector2d(1.5, 2.0), Vector2d(-1.0, 0.5), Vector2d(0.25, 0.75)
    edge = E(1, 2)
    return Scenario([
        call(Vector2d, 3, 4),
        call(operator.add, v, u),
        call(operator.sub, v, u),
        call(operator.rshift, v, u),
        call(v.get_unit_vector),
        call(v.get_angle_df, u),
        call(repr, v),
        call(Vertex, 7),
        call(Edge, Vertex(1), Vertex(2)),
        call(hash, edge),
        call(repr, edge),
        call(operator.eq, v, u),
        call(operator.iadd, edited, u),
    ], [edited])


# ---------------------------------------------------------------------------
# The baseline search: a floor of its own, searched after every point


BASELINE_FLOOR = Workspace(3, 3, 1.0)
BASELINE_COST = {e: 1.0 for e in BASELINE_FLOOR.graph.edges}
BASELINE_ARGS = (BASELINE_FLOOR, Vector2d(1, 1), BASELINE_FLOOR[0.0, 0.0],
                 {BASELINE_FLOOR[2.0, 2.0]}, BASELINE_COST, 1.0)
# Of the two L-shaped routes, the frontier's tie-breaks pick the one along x.
BASELINE = {"path": [[plain(BASELINE_FLOOR[a]), plain(BASELINE_FLOOR[b])] for a, b in (
    ((0.0, 0.0), (1.0, 0.0)), ((1.0, 0.0), (2.0, 0.0)), ((2.0, 0.0), (2.0, 1.0)),
    ((2.0, 1.0), (2.0, 2.0)))], "cost": 4 + math.pi / 4 + math.pi / 2}


def baseline_problems():
    try:
        got = plain(get_path_gbrs(*BASELINE_ARGS))
    except Exception as exc:
        got = plain(exc)
    if not isinstance(got, dict) or got["path"] != BASELINE["path"] or \
            abs(got["cost"] - BASELINE["cost"]) > 1e-12:
        return ["the baseline search now gives %s" % (got,)]
    return []


# ---------------------------------------------------------------------------
# One point


def refcounts(objects):
    return [sys.getrefcount(x) for x in objects]


def run_steps(steps, results, progress, after_each=None):
    """Runs the calls in order, storing each one's result or exception in
    `results`, until one raises MemoryError. progress[0] counts the calls
    completed and progress[1] tells whether a MemoryError stopped them. All
    is stored in place: anything new could fail to allocate here."""
    try:
        while progress[0] < len(steps):
            function, args = steps[progress[0]]
            try:
                results[progress[0]] = function(*args)
            except MemoryError:
                progress[1] = True
                return
            except BaseException as exc:
                results[progress[0]] = exc
            progress[0] += 1
            if after_each is not None:
                after_each()
    except MemoryError:  # raised by this loop itself, between two calls
        progress[1] = True


def run_point(sc, k, mode, reference, report):
    """Runs one point and checks it. `reference` is None for the reference
    run itself, else the reference run's report. `report(line)` receives the
    outcome as soon as the calls are done, then the problems found."""
    steps = sc.steps
    results = [None] * len(steps)
    progress = [0, False]
    snapshots = []  # the reference run's: before the calls and after each

    def take_snapshot():
        snapshots.append(canonical(sc.snapshot()))

    after_each = take_snapshot if reference is None else None
    if after_each is not None:
        after_each()
    watched = sc.watched()
    gc.collect()
    counts = refcounts(watched)

    arm(k, MODES[mode])
    try:
        run_steps(steps, results, progress, after_each)
    except MemoryError:  # before the first call: interpreters before 3.11 allocate each frame
        progress[1] = True
    failed = disarm()

    done, memory_error = progress
    report({"reached": failed > 0, "memory_error": memory_error})
    problems = []
    if memory_error and not failed:
        problems.append("MemoryError without a failed allocation")
    outcomes = [plain(r) for r in results[:done]]
    if reference is not None:
        for step, got, expected in zip(steps, outcomes, reference["outcomes"]):
            if canonical(got) != canonical(expected) and not _message_lost(got, expected):
                problems.append("%s gave %s" % (describe(step), _mismatch(got, expected)))
        problems += _state_problems(sc, done, memory_error, reference["snapshots"])
    problems += _consistency_problems(sc.subjects + results[:done])
    results = None
    gc.collect()
    for x, count, now in zip(watched, counts, refcounts(watched)):
        if now != count:
            problems.append("the reference count of %s %s by %d" % (
                _short_repr(x), "grew" if now > count else "fell", abs(now - count)))
    problems += baseline_problems()
    if reference is None:
        return {"outcomes": outcomes, "snapshots": snapshots, "problems": problems}
    return {"problems": problems}


def _consistency_problems(objects):
    """Problems of every workspace among the subjects and results."""
    found = []
    for value in objects:
        floor = Floor.of(value) if isinstance(value, Workspace) else value
        if isinstance(floor, Floor):
            found += floor.problems()
    return found


def _state_problems(sc, done, memory_error, snapshots):
    """The objects must be as the reference left them after the last call
    that completed, or, after a MemoryError, also as after the call that
    raised it; never anything in between."""
    now = canonical(sc.snapshot())
    allowed = snapshots[done:done + 2] if memory_error else snapshots[done:done + 1]
    if now in allowed:
        return []
    if not memory_error:
        return ["the objects differ from the reference after all calls: "
                + _field_differences(now, snapshots[done], None)]
    after = snapshots[done + 1] if done + 1 < len(snapshots) else None
    step = describe(sc.steps[done]) if done < len(sc.steps) else "the calls"
    return ["after a MemoryError in %s the objects are neither as before nor as after it: %s"
            % (step, _field_differences(now, snapshots[done], after))]


def _fields(snapshot):
    """Flattens a snapshot into named fields: key and sub-key, after the
    subject's index when there are several subjects."""
    subjects = json.loads(snapshot)
    fields = {}
    for s, subject in enumerate(subjects):
        prefix = "#%d " % s if len(subjects) > 1 else ""
        if not isinstance(subject, dict):
            fields[prefix + "value"] = subject
            continue
        for key, value in subject.items():
            if isinstance(value, dict):
                for sub, item in value.items():
                    fields["%s%s[%s]" % (prefix, key, sub)] = item
            else:
                fields[prefix + key] = value
    return fields


def _field_differences(now, before, after):
    now, before = _fields(now), _fields(before)
    after = _fields(after) if after is not None else {}
    as_after, other = [], []
    for name in sorted(set(now) | set(before)):
        if now.get(name) == before.get(name):
            continue
        if after and now.get(name) == after.get(name):
            as_after.append(name)
        else:
            other.append("%s is %s (before: %s)" % (
                name, _shorten(now.get(name)), _shorten(before.get(name))))
    parts = []
    if as_after:
        parts.append("changed as the call would: " + ", ".join(as_after))
    if other:
        parts.append("; ".join(other))
    unchanged = [n for n in sorted(after) if after.get(n) != before.get(n) and
                 now.get(n) == before.get(n)] if after else []
    if unchanged:
        parts.append("left as before: " + ", ".join(unchanged))
    return "; ".join(parts)


def _message_lost(got, expected):
    """Whether `got` is the expected exception without its message, as
    interpreters up to 3.11.2 raise it when the message cannot be allocated
    (PyErr_SetString and PyErr_Format then set the exception alone; 3.11.7
    raises MemoryError, the releases between were not tried)."""
    return (sys.version_info < (3, 11, 3) and isinstance(got, list) and isinstance(expected, list)
            and got[:2] == expected[:2] == ["raised", expected[1]] and got[2] == "")


def _mismatch(got, expected):
    """The two texts from a little before where they first differ."""
    got, expected = canonical(got), canonical(expected)
    start = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                 min(len(got), len(expected)))
    start = max(0, start - 40)
    cut = (lambda text: ("..." if start else "") + text[start:start + 150]
           + ("..." if len(text) > start + 150 else ""))
    return "%s, expected %s" % (cut(got), cut(expected))


def _shorten(value):
    text = json.dumps(value)
    return text if len(text) <= 160 else text[:157] + "..."


# ---------------------------------------------------------------------------
# Forking the points


def fork_point(sc, k, mode, reference, errors):
    """Runs one point in a forked child. Returns (report, what went wrong or
    None); `errors` is the file the child's standard error goes to."""
    read_end, write_end = os.pipe()
    errors.seek(0)
    errors.truncate()
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:
        status = 0
        try:
            os.close(read_end)
            os.dup2(errors.fileno(), 2)
            signal.alarm(CHILD_SECONDS)
            with os.fdopen(write_end, "w") as out:
                def report(line):
                    out.write(json.dumps(line) + "\n")
                    out.flush()
                report(run_point(sc, k, mode, reference, report))
        except BaseException:
            traceback.print_exc()
            status = 3
        finally:
            os._exit(status)
    os.close(write_end)
    with os.fdopen(read_end) as source:
        lines = [json.loads(line) for line in source.read().splitlines()]
    _, status = os.waitpid(pid, 0)
    errors.seek(0)
    stderr = errors.read().strip()
    phase = "during the calls" if not lines else "while checking what the calls left"
    if os.WIFSIGNALED(status):
        name = signal.Signals(os.WTERMSIG(status)).name
        what = "killed by %s %s" % (name, phase)
        if name == "SIGALRM":
            what += " (hung for %d s)" % CHILD_SECONDS
    elif os.WEXITSTATUS(status) != 0 or len(lines) != 2:
        what = "exited with status %d %s" % (os.WEXITSTATUS(status), phase)
    else:
        problems = lines[1]["problems"]
        return dict(lines[0], **lines[1]), ("; ".join(problems) if problems else None)
    if stderr:
        what += ": " + " | ".join(stderr.splitlines()[-4:])
    return (lines[0] if lines else None), what


def prepare(name):
    sc = SCENARIOS[name]()
    # The children's own collections then walk only what they make.
    gc.collect()
    gc.freeze()
    return sc


def run_scenario(name, mode, errors):
    sc = prepare(name)
    row = {"scenario": name, "mode": mode, "points": 0, "memory_errors": 0, "correct": 0,
           "failures": []}
    reference, what = fork_point(sc, 0, mode, None, errors)
    if what is not None:
        row["failures"].append({"k": 0, "what": "without a failed allocation: " + what})
        return row
    for k in range(1, MAX_POINTS + 1):
        report, what = fork_point(sc, k, mode, reference, errors)
        if report is not None and not report["reached"]:
            if what is not None:
                row["failures"].append({"k": k, "what": "with no allocation failed: " + what})
            return row
        row["points"] += 1
        if what is not None:
            row["failures"].append({"k": k, "what": what})
        elif report["memory_error"]:
            row["memory_errors"] += 1
        else:
            row["correct"] += 1
    row["failures"].append({"k": MAX_POINTS, "what": "still allocating after %d points"
                            % MAX_POINTS})
    return row


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--mode", action="append", choices=sorted(MODES))
    parser.add_argument("--scenario", action="append", choices=sorted(SCENARIOS))
    parser.add_argument("--point", nargs=3, metavar=("NAME", "MODE", "K"))
    options = parser.parse_args()
    with tempfile.TemporaryFile("w+") as errors:
        if options.point:
            name, mode, k = options.point
            sc = prepare(name)
            reference, what = fork_point(sc, 0, mode, None, errors)
            if what is not None:
                sys.exit("the reference run failed: " + what)
            print(json.dumps(run_point(sc, int(k), mode, reference, print), indent=1))
            return
        started = time.monotonic()
        rows = [run_scenario(name, mode, errors)
                for mode in options.mode or ["single"]
                for name in options.scenario or SCENARIOS]
    print(json.dumps({"rows": rows, "seconds": time.monotonic() - started}))


if __name__ == "__main__":
    main()
