"""The type stubs shipped beside the module agree with the module itself.

stubtest checks names, kinds (method, property, read-only) and classes, but
the bound callables carry no inspectable signature, so it cannot compare
parameters.  The signatures come instead from the module's own TypeError
listings, which show every overload as "(name: type, ...) -> type".
"""

import ast
import os
import importlib.util
import re
import sys
import textwrap
from pathlib import Path

import pytest

import dorvanel
import typecheck
from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

REPO = Path(__file__).resolve().parent.parent
ALLOWLIST = Path(__file__).resolve().parent / "stubtest_allowlist.txt"
RUNTIME_MODULES = {"workspace": dorvanel.workspace, "algorithms": dorvanel.algorithms}

# The wheel installs the stub package into the same directory as the module.
STUB_DIR = Path(dorvanel.__file__).resolve().parent / "dorvanel-stubs"


def test_stub_package_is_installed_beside_the_module():
    assert sorted(p.name for p in STUB_DIR.glob("*.pyi")) == [
        "__init__.pyi", "algorithms.pyi", "workspace.pyi"]
    # A complete stub-only package carries no partial marker.
    assert not (STUB_DIR / "py.typed").exists()


# --------------------------------------------------------------------------
# stubtest


def _allowlisted_names():
    lines = ALLOWLIST.read_text().splitlines()
    return {ln.strip() for ln in lines if ln.strip() and not ln.lstrip().startswith("#")}


def test_stubtest_passes_with_the_allowlist(tmp_path):
    typecheck.require("mypy")
    result = typecheck.run_python(["-m", "mypy.stubtest", "dorvanel", "--allowlist", str(ALLOWLIST)],
                                  tmp_path)
    assert result.returncode == 0, result.stdout


def test_allowlist_hides_only_the_metaclass_of_each_class(tmp_path):
    typecheck.require("mypy")
    result = typecheck.run_python(["-m", "mypy.stubtest", "dorvanel", "--concise"], tmp_path)
    reported = [ln for ln in result.stdout.splitlines() if ln.startswith("dorvanel.")]
    metaclass = re.compile(r"^(\S+) is inconsistent, metaclass differs$")
    others = [ln for ln in reported if not metaclass.match(ln)]
    assert others == [], result.stdout
    bound_classes = {
        "dorvanel.%s.%s" % (mod_name, name)
        for mod_name, mod in RUNTIME_MODULES.items()
        for name, obj in vars(mod).items() if isinstance(obj, type)
    }
    assert {metaclass.match(ln).group(1) for ln in reported} == bound_classes
    assert _allowlisted_names() == bound_classes


# --------------------------------------------------------------------------
# Overloads in the stubs against the module's TypeError listings

_PREFIX = re.compile(r"\bdorvanel\.(?:workspace|algorithms)\.")
_LISTING_LINE = re.compile(r"^    (\d+)\. (.*)$")


class _Sentinel:
    """Accepted by no parameter of the module."""

    def __repr__(self):
        return "<sentinel>"


# Python 3.8 wraps subscripts in ast.Index, which later versions drop.
_AST_INDEX = getattr(ast, "Index", ())


def _annotation_text(node):
    """Annotation as text (ast.unparse does not exist on every Python we run)."""
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Attribute):
        return _annotation_text(node.value) + "." + node.attr
    if isinstance(node, ast.Constant) and node.value is None:
        return "None"
    if isinstance(node, _AST_INDEX):
        return _annotation_text(node.value)
    if isinstance(node, ast.Tuple):
        return ", ".join(_annotation_text(e) for e in node.elts)
    if isinstance(node, ast.Subscript):
        return "%s[%s]" % (_annotation_text(node.value), _annotation_text(node.slice))
    raise AssertionError("unexpected annotation node %s" % ast.dump(node))


def _decorators(fn):
    return [_annotation_text(d) for d in fn.decorator_list]


# The stubs spell the module's number rules as protocols (workspace.pyi); the
# listings name each rule by its plain type.
_LISTED_AS = {"_Int": "int", "_Float": "float", "_Pair": "Tuple[float, float]", "_Cost": "float"}


def _as_listed(annotation):
    return re.sub(r"\b_\w+", lambda m: _LISTED_AS[m.group(0)], annotation)


def _stub_signature(fn, owner):
    """(params, result) of a stub def: params as (name, type) pairs, types as listed.

    The first parameter of a method is `self` typed as its class; a
    positional-only parameter `__argN` is the unnamed `argN` of the module.
    """
    args = list(getattr(fn.args, "posonlyargs", [])) + list(fn.args.args)
    assert not fn.args.kwonlyargs and fn.args.vararg is None and fn.args.kwarg is None
    params = []
    for i, arg in enumerate(args):
        if owner is not None and i == 0:
            assert arg.arg == "self" and arg.annotation is None
            params.append(("self", owner))
        else:
            name = arg.arg[2:] if arg.arg.startswith("__") else arg.arg
            params.append((name, _as_listed(_annotation_text(arg.annotation))))
    return params, _as_listed(_annotation_text(fn.returns))


def _split_params(text):
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch == "["
        depth -= ch == "]"
        if ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        parts.append(text[start:].strip())
    return [tuple(p.split(": ", 1)) for p in parts]


def _parse_listed_signature(text):
    text = _PREFIX.sub("", text)
    if text.startswith("("):
        params, result = text[1:].rsplit(") -> ", 1)
        return _split_params(params), result
    # Constructors are listed as "Class(params)", without self and result.
    assert text.endswith(")")
    return _split_params(text[text.index("(") + 1:-1]), None


def _listing(call, name):
    """Signatures from the TypeError that `call` raises, in overload order."""
    with pytest.raises(TypeError) as info:
        call()
    head, *lines = str(info.value).split("\n\nInvoked with")[0].split("\n")
    kind = "constructor" if name == "__init__" else "function"
    assert head == "%s(): incompatible %s arguments. The following argument types are supported:" % (name, kind)
    signatures = []
    for number, line in enumerate(lines, 1):
        match = _LISTING_LINE.match(line)
        assert match and int(match.group(1)) == number, line
        signatures.append(_parse_listed_signature(match.group(2)))
    return signatures


def _stub_members():
    """Every def of the stubs, grouped by (module, class or None, name)."""
    members = []
    if not STUB_DIR.is_dir():
        return members
    for mod_name in RUNTIME_MODULES:
        tree = ast.parse((STUB_DIR / (mod_name + ".pyi")).read_text())
        scopes = [(None, tree.body)] + [
            (node.name, node.body) for node in tree.body if isinstance(node, ast.ClassDef)]
        for owner, body in scopes:
            groups = {}
            for fn in body:
                if isinstance(fn, ast.FunctionDef):
                    groups.setdefault(fn.name, []).append(fn)
            members += [(mod_name, owner, name, fns) for name, fns in groups.items()]
    return members


STUB_MEMBERS = _stub_members()
OPERATORS = []
CALLABLES = []
PROPERTIES = []
for _member in STUB_MEMBERS:
    _decos = _decorators(_member[3][0])
    if _decos == ["property"]:
        PROPERTIES.append(_member)
    elif _member[2].startswith("__") and _member[2] not in ("__init__", "__repr__", "__hash__",
                                                             "__getitem__", "__setitem__"):
        OPERATORS.append(_member)
    else:
        CALLABLES.append(_member)


def _ident(member):
    mod_name, owner, name, _ = member
    return ".".join(p for p in (mod_name, owner, name) if p)


def _runtime(mod_name, owner):
    module = RUNTIME_MODULES[mod_name]
    return getattr(module, owner) if owner else module


@pytest.mark.parametrize("member", CALLABLES, ids=_ident)
def test_stub_overloads_match_the_listed_signatures(member):
    mod_name, owner, name, fns = member
    runtime = _runtime(mod_name, owner)
    bad = _Sentinel()
    if owner and getattr(runtime, name) is getattr(object, name, None):
        # Kept from object, not bound by the module (Vector2d's identity hash),
        # so there is no listing: the stub only makes it visible.
        assert name == "__hash__"
        assert [_stub_signature(fn, owner) for fn in fns] == [([("self", owner)], "int")]
        return
    if name == "__init__":
        listed = _listing(lambda: runtime(bad), name)
        stubbed = [(params[1:], None) for params, _ in
                   (_stub_signature(fn, owner) for fn in fns)]
    else:
        target = getattr(runtime, name)
        # A wrong `self` (or a wrong first argument) is refused by every overload.
        listed = _listing(lambda: target(bad), name)
        stubbed = [_stub_signature(fn, owner) for fn in fns]
    if len(fns) > 1:
        assert all(_decorators(fn) == ["overload"] for fn in fns)
    assert stubbed == listed


def _bare_container(stub_type, listed_type):
    # Getters written as functions returning a Python set or list show only
    # the container; the stubs add the element type.
    if listed_type in ("set", "list") and stub_type.lower().startswith(listed_type + "["):
        return listed_type
    return stub_type


@pytest.mark.parametrize("member", PROPERTIES, ids=_ident)
def test_stub_properties_match_the_listed_accessors(member):
    mod_name, owner, name, fns = member
    prop = getattr(_runtime(mod_name, owner), name)
    assert isinstance(prop, property)
    bad = _Sentinel()

    [getter] = _listing(lambda: prop.fget(bad), "")
    (stub_params, stub_result) = _stub_signature(fns[0], owner)
    # Getters given as plain functions show `self` as arg0; only its type counts.
    assert [t for _, t in getter[0]] == [t for _, t in stub_params]
    assert _bare_container(stub_result, getter[1]) == getter[1]

    setters = [fn for fn in fns[1:] if _decorators(fn) == [name + ".setter"]]
    assert len(fns) == 1 + len(setters) and len(setters) <= 1
    if setters:
        assert [_stub_signature(setters[0], owner)] == _listing(lambda: prop.fset(bad, bad), "")
    else:
        assert prop.fset is None


_SAMPLES = {
    "Vector2d": lambda: Vector2d(1.0, 2.0),
    "Vertex": lambda: Vertex(1),
    "Edge": lambda: Edge(Vertex(1), Vertex(2)),
}
_RESULT_TYPES = {"bool": bool, "Vector2d": Vector2d}


@pytest.mark.parametrize("member", OPERATORS, ids=_ident)
def test_stub_operators_match_what_the_operators_accept(member):
    # Operators decline unsuitable operands with NotImplemented instead of
    # raising, so they never show a listing: check the stub's operand and
    # result types (and the operand's keyword name) by calling them.
    mod_name, owner, name, fns = member
    method = getattr(_runtime(mod_name, owner), name)
    assert method(_SAMPLES[owner](), _Sentinel()) is NotImplemented
    for fn in fns:
        params, result = _stub_signature(fn, owner)
        (_, _), (operand_name, operand_type) = params
        if operand_type == "object":
            # The typing rules make __eq__ take any object; the module answers
            # its own type and declines the rest.
            assert name == "__eq__"
            operand_type = owner
        operand = _SAMPLES[operand_type]()
        if fn.args.args[1].arg.startswith("__"):
            got = method(_SAMPLES[owner](), operand)
        else:
            got = method(_SAMPLES[owner](), **{operand_name: operand})
        assert type(got) is _RESULT_TYPES[result]


# --------------------------------------------------------------------------
# What a type checker makes of the stubs, line by line against the runtime

ACCEPTED = textwrap.dedent("""\
    from typing import Dict, List, Set
    import numpy as np
    from dorvanel.algorithms import PathInfo, get_path_gbrs
    from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

    w = Workspace(75, 75, 0.6)
    w.grid_length = 1
    start: Vertex = w[0, 0]
    corner: Vector2d = w[start]
    w[Vertex(9000)] = (1.5, 2.5)
    w[Vector2d(-1, -1)] = Vertex(9001)
    w.set_mapping(v=Vector2d(-2, -2), c=Vertex(9002))
    w.set_mapping(Vertex(9003), Vector2d(-3, -3))
    ends: Set[Edge] = {Edge(w[11, 12], w[12, 12])}
    cost: Dict[Edge, float] = {e: 1 for e in w.graph.edges}
    p: PathInfo = get_path_gbrs(w, Vector2d(0, 1), start, ends, cost, 1)
    q = get_path_gbrs(workspace=w, init_direction=Vector2d(0, 1), vs=start,
                      ends={Vertex(3)}, cost=cost, rotation_penalty=0.5)
    hops: List[Edge] = p.path + q.path
    total: float = p.cost + len(hops)
    v = Vector2d(1, 2)
    v += Vector2d(1, 1)
    v.x = 3
    far: float = (v >> Vector2d(0, 0)).get_unit_vector().get_angle_df(v=v)
    g = Graph()
    g.insert(item=Edge(Vertex(1), Vertex(2)))
    g.insert(Vertex(5))
    g.remove(Vertex(5))
    there: bool = g.exists(Edge(Vertex(1), Vertex(2))) and Vertex(1) == Vertex(1)
    nexts: Set[Vertex] = g.get_dt_successors(Vertex(1)) | g.get_dt_predecessors(Vertex(2))
    verts: Set[Vertex] = w.graph.vertices
    links: Set[Edge] = g.edges
    inner: Graph = w.graph
    e = Edge(Vertex(1), Vertex(2))
    e.endPointX = Vertex(3)
    keys = {Vector2d(0, 0): 1, Vector2d(0, 0): 2}
    marks = {Vector2d(0, 0), Vector2d(0, 0)}
    ids: int = Vertex(7).id + hash(e) + hash(Vertex(1)) + hash(Vector2d(0, 0))
    ones = {e: 1 for e in w.graph.edges}
    flags = {e: True for e in w.graph.edges}
    by_int = get_path_gbrs(w, Vector2d(0, 1), start, ends, ones, 1)
    by_bool = get_path_gbrs(w, Vector2d(0, 1), start, {Vertex(3)}, flags, True)
    i, f = np.int64(3), np.float64(0.5)
    small = Workspace(i, np.int32(4), f)
    small.grid_length = np.float32(0.25)
    near: Vertex = small[i - 1, np.int64(0)]
    small[np.float32(5), f] = Vertex(i)
    small[Vertex(np.int16(7))] = (np.uint8(6), 0.5)
    np_costs = {e: np.float64(2) for e in small.graph.edges}
    by_numpy = get_path_gbrs(small, Vector2d(f, i), Vertex(0), {Vertex(i)}, np_costs, np.float32(1))
    nv = Vector2d(np.float32(1), np.int8(2))
    nv.y = np.int64(1)
""")

# Each line fails at run time and must be reported by the type checker.
REJECTED = [
    "Vertex()",
    "Vertex(1.0)",
    "Vertex(1).id = 2",
    "Vector2d(1, 2).x = '3'",
    "Vector2d(1, 2) + 5",
    "Vector2d(1, 2).get_angle_df((1, 0))",
    "Edge(Vertex(1), 2)",
    "Edge(Vertex(1), Vertex(2)).endPointY = 2",
    "Graph().insert(item=Vertex(1))",
    "Graph().exists(item=Vertex(1))",
    "Graph().get_dt_successors(v=Vertex(1))",
    "Graph().vertices = set()",
    "Workspace(75, 75)",
    "Workspace(2.5, 3, 1.0)",
    "Workspace().graph = Graph()",
    "Workspace().get_cord(v=Vertex(1))",
    "Workspace().set_mapping(v=Vertex(1), c=Vector2d(10, 10))",
    "Workspace().set_mapping(Vertex(1), (10, 10))",
    "Workspace()[(1, 2, 3)]",
    "Workspace()['ab']",
    "PathInfo(1)",
    "PathInfo().cost = 1.0",
    "get_path_gbrs(Workspace(), Vector2d(0, 1), Vertex(0), frozenset(), {}, 1.0)",
    "get_path_gbrs(Workspace(), (0, 1), Vertex(0), set(), {}, 1.0)",
    "get_path_gbrs(Workspace(), Vector2d(0, 1), Vertex(0), [Vertex(1)], {}, 1.0)",
    "get_path_gbrs(Workspace(), Vector2d(0, 1), Vertex(0), set(), {Edge(Vertex(0), Vertex(1)): '1'}, 1.0)",
    "get_path_gbrs(Workspace(), Vector2d(0, 1), Vertex(0), set(), {}, '1')",
    "Vector2d('1', 2)",
    "Vertex(np.float64(1))",
    "Workspace(np.float64(2), 2, 1.0)",
    "Workspace()[np.int64(0)]",
]


def _conforms(value, annotation):
    """Whether `value` is of the annotated type, elements of containers included."""
    if isinstance(annotation, ast.Name):
        if annotation.id == "float":  # an int is a float to the type checker
            return type(value) in (float, int)
        expected = {"int": int, "bool": bool}.get(annotation.id)
        return type(value) is (expected or RUNTIME_CLASSES[annotation.id])
    assert isinstance(annotation, ast.Subscript)
    container = annotation.value.id
    args = _annotation_text(annotation.slice).split(", ")
    elements = [ast.Name(id=a) for a in args]
    if container == "Dict":
        return type(value) is dict and all(
            _conforms(k, elements[0]) and _conforms(v, elements[1]) for k, v in value.items())
    return type(value) is {"Set": set, "List": list}[container] and all(
        _conforms(item, elements[0]) for item in value)


RUNTIME_CLASSES = {
    name: obj for mod in RUNTIME_MODULES.values()
    for name, obj in vars(mod).items() if isinstance(obj, type)}


def test_checked_lines_behave_as_typed_at_run_time():
    pytest.importorskip("numpy", reason="expected without the test extra: numpy is not installed")
    scope = {}
    exec(ACCEPTED, scope)
    assert scope["p"].cost == 25.5707963267949
    # Every annotated name holds what the annotation claims.
    annotated = [node for node in ast.parse(ACCEPTED).body if isinstance(node, ast.AnnAssign)]
    assert len(annotated) > 10
    for node in annotated:
        assert _conforms(scope[node.target.id], node.annotation), node.target.id
    for line in REJECTED:
        with pytest.raises((TypeError, AttributeError)):
            exec(line, dict(scope))


@pytest.fixture(scope="module", params=typecheck.CHECKERS)
def checker_errors(request, tmp_path_factory):
    """Lines a strict type checker reports for ACCEPTED followed by REJECTED."""
    typecheck.require(request.param)
    pytest.importorskip("numpy", reason="expected without the test extra: numpy is not installed")
    where = tmp_path_factory.mktemp(request.param)
    usage = where / "usage.py"
    usage.write_text(ACCEPTED + "".join(line + "\n" for line in REJECTED))
    found = typecheck.errors(request.param, [usage], where)
    return {line for _, line, _ in found}, "\n".join("%d: %s" % (n, m) for _, n, m in found)


def test_strict_type_check_accepts_the_typed_usage(checker_errors):
    lines, output = checker_errors
    first_rejected = ACCEPTED.count("\n") + 1
    assert not {n for n in lines if n < first_rejected}, output


@pytest.mark.parametrize("index", range(len(REJECTED)), ids=lambda i: REJECTED[i])
def test_strict_type_check_rejects_what_fails_at_run_time(checker_errors, index):
    lines, output = checker_errors
    assert ACCEPTED.count("\n") + 1 + index in lines, output


def test_examples_pass_a_strict_type_check(tmp_path):
    typecheck.require("mypy")
    examples = sorted((REPO / "examples").glob("*.py"))
    # The examples' optional dependencies (plotting, progress bars) come with
    # extras of their own; without them there is nothing to check them against.
    local = {p.stem for p in examples}
    imported = set()
    for path in examples:
        for node in ast.walk(ast.parse(path.read_text())):
            if isinstance(node, ast.Import):
                imported.update(alias.name.split(".")[0] for alias in node.names)
            elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
                imported.add(node.module.split(".")[0])
    def typed(module):
        # Installed, or known to mypy from a stub-only package (types-tqdm).
        return importlib.util.find_spec(module) is not None or any(
            os.path.isdir(os.path.join(entry, module + "-stubs")) for entry in sys.path if entry
        )

    missing = sorted(m for m in imported - local if not typed(m))
    if missing:
        pytest.skip("expected without the examples extra: the examples need %s, which is not "
                    "installed" % ", ".join(missing))
    assert typecheck.errors("mypy", examples, tmp_path) == []
