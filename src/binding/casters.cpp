#include "binding/casters.h"

#include <climits>
#include <utility>
#include <vector>

namespace dorvanel {
namespace binding {

void drop_conversion_error() {
    if (PyErr_ExceptionMatches(PyExc_Exception) && !PyErr_ExceptionMatches(PyExc_MemoryError) &&
        !PyErr_ExceptionMatches(PyExc_RecursionError)) {
        PyErr_Clear();
        return;
    }
    throw py::error_already_set();
}

void check_signals() {
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

namespace {

// How a value was read: an exact float, an exact int or bool (converting pass
// only), a float subclass; or not at all.
enum class FloatRead { exact_float, exact_int, float_subclass, refused, needs_number_protocol };

// The float rule as far as it runs no Python code: a float (or subclass), and
// in the converting pass an exact int or bool. Anything else that the
// converting pass may still take goes through the number protocol, which can
// call __float__ or __index__. Exact types are tested first: they are what
// callers pass, and the subclass test is a walk of the type's bases.
FloatRead read_float_directly(PyObject* obj, bool convert, double& out) {
    PyTypeObject* type = Py_TYPE(obj);
    if (type == &PyFloat_Type) {
        out = PyFloat_AS_DOUBLE(obj);
        return FloatRead::exact_float;
    }
    if (convert && (type == &PyLong_Type || type == &PyBool_Type)) {
        out = PyLong_AsDouble(obj);
        if (out == -1.0 && PyErr_Occurred()) {  // too large for a double
            drop_conversion_error();
            return FloatRead::refused;
        }
        return FloatRead::exact_int;
    }
    if (PyFloat_Check(obj)) {
        out = PyFloat_AS_DOUBLE(obj);
        return FloatRead::float_subclass;
    }
    return convert ? FloatRead::needs_number_protocol : FloatRead::refused;
}

// The number protocol, once: __float__, else __index__.
bool read_float_by_protocol(PyObject* obj, double& out) {
    out = PyFloat_AsDouble(obj);
    if (out == -1.0 && PyErr_Occurred()) {
        drop_conversion_error();
        return false;
    }
    return true;
}

bool fits_int32(long value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

bool load_float(PyObject* obj, bool convert, double& out) {
    switch (read_float_directly(obj, convert, out)) {
        case FloatRead::exact_float:
        case FloatRead::exact_int:
        case FloatRead::float_subclass:
            return true;
        case FloatRead::refused:
            return false;
        case FloatRead::needs_number_protocol:
            break;
    }
    return read_float_by_protocol(obj, out);
}

bool load_int32(PyObject* obj, bool convert, int32_t& out) {
    if (PyFloat_Check(obj))
        return false;
    if (!convert && !PyLong_Check(obj) && !PyIndex_Check(obj))
        return false;
    // An int as it is; anything else through __index__.
    long value = PyLong_AsLong(obj);
    if (value == -1 && PyErr_Occurred()) {
        drop_conversion_error();
        // In the converting pass, what int() makes of it, unless that would
        // only call the same __index__ again.
        PyNumberMethods* number = Py_TYPE(obj)->tp_as_number;
        const bool index_only =
            number != nullptr && number->nb_index != nullptr && number->nb_int == nullptr;
        if (!convert || index_only || PyLong_Check(obj) || !PyNumber_Check(obj))
            return false;
        py::object as_int = py::reinterpret_steal<py::object>(PyNumber_Long(obj));
        if (!as_int) {
            drop_conversion_error();
            return false;
        }
        value = PyLong_AsLong(as_int.ptr());
        if (value == -1 && PyErr_Occurred()) {
            drop_conversion_error();
            return false;
        }
    }
    if (!fits_int32(value))
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

namespace {

// The items of a dict, each key and value held by a reference of its own. (The
// interpreter's own copy makes a tuple per item: for millions of items that
// runs full garbage collections for seconds, and nothing can interrupt it.
// This walk runs no Python code and takes a few nanoseconds an item.)
class HeldItems {
public:
    HeldItems() = default;
    ~HeldItems() {
        while (released_ < items_.size())
            release_next();
    }
    HeldItems(const HeldItems&) = delete;
    HeldItems& operator=(const HeldItems&) = delete;

    // Throws std::bad_alloc when memory runs out, and what a signal handler
    // raises; what was read by then is still released with this object. (A
    // walk over millions of items, each in memory of its own, takes a good
    // part of a second. A handler that changes the dict makes PyDict_Next
    // skip or repeat entries but never read freed memory.)
    void read(PyObject* dict) {
        items_.reserve(static_cast<size_t>(PyDict_GET_SIZE(dict)));
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        while (PyDict_Next(dict, &pos, &key, &value)) {
            items_.emplace_back(key, value);
            Py_INCREF(key);
            Py_INCREF(value);
            if (items_.size() % kCheckEvery == 0)
                check_signals();
        }
    }

    // Lets go of the items, looking for pending signals as it goes: that
    // takes as long as reading them. What a raising handler leaves is let go
    // of by the destructor.
    void release() {
        while (released_ < items_.size()) {
            release_next();
            if (released_ % kCheckEvery == 0)
                check_signals();
        }
    }

    const std::vector<std::pair<PyObject*, PyObject*>>& items() const { return items_; }

private:
    void release_next() {
        const auto& item = items_[released_++];
        Py_DECREF(item.first);
        Py_DECREF(item.second);
    }

    std::vector<std::pair<PyObject*, PyObject*>> items_;
    size_t released_ = 0;  // the items before this one are let go of
};

// For values whose conversion may run Python code (__float__, __index__),
// which could change the dict under a PyDict_Next walk: convert from the items
// as they were, holding every key and value, and copy each key's edge before
// its value is converted.
bool load_edge_costs_from_snapshot(PyObject* dict, EdgeCosts& out) {
    HeldItems snapshot;
    snapshot.read(dict);
    const TypeRecord* edge_type = bound_type<Edge>();
    out.reserve(snapshot.items().size());
    size_t read = 0;
    for (const auto& item : snapshot.items()) {
        if (++read % kCheckEvery == 0)
            check_signals();
        const Edge* key = static_cast<const Edge*>(constructed_value(item.first, edge_type));
        if (key == nullptr)
            return false;
        const Edge edge = *key;
        double cost;
        if (!load_float(item.second, true, cost))
            return false;
        out.push_back(edge, cost);
    }
    snapshot.release();
    return true;
}

}  // namespace

bool load_edge_costs(PyObject* obj, bool convert, EdgeCosts& out, CostDictRead& how) {
    if (!PyDict_Check(obj))
        return false;
    const TypeRecord* edge_type = bound_type<Edge>();
    // Room is made at the first accepted entry: a first pass that refuses an
    // int cost at once then allocates nothing.
    bool reserved = false;
    bool some_int = false;
    bool some_float_subclass = false;
    Py_ssize_t pos = 0;
    PyObject* key;
    PyObject* value;
    size_t read = 0;
    // Nothing in this walk runs Python code but the signal check, so the dict
    // cannot change under it unless a signal handler changes it, which makes
    // PyDict_Next skip or repeat entries but never read freed memory.
    while (PyDict_Next(obj, &pos, &key, &value)) {
        const Edge* edge = static_cast<const Edge*>(constructed_value(key, edge_type));
        if (edge == nullptr)
            return false;
        double cost;
        switch (read_float_directly(value, convert, cost)) {
            case FloatRead::exact_float:
                break;
            case FloatRead::exact_int:
                some_int = true;
                break;
            case FloatRead::float_subclass:
                some_float_subclass = true;
                break;
            case FloatRead::refused:
                return false;
            case FloatRead::needs_number_protocol:
                how = CostDictRead{false, false, true};
                return load_edge_costs_from_snapshot(obj, out);
        }
        if (!reserved) {
            out.reserve(static_cast<size_t>(PyDict_GET_SIZE(obj)));
            reserved = true;
        }
        if (out.size() == out.capacity()) {  // a signal handler grew the dict
            how = CostDictRead{false, false, true};
            return load_edge_costs_from_snapshot(obj, out);
        }
        out.push_back(*edge, cost);
        if (++read % kCheckEvery == 0)
            check_signals();
    }
    how = CostDictRead{true, !some_float_subclass, some_int};
    return true;
}

bool load_float_pair(PyObject* obj, bool convert, FloatPair& out) {
    if (!PySequence_Check(obj))
        return false;
    const Py_ssize_t n = PySequence_Size(obj);
    if (n != 2) {
        if (n < 0)
            drop_conversion_error();
        return false;
    }
    py::object first = py::reinterpret_steal<py::object>(PySequence_GetItem(obj, 0));
    if (!first) {
        drop_conversion_error();
        return false;
    }
    py::object second = py::reinterpret_steal<py::object>(PySequence_GetItem(obj, 1));
    if (!second) {
        drop_conversion_error();
        return false;
    }
    // Both items are converted before the pair is accepted or refused.
    const bool x_ok = load_float(first.ptr(), convert, out.x);
    const bool y_ok = load_float(second.ptr(), convert, out.y);
    return x_ok && y_ok;
}

}  // namespace binding
}  // namespace dorvanel
