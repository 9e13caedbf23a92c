// Hashing, equality and text forms of the value classes served straight
// from the type's C slots. The classes' __hash__, __eq__ and __repr__
// methods stay as registered, but a dict or set of a million edges calls them
// through the interpreter's generic method lookup and the binding layer's
// overload dispatch on every hash and every collision (all edges into one
// vertex share a hash), and the interpreter's own repr slot quietly falls
// back to "<... object at ...>" when it cannot allocate the bound method.
// The slots give the same answers directly, and hand anything unusual (an
// unconstructed object, a comparison other than == and !=) to the registered
// methods, so nothing a caller sees changes.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <new>
#include <string>

#include "binding/casters.h"
#include "workspace/vertex_edge.h"

namespace dorvanel {
namespace binding {

// Python's hash of a vertex: its id read as an unsigned 32-bit number, never
// sign-extended.
struct VertexHash {
    uint32_t operator()(const Vertex& v) const { return static_cast<uint32_t>(v.id); }
};

// Python's hash of an edge: its target id + 1 in unsigned 32-bit arithmetic.
// Every edge into one vertex shares a hash, so a set of edges leans on
// equality; the slots below keep that cheap.
struct EdgeHash {
    uint32_t operator()(const Edge& e) const { return static_cast<uint32_t>(e.endPointY.id) + 1u; }
};

// T's hash and equality through Python's C slots; Hash gives Python's hash
// of a value, 0 to 2**32 - 1.
template <class T, class Hash>
struct ValueSlots {
    static uint32_t hash_value(const T& item) { return Hash()(item); }

    static Py_hash_t hash(PyObject* self) {
        if (const T* value = constructed_value<T>(self)) {
            return static_cast<Py_hash_t>(hash_value(*value));
        }
        return registered_hash(self);
    }

    static PyObject* compare(PyObject* self, PyObject* other, int op) {
        if (op == Py_EQ || op == Py_NE) {
            const T* a = constructed_value<T>(self);
            const T* b = a ? constructed_value<T>(other) : nullptr;
            if (b != nullptr)
                return PyBool_FromLong((*a == *b) == (op == Py_EQ));
        }
        return registered_compare(self, other, op);
    }

    // Call after __hash__ and __eq__ are registered on `cls`.
    static void install(pybind11::handle cls) {
        // A hash above 2**31 would be reduced differently where Py_hash_t is
        // 32 bits wide; there the registered method keeps serving.
        if (sizeof(Py_hash_t) < 8)
            return;
        auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        registered_hash = type->tp_hash;
        registered_compare = type->tp_richcompare;
        type->tp_hash = &hash;
        type->tp_richcompare = &compare;
        PyType_Modified(type);
    }

    static hashfunc registered_hash;
    static richcmpfunc registered_compare;
};

template <class T, class Hash>
hashfunc ValueSlots<T, Hash>::registered_hash = nullptr;
template <class T, class Hash>
richcmpfunc ValueSlots<T, Hash>::registered_compare = nullptr;

// The text form: to_string() of a constructed value.
template <class T>
struct ReprSlot {
    static PyObject* repr(PyObject* self) {
        const T* value = constructed_value<T>(self);
        if (value == nullptr)
            return registered_repr(self);
        try {
            const std::string text = value->to_string();
            return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
        } catch (const std::bad_alloc&) {
            return PyErr_NoMemory();
        }
    }

    // Call after __repr__ is registered on `cls`.
    static void install(pybind11::handle cls) {
        auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        registered_repr = type->tp_repr;
        type->tp_repr = &repr;
        PyType_Modified(type);
    }

    static reprfunc registered_repr;
};

template <class T>
reprfunc ReprSlot<T>::registered_repr = nullptr;

using VertexSlots = ValueSlots<Vertex, VertexHash>;
using EdgeSlots = ValueSlots<Edge, EdgeHash>;

}  // namespace binding
}  // namespace dorvanel
