#include "binding/casters.h"

namespace dorvanel {
namespace binding {

namespace {

enum class FloatRead { accepted, refused, needs_number_protocol };

// The float rule as far as it runs no Python code: a float (or subclass), and
// in the converting pass an exact int or bool. Anything else that the
// converting pass may still take goes through the number protocol, which can
// call __float__ or __index__. Exact types are tested first: they are what
// callers pass, and the subclass test is a walk of the type's bases.
FloatRead read_float_directly(PyObject* obj, bool convert, double& out) {
    PyTypeObject* type = Py_TYPE(obj);
    if (type == &PyFloat_Type) {
        out = PyFloat_AS_DOUBLE(obj);
        return FloatRead::accepted;
    }
    if (convert && (type == &PyLong_Type || type == &PyBool_Type)) {
        out = PyLong_AsDouble(obj);
        if (out == -1.0 && PyErr_Occurred()) {  // too large for a double
            PyErr_Clear();
            return FloatRead::refused;
        }
        return FloatRead::accepted;
    }
    if (PyFloat_Check(obj)) {
        out = PyFloat_AS_DOUBLE(obj);
        return FloatRead::accepted;
    }
    return convert ? FloatRead::needs_number_protocol : FloatRead::refused;
}

}  // namespace

bool load_float(PyObject* obj, bool convert, double& out) {
    switch (read_float_directly(obj, convert, out)) {
        case FloatRead::accepted:
            return true;
        case FloatRead::refused:
            return false;
        case FloatRead::needs_number_protocol:
            break;
    }
    return load_float_generic(obj, out);
}

namespace {

// For values whose conversion may run Python code (__float__, __index__),
// which could change the dict under a PyDict_Next walk: convert from a
// snapshot of the items, holding a reference to every key and value, and
// copy each key's edge before its value is converted.
bool load_edge_costs_from_snapshot(PyObject* dict, EdgeCosts& out) {
    py::object items = py::reinterpret_steal<py::object>(PyDict_Items(dict));
    if (!items) {
        PyErr_Clear();
        return false;
    }
    const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
    const TypeRecord* edge_type = bound_type<Edge>();
    out.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
        const Edge* key =
            static_cast<const Edge*>(constructed_value(PyTuple_GET_ITEM(pair, 0), edge_type));
        if (key == nullptr)
            return false;
        const Edge edge = *key;
        double cost;
        if (!load_float(PyTuple_GET_ITEM(pair, 1), true, cost))
            return false;
        out.push_back(edge, cost);
    }
    return true;
}

}  // namespace

bool load_edge_costs(PyObject* obj, bool convert, EdgeCosts& out) {
    if (!PyDict_Check(obj))
        return false;
    const TypeRecord* edge_type = bound_type<Edge>();
    // Room is made at the first accepted entry: a first pass that refuses an
    // int cost at once then allocates nothing.
    bool reserved = false;
    Py_ssize_t pos = 0;
    PyObject* key;
    PyObject* value;
    // Nothing in this walk runs Python code, so the dict cannot change under it.
    while (PyDict_Next(obj, &pos, &key, &value)) {
        const Edge* edge = static_cast<const Edge*>(constructed_value(key, edge_type));
        if (edge == nullptr)
            return false;
        double cost;
        const FloatRead read = read_float_directly(value, convert, cost);
        if (read == FloatRead::refused)
            return false;
        if (read == FloatRead::needs_number_protocol)
            return load_edge_costs_from_snapshot(obj, out);
        if (!reserved) {
            out.reserve(static_cast<size_t>(PyDict_GET_SIZE(obj)));
            reserved = true;
        }
        out.push_back(*edge, cost);
    }
    return true;
}

bool load_float_pair(PyObject* obj, bool convert, FloatPair& out) {
    if (!PySequence_Check(obj))
        return false;
    const Py_ssize_t n = PySequence_Size(obj);
    if (n != 2) {
        if (n < 0)
            PyErr_Clear();
        return false;
    }
    py::object first = py::reinterpret_steal<py::object>(PySequence_GetItem(obj, 0));
    if (!first) {
        PyErr_Clear();
        return false;
    }
    py::object second = py::reinterpret_steal<py::object>(PySequence_GetItem(obj, 1));
    if (!second) {
        PyErr_Clear();
        return false;
    }
    // Both items are converted before the pair is accepted or refused.
    const bool x_ok = load_float(first.ptr(), convert, out.x);
    const bool y_ok = load_float(second.ptr(), convert, out.y);
    return x_ok && y_ok;
}

}  // namespace binding
}  // namespace dorvanel
