// How every class of the module is created: the default unique owner, no
// per-instance dictionary, and no members but its own.
#pragma once

#include <pybind11/pybind11.h>

namespace dorvanel {
namespace binding {

template <class T>
pybind11::class_<T> bind_class(pybind11::module_& scope, const char* name, const char* doc) {
    pybind11::class_<T> cls(scope, name, doc);
    // The binding library adds a conduit method to every class; ours define
    // only their own members.
    pybind11::delattr(cls, "_pybind11_conduit_v1_");
    return cls;
}

}  // namespace binding
}  // namespace dorvanel
