// Every place where the module reaches below pybind11's public interface.
//
// pybind11 is pinned to exactly 2.13.6 (pyproject.toml, CMakeLists.txt)
// because of this file. The module makes and destroys the Python objects of
// its classes itself (binding/instances.h: values stored inside the objects,
// member references that hold their owner, allocation failures reported
// instead of crashing), and for that it reads and writes the library's
// instance header (`detail::instance`, `value_and_holder`), its per-type
// records (`detail::type_info`), its map of registered instances, the shared
// base type of all bound classes and the dispatcher that every bound function
// goes through. None of these is a stable interface; another release may
// change any of them without notice, and this file is the one place to check
// when the pin moves.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

namespace dorvanel {
namespace binding {

namespace py = pybind11;

using TypeRecord = py::detail::type_info;
using Instance = py::detail::instance;

// What the dispatcher hands a constructor defined as `__init__` with this
// attribute: the header of the object being constructed.
using ConstructedHeader = py::detail::value_and_holder;
using NewStyleConstructor = py::detail::is_new_style_constructor;

// The record of the bound class of T (looked up once).
template <class T>
const TypeRecord* bound_type() {
    static const TypeRecord* type = py::detail::get_type_info(typeid(T), true);
    return type;
}

// --- values ------------------------------------------------------------------

// constructed_value() for an instance of another layout than ours (a class
// combining ours with others, which the shared allocator refuses to make).
void* constructed_value_of_other_layout(Instance* inst, const TypeRecord* type);

// Always inlined: it runs for every key of a cost dict and every element of a
// set, and a call per item costs a conversion of a large dict about a tenth
// more (link-time optimisation may otherwise keep it out of line).
#if defined(__GNUC__) || defined(__clang__)
#define DORVANEL_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define DORVANEL_ALWAYS_INLINE __forceinline
#else
#define DORVANEL_ALWAYS_INLINE inline
#endif

// The value held by `obj` if it is an instance of the bound type `type` (or of
// a subclass) whose value was constructed; null otherwise. An object made by
// Cls.__new__(Cls) without __init__ has no value. Runs no Python code.
DORVANEL_ALWAYS_INLINE void* constructed_value(PyObject* obj, const TypeRecord* type) {
    PyTypeObject* obj_type = Py_TYPE(obj);
    if (obj_type != type->type && !PyType_IsSubtype(obj_type, type->type))
        return nullptr;
    auto* inst = reinterpret_cast<Instance*>(obj);
    if (inst->simple_layout) {
        return inst->simple_instance_registered ? inst->simple_value_holder[0] : nullptr;
    }
    return constructed_value_of_other_layout(inst, type);
}

template <class T>
T* constructed_value(PyObject* obj) {
    return static_cast<T*>(constructed_value(obj, bound_type<T>()));
}

// --- the instance header -----------------------------------------------------
//
// An instance of one of our classes always has the library's simple layout
// (one value pointer, then the holder): the shared allocator below refuses to
// make an object that combines our classes with other bound classes. Two
// kinds exist:
//
// - an owner: `owned`, its value stored inside the object, the holder slot a
//   constructed empty std::unique_ptr (so the library sees a constructed
//   holder and never builds one of its own), marked registered but not
//   entered in the library's instance map: nothing ever looks an owner up
//   by the address of its value;
// - a member reference: not owned, its value pointer into another object's
//   value, no holder, entered in the instance map so that reading the same
//   member again finds the same object.

inline void*& value_pointer(PyObject* self) {
    return reinterpret_cast<Instance*>(self)->simple_value_holder[0];
}

// Marks a fresh object (from tp_alloc, all zero) as an owner of the value just
// constructed at `value`.
template <class T>
void mark_owner(PyObject* self, T* value) {
    auto* inst = reinterpret_cast<Instance*>(self);
    inst->simple_layout = true;
    inst->simple_value_holder[0] = value;
    new (&inst->simple_value_holder[1]) std::unique_ptr<T>();
    inst->owned = true;
    inst->simple_holder_constructed = true;
    inst->simple_instance_registered = true;
}

// The same for an object whose header the library's allocator laid out and
// whose __init__ is running: `v_h` is what the dispatcher hands a constructor.
template <class T>
void mark_owner(ConstructedHeader& v_h, T* value) {
    v_h.value_ptr() = value;
    new (&v_h.holder<std::unique_ptr<T>>()) std::unique_ptr<T>();
    v_h.inst->owned = true;
    v_h.set_holder_constructed();
    v_h.set_instance_registered();
}

// The object that a constructor runs on.
inline PyObject* constructed_object(const ConstructedHeader& v_h) {
    return reinterpret_cast<PyObject*>(v_h.inst);
}

// Marks a fresh object as a member reference to `member` and enters it in the
// instance map. Throws std::bad_alloc, leaving the object unmarked.
inline void mark_member_reference(PyObject* self, void* member) {
    auto* inst = reinterpret_cast<Instance*>(self);
    inst->simple_layout = true;
    py::detail::with_instance_map(
        member, [&](py::detail::instance_map& instances) { instances.emplace(member, inst); });
    inst->simple_value_holder[0] = member;
    inst->simple_instance_registered = true;
}

// The live member reference of exact type `type` to `member`, as a new
// reference; null if there is none. Runs no Python code and allocates nothing.
inline PyObject* find_member_reference(const void* member, PyTypeObject* type) {
    return py::detail::with_instance_map(member, [&](py::detail::instance_map& instances) {
        auto range = instances.equal_range(member);
        for (auto it = range.first; it != range.second; ++it) {
            auto* obj = reinterpret_cast<PyObject*>(it->second);
            if (Py_TYPE(obj) == type) {
                Py_INCREF(obj);
                return obj;
            }
        }
        return static_cast<PyObject*>(nullptr);
    });
}

// Takes a member reference out of the instance map. Allocates nothing.
inline void forget_member_reference(PyObject* self) {
    void* member = value_pointer(self);
    auto* inst = reinterpret_cast<Instance*>(self);
    py::detail::with_instance_map(member, [&](py::detail::instance_map& instances) {
        auto range = instances.equal_range(member);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == inst) {
                instances.erase(it);
                return;
            }
        }
    });
}

// Objects that the library's keep-alive mechanism ties to `self` (none of
// ours uses it, but an object may outlive anything).
inline void release_patients(PyObject* self) {
    if (reinterpret_cast<Instance*>(self)->has_patients)
        py::detail::clear_patients(self);
}

inline PyObject*& weak_references(PyObject* self) {
    return reinterpret_cast<Instance*>(self)->weakrefs;
}

// --- the shared base type and its allocator ----------------------------------

// The base type of every bound class of every module sharing the library's
// registry, and the allocator all of them inherit from it.
inline PyTypeObject* object_base_type() {
    return reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
}

// The library's cleanup of a type's cache entry (below), as a plain C function
// called with the type's address (`self`) and its dead weak reference.
inline PyObject* forget_cached_type(PyObject* self, PyObject* weak_reference) {
    auto* type = static_cast<PyTypeObject*>(PyLong_AsVoidPtr(self));
    py::detail::with_internals([type](py::detail::internals& internals) {
        internals.registered_types_py.erase(type);
        auto& overrides = internals.inactive_override_cache;
        for (auto it = overrides.begin(); it != overrides.end();) {
            if (it->first == reinterpret_cast<PyObject*>(type))
                it = overrides.erase(it);
            else
                ++it;
        }
    });
    Py_DECREF(weak_reference);  // held since the entry was made
    Py_RETURN_NONE;
}

inline PyMethodDef forget_cached_type_def = {"forget_cached_type", &forget_cached_type, METH_O,
                                             nullptr};

// The bound classes behind a Python type (empty for the base type itself),
// from the library's per-type cache. The library makes a new type's entry
// together with a weak reference whose callback is a bound function, and it
// neither checks that function's allocations nor takes out an entry it failed
// to fill: out of memory there, the process crashes or the type stays without
// classes for good. Here the entry is made with a plain C callback and taken
// out again when anything fails. Throws std::bad_alloc.
inline const std::vector<TypeRecord*>& bound_classes_of(PyTypeObject* type) {
    auto& types = py::detail::get_internals().registered_types_py;
    const auto found = types.find(type);
    if (found != types.end())
        return found->second;
    auto* object = reinterpret_cast<PyObject*>(type);
    py::object address = py::reinterpret_steal<py::object>(PyLong_FromVoidPtr(object));
    py::object callback = py::reinterpret_steal<py::object>(
        address ? PyCFunction_New(&forget_cached_type_def, address.ptr()) : nullptr);
    PyObject* weak_reference = callback ? PyWeakref_NewRef(object, callback.ptr()) : nullptr;
    if (weak_reference == nullptr) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    try {
        auto entry = types.emplace(type, std::vector<TypeRecord*>()).first;
        py::detail::all_type_info_populate(type, entry->second);
        return entry->second;
    } catch (...) {
        types.erase(type);
        Py_DECREF(weak_reference);  // and with it the callback, never called
        throw;
    }
}

// Lays out the value and holder header of a fresh object of a bound type,
// exactly as the library's own allocator does (objects of other modules'
// classes come through here too, and their holders are destroyed only if the
// header says the object owns its value). Throws std::bad_alloc when a header
// for several classes cannot be allocated.
inline void lay_out_header(PyObject* self) {
    reinterpret_cast<Instance*>(self)->allocate_layout();
}

// --- the dispatcher ------------------------------------------------------------

// The library's dispatcher of a bound function: the C function that every
// call of it runs.
inline PyCFunctionWithKeywords dispatcher_of(PyObject* function) {
    PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    return reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(def->ml_meth));
}

inline void set_dispatcher(PyObject* function, PyCFunctionWithKeywords dispatcher) {
    PyMethodDef* def = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    def->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dispatcher));
}

// Whether the dispatcher's `self` (the capsule of a bound function's
// overloads) belongs to a constructor, whose first argument is the object
// being constructed.
inline bool dispatches_constructor(PyObject* capsule) {
    const auto* record = static_cast<const py::detail::function_record*>(
        PyCapsule_GetPointer(capsule, py::detail::get_function_record_capsule_name()));
    return record != nullptr && record->is_constructor;
}

// --- module setup --------------------------------------------------------------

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
