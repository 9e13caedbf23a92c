#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/workspace_docstrings.h"
#include "workspace/vector2d.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
void register_vector2d(py::module_& workspace) {
    auto cls = bind_class<Vector2d>(workspace, "Vector2d", docs::vector2d::kClass);
    // The in-place operators hand back their left operand itself, which the
    // binding layer finds already registered: no copy, no new object.
    const auto self = py::return_value_policy::reference;
    cls.def(py::init<double, double>(), py::arg("x"), py::arg("y"), docs::vector2d::kInit)
        .def_readwrite("x", &Vector2d::x)
        .def_readwrite("y", &Vector2d::y)
        .def("get_unit_vector", &Vector2d::get_unit_vector, docs::vector2d::kGetUnitVector)
        .def("get_angle_df", &Vector2d::get_angle_df, py::arg("v"), docs::vector2d::kGetAngleDf)
        .def(
            "__add__", [](const Vector2d& a, const Vector2d& rhs) { return a + rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kAdd)
        .def(
            "__iadd__", [](Vector2d& a, const Vector2d& rhs) -> Vector2d& { return a += rhs; },
            py::is_operator(), py::arg("rhs"), self, docs::vector2d::kIadd)
        .def(
            "__sub__", [](const Vector2d& a, const Vector2d& rhs) { return a - rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kSub)
        .def(
            "__isub__", [](Vector2d& a, const Vector2d& rhs) -> Vector2d& { return a -= rhs; },
            py::is_operator(), py::arg("rhs"), self, docs::vector2d::kIsub)
        .def(
            "__eq__", [](const Vector2d& a, const Vector2d& rhs) { return a == rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kEq)
        .def(
            "__rshift__", [](const Vector2d& a, const Vector2d& rhs) { return a >> rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kRshift)
        .def(
            "__lshift__", [](const Vector2d& a, const Vector2d& rhs) { return a << rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kLshift)
        .def("__repr__", &Vector2d::to_string);
    // Registering __eq__ made the class unhashable; it keeps the identity hash.
    py::delattr(cls, "__hash__");
}

}  // namespace binding
}  // namespace dorvanel
