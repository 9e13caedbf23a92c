// How every class of the module is created: the default unique owner, no
// per-instance dictionary, no members but its own, and objects laid out and
// destroyed by the module itself (binding/instances.h).
#pragma once

#include <pybind11/pybind11.h>

#include "binding/instances.h"
#include "binding/pybind11_internals.h"

namespace dorvanel {
namespace binding {

template <class T>
pybind11::class_<T> bind_class(pybind11::module_& scope, const char* name, const char* doc) {
    pybind11::class_<T> cls(scope, name, doc);
    install_object_layout<T>(cls);
    remove_library_members(cls);
    return cls;
}

// Defines `__init__` overloads that construct the value inside the object
// (see construct_owner): `make(self, args...)` is called with the object's
// header and the converted arguments.
template <class T, class Make, class... Extra>
void def_init(pybind11::class_<T>& cls, Make&& make, const Extra&... extra) {
    cls.def("__init__", std::forward<Make>(make), NewStyleConstructor(), extra...);
}

// A read/write property from a getter and a setter, both rendered as methods
// of `cls` in error messages (first parameter `self`), as a plain data member
// would be; `extra` (a return value policy) applies to the getter.
template <class T, class Get, class Set, class... Extra>
void def_property(pybind11::class_<T>& cls, const char* name, Get&& get, Set&& set,
                  const Extra&... extra) {
    cls.def_property(name, pybind11::cpp_function(std::forward<Get>(get), pybind11::is_method(cls)),
                     pybind11::cpp_function(std::forward<Set>(set), pybind11::is_method(cls)),
                     extra...);
}

}  // namespace binding
}  // namespace dorvanel
