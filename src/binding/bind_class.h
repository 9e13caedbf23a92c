// How every class of the module is created: the default unique owner, no
// per-instance dictionary, and no members but its own.
#pragma once

#include <pybind11/pybind11.h>

#include "binding/pybind11_internals.h"

namespace dorvanel {
namespace binding {

// Python allows `obj.__class__ = Other` whenever both classes have the same
// instance layout, and every class the binding library makes has the same
// one: a Vector2d could turn into a Graph and have Graph methods run on its
// sixteen bytes. Giving each class's instances a different size (a few unused
// bytes at the end) makes Python's own layout check refuse such an
// assignment. Python subclasses inherit the size, so assigning between a
// class and its subclasses still works.
inline void give_own_layout(pybind11::handle cls) {
    static Py_ssize_t padding = 0;
    padding += static_cast<Py_ssize_t>(sizeof(void*));
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_basicsize += padding;
}

template <class T>
pybind11::class_<T> bind_class(pybind11::module_& scope, const char* name, const char* doc) {
    pybind11::class_<T> cls(scope, name, doc);
    give_own_layout(cls);
    remove_library_members(cls);
    return cls;
}

}  // namespace binding
}  // namespace dorvanel
