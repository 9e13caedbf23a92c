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
import copy, copyreg, pickle, sys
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


# A constructor entered again, on the same object, while it runs: from a
# signal handler (which runs at the grid constructor's signal checks) and from
# a conversion hook of the outer call's own argument. The object gets one
# value: the nested call is refused, and the outer call propagates that, or
# the outer call completes with its own value.
@pytest.mark.parametrize("route, size", [
    pytest.param("""
        import signal
        def handler(signum, frame):
            Workspace.__init__(w, 2, 2, 1.0)
        signal.signal(signal.SIGVTALRM, handler)
        signal.setitimer(signal.ITIMER_VIRTUAL, 0.004)
        Workspace.__init__(w, 300, 300, 1.0)
    """, 300 * 300, id="from a signal handler"),
    pytest.param("""
        class L:
            def __float__(self):
                Workspace.__init__(w, 2, 2, 1.0)
                return 1.0
        Workspace.__init__(w, 3, 3, L())
    """, 9, id="from a conversion hook"),
])
def test_constructor_entered_again_while_it_runs(route, size):
    body = "w = Workspace.__new__(Workspace)\ntry:\n" + textwrap.indent(textwrap.dedent(route), "    ") + """
except Exception:
    return "refused"
return len(w.graph.vertices)
"""
    assert run(body) in ("outcome: ok 'refused'", f"outcome: ok {size}")
