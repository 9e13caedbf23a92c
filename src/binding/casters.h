// The binding layer's own argument and result conversions, shared by every
// registration unit (include this before binding anything):
//
// - every bound class accepts only objects whose value was constructed, and
//   its results are owners or member references (binding/instances.h);
// - numbers: `Float` and `Int32` parameters follow the interpreter's number
//   protocol, calling each conversion hook at most once;
// - sets of Vertex or Edge (a `set` or subclass, never a frozenset, list or
//   tuple) convert to and from ordered sets, shown as Set[...];
// - the edge-cost dict is read in one walk over the dict (Dict[..., float]),
//   or not at all when the conversion of an earlier read is still good
//   (binding/kept_costs.h);
// - a pair of floats is any sequence of exactly two numbers (Tuple[float, float]).
//
// A conversion hook (__float__, __index__, a set's __iter__, ...) that raises
// an ordinary exception means "does not convert", and overload resolution
// goes on; KeyboardInterrupt, SystemExit, MemoryError, RecursionError and any
// other BaseException end the call unchanged. Conversions of large
// containers look for pending signals as they go.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "algorithms/edge_costs.h"
#include "algorithms/path_info.h"
#include "binding/instances.h"
#include "binding/kept_costs.h"
#include "binding/pybind11_internals.h"
#include "containers/flat_set.h"
#include "workspace/graph.h"
#include "workspace/vector2d.h"
#include "workspace/vertex_edge.h"
#include "workspace/workspace.h"

namespace dorvanel {
namespace binding {

// A parameter shown as `float`.
struct Float {
    double value;
    operator double() const { return value; }
};

// A parameter shown as `int`: a signed 32-bit integer.
struct Int32 {
    int32_t value;
    operator int32_t() const { return value; }
};

// A coordinate passed as any two-item sequence of numbers.
struct FloatPair {
    double x;
    double y;
    Vector2d vector() const { return {x, y}; }
};

// Called with a Python error set by a failed conversion: clears an ordinary
// exception (the argument does not convert) and throws anything else on, to
// end the call with it.
void drop_conversion_error();

// Throws the pending exception if a signal handler raised one. Loops over
// large containers call it every kCheckEvery items (a fuzzing build sets a
// small period for every check, see workspace/interrupt_check.h).
void check_signals();
#ifdef DORVANEL_CHECK_PERIOD
constexpr size_t kCheckEvery = DORVANEL_CHECK_PERIOD;
#else
constexpr size_t kCheckEvery = 4096;
#endif

// The float rule: a float (or subclass) in the first pass; in the converting
// pass also whatever the number protocol turns into a float.
bool load_float(PyObject* obj, bool convert, double& out);
// The int rule: an int, bool or object with __index__ in the first pass; in
// the converting pass also what int() takes; only values that fit 32 bits.
bool load_int32(PyObject* obj, bool convert, int32_t& out);

// How a cost dict was read, for deciding whether its conversion may be
// reused (binding/kept_costs.h).
struct CostDictRead {
    // No conversion hook ran: every value was a float (or subclass), int or
    // bool, read as it is.
    bool without_hooks = true;
    // Every value is exactly a float, int or bool: immutable numbers, so
    // reading them again gives the same costs.
    bool exact_values = true;
    // Some value is not a float: the first overload pass refuses the dict.
    bool needs_converting_pass = false;
};

bool load_edge_costs(PyObject* obj, bool convert, EdgeCosts& out, CostDictRead& how);
bool load_float_pair(PyObject* obj, bool convert, FloatPair& out);

// A new Python set of new owners of the items, added in order. The items are
// copied out first: adding to a set may run Python code (a hash or equality
// assigned to the class), which must find nothing of ours half read.
template <class Range>
py::set new_python_set(const Range& items) {
    using T = typename std::decay<decltype(*std::begin(items))>::type;
    const std::vector<T> snapshot(std::begin(items), std::end(items));
    py::set set = py::reinterpret_steal<py::set>(PySet_New(nullptr));
    if (!set)
        throw py::error_already_set();
    for (size_t i = 0; i < snapshot.size(); ++i) {
        if (i % kCheckEvery == kCheckEvery - 1)
            check_signals();
        PyObject* element = new_owner(T(snapshot[i]));
        if (element == nullptr)
            throw py::error_already_set();
        const int added = PySet_Add(set.ptr(), element);
        Py_DECREF(element);
        if (added != 0)
            throw py::error_already_set();
    }
    return set;
}

template <class T>
bool load_set(PyObject* obj, FlatSet<T>& out) {
    if (!PySet_Check(obj))
        return false;
    const TypeRecord* type = bound_type<T>();
    std::vector<T> items;
    items.reserve(static_cast<size_t>(PySet_GET_SIZE(obj)));
    py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(obj));
    if (!iterator) {
        drop_conversion_error();
        return false;
    }
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        // Owned until the end of the iteration, even if push_back throws.
        const py::object item = py::reinterpret_steal<py::object>(next);
        const T* value = static_cast<const T*>(constructed_value(item.ptr(), type));
        if (value == nullptr)
            return false;
        items.push_back(*value);
        if (items.size() % kCheckEvery == 0)
            check_signals();
    }
    if (PyErr_Occurred()) {
        drop_conversion_error();
        return false;
    }
    out = FlatSet<T>::from_unsorted(std::move(items));
    return true;
}

}  // namespace binding
}  // namespace dorvanel

namespace pybind11 {
namespace detail {

template <>
struct type_caster<dorvanel::Vector2d> : bound_value_caster<dorvanel::Vector2d> {};
template <>
struct type_caster<dorvanel::Vertex> : bound_value_caster<dorvanel::Vertex> {};
template <>
struct type_caster<dorvanel::Edge> : bound_value_caster<dorvanel::Edge> {};
template <>
struct type_caster<dorvanel::Graph> : bound_value_caster<dorvanel::Graph> {};
template <>
struct type_caster<dorvanel::Workspace> : bound_value_caster<dorvanel::Workspace> {};
template <>
struct type_caster<dorvanel::PathInfo> : bound_value_caster<dorvanel::PathInfo> {};

template <>
struct type_caster<dorvanel::binding::Float> {
    PYBIND11_TYPE_CASTER(dorvanel::binding::Float, const_name("float"));
    bool load(handle src, bool convert) {
        return src && dorvanel::binding::load_float(src.ptr(), convert, value.value);
    }
};

template <>
struct type_caster<dorvanel::binding::Int32> {
    PYBIND11_TYPE_CASTER(dorvanel::binding::Int32, const_name("int"));
    bool load(handle src, bool convert) {
        return src && dorvanel::binding::load_int32(src.ptr(), convert, value.value);
    }
};

template <class T>
struct type_caster<dorvanel::FlatSet<T>> {
    PYBIND11_TYPE_CASTER(dorvanel::FlatSet<T>,
                         const_name("Set[") + make_caster<T>::name + const_name("]"));
    bool load(handle src, bool /*convert*/) {
        return src && dorvanel::binding::load_set(src.ptr(), value);
    }
    static handle cast(const dorvanel::FlatSet<T>& src, return_value_policy, handle) {
        return dorvanel::binding::new_python_set(src).release();
    }
};

template <>
struct type_caster<dorvanel::binding::CostDict> {
    PYBIND11_TYPE_CASTER(dorvanel::binding::CostDict, const_name("Dict[") +
                                                          make_caster<dorvanel::Edge>::name +
                                                          const_name(", float]"));
    bool load(handle src, bool convert) {
        return src && dorvanel::binding::load_cost_dict(src.ptr(), convert, value);
    }
};

template <>
struct type_caster<dorvanel::binding::FloatPair> {
    PYBIND11_TYPE_CASTER(dorvanel::binding::FloatPair, const_name("Tuple[float, float]"));
    bool load(handle src, bool convert) {
        return src && dorvanel::binding::load_float_pair(src.ptr(), convert, value);
    }
};

}  // namespace detail
}  // namespace pybind11
