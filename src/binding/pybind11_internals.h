// Every place where the module reaches below pybind11's public interface.
//
// pybind11 is pinned to exactly 2.13.6 (pyproject.toml, CMakeLists.txt)
// because of this file: what follows reads the library's instance layout
// (the simple-layout flags and value slot of `detail::instance`,
// `value_and_holder`), its per-type records (`detail::type_info`), the
// generic caster of bound classes and its registry. None of these is a
// stable interface; another release may change any of them without notice,
// and this file is the one place to check when the pin moves.
#pragma once

#include <pybind11/pybind11.h>

#include <typeinfo>

namespace dorvanel {
namespace binding {

namespace py = pybind11;

using TypeRecord = py::detail::type_info;

// The record of the bound class of T (looked up once).
template <class T>
const TypeRecord* bound_type() {
    static const TypeRecord* type = py::detail::get_type_info(typeid(T), true);
    return type;
}

// The value held by `obj` if it is an instance of the bound type `type` (or of
// a subclass) whose value was constructed; null otherwise. An object made by
// Cls.__new__(Cls) without __init__ has no value. Runs no Python code.
inline void* constructed_value(PyObject* obj, const TypeRecord* type) {
    PyTypeObject* obj_type = Py_TYPE(obj);
    if (obj_type != type->type && !PyType_IsSubtype(obj_type, type->type))
        return nullptr;
    auto* inst = reinterpret_cast<py::detail::instance*>(obj);
    if (inst->simple_layout) {
        return inst->simple_instance_registered ? inst->simple_value_holder[0] : nullptr;
    }
    py::detail::value_and_holder vh = inst->get_value_and_holder(type, false);
    return (vh && vh.instance_registered()) ? vh.value_ptr() : nullptr;
}

template <class T>
T* constructed_value(PyObject* obj) {
    return static_cast<T*>(constructed_value(obj, bound_type<T>()));
}

// A new owner object holding a copy of `value`; null with a Python error set
// on failure.
template <class T>
PyObject* new_owner_copy(const T& value) {
    return py::detail::make_caster<T>::cast(value, py::return_value_policy::copy, py::handle())
        .ptr();
}

// The library's own float conversion, which runs the number protocol.
inline bool load_float_generic(PyObject* obj, double& out) {
    py::detail::make_caster<double> generic;
    if (!generic.load(obj, true))
        return false;
    out = static_cast<double>(generic);
    return true;
}

// The library adds a conduit method to every class it makes; ours define only
// their own members.
inline void remove_library_members(py::handle cls) {
    py::delattr(cls, "_pybind11_conduit_v1_");
}

// Sets up the library's process-wide registry before anything is bound.
inline void ensure_internals() {
    py::detail::get_internals();
}

}  // namespace binding
}  // namespace dorvanel

namespace pybind11 {
namespace detail {

// The caster of a bound class that accepts constructed values only (see
// constructed_value): an unconstructed object matches no overload.
template <class T>
struct constructed_caster : type_caster_base<T> {
    bool load(handle src, bool /*convert*/) {
        if (!src)
            return false;
        this->value = dorvanel::binding::constructed_value(src.ptr(), this->typeinfo);
        return this->value != nullptr;
    }
};

}  // namespace detail
}  // namespace pybind11
