"""Programs that once ended the whole interpreter (found by fuzz/).

Each runs in a child interpreter, so that a crash or a hang fails its test
instead of ending the run. A program must end in a Python exception or a
correct result, and the interpreter must then still plan a route correctly.
"""

import subprocess
import sys
import textwrap

import pytest

CHILD = """\
import copy, copyreg, pickle, signal, sys
from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

def program():
{body}

try:
    result = program()
except BaseException as e:
    print("outcome:", type(e).__name__, e)
else:
    try:
        text = repr(result)
    except Exception as e:
        text = "unprintable: " + type(e).__name__
    print("outcome: ok", text)
w = Workspace(5, 5, 1.0)
p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {{Vertex(24)}}, {{e: 1.0 for e in w.graph.edges}}, 1.0)
print("route:", [(e.endPointX.id, e.endPointY.id) for e in p.path][::7], repr(p.cost))
"""
ROUTE = "route: [(0, 1), (19, 24)] 9.570796326794897"


def run(body, timeout=30):
    """The outcome line of `body` run as a function in a child interpreter."""
    code = CHILD.format(body=textwrap.indent(textwrap.dedent(body), "    "))
    try:
        proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the program hung for {timeout} s")
    status = proc.returncode
    assert status == 0, f"the interpreter died ({status}):\n{proc.stderr[-3000:]}"
    lines = proc.stdout.splitlines()
    assert lines[-1] == ROUTE, proc.stdout
    return lines[-2]


# A class-level hook on the element type runs while a graph's set is read
# and edits that graph; the read gives the set as it was when it started.
SLOT_EDITS_GRAPH = """
    g = Graph()
    for i in range(3):
        g.insert(Edge(Vertex(i), Vertex(i + 1)))
    original = {cls}.{slot}

    def hook(self, *args):
        {edit}
        return original(self, *args)

    {cls}.{slot} = hook
    try:
        return sorted(repr(x) for x in g.{read})
    finally:
        {cls}.{slot} = original
"""
REMOVE_ALL = "for i in range(4): g.remove(Vertex(i))"
GROW = "for i in range(100, 400): g.insert(Edge(Vertex(i), Vertex(i + 1)))"
VERTICES = "outcome: ok ['<Vertex: 0>', '<Vertex: 1>', '<Vertex: 2>', '<Vertex: 3>']"
EDGES = "outcome: ok ['<Edge: 0, 1>', '<Edge: 1, 2>', '<Edge: 2, 3>']"


@pytest.mark.parametrize("cls, slot, read, edit, expected", [
    pytest.param("Vertex", "__hash__", "vertices", REMOVE_ALL, VERTICES, id="vertices-remove"),
    pytest.param("Vertex", "__hash__", "vertices", GROW, VERTICES, id="vertices-grow"),
    pytest.param("Edge", "__hash__", "edges", REMOVE_ALL, EDGES, id="edges-remove"),
    pytest.param("Edge", "__hash__", "edges", GROW, EDGES, id="edges-grow"),
])
def test_class_level_hook_editing_the_graph_during_a_set_read(cls, slot, read, edit, expected):
    assert run(SLOT_EDITS_GRAPH.format(cls=cls, slot=slot, read=read, edit=edit)) == expected


MAKERS = {
    "Vector2d": "Vector2d(1, 2)",
    "Vertex": "Vertex(1)",
    "Edge": "Edge(Vertex(1), Vertex(2))",
    "Graph": "Graph()",
    "Workspace": "Workspace(2, 2, 1.0)",
    "PathInfo": "PathInfo()",
}


LOW_PROTOCOLS = {"pickle.dumps(x, 0)", "pickle.dumps(x, 1)", "x.__reduce__()", "x.__reduce_ex__(0)",
                 "x.__reduce_ex__(1)"}


@pytest.mark.parametrize("cls", sorted(MAKERS))
@pytest.mark.parametrize("call", [
    "pickle.dumps(x, 0)", "pickle.dumps(x, 1)", "x.__reduce__()", "x.__reduce_ex__(0)",
    "x.__reduce_ex__(1)", "copy.copy(x)", "copy.deepcopy(x)", "pickle.dumps(x, 2)",
])
def test_pickling_raises_cannot_pickle(cls, call):
    if sys.version_info < (3, 11) and call in LOW_PROTOCOLS:
        # Before 3.11 these reduce through `object` and never call the shared
        # base type: the pickle is made, and loading it is refused.
        body = f"x = {MAKERS[cls]}\nreturn pickle.loads(pickle.dumps(x, 0))"
        assert run(body).startswith("outcome: TypeError")
        return
    body = f"x = {MAKERS[cls]}\nreturn {call}"
    assert run(body) == f"outcome: TypeError cannot pickle 'dorvanel.workspace.{cls}' object".replace(
        "workspace.PathInfo", "algorithms.PathInfo")


@pytest.mark.parametrize("call", ["pickle.dumps(x, 0)", "x.__reduce_ex__(1)", "x.__reduce__()"])
def test_pickling_a_python_subclass_raises(call):
    old_interpreter = sys.version_info < (3, 11) and call in LOW_PROTOCOLS
    if old_interpreter:
        call = "pickle.loads(pickle.dumps(x, 0))"  # as above
    body = f"""
    class Sub(Vertex):
        pass

    x = Sub(1)
    return {call}
    """
    if old_interpreter:
        # Loading fails as above, or dumping a local class already does.
        assert not run(body).startswith("outcome: ok")
        return
    assert run(body).startswith("outcome: TypeError")


@pytest.mark.parametrize("call", [
    "Vertex.__base__()", "Vertex.__mro__[1]()",
    "Vertex.__base__.__new__(Vertex.__base__)", "copyreg._reconstructor(Graph, Graph.__base__, None)",
    "type('Sub', (Vertex.__base__,), {})()",
])
def test_calling_the_shared_base_type_raises(call):
    assert run(f"return {call}").startswith("outcome: TypeError")


# A conversion hook that fails by converting itself again ends in
# RecursionError after as many calls as the recursion limit allows.
@pytest.mark.parametrize("call", [
    "Vector2d(R(), 0)", "Vertex(R())", "Workspace(2, 2, 1.0)[R(), 0.0]",
    "Workspace(R(), 2, 1.0)",
])
def test_conversion_hook_recursing_through_the_module(call):
    body = f"""
    class R:
        def __float__(self):
            return {call}

        def __index__(self):
            return {call}

    sys.setrecursionlimit(120)
    return {call}
    """
    assert run(body).startswith("outcome: RecursionError")


# An __init__ that runs on an object whose construction is still under way
# (from a signal handler, a subclass's __init__, a conversion hook of the
# constructor's own arguments) is ignored, as a second __init__ is: the object
# never gets two values, and the outer call ends with its own.
DURING_GRID = """
    w = {cls}.__new__({cls})

    def handler(signum, frame):
        signal.setitimer(signal.ITIMER_REAL, 0)
        {cls}.__init__(w, 2, 2, 1.0)
        {then}

    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.05)
    try:
        Workspace.__init__(w, 1500, 1500, 1.0)
    except KeyboardInterrupt:
        pass
    try:
        return len(w.graph.vertices)
    except TypeError:
        return "no value"
"""
SUBCLASS = """
    class W(Workspace):
        def __init__(self, *args):
            super().__init__(*args)
"""
FROM_OWN_ARGUMENT = """
    import os, resource
    def rss():
        return int(open("/proc/self/statm").read().split()[1]) * resource.getpagesize()

    class L:
        def __float__(self):
            {cls}.__init__(w, 200, 200, 1.0)
            return 0.5

    before = rss()
    for _ in range(20):
        w = {cls}.__new__({cls})
        {cls}.__init__(w, 3, 3, L())
        assert (len(w.graph.vertices), w.grid_length) == (9, 0.5)
    # (The sanitizers' allocator keeps freed memory back for a while.)
    return rss() - before < 50 * 2 ** 20 or os.environ.get("DORVANEL_SANITIZED") == "1"
"""
VERTEX_FROM_OWN_ARGUMENT = """
    v = Vertex.__new__(Vertex)

    class I:
        def __index__(self):
            Vertex.__init__(v, 5)
            return 7

    Vertex.__init__(v, I())
    return v.id
"""


@pytest.mark.parametrize("body, expected", [
    pytest.param(DURING_GRID.format(cls="Workspace", then="raise KeyboardInterrupt"),
                 "outcome: ok 'no value'", id="handler-then-interrupt"),
    pytest.param(DURING_GRID.format(cls="Workspace", then="pass"),
                 "outcome: ok 2250000", id="handler"),
    pytest.param(SUBCLASS + DURING_GRID.format(cls="W", then="pass"),
                 "outcome: ok 2250000", id="subclass-from-handler"),
    pytest.param(FROM_OWN_ARGUMENT.format(cls="Workspace"), "outcome: ok True", id="own-argument"),
    pytest.param(SUBCLASS + FROM_OWN_ARGUMENT.format(cls="W"), "outcome: ok True",
                 id="subclass-own-argument"),
    pytest.param(VERTEX_FROM_OWN_ARGUMENT, "outcome: ok 7", id="vertex-own-argument"),
])
def test_init_reentered_during_construction(body, expected):
    assert run(body, timeout=120) == expected


def test_failed_call_inside_a_repr_keeps_the_repr_guard():
    # A failed call (a TypeError whose message shows its argument) inside the
    # repr of a self-containing list must leave that list marked as being
    # printed, or printing it recurses without end.
    body = """
    class Element:
        def __repr__(self):
            try:
                Vertex(items)
            except TypeError:
                pass
            return "E"

    items = [Element()]
    items.append(items)
    return repr(items)
    """
    assert run(body) == "outcome: ok '[E, [...]]'"


def test_signal_handler_growing_the_cost_dict_being_read():
    # The dict is read in one walk into room made for its size at the start;
    # a handler that adds entries meanwhile must not make the walk write past
    # that room.
    body = """
    w = Workspace(3, 3, 1.0)
    cost = {Edge(Vertex(i), Vertex(i + 1)): 1.0 for i in range(100, 2_000_000)}
    cost.update({e: 1.0 for e in w.graph.edges})
    query = lambda table: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, table, 1.0).cost
    expected = query(dict(cost))  # the copy is read, so `cost` is read afresh below

    def grow(signum, frame):
        signal.setitimer(signal.ITIMER_VIRTUAL, 0)
        for i in range(3_000_000, 3_200_000):
            cost[Edge(Vertex(i), Vertex(i + 1))] = 1.0

    signal.signal(signal.SIGVTALRM, grow)
    # Every 2 ms of CPU until the handler has run once, inside the call.
    signal.setitimer(signal.ITIMER_VIRTUAL, 0.002, 0.002)
    same = query(cost) == expected
    signal.setitimer(signal.ITIMER_VIRTUAL, 0)
    return same and len(cost) > 2_100_000
    """
    assert run(body, timeout=120) == "outcome: ok True"


# A handler that runs while a dict is read, or while a search runs, with
# what it changes: the conversion kept from that read (or laid out for that
# search) must not be reused by the next call where a fresh read differs.
HANDLER_DURING_A_CALL = """
    w = Workspace(3, 3, 1.0)
    other = Workspace(4, 2, 1.0)
    first = Edge(w[0, 0], w[0, 1])
    cost = {{e: 1.0 for e in w.graph.edges}}
    cost.update({{Edge(Vertex(i), Vertex(i + 1)): 1.0 for i in range(100, {filler})}})
    cost.update({{e: 1.0 for e in other.graph.edges if e not in cost}})
    ran = []

    def outcome(table):
        try:
            p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {{w[2, 2]}}, table, 1.0)
        except KeyError as e:
            return repr(e)
        return p.cost, list(map(repr, p.path))

    def handler(signum, frame):
        signal.setitimer(signal.ITIMER_VIRTUAL, 0)
        {change}
        ran.append(True)

    signal.signal(signal.SIGVTALRM, handler)
    # Every 2 ms of CPU until the handler has run once, inside the call.
    signal.setitimer(signal.ITIMER_VIRTUAL, 0.002, 0.002)
    while not ran:
        outcome(cost)
    signal.setitimer(signal.ITIMER_VIRTUAL, 0)
    return outcome(cost) == outcome(dict(cost))
"""


@pytest.mark.parametrize("filler, change", [
    # The route's first move is read first; the handler replaces its cost
    # while the rest of the dict is read.
    (2_000_000, "cost[first] = 9.0"),
    (2_000_000, "next(k for k in cost if k == first).endPointY = w[1, 0]"),
    # ... and then reads the dict again itself.
    (2_000_000, "cost[first] = 9.0; "
                "get_path_gbrs(other, Vector2d(0, 1), other[0, 0], {other[3, 1]}, cost, 1.0)"),
    # A call from the handler lays the same dict out for another floor, then
    # the dict changes, while the outer call searches with its own layout.
    (200, "get_path_gbrs(other, Vector2d(0, 1), other[0, 0], {other[3, 1]}, cost, 1.0); "
          "cost[first] = 9.0"),
], ids=["value replaced during the read", "key reassigned during the read",
        "value replaced and the dict read again during the read",
        "call and edit from a handler during the search"])
def test_signal_handler_changing_the_cost_dict_during_a_call(filler, change):
    assert run(HANDLER_DURING_A_CALL.format(filler=filler, change=change),
               timeout=120) == "outcome: ok True"
