// The binding layer's own argument and result conversions, shared by every
// registration unit (include this before binding anything):
//
// - every bound class accepts only objects whose value was constructed, so an
//   object made by Cls.__new__(Cls) without __init__ matches no overload;
// - sets of Vertex or Edge (a `set` or subclass, never a frozenset, list or
//   tuple) convert to and from ordered sets, shown as Set[...];
// - the edge-cost dict is read in one walk over the dict (Dict[..., float]);
// - a pair of floats is any sequence of exactly two numbers (Tuple[float, float]).
#pragma once

#include <pybind11/pybind11.h>

#include <utility>
#include <vector>

#include "algorithms/edge_costs.h"
#include "algorithms/path_info.h"
#include "binding/pybind11_internals.h"
#include "containers/flat_set.h"
#include "workspace/graph.h"
#include "workspace/vector2d.h"
#include "workspace/vertex_edge.h"
#include "workspace/workspace.h"

namespace dorvanel {
namespace binding {

// A coordinate passed as any two-item sequence of numbers.
struct FloatPair {
    double x;
    double y;
    Vector2d vector() const { return {x, y}; }
};

// The float rule of an argument: a float (or subclass) in the first pass; in
// the converting pass also whatever the number protocol turns into a float.
// Exact ints skip the generic path, which could run Python code.
bool load_float(PyObject* obj, bool convert, double& out);

bool load_edge_costs(PyObject* obj, bool convert, EdgeCosts& out);
bool load_float_pair(PyObject* obj, bool convert, FloatPair& out);

// A new Python set of new objects, one copy per element, added in order.
template <class Range>
py::set to_python_set(const Range& items) {
    using T = typename std::decay<decltype(*std::begin(items))>::type;
    py::set out;
    for (const T& item : items) {
        py::object element = py::reinterpret_steal<py::object>(new_owner_copy(item));
        if (!element || PySet_Add(out.ptr(), element.ptr()) != 0)
            throw py::error_already_set();
    }
    return out;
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
        PyErr_Clear();
        return false;
    }
    while (PyObject* next = PyIter_Next(iterator.ptr())) {
        // Owned until the end of the iteration, even if push_back throws.
        const py::object item = py::reinterpret_steal<py::object>(next);
        const T* value = static_cast<const T*>(constructed_value(item.ptr(), type));
        if (value == nullptr)
            return false;
        items.push_back(*value);
    }
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    out = FlatSet<T>::from_unsorted(std::move(items));
    return true;
}

}  // namespace binding
}  // namespace dorvanel

namespace pybind11 {
namespace detail {

// Bound classes: accept constructed values only.
template <>
struct type_caster<dorvanel::Vector2d> : constructed_caster<dorvanel::Vector2d> {};
template <>
struct type_caster<dorvanel::Vertex> : constructed_caster<dorvanel::Vertex> {};
template <>
struct type_caster<dorvanel::Edge> : constructed_caster<dorvanel::Edge> {};
template <>
struct type_caster<dorvanel::Graph> : constructed_caster<dorvanel::Graph> {};
template <>
struct type_caster<dorvanel::Workspace> : constructed_caster<dorvanel::Workspace> {};
template <>
struct type_caster<dorvanel::PathInfo> : constructed_caster<dorvanel::PathInfo> {};

template <class T>
struct type_caster<dorvanel::FlatSet<T>> {
    PYBIND11_TYPE_CASTER(dorvanel::FlatSet<T>,
                         const_name("Set[") + make_caster<T>::name + const_name("]"));
    bool load(handle src, bool /*convert*/) {
        return src && dorvanel::binding::load_set(src.ptr(), value);
    }
    static handle cast(const dorvanel::FlatSet<T>& src, return_value_policy, handle) {
        return dorvanel::binding::to_python_set(src).release();
    }
};

template <>
struct type_caster<dorvanel::EdgeCosts> {
    PYBIND11_TYPE_CASTER(dorvanel::EdgeCosts, const_name("Dict[") +
                                                  make_caster<dorvanel::Edge>::name +
                                                  const_name(", float]"));
    bool load(handle src, bool convert) {
        return src && dorvanel::binding::load_edge_costs(src.ptr(), convert, value);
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
