"""Vector2d: arithmetic to the last bit, equality, unit vector, angle, text form."""

import math
import operator

import pytest

from dorvanel.workspace import Vector2d

from conftest import bits

INF, NAN = float("inf"), float("nan")


def same_vec(v, expected):
    assert type(v) is Vector2d
    ok = bits(v.x) == bits(expected[0]) and bits(v.y) == bits(expected[1])
    assert ok, f"{(v.x.hex(), v.y.hex())} != {tuple(c.hex() for c in expected)}"


def div(a, b):
    """IEEE division, where Python would raise on a zero divisor."""
    if b == 0:
        return NAN if a == 0 or math.isnan(a) else math.copysign(INF, a) * math.copysign(1, b)
    return a / b


def unit(x, y):
    n = math.sqrt(x * x + y * y)
    return div(x, n), div(y, n)


def angle(a, v):
    na = math.sqrt(a[0] * a[0] + a[1] * a[1])
    nv = math.sqrt(v[0] * v[0] + v[1] * v[1])
    d = div(a[0], na) * div(v[0], nv) + div(a[1], na) * div(v[1], nv)
    return math.acos(d) if -1.0 <= d <= 1.0 or math.isnan(d) else NAN


# --- construction and attributes ---------------------------------------------

def test_components_and_keywords():
    v = Vector2d(y=2, x=1)
    assert (v.x, v.y) == (1.0, 2.0)
    assert type(v.x) is float and type(v.y) is float
    v = Vector2d(NAN, -INF)
    assert math.isnan(v.x) and v.y == -INF


@pytest.mark.parametrize(
    "value, stored",
    [(3, 3.0), (True, 1.0), (2.5, 2.5), (-0.0, -0.0), (INF, INF), (NAN, NAN),
     (type("F", (), {"__float__": lambda self: 0.25})(), 0.25)],
    ids=["int", "bool", "float", "-0.0", "inf", "nan", "__float__"],
)
def test_assign_component(value, stored):
    v = Vector2d(1, 2)
    v.x = value
    assert bits(v.x) == bits(stored) and type(v.x) is float and v.y == 2.0


@pytest.mark.parametrize("value", ["3", None, 10 ** 400, (1,), Vector2d(1, 1)],
                         ids=["str", "None", "huge-int", "tuple", "Vector2d"])
def test_assign_component_rejects(value):
    v = Vector2d(1, 2)
    with pytest.raises(TypeError):
        v.y = value
    assert (v.x, v.y) == (1.0, 2.0)


@pytest.mark.parametrize("args", [("1", 2), (None, 2), (10 ** 400, 0), (1, 2, 3), (1,), ((1, 2),)])
def test_constructor_rejects(args):
    with pytest.raises(TypeError):
        Vector2d(*args)


def test_python_subclass_is_accepted():
    class Sub(Vector2d):
        pass

    s = Sub(1, 2)
    r = Vector2d(1, 1) + s
    assert type(r) is Vector2d and (r.x, r.y) == (2.0, 3.0)
    assert type(s + Vector2d(1, 1)) is Vector2d
    assert Vector2d(1, 0).get_angle_df(Sub(0, 1)) == math.pi / 2


# --- arithmetic --------------------------------------------------------------

PAIRS = [
    ((1, 2), (5, 3)),
    ((0.1, 0.2), (0.2, 0.1)),
    ((-0.0, 0.0), (-0.0, -0.0)),
    ((1e308, -1e308), (1e308, 1e308)),
    ((INF, INF), (INF, -INF)),
    ((5e-324, 1e-320), (5e-324, -1e-320)),
    ((1e16, 1.0), (1.0, 1e16)),
    ((NAN, 1.0), (2.0, NAN)),
]
OPS = [
    ("+", lambda a, b: a + b, lambda a, b: (a[0] + b[0], a[1] + b[1])),
    ("-", lambda a, b: a - b, lambda a, b: (a[0] - b[0], a[1] - b[1])),
    (">>", lambda a, b: a >> b, lambda a, b: (b[0] - a[0], b[1] - a[1])),
    ("<<", lambda a, b: a << b, lambda a, b: (a[0] - b[0], a[1] - b[1])),
]


@pytest.mark.parametrize("a, b", PAIRS, ids=[str(p) for p in PAIRS])
@pytest.mark.parametrize("symbol, op, expect", OPS, ids=[o[0] for o in OPS])
def test_binary_operator_bits(symbol, op, expect, a, b):
    va, vb = Vector2d(*a), Vector2d(*b)
    same_vec(op(va, vb), expect(a, b))
    same_vec(va, a)  # operands untouched
    same_vec(vb, b)


@pytest.mark.parametrize("a, b", PAIRS, ids=[str(p) for p in PAIRS])
@pytest.mark.parametrize("symbol, sign", [("+=", 1), ("-=", -1)])
def test_inplace_operator_bits(symbol, sign, a, b):
    v, w = Vector2d(*a), Vector2d(*b)
    alias = v
    scope = {"v": v, "w": w}
    exec(f"v {symbol} w", scope)
    assert scope["v"] is alias
    expected = (a[0] + b[0], a[1] + b[1]) if sign > 0 else (a[0] - b[0], a[1] - b[1])
    same_vec(alias, expected)
    same_vec(w, b)


def test_printed_examples():
    v1, v2 = Vector2d(1, 2), Vector2d(2, 0)
    assert repr(v1 >> v2) == "<Vector2d: 1.000000, -2.000000>"
    assert repr(v1 << v2) == "<Vector2d: -1.000000, 2.000000>"
    assert repr(Vector2d(1, 2) + Vector2d(5, 3)) == "<Vector2d: 6.000000, 5.000000>"
    assert repr(Vector2d(1, 2) - Vector2d(5, 3)) == "<Vector2d: -4.000000, -1.000000>"
    v = Vector2d(1, 2)
    v += Vector2d(5, 3)
    assert repr(v) == "<Vector2d: 6.000000, 5.000000>"
    v -= Vector2d(5, 3)
    assert (v.x, v.y) == (1.0, 2.0)


def test_inplace_with_itself():
    v = Vector2d(1, 2)
    v += v
    same_vec(v, (2.0, 4.0))
    v -= v
    same_vec(v, (0.0, 0.0))


# --- equality and hashing ----------------------------------------------------

@pytest.mark.parametrize(
    "a, b, equal",
    [((1, 2), (1, 2), True), ((1, 2), (5, 3), False), ((1, 2), (1, 3), False),
     ((1, 2), (2, 2), False), ((0.0, 1), (-0.0, 1), True), ((1, -0.0), (1, 0.0), True),
     ((INF, -INF), (INF, -INF), True), ((NAN, 1), (NAN, 1), False), ((1, NAN), (1, NAN), False),
     ((0.1 + 0.2, 0), (0.3, 0), False)],
)
def test_equality(a, b, equal):
    assert (Vector2d(*a) == Vector2d(*b)) is equal
    assert (Vector2d(*a) != Vector2d(*b)) is (not equal)


def test_nan_vector_is_unequal_to_itself():
    v = Vector2d(NAN, 0)
    assert (v == v) is False and (v != v) is True


def test_identity_hash():
    a, b = Vector2d(0, 0), Vector2d(0, 0)
    assert a == b and len({a, b}) == 2
    assert hash(a) == object.__hash__(a) and hash(a) != hash(b)
    d = {a: 1}
    assert d[a] == 1 and b not in d


@pytest.mark.parametrize(
    "op",
    [operator.neg, operator.pos, abs, lambda v: v * 2, lambda v: 2 * v, lambda v: v / 2,
     lambda v: v < Vector2d(2, 2), lambda v: v <= v, lambda v: v > Vector2d(0, 0),
     lambda v: v >= v, lambda v: v[0], iter, len, lambda v: v @ v],
    ids=["neg", "pos", "abs", "mul", "rmul", "div", "lt", "le", "gt", "ge", "index", "iter",
         "len", "matmul"],
)
def test_no_other_operations(op):
    with pytest.raises(TypeError):
        op(Vector2d(1, 2))


def test_every_vector_is_true():
    assert bool(Vector2d(0, 0)) and bool(Vector2d(NAN, NAN))


# --- unit vector -------------------------------------------------------------

@pytest.mark.parametrize(
    "xy, expected",
    [
        ((2, 0), (1.0, 0.0)),
        ((3, 4), (3 / 5, 4 / 5)),
        ((1, 1), unit(1, 1)),
        ((-0.3, 0.7), unit(-0.3, 0.7)),
        ((1.123, 2.324), unit(1.123, 2.324)),
        ((0, 0), (NAN, NAN)),
        ((1e200, 0), (0.0, 0.0)),
        ((-1e200, 1), (-0.0, 0.0)),
        ((1e-200, 0), (INF, NAN)),
        ((-1e-200, -0.0), (-INF, NAN)),
        ((INF, 0), (NAN, 0.0)),
        ((1e154, 1e154), unit(1e154, 1e154)),
    ],
)
def test_unit_vector(xy, expected):
    v = Vector2d(*xy)
    same_vec(v.get_unit_vector(), expected)
    same_vec(v, tuple(map(float, xy)))


def test_unit_vector_prints():
    assert repr(Vector2d(2, 0).get_unit_vector()) == "<Vector2d: 1.000000, 0.000000>"


# --- angle -------------------------------------------------------------------

@pytest.mark.parametrize(
    "a, v, expected",
    [
        ((1, 0), (2, 0), 0.0),
        ((1, 0), (-1, 0), 3.141592653589793),
        ((1, 0), (0, 1), 1.5707963267948966),
        ((1, 0), (0, -1), 1.5707963267948966),
        ((1, 0), (1.123, 2.324), 1.120663750004051),
        ((1, 1), (1, 1), 2.1073424255447017e-08),
        ((3, 4), (3, 4), 0.0),
        ((1, 5), (1, 5), NAN),
        ((3, 2), (3, 2), 0.0),
        ((3, 2), (2, 3), 0.3947911196997614),
        ((0, 0), (1, 0), NAN),
        ((1, 0), (0, 0), NAN),
        ((1e-200, 0), (1, 0), NAN),
    ],
)
def test_angle_values(a, v, expected):
    assert bits(Vector2d(*a).get_angle_df(Vector2d(*v))) == bits(expected)
    assert bits(Vector2d(*a).get_angle_df(v=Vector2d(*v))) == bits(expected)


ANGLE_PAIRS = [((1, 2), (3, -4)), ((0.1, 0.7), (-2.5, 0.3)), ((7, 7), (7, 7)),
               ((-1e-3, 5), (4e3, -2)), ((2, 3), (3, 2)), ((1, 5), (1, 5)),
               ((1e200, 1), (1, 1e200)), ((0.6, 0.8), (-0.8, 0.6))]


@pytest.mark.parametrize("a, v", ANGLE_PAIRS, ids=[str(p) for p in ANGLE_PAIRS])
def test_angle_order_of_operations_and_symmetry(a, v):
    forward = Vector2d(*a).get_angle_df(Vector2d(*v))
    assert bits(forward) == bits(angle(a, v))
    assert bits(Vector2d(*v).get_angle_df(Vector2d(*a))) == bits(forward)
    assert isinstance(forward, float)


# --- text form ---------------------------------------------------------------

@pytest.mark.parametrize(
    "xy, text",
    [
        ((2, 0), "<Vector2d: 2.000000, 0.000000>"),
        ((1e20, 0), "<Vector2d: 100000000000000000000.000000, 0.000000>"),
        ((1e-7, 0), "<Vector2d: 0.000000, 0.000000>"),
        ((-1e-7, 0), "<Vector2d: -0.000000, 0.000000>"),
        ((-0.0, 0), "<Vector2d: -0.000000, 0.000000>"),
        ((0, -0.0), "<Vector2d: 0.000000, -0.000000>"),
        ((INF, 1), "<Vector2d: inf, 1.000000>"),
        ((1, -INF), "<Vector2d: 1.000000, -inf>"),
        # exact binary ties at the seventh decimal round to even
        ((0.0078125, -0.0234375), "<Vector2d: 0.007812, -0.023438>"),
    ],
)
def test_text_form(xy, text):
    v = Vector2d(*xy)
    assert repr(v) == text
    assert str(v) == text


# Both the C library's "%f" and Python's "%f" print the exact binary value
# correctly rounded, so Python serves as the reference for arbitrary values.
@pytest.mark.parametrize(
    "value",
    [1e300, -1e300, 1.7976931348623157e308, 5e-324, 0.5, 2.5e-6, 9.9999995,
     123456.9999995, 0.1, 2 ** 53 + 1.0, -1234.5678905],
)
def test_text_form_matches_fixed_notation(value):
    assert repr(Vector2d(value, -value)) == "<Vector2d: %f, %f>" % (value, -value)


def test_text_form_of_nan():
    text = repr(Vector2d(NAN, 0))
    assert text.startswith("<Vector2d: ") and text.endswith(", 0.000000>")
    assert text[len("<Vector2d: "):-len(", 0.000000>")] in ("nan", "-nan")
