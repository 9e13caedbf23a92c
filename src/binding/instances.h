// The Python objects of the bound classes, made and destroyed by the module
// itself rather than by the binding library's generic path:
//
// - an owner keeps its value inside the object, right after the library's
//   header: one allocation per object, and a key read from a dict of edges
//   finds its value in the same cache line as the object's type;
// - a member reference (`e.endPointX`, `w.graph`, the edges of `p.path`)
//   points into its owner's value and holds a strong reference to that owner
//   in the object itself, so nothing has to be registered beside it;
// - every allocation is checked: failure is MemoryError, never a crash;
// - each class gets a deallocator of its own that destroys the value in place;
// - the classes take part in cycle collection, so that the collector sees a
//   member reference's hold on its owner (`w.g = w.graph` on a subclass with
//   a __dict__ is a cycle). An owner of one of the classes themselves holds
//   no Python object and can be in no cycle: it is allocated without the
//   collector's header and is never counted or visited by the collector, as
//   before (the type's tp_is_gc tells the collector which objects have one).
//
// The library's instance header is laid out as it expects (see
// pybind11_internals.h), so its casters and its dispatcher treat these objects
// like any other instance of the registered classes.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "binding/pybind11_internals.h"

namespace dorvanel {
namespace binding {

constexpr size_t round_up(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}

// Where things sit inside an object of any of our classes: the library's
// header, then the owner of a member reference (null in an owner), then the
// value of an owner.
constexpr size_t kOwnerOffset = round_up(sizeof(Instance), alignof(PyObject*));

inline PyObject*& owner_of(PyObject* self) {
    return *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(self) + kOwnerOffset);
}

template <class T>
struct ObjectLayout {
    static constexpr size_t value_offset =
        round_up(kOwnerOffset + sizeof(PyObject*),
                 alignof(T) > alignof(void*) ? alignof(T) : alignof(void*));
    static constexpr size_t size = value_offset + sizeof(T);

    static void* storage(PyObject* self) { return reinterpret_cast<char*>(self) + value_offset; }
};

// Gives a class of this module its object size (see ObjectLayout), its own
// deallocator and cycle collection, and counts it among the module's classes.
// Python refuses `obj.__class__ = Other` between two of them, and a class
// deriving from two of them: each adds memory of its own to the shared base.
// It refuses it between one of them and its Python subclasses too, in either
// direction: their objects are freed by free_object, which no Python class
// shares, so the interpreter counts the layouts as different. (Whether an
// object has the collector's header is answered from its class: a plain
// owner re-typed to a subclass would be taken to have one.)
// Call before the class has any object or subclass.
void install_object_layout(PyTypeObject* type, size_t size, destructor dealloc);

// A new object of exactly `type` (one of our classes, not a subclass) that
// will own its value: zeroed, without the collector's header. Null with
// MemoryError set when it cannot be allocated.
PyObject* allocate_plain_owner(PyTypeObject* type);

// Whether `type` is exactly one of our classes (not a Python subclass).
bool is_plain_class(PyTypeObject* type);

template <class T>
void dealloc_object(PyObject* self);

template <class T>
void install_object_layout(py::handle cls) {
    install_object_layout(reinterpret_cast<PyTypeObject*>(cls.ptr()), ObjectLayout<T>::size,
                          &dealloc_object<T>);
}

// A new owner of `value` (moved into the object); null with MemoryError set
// when the object cannot be allocated. Runs no Python code; throws only what
// copying or moving the value throws.
template <class T>
PyObject* new_owner(T&& value) {
    using V = typename std::decay<T>::type;
    PyObject* self = allocate_plain_owner(bound_type<V>()->type);
    if (self == nullptr)
        return nullptr;
    V* stored;
    try {
        stored = new (ObjectLayout<V>::storage(self)) V(std::forward<T>(value));
    } catch (...) {
        Py_DECREF(self);  // unmarked: the deallocator frees the bare object
        throw;
    }
    mark_owner(self, stored);
    return self;
}

// Constructs the value of the object that __init__ runs on, in place, from
// `args`. If the value's constructor throws, the object stays without a value.
template <class T, class... Args>
void construct_owner(ConstructedHeader& v_h, Args&&... args) {
    void* storage = ObjectLayout<T>::storage(constructed_object(v_h));
    T* stored = new (storage) T(std::forward<Args>(args)...);
    mark_owner(v_h, stored);
}

// The member reference to `member`, which lies inside the value of `owner`:
// the live one if there is one, else a new one that keeps `owner` alive. Null
// with MemoryError set when it cannot be made.
template <class T>
PyObject* member_reference(const T* member, PyObject* owner) {
    PyTypeObject* type = bound_type<T>()->type;
    if (PyObject* existing = find_member_reference(member, type))
        return existing;
    // With the collector's header, tracked: the owner link is a reference the
    // collector must see. The link is set first, as it marks the object as
    // one with a header.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr)
        return nullptr;
    Py_INCREF(owner);
    owner_of(self) = owner;
    try {
        mark_member_reference(self, const_cast<T*>(member));
    } catch (const std::bad_alloc&) {
        Py_DECREF(self);  // unmarked: the deallocator frees the bare object
        return PyErr_NoMemory();
    }
    return self;
}

// Frees the memory of an object of ours, with or without the collector's
// header: the tp_free of our classes.
void free_object(void* memory);

template <class T>
void dealloc_object(PyObject* self) {
    if (PyObject_IS_GC(self))
        PyObject_GC_UnTrack(self);
    PyObject* owner = owner_of(self);  // null but in a member reference
    void* value = value_pointer(self);
    // A member reference leaves the instance map before any Python code can
    // run (a weak reference's callback, a finalizer, the __del__ of something
    // released here): reading the same member meanwhile must make a new
    // reference, not hand out this dying one again.
    if (owner != nullptr && value != nullptr)
        forget_member_reference(self);
    if (weak_references(self) != nullptr)
        PyObject_ClearWeakRefs(self);
    if (owner == nullptr && value != nullptr)
        static_cast<T*>(value)->~T();
    release_patients(self);
    PyTypeObject* type = Py_TYPE(self);
    free_object(self);
    Py_DECREF(type);
    // Last: releasing the owner may destroy it, and with it the value that
    // this object pointed into.
    Py_XDECREF(owner);
}

// A parameter or result that is the Python object of a bound class itself,
// rendered in signatures as that class: `self` of a method that returns it
// (the in-place operators) or needs it as the owner of member references.
template <class T>
struct Self {
    PyObject* object;
    T* value;
};

// Makes the shared allocator of all bound classes safe: an allocation failure
// is MemoryError, and an object of a class that no bound class stands behind
// (the shared base type itself, as pickling at protocols 0 and 1 calls it), or
// that combines one of ours with other bound classes, is a TypeError instead
// of an abort. Classes that already use the library's allocator are switched
// over too, so that `Cls.__new__(Cls)` stays consistent across all of them.
// Call once the module's classes are installed.
void make_shared_allocator_safe();

}  // namespace binding
}  // namespace dorvanel

namespace pybind11 {
namespace detail {

// Bound classes: load only constructed values (an object made by
// Cls.__new__(Cls) matches no overload), and return values as owners (by
// value) or member references (reference_internal, whose parent is the
// owner).
template <class T>
struct bound_value_caster {
    static constexpr auto name = const_name<T>();
    template <class U>
    using cast_op_type = detail::cast_op_type<U>;

    T* value = nullptr;

    bool load(handle src, bool /*convert*/) {
        if (!src)
            return false;
        value = dorvanel::binding::constructed_value<T>(src.ptr());
        return value != nullptr;
    }
    operator T*() { return value; }
    operator T&() { return *value; }

    static handle cast(T&& src, return_value_policy, handle) {
        return checked(dorvanel::binding::new_owner(std::move(src)));
    }
    static handle cast(const T& src, return_value_policy policy, handle parent) {
        if (policy == return_value_policy::reference_internal)
            return checked(dorvanel::binding::member_reference(&src, parent.ptr()));
        return checked(dorvanel::binding::new_owner(T(src)));
    }
    static handle cast(const T* src, return_value_policy policy, handle parent) {
        if (src == nullptr)
            return none().release();
        return cast(*src, policy, parent);
    }

private:
    static handle checked(PyObject* obj) {
        if (obj == nullptr)
            throw error_already_set();
        return obj;
    }
};

template <class T>
struct type_caster<dorvanel::binding::Self<T>> {
    static constexpr auto name = const_name<T>();
    template <class U>
    using cast_op_type = dorvanel::binding::Self<T>&;

    dorvanel::binding::Self<T> self{nullptr, nullptr};

    bool load(handle src, bool /*convert*/) {
        T* value = src ? dorvanel::binding::constructed_value<T>(src.ptr()) : nullptr;
        self = {src.ptr(), value};
        return value != nullptr;
    }
    operator dorvanel::binding::Self<T>&() { return self; }

    static handle cast(const dorvanel::binding::Self<T>& src, return_value_policy, handle) {
        return handle(src.object).inc_ref();
    }
};

}  // namespace detail
}  // namespace pybind11
