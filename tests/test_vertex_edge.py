"""Vertex and Edge: ids, equality, the hashes the containers use, text forms."""

import fractions

import pytest

from dorvanel.workspace import Edge, Vector2d, Vertex

from conftest import E

I32_MIN, I32_MAX = -2 ** 31, 2 ** 31 - 1


class Index:
    def __index__(self):
        return 7


class IntOnly:
    def __int__(self):
        return 8


class FloatOnly:
    def __float__(self):
        return 9.0


# --- Vertex ------------------------------------------------------------------

@pytest.mark.parametrize(
    "arg, id_",
    [(0, 0), (1, 1), (-1, -1), (I32_MAX, I32_MAX), (I32_MIN, I32_MIN), (True, 1),
     (Index(), 7), (IntOnly(), 8), (fractions.Fraction(7, 2), 3)],
    ids=["0", "1", "-1", "max", "min", "bool", "__index__", "__int__", "Fraction"],
)
def test_vertex_accepts(arg, id_):
    v = Vertex(arg)
    assert v.id == id_ and type(v.id) is int
    assert Vertex(id=arg).id == id_


@pytest.mark.parametrize(
    "arg",
    [I32_MAX + 1, I32_MIN - 1, 2 ** 64, 1.0, float("nan"), "1", None, FloatOnly(), Vertex(1)],
    ids=["max+1", "min-1", "2**64", "1.0", "nan", "str", "None", "__float__", "Vertex"],
)
def test_vertex_rejects(arg):
    with pytest.raises(TypeError):
        Vertex(arg)


def test_vertex_needs_an_id():
    with pytest.raises(TypeError):
        Vertex()
    with pytest.raises(TypeError):
        Vertex(1, 2)


def test_vertex_id_is_read_only():
    v = Vertex(4)
    with pytest.raises(AttributeError):
        v.id = 5
    assert v.id == 4


@pytest.mark.parametrize(
    "id_, text, hash_",
    [(1, "<Vertex: 1>", 1), (5, "<Vertex: 5>", 5), (0, "<Vertex: 0>", 0),
     (-1, "<Vertex: -1>", 4294967295), (I32_MAX, "<Vertex: 2147483647>", 2147483647),
     (I32_MIN, "<Vertex: -2147483648>", 2147483648), (-7, "<Vertex: -7>", 4294967289)],
)
def test_vertex_text_and_hash(id_, text, hash_):
    v = Vertex(id_)
    assert repr(v) == text and str(v) == text
    assert v.__hash__() == hash_
    assert hash(v) == hash(hash_)


def test_vertex_equality():
    assert Vertex(3) == Vertex(3) and not (Vertex(3) != Vertex(3))
    assert Vertex(3) != Vertex(4) and not (Vertex(3) == Vertex(4))
    assert Vertex(-1) != Vertex(I32_MAX)
    assert (Vertex(3) == 3) is False and (Vertex(3) != 3) is True
    assert len({Vertex(1), Vertex(1)}) == 1
    assert len({Vertex(3), Vertex(3), Vertex(-3)}) == 2
    assert {Vertex(2): "a"}[Vertex(2)] == "a"


@pytest.mark.parametrize("a, b", [(Vertex(1), Vertex(2)), (E(1, 2), E(2, 3))],
                         ids=["Vertex", "Edge"])
def test_no_ordering_in_python(a, b):
    for op in (lambda: a < b, lambda: a <= b, lambda: a > b, lambda: a >= b,
               lambda: sorted([a, b])):
        with pytest.raises(TypeError):
            op()


# --- Edge --------------------------------------------------------------------

def test_edge_construction():
    a, b = Vertex(1), Vertex(2)
    e = Edge(a, b)
    assert (e.endPointX.id, e.endPointY.id) == (1, 2)
    assert e.endPointX is not a  # copies of the ids
    assert Edge(v2=b, v1=a) == e
    assert Edge(a, v2=b) == e
    loop = Edge(a, a)
    assert loop.endPointX == loop.endPointY == a


@pytest.mark.parametrize(
    "args, kwargs",
    [((), {}), ((Vertex(1),), {}), ((Vertex(1), 2), {}), ((None, Vertex(1)), {}),
     ((Vertex(1), Vector2d(1, 2)), {}), ((1, 2), {}), ((Vertex(1), Vertex(2), Vertex(3)), {}),
     ((Vertex(1),), {"v3": Vertex(2)}), ((), {"a": Vertex(1), "b": Vertex(2)}),
     ((E(1, 2), E(1, 2)), {})],
)
def test_edge_rejects(args, kwargs):
    with pytest.raises(TypeError):
        Edge(*args, **kwargs)


@pytest.mark.parametrize(
    "e, text, hash_",
    [(E(1, 2), "<Edge: 1, 2>", 3), (E(7, 2), "<Edge: 7, 2>", 3), (E(9, 2), "<Edge: 9, 2>", 3),
     (E(0, -1), "<Edge: 0, -1>", 0), (E(0, I32_MAX), "<Edge: 0, 2147483647>", 2147483648),
     (E(-3, 4), "<Edge: -3, 4>", 5), (E(5, I32_MIN), "<Edge: 5, -2147483648>", 2147483649),
     (E(-1, -2), "<Edge: -1, -2>", 4294967295), (E(I32_MIN, 0), "<Edge: -2147483648, 0>", 1)],
)
def test_edge_text_and_hash(e, text, hash_):
    assert repr(e) == text and str(e) == text
    assert e.__hash__() == hash_
    assert hash(e) == hash(hash_)


@pytest.mark.parametrize(
    "a, b, equal",
    [(E(1, 2), E(1, 2), True), (E(1, 2), E(2, 1), False), (E(7, 2), E(9, 2), False),
     (E(1, 2), E(1, 3), False), (E(-1, -1), E(-1, -1), True), (E(3, 3), E(3, 3), True)],
)
def test_edge_equality(a, b, equal):
    assert (a == b) is equal and (a != b) is (not equal)


def test_edges_sharing_a_target_share_a_hash_but_stay_apart():
    a, b = E(7, 2), E(9, 2)
    assert hash(a) == hash(b)
    assert len({a, b}) == 2
    assert len({a, b, E(7, 2), E(9, 2)}) == 2
    costs = {a: 1.0, b: 2.0}
    assert costs[E(9, 2)] == 2.0 and costs[E(7, 2)] == 1.0


def test_endpoint_assignment():
    e = E(1, 2)
    x = e.endPointX
    e.endPointX = Vertex(9)
    assert x.id == 9
    assert e == E(9, 2) and repr(e) == "<Edge: 9, 2>"
    assert e.__hash__() == 3  # target unchanged
    e.endPointY = Vertex(-1)
    assert e.__hash__() == 0 and repr(e) == "<Edge: 9, -1>"


@pytest.mark.parametrize("value", [5, None, E(1, 2), Vector2d(1, 2), (1,)],
                         ids=["int", "None", "Edge", "Vector2d", "tuple"])
@pytest.mark.parametrize("name", ["endPointX", "endPointY"])
def test_endpoint_rejects_non_vertex(name, value):
    e = E(1, 2)
    with pytest.raises(TypeError):
        setattr(e, name, value)
    assert e == E(1, 2)


def test_endpoints_of_an_edge_are_distinct_references():
    e = E(1, 2)
    x, y = e.endPointX, e.endPointY
    e.endPointY = Vertex(5)
    assert (x.id, y.id) == (1, 5)
    # an endpoint taken from another edge is copied in, not shared
    f = E(3, 4)
    f.endPointX = e.endPointX
    e.endPointX = Vertex(0)
    assert f.endPointX.id == 1
