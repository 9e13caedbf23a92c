/*
 * Exposes the 2-D vector to Python: its components, geometry methods and operators are bound in
 * one chain on the class, with the string constants as docstrings. The plain operators return new
 * vectors, while the in-place pair changes the left operand and returns that same object. The
 * final step removes the __hash__ entry that pybind11 sets to None on seeing __eq__, so it must
 * stay after the chain.
 */
#include "module/bind_class.h"
#include "module/casters.h"
#include "module/registration.h"
#include "workspace/vector2d.h"

namespace py = pybind11;

namespace dorvanel {
namespace {

const char* const kClassDoc = R"(
        This is a class with two numerical attributes. Its instances have similar properties as mathematical 2d vectors.

        :var x: x-value.
        :type x: double
        :var y: y-value.
        :type y: double

    )";

const char* const kInitDoc = R"(
            Constructor.

            :param x: x-value.
            :type x: double
            :param y: y-value.
            :type y: double

            :Example:

            >>> Vector2d(2, 0)
            <Vector2d: 2.000000, 0.000000>

        )";

// Each component is divided by the length: (2, 0) has length 2 and gives (1, 0). The zero vector
// has length 0, so both divisions are 0/0 and the result holds two NaNs instead of raising an
// error.
const char* const kUnitVectorDoc = R"(
            Calculate and return the unit vector of the caller.

            :rtype: Vector2d

            :Example:

            >>> Vector2d(2, 0).get_unit_vector()
            <Vector2d: 1.000000, 0.000000>

        )";

// The angle is unsigned, from 0 to pi, because it comes from arccos: (0, 1) and (0, -1) are
// equally far from (1, 0). For (1.123, 2.324) the length is about 2.5811, the dot product of the
// unit vectors about 0.4351, and its arccos about 1.1207. A zero vector on either side gives NaN.
const char* const kAngleDoc = R"(
            Calculate and return the angle difference between two vectors (in radian).
            
            .. math::
                \theta = cos^{-1} \frac{v_1 \cdot v_2}{|v_1||v_2|}

            :param v: target vector.
            :type v: Vector2d
            :rtype: double

            :Example:
                
            >>> Vector2d(1, 0).get_angle_df(Vector2d(2, 0))
            0.0

            >>> Vector2d(1, 0).get_angle_df(Vector2d(-1, 0))
            3.141592653589793
                
            >>> Vector2d(1, 0).get_angle_df(Vector2d(0, 1))
            1.5707963267948966

            >>> Vector2d(1, 0).get_angle_df(Vector2d(0, -1))
            1.5707963267948966

            >>> Vector2d(1, 0).get_angle_df(Vector2d(1.123, 2.324))
            1.120663750004051

        )";

const char* const kAddDoc = R"(
            Add two vectors and returns the result.
            
            :Example:

            >>> from dorvanel.workspace import Vector2d
            >>> Vector2d(1, 2) + Vector2d(5, 3)
            <Vector2d: 6.000000, 5.000000>

        )";

// The sums 1 + 5 and 2 + 3 are written into the object v1 names, so any other Python name for that
// object also sees (6, 5).
const char* const kIaddDoc = R"(
            Add two vectors and updates the value of lhs-vector.

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v1 += Vector2d(5, 3)
            >>> v1
            <Vector2d: 6.000000, 5.000000>

        )";

const char* const kSubDoc = R"(
            lhs-vector subtracts rhs-vector and returns the result.

            :Example:

            >>> Vector2d(1, 2) - Vector2d(5, 3)
            <Vector2d: -4.000000, -1.000000>

        )";

const char* const kIsubDoc = R"(
            lhs-vector subtracts rhs-vector and updates the value of lhs-vector.

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v1 -= Vector2d(5, 3)
            >>> v1
            <Vector2d: -4.000000, -1.000000>

        )";

// The chain binds only ==; Python answers != by inverting it. There is no tolerance: a component
// computed as 0.1 + 0.2 differs from 0.3.
const char* const kEqDoc = R"(
            Compare two vectors.

            :Example:

            >>> Vector2d(1, 2) == Vector2d(5, 3)
            False

            >>> Vector2d(1, 2) != Vector2d(5, 3)
            True

            >>> Vector2d(1, 2) == Vector2d(1, 2)
            True

        )";

// This is the step from the left point to the right one: 2 - 1 = 1 and 0 - 2 = -2. Swapping the
// operands negates it.
const char* const kRshiftDoc = R"(
            Equivalent to rhs-vector subtracts lhs-vector (rhs - lhs).

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v2 = Vector2d(2, 0)
            >>> v1 >> v2
            <Vector2d: 1.000000, -2.000000>

        )";

const char* const kLshiftDoc = R"(
            Equivalent to lhs-vector subtracts rhs-vector (lhs - rhs).

            :Example:

            >>> v1 = Vector2d(1, 2)
            >>> v2 = Vector2d(2, 0)
            >>> v1 << v2
            <Vector2d: -1.000000, 2.000000>

        )";

}  // namespace

void register_vector2d(py::module_& workspace) {
    // The class object is kept because removing __hash__ needs it after the chain has run.
    auto cls = binding::bind_class<Vector2d>(workspace, "Vector2d", kClassDoc);
    // The in-place operators hand back their left operand itself, which the
    // binding layer finds already registered: no copy, no new object.
    const auto self = py::return_value_policy::reference;
    // Both arguments are required, as the C++ default of two infinities is not bound.
    // py::is_operator on the operators makes an operand that cannot be converted yield
    // NotImplemented, so Python can try the other operand before raising TypeError.
    cls.def(py::init<double, double>(), py::arg("x"), py::arg("y"), kInitDoc)
        .def_readwrite("x", &Vector2d::x)
        .def_readwrite("y", &Vector2d::y)
        .def("get_unit_vector", &Vector2d::get_unit_vector, kUnitVectorDoc)
        .def("get_angle_df", &Vector2d::get_angle_df, py::arg("v"), kAngleDoc)
        .def(
            "__add__", [](const Vector2d& a, const Vector2d& rhs) { return a + rhs; },
            py::is_operator(), py::arg("rhs"), kAddDoc)
        .def(
            "__iadd__", [](Vector2d& a, const Vector2d& rhs) -> Vector2d& { return a += rhs; },
            py::is_operator(), py::arg("rhs"), self, kIaddDoc)
        .def(
            "__sub__", [](const Vector2d& a, const Vector2d& rhs) { return a - rhs; },
            py::is_operator(), py::arg("rhs"), kSubDoc)
        .def(
            "__isub__", [](Vector2d& a, const Vector2d& rhs) -> Vector2d& { return a -= rhs; },
            py::is_operator(), py::arg("rhs"), self, kIsubDoc)
        .def(
            "__eq__", [](const Vector2d& a, const Vector2d& rhs) { return a == rhs; },
            py::is_operator(), py::arg("rhs"), kEqDoc)
        .def(
            "__rshift__", [](const Vector2d& a, const Vector2d& rhs) { return a >> rhs; },
            py::is_operator(), py::arg("rhs"), kRshiftDoc)
        .def(
            "__lshift__", [](const Vector2d& a, const Vector2d& rhs) { return a << rhs; },
            py::is_operator(), py::arg("rhs"), kLshiftDoc)
        .def("__repr__", &Vector2d::to_string);
    // Registering __eq__ made the class unhashable; it keeps the identity hash.
    py::delattr(cls, "__hash__");
}

}  // namespace dorvanel
