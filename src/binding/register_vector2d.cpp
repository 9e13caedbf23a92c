/*
 * Exposes Vector2d to Python with writable x and y, arithmetic, comparison and a text form. Plain
 * operators take both operands as const and return a new vector, while the in-place ones go
 * through Self to hand back the object they changed. Hashing stays by identity although equality
 * goes by value, so two equal vectors normally become separate dict keys. The slot and hash steps
 * at the end depend on the methods registered before them.
 */
#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"
#include "binding/value_slots.h"
#include "binding/workspace_docstrings.h"
#include "workspace/vector2d.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
// is_operator makes an operand of the wrong type yield NotImplemented instead of an error, so
// Python can try the other operand before it raises TypeError.
void register_vector2d(py::module_& workspace) {
    auto cls = bind_class<Vector2d>(workspace, "Vector2d", docs::vector2d::kClass);
    def_init(
        cls,
        [](ConstructedHeader& self, Float x, Float y) { construct_owner<Vector2d>(self, x, y); },
        py::arg("x"), py::arg("y"), docs::vector2d::kInit);
    def_property(
        cls, "x", [](const Vector2d& v) { return v.x; }, [](Vector2d& v, Float x) { v.x = x; });
    def_property(
        cls, "y", [](const Vector2d& v) { return v.y; }, [](Vector2d& v, Float y) { v.y = y; });
    // The in-place operators change the left operand and return that same
    // object, not a new one.
    cls.def("get_unit_vector", &Vector2d::get_unit_vector, docs::vector2d::kGetUnitVector)
        .def("get_angle_df", &Vector2d::get_angle_df, py::arg("v"), docs::vector2d::kGetAngleDf)
        .def(
            "__add__", [](const Vector2d& a, const Vector2d& rhs) { return a + rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kAdd)
        .def(
            "__iadd__",
            [](Self<Vector2d> a, const Vector2d& rhs) {
                *a.value += rhs;
                // Python rebinds the left name to whatever is returned, so a new object here would
                // part v1 from its aliases after v1 += v2.
                return a;
            },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kIadd)
        .def(
            "__sub__", [](const Vector2d& a, const Vector2d& rhs) { return a - rhs; },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kSub)
        .def(
            "__isub__",
            [](Self<Vector2d> a, const Vector2d& rhs) {
                *a.value -= rhs;
                return a;
            },
            py::is_operator(), py::arg("rhs"), docs::vector2d::kIsub)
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
    // Comes after __repr__ because install saves the current slot as its fallback, and a later def
    // of __repr__ would overwrite the slot.
    ReprSlot<Vector2d>::install(cls);
    // Registering __eq__ made the class unhashable; it keeps the identity hash.
    py::delattr(cls, "__hash__");
}

}  // namespace binding
}  // namespace dorvanel
