"""Rules shared by every bound class: argument matching and its TypeError text,
operators, attributes, member references, constructors and KeyError."""

import gc
import re

import pytest

from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

WS = "dorvanel.workspace."
V2, VX, ED, WK = WS + "Vector2d", WS + "Vertex", WS + "Edge", WS + "Workspace"
GBRS_SIGNATURES = [
    f"(workspace: {WK}, init_direction: {V2}, vs: {VX}, ends: Set[{VX}], "
    f"cost: Dict[{ED}, float], rotation_penalty: float) -> dorvanel.algorithms.PathInfo",
    f"(workspace: {WK}, init_direction: {V2}, vs: {VX}, ends: Set[{ED}], "
    f"cost: Dict[{ED}, float], rotation_penalty: float) -> dorvanel.algorithms.PathInfo",
]


def incompatible(name, signatures, invoked, constructor=False):
    kind = "constructor" if constructor else "function"
    lines = [f"{name}(): incompatible {kind} arguments. The following argument types are supported:"]
    lines += [f"    {i}. {s}" for i, s in enumerate(signatures, 1)]
    lines += ["", f"Invoked with: {invoked}"]
    return "\n".join(lines)


def raises_type_error(call):
    with pytest.raises(TypeError) as info:
        call()
    return str(info.value)


@pytest.fixture
def grid():
    return Workspace(3, 3, 1.0)


# --- TypeError texts ---------------------------------------------------------

V2_INIT = [f"{V2}(x: float, y: float)"]


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: Vector2d("1", 2), incompatible("__init__", V2_INIT, "'1', 2", True)),
        (lambda: Vector2d(None, 2), incompatible("__init__", V2_INIT, "None, 2", True)),
        (lambda: Vector2d(1, 2, 3), incompatible("__init__", V2_INIT, "1, 2, 3", True)),
        (lambda: Vector2d(1), incompatible("__init__", V2_INIT, "1", True)),
        (lambda: Vector2d(), incompatible("__init__", V2_INIT, "", True)),
        (lambda: Vector2d(x=1), incompatible("__init__", V2_INIT, "kwargs: x=1", True)),
        (lambda: Vector2d(1, z=2),
         incompatible("__init__", V2_INIT, "1; kwargs: z=2", True)),
        (lambda: Vertex(1.0), incompatible("__init__", [f"{VX}(id: int)"], "1.0", True)),
        (lambda: Vertex(), incompatible("__init__", [f"{VX}(id: int)"], "", True)),
        (lambda: Edge(Vertex(1), 2),
         incompatible("__init__", [f"{ED}(v1: {VX}, v2: {VX})"], "<Vertex: 1>, 2", True)),
        (lambda: Vector2d(1, 2).get_angle_df(None),
         incompatible("get_angle_df", [f"(self: {V2}, v: {V2}) -> float"],
                      "<Vector2d: 1.000000, 2.000000>, None")),
        (lambda: Vector2d(1, 2).get_angle_df((1, 0)),
         incompatible("get_angle_df", [f"(self: {V2}, v: {V2}) -> float"],
                      "<Vector2d: 1.000000, 2.000000>, (1, 0)")),
        (lambda: Vector2d(1, 2).get_angle_df(v=None, w=3),
         incompatible("get_angle_df", [f"(self: {V2}, v: {V2}) -> float"],
                      "<Vector2d: 1.000000, 2.000000>; kwargs: v=None, w=3")),
        (lambda: Vector2d(1, 2).get_unit_vector(1),
         incompatible("get_unit_vector", [f"(self: {V2}) -> {V2}"],
                      "<Vector2d: 1.000000, 2.000000>, 1")),
        (lambda: get_path_gbrs(1, 2, 3, ends=4, cost=5, rotation_penalty=6),
         incompatible("get_path_gbrs", GBRS_SIGNATURES,
                      "1, 2, 3; kwargs: ends=4, cost=5, rotation_penalty=6")),
        (lambda: get_path_gbrs(workspace=None, init_direction=(0, 1)),
         incompatible("get_path_gbrs", GBRS_SIGNATURES,
                      "kwargs: workspace=None, init_direction=(0, 1)")),
    ],
)
def test_type_error_text(call, expected):
    assert raises_type_error(call) == expected


def test_type_error_numbers_every_overload_with_self(grid):
    message = raises_type_error(lambda: grid.set_mapping(Vertex(1), (10, 10)))
    assert message == incompatible(
        "set_mapping",
        [f"(self: {WK}, v: {V2}, c: {VX}) -> None",
         f"(self: {WK}, arg0: {VX}, arg1: {V2}) -> None"],
        f"{grid!r}, <Vertex: 1>, (10, 10)",
    )


# --- overload resolution -----------------------------------------------------

def test_single_overload_converts_numbers():
    # One overload: only the converting pass runs, ints and bools become floats.
    v = Vector2d(1, True)
    assert (v.x, v.y) == (1.0, 1.0) and type(v.x) is float


def test_exact_floats_and_ints_reach_the_same_overload(grid):
    # float items match in the first pass, int items only in the converting one
    assert grid[(1.0, 2.0)] == grid[(1, 2)] == grid[Vector2d(1, 2)] == Vertex(5)


def test_converting_pass_picks_later_overload():
    # int costs fail both overloads in the first pass; in the converting pass
    # the vertex-goal overload rejects the Edge goal and the edge-goal one runs
    w = Workspace(2, 2, 1.0)
    goal = Edge(w[0, 0], w[0, 1])
    cost = {e: 1 for e in w.graph.edges}
    p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {goal}, cost, 1)
    assert [repr(e) for e in p.path] == [repr(goal)] and p.cost == 1.0


def test_int_rule_never_takes_a_float():
    with pytest.raises(TypeError):
        Vertex(1.0)
    with pytest.raises(TypeError):
        Workspace(2.5, 3, 1.0)


# --- operators ---------------------------------------------------------------

OPERANDS = [
    pytest.param(Vector2d(1, 2), id="Vector2d"),
    pytest.param(Vertex(1), id="Vertex"),
    pytest.param(Edge(Vertex(1), Vertex(2)), id="Edge"),
]
FOREIGN = [5, 1.5, (1, 2), None, "x", object(), Graph()]


@pytest.mark.parametrize("obj", OPERANDS)
@pytest.mark.parametrize("other", FOREIGN, ids=lambda o: type(o).__name__)
def test_eq_declines_other_types(obj, other):
    assert type(obj).__eq__(obj, other) is NotImplemented
    assert (obj == other) is False
    assert (obj != other) is True


def test_eq_across_bound_classes_is_false():
    assert (Vertex(1) == Edge(Vertex(1), Vertex(1))) is False
    assert (Edge(Vertex(1), Vertex(1)) == Vertex(1)) is False
    assert (Vector2d(1, 1) == Vertex(1)) is False


@pytest.mark.parametrize(
    "name, symbol",
    [("__add__", "+"), ("__sub__", "-"), ("__rshift__", ">>"), ("__lshift__", "<<"),
     ("__iadd__", "+="), ("__isub__", "-=")],
)
@pytest.mark.parametrize("other", [5, 2.0, (1, 2), None, Vertex(1)],
                         ids=lambda o: type(o).__name__)
def test_arithmetic_operators_decline_other_types(name, symbol, other):
    v = Vector2d(1, 2)
    assert getattr(v, name)(other) is NotImplemented
    scope = {"v": v, "other": other}
    with pytest.raises(TypeError) as info:
        exec(f"v {symbol} other", scope)
    assert str(info.value).startswith(f"unsupported operand type(s) for {symbol}:")
    assert scope["v"] is v and (v.x, v.y) == (1.0, 2.0)


def test_reflected_operand_is_unsupported():
    with pytest.raises(TypeError, match=r"unsupported operand type\(s\) for \+"):
        5 + Vector2d(1, 2)


@pytest.mark.parametrize(
    "name, expected",
    [("__add__", (2.0, 3.0)), ("__sub__", (0.0, 1.0)), ("__rshift__", (0.0, -1.0)),
     ("__lshift__", (0.0, 1.0)), ("__iadd__", (2.0, 3.0)), ("__isub__", (0.0, 1.0))],
)
def test_operators_accept_rhs_keyword(name, expected):
    v = Vector2d(1, 2)
    result = getattr(v, name)(rhs=Vector2d(1, 1))
    assert (result.x, result.y) == expected
    assert (result is v) == name.startswith("__i")
    assert getattr(v, name)(other=Vector2d(1, 1)) is NotImplemented
    assert Vector2d(1, 2).__eq__(rhs=Vector2d(1, 2)) is True


# --- attributes --------------------------------------------------------------

def _instances():
    return [Vector2d(1, 2), Vertex(1), Edge(Vertex(1), Vertex(2)), Graph(),
            Workspace(2, 2, 1.0), PathInfo()]


@pytest.mark.parametrize("obj", _instances(), ids=lambda o: type(o).__name__)
def test_no_per_instance_dict(obj):
    assert not hasattr(obj, "__dict__")
    with pytest.raises(AttributeError):
        obj.new_attribute = 1


PROPERTIES = [
    (Vector2d, "x", True), (Vector2d, "y", True), (Vertex, "id", False),
    (Edge, "endPointX", True), (Edge, "endPointY", True), (Graph, "vertices", False),
    (Graph, "edges", False), (Workspace, "grid_length", True), (Workspace, "graph", False),
    (PathInfo, "path", False), (PathInfo, "cost", False),
]


@pytest.mark.parametrize("cls, name, writable", PROPERTIES,
                         ids=[f"{c.__name__}.{n}" for c, n, _ in PROPERTIES])
def test_property_rules(cls, name, writable):
    obj = next(o for o in _instances() if type(o) is cls)
    descriptor = cls.__dict__[name]
    assert isinstance(descriptor, property)
    assert descriptor.__doc__ == ""
    assert (descriptor.fset is not None) == writable
    before = getattr(obj, name)
    with pytest.raises(AttributeError):
        delattr(obj, name)
    if not writable:
        with pytest.raises(AttributeError):
            setattr(obj, name, before)
    assert getattr(obj, name) == before


# --- constructors ------------------------------------------------------------

@pytest.mark.parametrize(
    "obj, args, check",
    [
        (Vector2d(1, 2), (5, 5), lambda o: (o.x, o.y) == (1.0, 2.0)),
        (Vertex(1), (2,), lambda o: o.id == 1),
        (Edge(Vertex(1), Vertex(2)), (Vertex(3), Vertex(4)), lambda o: repr(o) == "<Edge: 1, 2>"),
        (Workspace(2, 2, 1.0), (3, 3, 2.0),
         lambda o: o.grid_length == 1.0 and len(o.graph.vertices) == 4),
        (Workspace(2, 2, 1.0), (), lambda o: len(o.graph.vertices) == 4),
    ],
    ids=["Vector2d", "Vertex", "Edge", "Workspace-grid", "Workspace-default"],
)
def test_second_init_keeps_the_value(obj, args, check):
    assert obj.__init__(*args) is None
    assert check(obj)


# Objects made by __new__ alone hold no value: as self or as an argument they
# match no overload, and a later __init__ makes them ordinary objects.
UNCONSTRUCTED = [
    (Vector2d, (1, 2),
     [lambda n: n.get_unit_vector(), lambda n: repr(n), lambda n: n.x,
      lambda n: setattr(n, "x", 1.0), lambda n: Vector2d(1, 0).get_angle_df(n),
      lambda n: Vector2d(1, 0) + n, lambda n: n + Vector2d(1, 0),
      lambda n: Workspace(2, 2, 1.0)[n]],
     lambda n: repr(n) == "<Vector2d: 1.000000, 2.000000>"),
    (Vertex, (3,),
     [lambda n: n.id, lambda n: repr(n), lambda n: hash(n), lambda n: Edge(n, Vertex(1)),
      lambda n: Graph().insert(n), lambda n: Workspace(2, 2, 1.0)[n],
      lambda n: setattr(Edge(Vertex(1), Vertex(2)), "endPointX", n)],
     lambda n: repr(n) == "<Vertex: 3>" and n == Vertex(3)),
    (Edge, (Vertex(1), Vertex(2)),
     [lambda n: n.endPointX, lambda n: repr(n), lambda n: hash(n),
      lambda n: setattr(n, "endPointY", Vertex(1)), lambda n: Graph().exists(n)],
     lambda n: repr(n) == "<Edge: 1, 2>" and n.endPointX == Vertex(1)),
    (Graph, (),
     [lambda n: n.vertices, lambda n: n.insert(Vertex(1)), lambda n: n.get_dt_successors(Vertex(1))],
     lambda n: n.vertices == set()),
    (Workspace, (2, 2, 1.0),
     [lambda n: n.graph, lambda n: n.grid_length, lambda n: n[Vertex(0)], lambda n: n[0, 0],
      lambda n: n.set_mapping(Vertex(1), Vector2d(1, 1)),
      lambda n: get_path_gbrs(n, Vector2d(0, 1), Vertex(0), {Vertex(1)}, {}, 1.0)],
     lambda n: len(n.graph.vertices) == 4 and n[Vertex(3)] == Vector2d(1, 1)),
    (PathInfo, (), [lambda n: n.path, lambda n: n.cost], lambda n: n.path == [] and n.cost == 0.0),
]


@pytest.mark.parametrize("cls, args, uses, check", UNCONSTRUCTED,
                         ids=[c.__name__ for c, *_ in UNCONSTRUCTED])
def test_unconstructed_object_matches_no_overload(cls, args, uses, check):
    n = cls.__new__(cls)
    for use in uses:
        with pytest.raises(TypeError):
            use(n)
    assert (n == n) is True  # declined __eq__ falls back to identity
    n.__init__(*args)
    assert check(n)


def test_unconstructed_start_direction_or_vertex_is_rejected():
    w = Workspace(2, 2, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    with pytest.raises(TypeError):
        get_path_gbrs(w, Vector2d.__new__(Vector2d), Vertex(0), {Vertex(3)}, cost, 1.0)
    with pytest.raises(TypeError):
        get_path_gbrs(w, Vector2d(0, 1), Vertex.__new__(Vertex), {Vertex(3)}, cost, 1.0)


# --- member references -------------------------------------------------------

def _churn():
    # allocate and free enough objects of the same kinds to reuse freed memory
    junk = [Edge(Vertex(i), Vertex(-i)) for i in range(2000)]
    junk += [Graph() for _ in range(200)]
    del junk
    gc.collect()


def test_member_reference_keeps_owner_alive():
    x = Edge(Vertex(11), Vertex(12)).endPointX
    y = Edge(Vertex(21), Vertex(22)).endPointY
    g = Workspace(3, 3, 1.0).graph
    _churn()
    assert (x.id, y.id) == (11, 22)
    assert len(g.vertices) == 9 and len(g.edges) == 24


def test_member_reference_shows_later_changes_and_writes_through():
    e = Edge(Vertex(1), Vertex(2))
    x = e.endPointX
    e.endPointX = Vertex(9)
    assert x.id == 9
    assert e == Edge(Vertex(9), Vertex(2))
    w = Workspace(2, 2, 1.0)
    g = w.graph
    g.insert(Vertex(100))
    assert Vertex(100) in w.graph.vertices
    del w
    _churn()
    assert g.exists(Vertex(100))


def test_same_member_read_twice_is_the_same_object():
    e = Edge(Vertex(1), Vertex(2))
    a = e.endPointX
    assert e.endPointX is a
    assert e.endPointY is not a
    w = Workspace(2, 2, 1.0)
    g = w.graph
    assert w.graph is g


def test_assignment_copies_into_the_member():
    e = Edge(Vertex(1), Vertex(2))
    v = Vertex(5)
    e.endPointY = v
    assert e.endPointY is not v and e.endPointY == v


# --- KeyError ----------------------------------------------------------------

@pytest.mark.parametrize(
    "lookup, text",
    [
        (lambda w: w[Vertex(-1)], "<Vertex: -1>"),
        (lambda w: w.get_cord(Vertex(7)), "<Vertex: 7>"),
        (lambda w: w[(1, 2)], "<Vector2d: 1.000000, 2.000000>"),
        (lambda w: w.get_inv_cord(Vector2d(-0.5, 1e20)),
         "<Vector2d: -0.500000, 100000000000000000000.000000>"),
    ],
)
def test_key_error_carries_the_text_form(lookup, text):
    with pytest.raises(KeyError) as info:
        lookup(Workspace())
    assert type(info.value) is KeyError
    assert info.value.args == (text,)
    assert str(info.value) == repr(text)


# --- sets and dicts ----------------------------------------------------------

@pytest.mark.parametrize(
    "ends",
    [frozenset({Vertex(3)}), [Vertex(3)], (Vertex(3),), {Vertex(3): 1}, None,
     {Vertex(3), Edge(Vertex(0), Vertex(1))}],
    ids=["frozenset", "list", "tuple", "dict", "None", "mixed-set"],
)
def test_only_a_set_is_a_set(ends):
    w = Workspace(2, 2, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    message = raises_type_error(lambda: get_path_gbrs(w, Vector2d(0, 1), Vertex(0), ends, cost, 1.0))
    assert message.startswith("get_path_gbrs(): incompatible function arguments.")


def test_set_and_dict_arguments_are_not_changed():
    w = Workspace(2, 2, 1.0)
    ends = {Vertex(3), Vertex(3)}
    cost = {e: 1 for e in w.graph.edges}
    before = (set(ends), dict(cost))
    get_path_gbrs(w, Vector2d(0, 1), Vertex(0), ends, cost, 1)
    assert (ends, cost) == before
    assert all(type(c) is int for c in cost.values())


# --- signatures show only Python type names ----------------------------------

CLASS_NAME = re.compile(r"dorvanel\.(?:workspace|algorithms)\.[A-Z]\w*")
SCALARS = "C|float|int|bool|str|None"


def _is_python_type(text):
    text = CLASS_NAME.sub("C", text)
    while True:
        reduced = re.sub(rf"(?:Set|List)\[(?:{SCALARS})\]", "C", text)
        reduced = re.sub(rf"Dict\[(?:{SCALARS}), (?:{SCALARS})\]", "C", reduced)
        reduced = reduced.replace("Tuple[float, float]", "C")
        if reduced == text:
            return re.fullmatch(SCALARS, text) is not None
        text = reduced


def _split_params(inner):
    params, depth, start = [], 0, 0
    for i, ch in enumerate(inner):
        depth += ch == "["
        depth -= ch == "]"
        if depth == 0 and inner.startswith(", ", i):
            params.append(inner[start:i])
            start = i + 2
    return params + [inner[start:]] if inner else params


NO_MATCH = (object(),) * 7
EVERY_BOUND_CALLABLE = [
    ("__init__", lambda: Vector2d(*NO_MATCH)), ("__init__", lambda: Vertex(*NO_MATCH)),
    ("__init__", lambda: Edge(*NO_MATCH)), ("__init__", lambda: Graph(*NO_MATCH)),
    ("__init__", lambda: Workspace(*NO_MATCH)), ("__init__", lambda: PathInfo(*NO_MATCH)),
    ("get_unit_vector", lambda: Vector2d(1, 2).get_unit_vector(*NO_MATCH)),
    ("get_angle_df", lambda: Vector2d(1, 2).get_angle_df(*NO_MATCH)),
    ("__repr__", lambda: Vector2d(1, 2).__repr__(*NO_MATCH)),
    ("__repr__", lambda: Vertex(1).__repr__(*NO_MATCH)),
    ("__hash__", lambda: Vertex(1).__hash__(*NO_MATCH)),
    ("__repr__", lambda: Edge(Vertex(1), Vertex(2)).__repr__(*NO_MATCH)),
    ("__hash__", lambda: Edge(Vertex(1), Vertex(2)).__hash__(*NO_MATCH)),
    ("insert", lambda: Graph().insert(*NO_MATCH)), ("remove", lambda: Graph().remove(*NO_MATCH)),
    ("exists", lambda: Graph().exists(*NO_MATCH)),
    ("get_dt_predecessors", lambda: Graph().get_dt_predecessors(*NO_MATCH)),
    ("get_dt_successors", lambda: Graph().get_dt_successors(*NO_MATCH)),
    ("set_mapping", lambda: Workspace().set_mapping(*NO_MATCH)),
    ("get_cord", lambda: Workspace().get_cord(*NO_MATCH)),
    ("get_inv_cord", lambda: Workspace().get_inv_cord(*NO_MATCH)),
    ("__getitem__", lambda: Workspace().__getitem__(*NO_MATCH)),
    ("__setitem__", lambda: Workspace().__setitem__(*NO_MATCH)),
    ("get_path_gbrs", lambda: get_path_gbrs(*NO_MATCH)),
]


@pytest.mark.parametrize("name, call", EVERY_BOUND_CALLABLE,
                         ids=[f"{i}-{n}" for i, (n, _) in enumerate(EVERY_BOUND_CALLABLE)])
def test_signatures_show_python_types_only(name, call):
    message = raises_type_error(call)
    assert "std::" not in message and "#include" not in message
    head, *rest = message.split("\n")
    kind = "constructor" if name == "__init__" else "function"
    assert head == (f"{name}(): incompatible {kind} arguments. "
                    "The following argument types are supported:")
    blank = rest.index("")
    assert rest[blank + 1].startswith("Invoked with: ")
    signatures = rest[:blank]
    assert signatures
    for number, line in enumerate(signatures, 1):
        if name == "__init__":
            m = re.fullmatch(rf"    {number}\. ({CLASS_NAME.pattern})\((.*)\)", line)
            assert m, line
            params, result = m.group(2), None
        else:
            m = re.fullmatch(rf"    {number}\. \((.*)\) -> (.+)", line)
            assert m, line
            params, result = m.group(1), m.group(2)
        for position, param in enumerate(_split_params(params)):
            pname, _, ptype = param.partition(": ")
            assert re.fullmatch(r"[a-z_][A-Za-z0-9_]*", pname), line
            assert _is_python_type(ptype), line
            if position == 0 and name != "__init__" and name != "get_path_gbrs":
                assert pname == "self", line
        assert result is None or _is_python_type(result), line
