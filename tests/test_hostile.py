"""Hostile callers.

Whatever a Python caller passes (subclasses with overridden methods, objects
that were never constructed, numbers whose conversion raises, lies or calls
back into the module and edits the arguments, values at the edges of int and
float), a call ends in a Python exception or a correct result; it never
crashes, never changes the caller's objects, never leaks or steals a
reference, and leaves the module working for the next call.

Run these under tools/sanitize.sh as well: there a stray read or write is an
error even where it happens not to crash.
"""

import gc
import math
import os
import subprocess
import sys
import textwrap
import weakref

import pytest

from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

from conftest import E, bits
from gbrs_reference import reference_path, to_ids

INT_MIN, INT_MAX = -(2 ** 31), 2 ** 31 - 1


def outcome(call):
    """What a call gave: the exception's type name, or "ok" with the result
    (a PathInfo as its path ids and cost bits, anything else as its repr)."""
    try:
        result = call()
    except Exception as e:  # noqa: BLE001 - the type is the outcome
        return type(e).__name__
    if isinstance(result, PathInfo):
        return ("ok", to_ids(result), bits(result.cost))
    return ("ok", repr(result))


def reference_outcome(*args):
    try:
        path, cost = reference_path(*args)
    except Exception as e:  # noqa: BLE001
        return type(e).__name__
    return ("ok", path, bits(cost))


class Floor:
    """A 3 x 3 grid and a query on it, with fresh caller-side objects.

    Every value object is made at run time, so that no other code shares it
    and its reference count belongs to this test alone.
    """

    def __init__(self):
        self.w = Workspace(3, 3, 1.0)
        self.d = Vector2d(1.0, 0.0)
        self.vs = Vertex(0)
        self.ends = {Vertex(8), Vertex(5)}
        self.edge_ends = {E(7, 8), E(5, 8)}
        self.cost = {e: float(1 + (e.endPointX.id * 7 + e.endPointY.id) % 3) / 2
                     for e in self.w.graph.edges}
        self.penalty = float("0.75")
        self.expected = reference_outcome(self.w, self.d, self.vs, self.ends, self.cost, self.penalty)
        assert self.expected[0] == "ok" and self.expected[1]

    def query(self):
        return get_path_gbrs(self.w, self.d, self.vs, self.ends, self.cost, self.penalty)

    def check_normal(self):
        """The next ordinary call gives the ordinary result."""
        fresh = Floor()
        assert outcome(fresh.query) == fresh.expected


@pytest.fixture
def floor():
    return Floor()


# ---------------------------------------------------------------------------
# Arguments are never changed, references stay right


def gbrs_call(f, **changes):
    """The objects passed and a call of get_path_gbrs by keyword on floor `f`,
    with some arguments replaced."""
    args = dict(workspace=f.w, init_direction=f.d, vs=f.vs, ends=f.ends, cost=f.cost,
                rotation_penalty=f.penalty)
    args.update(changes)
    return list(args.values()), lambda: get_path_gbrs(**args)


class IdentityEdge(Edge):
    """Hashable and comparable even when never constructed."""
    __hash__ = object.__hash__
    __eq__ = object.__eq__


class BadRepr:
    def __repr__(self):
        raise ValueError("no text form")


class RaisingFloat:
    def __float__(self):
        raise ValueError("no float here")


def _int_costs(f):
    # Ints beyond the small-int cache, unique to this dict: the converting pass.
    return {e: 10 ** 20 + i for i, e in enumerate(f.w.graph.edges)}


def _missing_cost(f):
    cost = dict(f.cost)
    del cost[E(0, 1)]
    return cost


CALLS = {
    # get_path_gbrs, successes
    "vertex goals": lambda f: gbrs_call(f),
    "edge goals": lambda f: gbrs_call(f, ends=f.edge_ends),
    "int costs, converting pass": lambda f: gbrs_call(f, cost=_int_costs(f)),
    "positional": lambda f: ([f.w, f.d, f.vs, f.edge_ends, f.cost, f.penalty],
                             lambda: get_path_gbrs(f.w, f.d, f.vs, f.edge_ends, f.cost, f.penalty)),
    "empty goal set": lambda f: gbrs_call(f, ends=set()),
    # get_path_gbrs, KeyError from the search
    "start without coordinate": lambda f: gbrs_call(f, vs=Vertex(99)),
    "missing edge cost": lambda f: gbrs_call(f, cost=_missing_cost(f)),
    # get_path_gbrs, TypeError at each argument
    "string cost": lambda f: gbrs_call(f, cost={**f.cost, E(0, 1): "1.0"}),
    "raising cost": lambda f: gbrs_call(f, cost={**f.cost, E(0, 1): RaisingFloat()}),
    "unconstructed cost key": lambda f: gbrs_call(f, cost={**f.cost, _u(IdentityEdge): 1.5}),
    "unconstructed goal": lambda f: gbrs_call(f, ends={*f.edge_ends, _u(IdentityEdge)}),
    "argument without text form": lambda f: gbrs_call(f, rotation_penalty=BadRepr()),
    "mixed goals": lambda f: gbrs_call(f, ends={Vertex(8), E(7, 8)}),
    "goal list": lambda f: gbrs_call(f, ends=[Vertex(8)]),
    "goal frozenset": lambda f: gbrs_call(f, ends=frozenset(f.ends)),
    "tuple direction": lambda f: gbrs_call(f, init_direction=(1.0, 0.0)),
    "None start": lambda f: gbrs_call(f, vs=None),
    "raising penalty": lambda f: gbrs_call(f, rotation_penalty=RaisingFloat()),
    "huge int penalty": lambda f: gbrs_call(f, rotation_penalty=10 ** 400),
    "cost mapping not a dict": lambda f: gbrs_call(f, cost=list(f.cost.items())),
    "unknown keyword": lambda f: ([f.w, f.cost], lambda: get_path_gbrs(f.w, f.d, f.vs, f.ends, f.cost,
                                                                       f.penalty, extra=f.cost)),
    # coordinate pairs
    "pair lookup": lambda f: ([f.w, f.pair] + f.pair, lambda: f.w[f.pair]),
    "pair tuple lookup": lambda f: ([f.w, f.tpair] + list(f.tpair), lambda: f.w[f.tpair]),
    "pair lookup miss": lambda f: ([f.w, f.far] + f.far, lambda: f.w[f.far]),
    "pair store": lambda f: ([f.w, f.pair, f.vs] + f.pair, lambda: f.w.__setitem__(f.pair, f.vs)),
    "pair value store": lambda f: ([f.w, f.pair, f.vs] + f.pair, lambda: f.w.__setitem__(f.vs, f.pair)),
    "pair of three": lambda f: ([f.w, f.triple] + f.triple, lambda: f.w[f.triple]),
    "pair with raising item": lambda f: ([f.w, f.bad_pair] + f.bad_pair, lambda: f.w[f.bad_pair]),
    "set_mapping by keyword": lambda f: ([f.w, f.d, f.vs], lambda: f.w.set_mapping(v=f.d, c=f.vs)),
    "set_mapping wrong keyword": lambda f: ([f.w, f.d, f.vs], lambda: f.w.set_mapping(v=f.vs, c=f.d)),
    # graph
    "graph insert": lambda f: ([f.w, f.vs], lambda: f.w.graph.insert(f.vs)),
    "graph successors": lambda f: ([f.w, f.vs], lambda: f.w.graph.get_dt_successors(f.vs)),
    "graph exists keyword": lambda f: ([f.w, f.vs], lambda: f.w.graph.exists(item=f.vs)),
}


def _with_pairs(f):
    f.pair = [float("1.0"), float("2.0")]
    f.tpair = (float("2.0"), float("1.0"))
    f.far = [float("10.5"), float("-3.0")]
    f.triple = [float("1.0"), float("2.0"), float("0.5")]
    f.bad_pair = [float("1.0"), RaisingFloat()]
    return f


@pytest.mark.parametrize("name", sorted(CALLS))
def test_arguments_unchanged_and_references_balanced(floor, name):
    f = _with_pairs(floor)
    passed, call = CALLS[name](f)
    # Everything the caller owns, one level into the containers.
    watched = list(passed)
    for obj in passed:
        if isinstance(obj, dict):
            watched += [x for kv in obj.items() for x in kv]
        elif isinstance(obj, (set, frozenset, list, tuple)):
            watched += list(obj)
    containers = [(obj, list(obj.items()) if isinstance(obj, dict) else list(obj))
                  for obj in passed if isinstance(obj, (dict, set, frozenset, list, tuple))]
    watched = [obj for obj in watched if obj is not None]  # shared by everyone
    values = [(obj, obj.x, obj.y) for obj in watched if isinstance(obj, Vector2d)]
    gc.collect()
    before = [sys.getrefcount(obj) for obj in watched]

    results = []  # weak references to what the calls returned
    for _ in range(3):  # a leaked reference would show as a steady growth
        try:
            result = call()
        except Exception:  # noqa: BLE001 - failing calls are part of the table
            continue
        try:
            results.append(weakref.ref(result))
        except TypeError:
            pass  # None, bool and lists take no weak references
        del result
    gc.collect()
    assert all(ref() is None for ref in results)  # no result outlives the caller

    after = [sys.getrefcount(obj) for obj in watched]
    changed = [(repr(obj)[:60], b, a) for obj, b, a in zip(watched, before, after) if a != b]
    assert not changed
    for obj, content in containers:
        now = list(obj.items()) if isinstance(obj, dict) else list(obj)
        assert len(now) == len(content)
        # same objects, in the same order, with the same values
        assert all(x is y or (type(x) is tuple and x[0] is y[0] and x[1] is y[1])
                   for x, y in zip(now, content))
    for obj, x, y in values:
        assert (obj.x, obj.y) == (x, y)
    f.check_normal()


def test_every_call_kind_is_exercised(floor):
    """Guards the table above: it holds successes, KeyErrors and TypeErrors."""
    f = _with_pairs(floor)
    kinds = {}
    for name, make in CALLS.items():
        result = outcome(make(f)[1])
        kinds.setdefault(result if isinstance(result, str) else "ok", []).append(name)
    assert set(kinds) == {"ok", "KeyError", "TypeError"}


# ---------------------------------------------------------------------------
# Member references outlive every other reference to their owner


def _churn():
    """Allocate and free objects of every kind, to reuse freed memory."""
    junk = [Workspace(4, 4, 1.0) for _ in range(20)]
    junk += [PathInfo() for _ in range(200)] + [E(i, -i) for i in range(2000)]
    del junk
    gc.collect()


def test_graph_reference_outlives_the_workspace_variable():
    w = Workspace(3, 3, 1.0)
    owner = weakref.ref(w)
    g = w.graph
    del w
    _churn()
    assert owner() is not None  # the member reference keeps it alive
    g.insert(E(8, 0))
    g.remove(Vertex(4))
    assert g.exists(E(8, 0)) and not g.exists(Vertex(4))
    assert not any(e.endPointX.id == 4 for e in g.edges)
    assert owner().graph is g
    del g
    gc.collect()
    assert owner() is None  # and releases it afterwards


def test_path_elements_outlive_the_path_info(floor):
    p = floor.query()
    expected = to_ids(p)
    owner = weakref.ref(p)
    first, last = p.path[0], p.path[-1]
    endpoint = p.path[1].endPointY  # a reference into a reference
    del p
    _churn()
    assert owner() is not None
    assert (first.endPointX.id, first.endPointY.id) == expected[0]
    assert (last.endPointX.id, last.endPointY.id) == expected[-1]
    assert endpoint.id == expected[1][1]
    assert owner().path[0] is first
    del first, last
    _churn()
    assert endpoint.id == expected[1][1]
    del endpoint
    gc.collect()
    assert owner() is None


# A member reference stored on its own owner (a subclass with a __dict__) is a
# cycle: the collector must see the reference's hold on its owner.
CYCLES = {
    "workspace.graph": ("Workspace", "(100, 100, 1.0)", "graph"),
    "edge.endPointX": ("Edge", "(Vertex(1), Vertex(2))", "endPointX"),
}


@pytest.mark.parametrize("name", sorted(CYCLES))
def test_cycles_through_member_references_are_collected(name):
    base, args, member = CYCLES[name]
    sub = type("Sub", (getattr(sys.modules["dorvanel.workspace"], base),), {})
    alive = []
    for _ in range(30):
        obj = eval(f"sub{args}", {"sub": sub, "Vertex": Vertex})
        obj.ref = getattr(obj, member)
        alive.append(weakref.ref(obj))
        del obj
    gc.collect()
    assert [r for r in alive if r() is not None] == []


def test_edge_endpoint_outlives_the_edge():
    e = E(5, -7)
    owner = weakref.ref(e)
    x = e.endPointX
    del e
    _churn()
    assert x.id == 5 and owner() is not None
    del x
    gc.collect()
    assert owner() is None


# ---------------------------------------------------------------------------
# Objects never constructed: Cls.__new__(Cls) skips __init__


def _u(cls):
    return cls.__new__(cls)


def _edge():
    return E(1, 2)


def _grid():
    return Workspace(2, 2, 1.0)


def _path_info():
    w = _grid()
    return get_path_gbrs(w, Vector2d(1, 0), Vertex(0), {Vertex(3)},
                         {e: 1.0 for e in w.graph.edges}, 1.0)


def _gbrs(w, d, vs, goal, cost_key):
    cost = {e: 1.0 for e in _grid().graph.edges}
    cost[cost_key] = 1.0
    return get_path_gbrs(w, d, vs, {goal}, cost, 1.0)


# Every bound callable with valid arguments, self first for methods and
# properties. Each argument that is a bound object is replaced in turn by an
# unconstructed one (of the same class); so is an element of a goal set and a
# key of a cost dict (through _gbrs).
UNCONSTRUCTED_CALLS = [
    ("Vector2d.x get", lambda s: s.x, [Vector2d(1, 2)]),
    ("Vector2d.x set", lambda s, v: setattr(s, "x", v), [Vector2d(1, 2), 3.0]),
    ("Vector2d.y get", lambda s: s.y, [Vector2d(1, 2)]),
    ("Vector2d.y set", lambda s, v: setattr(s, "y", v), [Vector2d(1, 2), 3.0]),
    ("Vector2d.get_unit_vector", Vector2d.get_unit_vector, [Vector2d(1, 2)]),
    ("Vector2d.get_angle_df", Vector2d.get_angle_df, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__add__", lambda a, b: a + b, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__iadd__", Vector2d.__iadd__, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__sub__", lambda a, b: a - b, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__isub__", Vector2d.__isub__, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__eq__", Vector2d.__eq__, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__rshift__", lambda a, b: a >> b, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__lshift__", lambda a, b: a << b, [Vector2d(1, 2), Vector2d(0, 1)]),
    ("Vector2d.__repr__", repr, [Vector2d(1, 2)]),
    ("Vertex.id", lambda s: s.id, [Vertex(1)]),
    ("Vertex.__repr__", repr, [Vertex(1)]),
    ("Vertex.__eq__", Vertex.__eq__, [Vertex(1), Vertex(1)]),
    ("Vertex.__hash__", hash, [Vertex(1)]),
    ("Edge.__init__", Edge, [Vertex(1), Vertex(2)]),
    ("Edge.endPointX get", lambda s: s.endPointX, [_edge()]),
    ("Edge.endPointX set", lambda s, v: setattr(s, "endPointX", v), [_edge(), Vertex(3)]),
    ("Edge.endPointY get", lambda s: s.endPointY, [_edge()]),
    ("Edge.endPointY set", lambda s, v: setattr(s, "endPointY", v), [_edge(), Vertex(3)]),
    ("Edge.__repr__", repr, [_edge()]),
    ("Edge.__hash__", hash, [_edge()]),
    ("Edge.__eq__", Edge.__eq__, [_edge(), _edge()]),
    ("Graph.insert edge", Graph.insert, [Graph(), _edge()]),
    ("Graph.insert vertex", Graph.insert, [Graph(), Vertex(1)]),
    ("Graph.remove edge", Graph.remove, [Graph(), _edge()]),
    ("Graph.remove vertex", Graph.remove, [Graph(), Vertex(1)]),
    ("Graph.exists edge", Graph.exists, [Graph(), _edge()]),
    ("Graph.exists vertex", Graph.exists, [Graph(), Vertex(1)]),
    ("Graph.vertices", lambda s: s.vertices, [Graph()]),
    ("Graph.edges", lambda s: s.edges, [Graph()]),
    ("Graph.get_dt_predecessors", Graph.get_dt_predecessors, [Graph(), Vertex(1)]),
    ("Graph.get_dt_successors", Graph.get_dt_successors, [Graph(), Vertex(1)]),
    ("Workspace.grid_length get", lambda s: s.grid_length, [_grid()]),
    ("Workspace.grid_length set", lambda s, v: setattr(s, "grid_length", v), [_grid(), 2.0]),
    ("Workspace.graph", lambda s: s.graph, [_grid()]),
    ("Workspace.set_mapping 1", Workspace.set_mapping, [_grid(), Vector2d(5, 5), Vertex(9)]),
    ("Workspace.set_mapping 2", Workspace.set_mapping, [_grid(), Vertex(9), Vector2d(5, 5)]),
    ("Workspace.get_cord", Workspace.get_cord, [_grid(), Vertex(1)]),
    ("Workspace.get_inv_cord", Workspace.get_inv_cord, [_grid(), Vector2d(1, 1)]),
    ("Workspace.__getitem__ 1", Workspace.__getitem__, [_grid(), Vector2d(1, 1)]),
    ("Workspace.__getitem__ 2", Workspace.__getitem__, [_grid(), Vertex(1)]),
    ("Workspace.__getitem__ 3", Workspace.__getitem__, [_grid(), (1.0, 1.0)]),
    ("Workspace.__setitem__ 1", Workspace.__setitem__, [_grid(), Vertex(9), Vector2d(5, 5)]),
    ("Workspace.__setitem__ 2", Workspace.__setitem__, [_grid(), Vector2d(5, 5), Vertex(9)]),
    ("Workspace.__setitem__ 3", Workspace.__setitem__, [_grid(), (5.0, 5.0), Vertex(9)]),
    ("Workspace.__setitem__ 4", Workspace.__setitem__, [_grid(), Vertex(9), (5.0, 5.0)]),
    ("PathInfo.path", lambda s: s.path, [_path_info()]),
    ("PathInfo.cost", lambda s: s.cost, [_path_info()]),
    ("get_path_gbrs vertex goals", _gbrs, [_grid(), Vector2d(1, 0), Vertex(0), Vertex(3), E(0, 1)]),
    ("get_path_gbrs edge goals", _gbrs, [_grid(), Vector2d(1, 0), Vertex(0), E(1, 3), E(0, 1)]),
]

CONSTRUCTOR_ARGS = {Vector2d: (1.0, 2.0), Vertex: (1,), Edge: (Vertex(1), Vertex(2)), Graph: (),
                    Workspace: (2, 2, 1.0), PathInfo: ()}

BOUND = tuple(CONSTRUCTOR_ARGS)


def test_unconstructed_table_covers_every_member():
    covered = {name.split(" ")[0] for name, _, _ in UNCONSTRUCTED_CALLS}
    for cls in BOUND:
        for member, value in vars(cls).items():
            if member in ("__init__", "__doc__", "__module__", "__dict__", "__weakref__", "__class__"):
                continue
            if callable(value) or isinstance(value, property):
                assert f"{cls.__name__}.{member}" in covered or (cls, member) in {
                    (Vector2d, "__init__")}, f"{cls.__name__}.{member} is not exercised"


def _same_value_args(obj):
    """Constructor arguments that rebuild `obj`'s value."""
    if isinstance(obj, Vector2d):
        return (obj.x, obj.y)
    if isinstance(obj, Vertex):
        return (obj.id,)
    if isinstance(obj, Edge):
        return (Vertex(obj.endPointX.id), Vertex(obj.endPointY.id))
    if isinstance(obj, Workspace):
        return (2, 2, 1.0)  # every workspace in the table is _grid()
    return ()  # Graph() and PathInfo(): the table's graphs are empty


@pytest.mark.parametrize("name, call, args", UNCONSTRUCTED_CALLS,
                         ids=[name for name, _, _ in UNCONSTRUCTED_CALLS])
def test_unconstructed_object_in_every_position(name, call, args):
    positions = [i for i, a in enumerate(args) if isinstance(a, BOUND)]
    assert positions
    for i in positions:
        cls = type(args[i])
        hollow = _u(cls)
        bad = list(args)
        bad[i] = hollow
        try:
            result = call(*bad)
        except TypeError:
            pass
        else:
            # operators decline instead; Python's fallback then decides
            assert result is NotImplemented or result is False, (name, i, result)
        # A later __init__ makes it an ordinary object that the same call takes.
        hollow.__init__(*_same_value_args(args[i]))
        call(*bad)


@pytest.mark.parametrize("cls", BOUND, ids=[c.__name__ for c in BOUND])
def test_unconstructed_subclass_instance(cls):
    """A Python subclass that overrides everything, made without __init__."""
    sub = type("Hostile" + cls.__name__, (cls,), {
        "__eq__": lambda self, other: True,
        "__hash__": lambda self: 7,
        "__repr__": lambda self: "hostile",
        "__init__": lambda self, *args: None,
    })
    with pytest.raises(TypeError):
        sub()  # the bound __init__ was never called
    hollow = sub.__new__(sub)
    probes = {
        Vector2d: lambda h: Vector2d(1, 1).get_angle_df(h),
        Vertex: lambda h: Graph().insert(h),
        Edge: lambda h: Graph().exists(h),
        Graph: lambda h: Graph.insert(h, Vertex(1)),
        Workspace: lambda h: get_path_gbrs(h, Vector2d(1, 0), Vertex(0), {Vertex(0)}, {}, 1.0),
        PathInfo: lambda h: PathInfo.path.fget(h),
    }
    with pytest.raises(TypeError):
        probes[cls](hollow)
    cls.__init__(hollow, *CONSTRUCTOR_ARGS[cls])
    probes[cls](hollow)


def test_half_constructed_multiple_inheritance():
    """An object of two bound classes whose second part was never constructed."""
    try:
        both = type("Both", (Vertex, Edge), {})
    except TypeError:
        return  # combining two bound classes is refused outright: nothing is half made
    obj = both.__new__(both)
    Vertex.__init__(obj, 4)
    assert Vertex.__repr__(obj) == "<Vertex: 4>"
    assert Graph().exists(obj) is False  # the Vertex overload takes it
    with pytest.raises(TypeError):
        Edge.__repr__(obj)
    with pytest.raises(TypeError):
        obj.endPointX
    w = _grid()
    with pytest.raises(TypeError):
        get_path_gbrs(w, Vector2d(1, 0), Vertex(0), {obj}, {obj: 1.0}, 1.0)
    Edge.__init__(obj, Vertex(0), Vertex(1))
    assert Edge.__repr__(obj) == "<Edge: 0, 1>"


# Bound classes share one instance layout, so the interpreter's own layout
# check lets `obj.__class__ = Other` through between any two of them; the
# object's value would then be used as a value of the other class. Run in a
# child process: a failure here is a crash.
CLASS_SWAP = """
import gc, itertools
from dorvanel.workspace import *
from dorvanel.algorithms import *
samples = {
    Vector2d: lambda: Vector2d(1, 2), Vertex: lambda: Vertex(1),
    Edge: lambda: Edge(Vertex(1), Vertex(2)), Graph: Graph,
    Workspace: lambda: Workspace(2, 2, 1.0), PathInfo: PathInfo,
}
for old, new in itertools.permutations(samples, 2):
    obj = samples[old]()
    try:
        obj.__class__ = new
    except TypeError:
        pass
    else:
        print("ACCEPTED", old.__name__, "->", new.__name__, flush=True)
        obj.__class__ = old  # put it back before anything uses it
    del obj
    gc.collect()
# Python subclasses: one holding two bound values (where such a class can be
# made at all) against one holding one.
class A(Vertex): pass
class B(Vertex): pass
try:
    class Both(Vertex, Edge): pass
except TypeError:
    pairs = ()
else:
    both = Both.__new__(Both)
    Vertex.__init__(both, 3)
    Edge.__init__(both, Vertex(1), Vertex(2))
    pairs = ((both, A), (A(5), Both))
for obj, new in pairs:
    old = type(obj)
    try:
        obj.__class__ = new
    except TypeError:
        pass
    else:
        print("ACCEPTED", old.__name__, "->", new.__name__, flush=True)
        obj.__class__ = old
# Between subclasses of the same bound class it may stay allowed; then the
# object keeps working.
a = A(5)
try:
    a.__class__ = B
except TypeError:
    pass
else:
    assert type(a) is B and a.id == 5 and repr(a) == "<Vertex: 5>"
print("DONE")
"""


def test_class_assignment_between_bound_classes_is_refused():
    proc = subprocess.run([sys.executable, "-c", CLASS_SWAP], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert "ACCEPTED" not in proc.stdout, proc.stdout
    assert proc.stdout.rstrip().endswith("DONE")


# ---------------------------------------------------------------------------
# Subclasses of the built-in containers and numbers with overridden methods


def _raiser(*args, **kwargs):
    raise AssertionError("a Python-level method was trusted")


class LyingDict(dict):
    """Every Python-level view of the dict raises or lies."""
    items = keys = values = get = __iter__ = __getitem__ = __contains__ = _raiser
    __len__ = lambda self: 0  # noqa: E731


class LyingSet(set):
    __contains__ = __len__ = __eq__ = __hash__ = issubset = _raiser


class LyingFloat(float):
    __eq__ = __lt__ = __gt__ = __hash__ = __repr__ = _raiser
    __float__ = lambda self: 1000.0  # noqa: E731
    __add__ = __mul__ = __radd__ = __rmul__ = _raiser


def test_dict_and_set_subclasses_are_read_from_their_contents(floor):
    f = floor
    got = outcome(lambda: get_path_gbrs(f.w, f.d, f.vs, LyingSet(f.ends), LyingDict(f.cost), f.penalty))
    assert got == f.expected


def test_set_subclass_read_through_its_iterator(floor):
    """What an overridden __iter__ yields is what was read, or the call fails."""
    f = floor

    class Yields(set):
        def __iter__(self):
            yield Vertex(4)

    class Raises(set):
        def __iter__(self):
            raise RuntimeError("no iteration")

    class Strings(set):
        def __iter__(self):
            yield from ("not", "a", "vertex")

    stored = f.expected
    yielded = reference_outcome(f.w, f.d, f.vs, {Vertex(4)}, f.cost, f.penalty)
    assert outcome(lambda: get_path_gbrs(f.w, f.d, f.vs, Yields(f.ends), f.cost, f.penalty)) in (stored, yielded)
    assert outcome(lambda: get_path_gbrs(f.w, f.d, f.vs, Raises(f.ends), f.cost, f.penalty)) in (stored, "TypeError")
    assert outcome(lambda: get_path_gbrs(f.w, f.d, f.vs, Strings(f.ends), f.cost, f.penalty)) in (stored, "TypeError")
    f.check_normal()


def test_float_subclass_values(floor):
    f = floor
    cost = {e: LyingFloat(c) for e, c in f.cost.items()}
    got = outcome(lambda: get_path_gbrs(f.w, f.d, f.vs, f.ends, cost, LyingFloat(f.penalty)))
    stored = f.expected
    overridden = reference_outcome(f.w, f.d, f.vs, f.ends, {e: 1000.0 for e in cost}, 1000.0)
    assert got in (stored, overridden)
    assert outcome(lambda: f.w[LyingFloat(1.0), LyingFloat(2.0)]) in (
        outcome(lambda: f.w[1.0, 2.0]), "KeyError")


@pytest.mark.parametrize("base", [list, tuple])
def test_sequence_subclasses_as_coordinate_pairs(base):
    w = Workspace(3, 3, 1.0)

    def lookup(pair):
        try:
            return w[pair].id
        except Exception as e:  # noqa: BLE001
            return type(e).__name__

    class Other(base):  # items read through the overridden methods
        __getitem__ = lambda self, i: 2.0  # noqa: E731
        __iter__ = lambda self: iter([2.0, 2.0])  # noqa: E731

    class Long(base):
        __len__ = lambda self: 3  # noqa: E731

    class Negative(base):
        __len__ = lambda self: -1  # noqa: E731

    class Huge(base):
        __len__ = lambda self: 2 ** 62  # noqa: E731

    class Raising(base):
        __getitem__ = __iter__ = __len__ = _raiser

    assert lookup(Other([1.0, 0.0])) in (3, 8, "TypeError")
    assert lookup(Long([1.0, 0.0])) in (3, "TypeError")
    for cls in (Negative, Huge, Raising):
        assert lookup(cls([1.0, 0.0])) in (3, "TypeError", "ValueError", "OverflowError")
    assert lookup(base([1.0, 0.0])) == 3


def test_duplicate_edges_in_a_cost_dict(floor):
    """Edge subclasses whose Python equality differs from the edge's ids can
    put one edge into a dict twice; either value may be taken."""
    f = floor

    class Twin(Edge):
        __hash__ = lambda self: 12345  # noqa: E731
        __eq__ = lambda self, other: self is other  # noqa: E731

    first = {Twin(e.endPointX, e.endPointY): c for e, c in f.cost.items()}
    second = {Twin(e.endPointX, e.endPointY): 2 * c for e, c in f.cost.items()}
    for order in ((first, second), (second, first)):
        cost = {**order[0], **order[1]}
        assert len(cost) == 2 * len(f.cost)
        allowed = [reference_outcome(f.w, f.d, f.vs, f.ends, c, f.penalty) for c in order]
        got = outcome(lambda: get_path_gbrs(f.w, f.d, f.vs, f.ends, cost, f.penalty))
        # one value per edge; with every edge from the same dict the result is one of these
        assert got in allowed


# ---------------------------------------------------------------------------
# Conversions that raise, lie or call back into the module


class OwnBaseException(BaseException):
    """Not an Exception: like KeyboardInterrupt, it must end the call."""


class Num:
    """A number whose __float__ and __index__ run `action` and return what it
    returns (__index__ turns a float into an int first)."""

    def __init__(self, action, value):
        self.action = action
        self.value = value
        self.calls = 0

    def __float__(self):
        self.calls += 1
        return self.action(self)

    def __index__(self):
        self.calls += 1
        result = self.action(self)
        return int(result) if isinstance(result, float) else result


def _search_other_floor(size):
    w = Workspace(size, size, 1.0)
    p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(size * size - 1)},
                      {e: 1.0 for e in w.graph.edges}, 1.0)
    assert len(p.path) == 2 * (size - 1)


def _actions(f):
    """name -> action(num). Actions that return something else than
    num.value are named "returns ..."; those that raise, "raises ..."."""

    def returning(value):
        return lambda n: value

    def raising(exc):
        def act(n):
            raise exc
        return act

    def call_module(n):
        _search_other_floor(3)
        _search_other_floor(25)  # the shared node pool grows past this floor's needs
        return n.value

    depth = [0]

    def nested(n):
        # A conversion inside a conversion inside a conversion of the same floor.
        if depth[0] < 3:
            depth[0] += 1
            get_path_gbrs(f.w, f.d, f.vs, f.ends, {**f.cost, E(0, 1): Num(nested, 1.0)}, f.penalty)
            depth[0] -= 1
        return n.value

    def clear_cost(n):
        f.cost.clear()
        gc.collect()
        return n.value

    def grow_cost(n):
        for i in range(500):  # forces the dict to resize
            f.cost[E(1000 + i, i)] = float(i)
        return n.value

    def delete_own_key(n):
        f.cost.pop(E(0, 1), None)
        gc.collect()
        return n.value

    def clear_goals(n):
        f.ends.clear()
        return n.value

    def edit_workspace(n):
        f.w.graph.remove(Vertex(4))
        f.w[Vertex(4)] = Vector2d(50.0, 50.0)
        return n.value

    def init_workspace_again(n):
        Workspace.__init__(f.w, 30, 30, 1.0)  # a constructed object keeps its value
        return n.value

    return {
        "raises ValueError": raising(ValueError("no")),
        "raises KeyboardInterrupt": raising(KeyboardInterrupt()),
        "raises MemoryError": raising(MemoryError()),
        "raises RecursionError": raising(RecursionError()),
        "raises SystemExit": raising(SystemExit(3)),
        "raises OwnBaseException": raising(OwnBaseException()),
        "returns str": returning("1.0"),
        "returns None": returning(None),
        "returns int": returning(1),
        "returns huge int": returning(10 ** 400),
        "returns NaN": returning(math.nan),
        "returns inf": returning(math.inf),
        "returns -0.0": returning(-0.0),
        "calls the module": call_module,
        "nested calls": nested,
        "clears the cost dict": clear_cost,
        "grows the cost dict": grow_cost,
        "deletes its own key": delete_own_key,
        "clears the goal set": clear_goals,
        "edits the workspace": edit_workspace,
        "inits the workspace again": init_workspace_again,
    }


ACTION_NAMES = sorted(_actions(None))
FLOAT_SLOTS = ("cost value", "penalty", "pair item")
INDEX_SLOTS = ("vertex id", "grid size")


def _converted(value, slot):
    """What the interpreter's own conversion makes of a returned value, or None
    where it refuses it (__float__ must return a float, __index__ an int)."""
    if slot in FLOAT_SLOTS:
        return value if type(value) is float else None
    if type(value) is float:
        if not math.isfinite(value):
            return None  # int() of it raises inside __index__
        value = int(value)
    if type(value) is int and INT_MIN <= value <= INT_MAX:
        return value
    return None


def _catch_all(call):
    try:
        return outcome(call)
    except BaseException as e:  # noqa: BLE001 - KeyboardInterrupt is an outcome here
        return type(e).__name__


@pytest.mark.parametrize("slot", FLOAT_SLOTS + INDEX_SLOTS)
@pytest.mark.parametrize("action_name", ACTION_NAMES)
def test_hostile_conversion(slot, action_name):
    f = Floor()
    action = _actions(f)[action_name]
    num = Num(action, f.cost[E(0, 1)] if slot == "cost value" else
              f.penalty if slot == "penalty" else 2.0)
    if slot == "cost value":
        f.cost[E(0, 1)] = num
    # The arguments as they were before any callback ran.
    cost_read = dict(f.cost)
    ends_read = set(f.ends)
    calls = {
        "cost value": lambda: get_path_gbrs(f.w, f.d, f.vs, f.ends, f.cost, f.penalty),
        "penalty": lambda: get_path_gbrs(f.w, f.d, f.vs, f.ends, f.cost, num),
        "pair item": lambda: f.w[[1.0, num]],
        "vertex id": lambda: f.w[Vertex(num)],
        "grid size": lambda: len(Workspace(num, 3, 1.0).graph.vertices),
    }
    got = _catch_all(calls[slot])
    assert num.calls >= 1

    if action_name.startswith("raises "):
        # An ordinary exception means "does not convert": the binding layer's
        # TypeError. Anything else ends the call unchanged, the first time.
        raised = action_name.split()[1]
        if raised == "ValueError":
            assert got == "TypeError", got
        else:
            assert (got, num.calls) == (raised, 1)
    else:
        value = _converted(action(num) if action_name.startswith("returns ") else num.value, slot)
        if value is None:
            assert got == "TypeError"
        else:
            # The expected result, on the workspace as the callbacks left it.
            expected = {
                "cost value": lambda: reference_outcome(f.w, f.d, f.vs, ends_read,
                                                        {**cost_read, E(0, 1): value}, f.penalty),
                "penalty": lambda: reference_outcome(f.w, f.d, f.vs, ends_read, cost_read, value),
                "pair item": lambda: outcome(lambda: f.w[1.0, value]),
                "vertex id": lambda: outcome(lambda: f.w[Vertex(value)]),
                "grid size": lambda: ("ok", repr(3 * value)),
            }[slot]()
            # Where a callback removed costs, reading them after it is also a
            # correct reading: a missing cost then fails the search.
            rereads = ("clears the cost dict", "deletes its own key")
            assert got == expected or (got == "KeyError" and action_name in rereads), (got, expected)
    f.check_normal()


# ---------------------------------------------------------------------------
# Values at and past the edges of int and float


@pytest.mark.parametrize("vid", [INT_MIN, INT_MIN + 1, -1, 0, INT_MAX - 1, INT_MAX])
def test_vertex_ids_at_the_edges(vid):
    v = Vertex(vid)
    assert v.id == vid and repr(v) == f"<Vertex: {vid}>"
    assert hash(v) == vid % 2 ** 32
    assert hash(Edge(v, v)) == (vid + 1) % 2 ** 32
    w = Workspace()
    w[v] = Vector2d(vid, -vid)
    assert w[Vector2d(vid, -vid)] == v
    g = w.graph
    g.insert(Edge(v, v))
    assert g.get_dt_successors(v) == {v}


@pytest.mark.parametrize("vid", [INT_MIN - 1, INT_MAX + 1, 2 ** 32, -(2 ** 32), 2 ** 63, -(2 ** 63) - 1,
                                 2 ** 64, 10 ** 100, 1.0, math.nan, math.inf, "1", None])
def test_vertex_ids_past_the_edges(vid):
    with pytest.raises(TypeError):
        Vertex(vid)


@pytest.mark.parametrize("n, m", [(INT_MAX + 1, 1), (1, INT_MIN - 1), (2 ** 64, 2 ** 64), (1.0, 1)])
def test_grid_sizes_past_the_edges(n, m):
    with pytest.raises(TypeError):
        Workspace(n, m, 1.0)


@pytest.mark.parametrize("n, m", [(INT_MIN, INT_MIN), (INT_MIN, INT_MAX), (INT_MAX, 0), (0, INT_MAX),
                                  (INT_MAX, -1)])
def test_degenerate_grid_sizes_at_the_edges(n, m):
    w = Workspace(n, m, 1.0)
    assert w.graph.vertices == set()


@pytest.mark.parametrize("n, m", [(INT_MAX, INT_MAX), (INT_MAX, 2), (65536, 65536), (46341, 46341)])
def test_grids_past_the_id_range_are_refused(n, m):
    with pytest.raises(ValueError):
        Workspace(n, m, 1.0)


EXTREME_FLOATS = [math.inf, -math.inf, math.nan, 1.7976931348623157e308, -1.7976931348623157e308,
                  5e-324, -5e-324, 0.0, -0.0, 2.0 ** 1023, 1e-300]
EXTREME_NUMBERS = EXTREME_FLOATS + [2 ** 53 + 1, 10 ** 308, -(10 ** 308), True, 2 ** 1023]


@pytest.mark.parametrize("value", EXTREME_NUMBERS, ids=repr)
def test_extreme_costs_and_penalties_match_the_reference(value):
    w = Workspace(3, 3, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    some = sorted(cost, key=lambda e: (e.endPointX.id, e.endPointY.id))[::3]
    for e in some:
        cost[e] = value
    for args in [
        (w, Vector2d(0, 1), Vertex(0), {Vertex(8)}, cost, 1.0),
        (w, Vector2d(0, 1), Vertex(0), {Vertex(8)}, {e: 1.0 for e in cost}, value),
        (w, Vector2d(0, 1), Vertex(0), {E(5, 8)}, cost, value),
    ]:
        assert outcome(lambda: get_path_gbrs(*args)) == reference_outcome(*args)


@pytest.mark.parametrize("value", [10 ** 309, -(10 ** 309), 2 ** 1024, "1.0", None, 1j])
def test_numbers_past_float_are_refused(value):
    w = Workspace(2, 2, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    with pytest.raises(TypeError):
        get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(3)}, {**cost, E(0, 1): value}, 1.0)
    with pytest.raises(TypeError):
        get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(3)}, cost, value)
    with pytest.raises(TypeError):
        w[value, 0.0]
    with pytest.raises(TypeError):
        Vector2d(value, 0.0)
    with pytest.raises(TypeError):
        w.grid_length = value
    assert w.grid_length == 1.0


@pytest.mark.parametrize("x, y", [(a, b) for a in EXTREME_FLOATS for b in (0.0, math.nan, -math.inf)],
                         ids=repr)
def test_extreme_directions_and_coordinates(x, y):
    """Zero, huge, tiny and non-finite headings and coordinates: the
    reference's result, and the coordinate map finds exactly what it holds."""
    w = Workspace(3, 3, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    args = (w, Vector2d(x, y), Vertex(4), {Vertex(0), E(2, 5)} - {E(2, 5)}, cost, 1.0)
    assert outcome(lambda: get_path_gbrs(*args)) == reference_outcome(*args)
    w[Vertex(100)] = (x, y)
    assert w[x, y] == Vertex(100)
    assert bits(w[Vertex(100)].x) == bits(x)
    got = Vector2d(x, y)
    assert bits(got.x) == bits(x) and bits(got.y) == bits(y)


def test_edge_minus_one_to_minus_one():
    """The edge (-1, -1) (which an open-addressing table might use as its
    empty marker) is an ordinary edge: cost, goal and graph member."""
    w = Workspace()
    for vid, xy in [(-1, (0.0, 0.0)), (INT_MIN, (0.0, 1.0)), (INT_MAX, (1.0, 1.0))]:
        w[Vertex(vid)] = xy
    for a, b in [(-1, -1), (-1, INT_MIN), (INT_MIN, INT_MAX), (INT_MAX, -1), (INT_MIN, -1)]:
        w.graph.insert(E(a, b))
    cost = {E(-1, -1): 0.25, E(-1, INT_MIN): 1.0, E(INT_MIN, INT_MAX): 1.0, E(INT_MAX, -1): 1.0,
            E(INT_MIN, -1): 7.0}
    for ends in [{Vertex(INT_MAX)}, {E(INT_MAX, -1)}, {E(-1, -1)}, {Vertex(-1)}, {Vertex(12)}]:
        args = (w, Vector2d(0, 1), Vertex(-1), ends, cost, 0.5)
        assert outcome(lambda: get_path_gbrs(*args)) == reference_outcome(*args)
    del cost[E(-1, -1)]
    args = (w, Vector2d(0, 1), Vertex(-1), {Vertex(12)}, cost, 0.5)
    assert outcome(lambda: get_path_gbrs(*args)) == "KeyError" == reference_outcome(*args)


def test_cost_dict_far_larger_than_the_floor():
    """Entries for edges the floor does not have are read and ignored; a
    table of this size is laid out differently from a small one."""
    w = Workspace(4, 4, 1.0)
    cost = {e: 1.0 + (e.endPointY.id % 3) for e in w.graph.edges}
    for i in range(100_000):
        cost[E(INT_MIN + i, i)] = -5.0
        cost[E(INT_MAX - i, -1 - i)] = -7.0
    cost[E(-1, -1)] = -9.0
    for args in [(w, Vector2d(0, 1), Vertex(0), {Vertex(15)}, cost, 0.5),
                 (w, Vector2d(0, 1), Vertex(5), {E(14, 15), E(11, 15)}, cost, 2.0)]:
        got = outcome(lambda: get_path_gbrs(*args))
        assert got == reference_outcome(*args) and got[0] == "ok" and got[1]


# ---------------------------------------------------------------------------
# Caster safety: objects without a value, and conversions that run Python
# code against the dict being read. Run in a child interpreter so that a
# crash fails the test instead of ending the session.


_PRELUDE = textwrap.dedent(
    """
    import gc
    from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace
    from dorvanel.algorithms import get_path_gbrs
    from gbrs_reference import reference_path, to_ids

    w = Workspace(5, 5, 1.0)
    start, goal = Vertex(0), {Vertex(24)}
    expected = reference_path(w, Vector2d(0, 1), start, goal, {e: 1.0 for e in w.graph.edges}, 1.0)

    def fresh_costs():
        # The keys live only in the dict, so nothing else keeps them alive.
        return {Edge(Vertex(e.endPointX.id), Vertex(e.endPointY.id)): 1.0 for e in w.graph.edges}

    def check_normal():
        p = get_path_gbrs(w, Vector2d(0, 1), start, goal, fresh_costs(), 1.0)
        assert (to_ids(p), p.cost) == expected, (to_ids(p), p.cost)

    def attempt(cost, penalty=1.0, ends=goal, vs=start, init=None):
        init = Vector2d(0, 1) if init is None else init
        try:
            p = get_path_gbrs(w, init, vs, ends, cost, penalty)
        except Exception as e:
            return type(e).__name__
        assert (to_ids(p), p.cost) == expected, (to_ids(p), p.cost)
        return "result"
    """
)

_HOSTILE = {
    "unconstructed-key": """
        class E(Edge):
            __hash__ = lambda self: 12345
            __eq__ = lambda self, other: self is other
        cost = fresh_costs()
        cost[E.__new__(E)] = 1.0
        assert attempt(cost) == "TypeError"
        cost = {E.__new__(E): 1}
        cost.update(fresh_costs())
        assert attempt(cost) == "TypeError"  # converting pass too
    """,
    "unconstructed-goal": """
        class V(Vertex):
            __hash__ = lambda self: 3
            __eq__ = lambda self, other: self is other
        class E(Edge):
            __hash__ = lambda self: 3
            __eq__ = lambda self, other: self is other
        assert attempt(fresh_costs(), ends={Vertex(24), V.__new__(V)}) == "TypeError"
        assert attempt(fresh_costs(), ends={E.__new__(E)}) == "TypeError"
        assert attempt(fresh_costs(), ends={Edge(Vertex(1), Vertex(2)), E.__new__(E)}) == "TypeError"
    """,
    "unconstructed-arguments": """
        assert attempt(fresh_costs(), vs=Vertex.__new__(Vertex)) == "TypeError"
        assert attempt(fresh_costs(), init=Vector2d.__new__(Vector2d)) == "TypeError"
        try:
            get_path_gbrs(Workspace.__new__(Workspace), Vector2d(0, 1), start, goal, fresh_costs(), 1.0)
        except TypeError:
            pass
        else:
            raise AssertionError("accepted a Workspace without a value")
    """,
    "float-clears-dict": """
        class Clearing:
            def __float__(self):
                cost.clear()
                gc.collect()
                return 1.0
        cost = fresh_costs()
        keys = list(cost)
        cost[keys[len(keys) // 2]] = Clearing()
        del keys
        print(attempt(cost))
        cost = fresh_costs()
        for k in list(cost):
            cost[k] = Clearing()
        print(attempt(cost))
    """,
    "float-mutates-dict": """
        class Mutating:
            def __float__(self):
                for k in list(cost)[:5]:
                    del cost[k]
                for i in range(200):
                    cost[Edge(Vertex(1000 + i), Vertex(i))] = Mutating()
                for k in list(cost)[:50]:
                    cost[k] = float(len(cost))
                gc.collect()
                return 1.0
        cost = fresh_costs()
        for k in list(cost)[::3]:
            cost[k] = Mutating()
        print(attempt(cost))
    """,
    "float-raises": """
        class Raising:
            def __float__(self):
                cost.clear()
                raise ValueError("no float")
        cost = fresh_costs()
        cost[next(iter(cost))] = Raising()
        print(attempt(cost))
    """,
    "penalty-float-clears-cost": """
        class Clearing:
            def __float__(self):
                cost.clear()
                gc.collect()
                return 1.0
        cost = fresh_costs()
        assert attempt(cost, penalty=Clearing()) == "result"
        cost = {k: 1 for k in fresh_costs()}  # int costs: both in the converting pass
        assert attempt(cost, penalty=Clearing()) == "result"
    """,
}


@pytest.mark.parametrize("scenario", sorted(_HOSTILE))
def test_hostile_arguments_do_not_crash(scenario):
    code = _PRELUDE + textwrap.dedent(_HOSTILE[scenario]) + "\ncheck_normal()\nprint('DONE')\n"
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(os.path.abspath(__file__)) + os.pathsep + env.get("PYTHONPATH", "")
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.rstrip().endswith("DONE")


# ---------------------------------------------------------------------------
# Container hooks that raise: a set's __iter__, a pair's __len__ and
# __getitem__. An ordinary exception means "does not convert"; anything else
# ends the call unchanged, at its first raise.


class RaisingGoals(set):
    def __init__(self, items, exc):
        super().__init__(items)
        self.exc, self.calls = exc, 0

    def __iter__(self):
        self.calls += 1
        raise self.exc


class RaisingPair:
    def __init__(self, exc, where):
        self.exc, self.where, self.calls = exc, where, 0

    def __len__(self):
        if self.where == "__len__":
            self.calls += 1
            raise self.exc
        return 2

    def __getitem__(self, i):
        if self.where == "__getitem__":
            self.calls += 1
            raise self.exc
        return 1.0


@pytest.mark.parametrize("exc", [ValueError, KeyboardInterrupt, SystemExit, MemoryError,
                                 RecursionError, OwnBaseException], ids=lambda e: e.__name__)
@pytest.mark.parametrize("where", ["goal set __iter__", "pair __len__", "pair __getitem__"])
def test_raising_container_hooks(floor, where, exc):
    if where == "goal set __iter__":
        hook = RaisingGoals(floor.ends, exc())
        call = lambda: get_path_gbrs(floor.w, floor.d, floor.vs, hook, floor.cost, floor.penalty)  # noqa: E731
    else:
        hook = RaisingPair(exc(), where.split()[1])
        call = lambda: floor.w[hook]  # noqa: E731
    got = _catch_all(call)
    if exc is ValueError:
        assert got == "TypeError"
    else:
        assert (got, hook.calls) == (exc.__name__, 1)
    floor.check_normal()
