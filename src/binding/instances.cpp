#include "binding/instances.h"

#include <exception>
#include <new>
#include <vector>

namespace dorvanel {
namespace binding {

namespace {

// The classes of this module (their Python subclasses inherit everything).
std::vector<PyTypeObject*>& our_classes() {
    static std::vector<PyTypeObject*> classes;
    return classes;
}

// The references an object of ours holds: its class and, for a member
// reference, its owner.
int traverse_object(PyObject* self, visitproc visit, void* arg) {
#if PY_VERSION_HEX >= 0x03090000
    // An object of a heap type holds its type. (Before 3.9 the collector
    // counts that reference in the subclasses' traversal only.)
    Py_VISIT(Py_TYPE(self));
#endif
    Py_VISIT(owner_of(self));
    return 0;
}

// Objects of Python subclasses (which may have a __dict__) and member
// references are allocated with the collector's header and tracked; plain
// owners are not (allocate_plain_owner).
int has_collector_header(PyObject* self) {
    return !is_plain_class(Py_TYPE(self)) || owner_of(self) != nullptr;
}

}  // namespace

void install_object_layout(PyTypeObject* type, size_t size, destructor dealloc) {
    our_classes().push_back(type);
    type->tp_basicsize = static_cast<Py_ssize_t>(round_up(size, sizeof(void*)));
    type->tp_dealloc = dealloc;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = &traverse_object;
    type->tp_is_gc = &has_collector_header;
    // Python subclasses get PyObject_GC_Del from the interpreter whatever
    // their base has; see install_object_layout in the header.
    type->tp_free = &free_object;
}

bool is_plain_class(PyTypeObject* type) {
    return type->tp_traverse == &traverse_object;
}

PyObject* allocate_plain_owner(PyTypeObject* type) {
    void* memory = PyObject_Calloc(1, static_cast<size_t>(type->tp_basicsize));
    if (memory == nullptr)
        return PyErr_NoMemory();
    return PyObject_Init(static_cast<PyObject*>(memory), type);
}

void* constructed_value_of_other_layout(Instance* inst, const TypeRecord* type) {
    py::detail::value_and_holder vh = inst->get_value_and_holder(type, false);
    return (vh && vh.instance_registered()) ? vh.value_ptr() : nullptr;
}

void free_object(void* memory) {
    auto* self = static_cast<PyObject*>(memory);
    if (PyObject_IS_GC(self))
        PyObject_GC_Del(self);
    else
        PyObject_Free(self);
}

namespace {

newfunc library_allocator = nullptr;

bool is_ours(const TypeRecord* record) {
    for (PyTypeObject* cls : our_classes()) {
        if (record->type == cls)
            return true;
    }
    return false;
}

// What to say when no bound class stands behind `type`. Pickling at
// protocols 0 and 1 gets here: it calls the first base of the object's class
// that is not one of the object's own classes, the shared base, with the
// object as its one argument; the message is then the one that the newer
// protocols give for the same object.
PyObject* refuse_unbound(PyTypeObject* type, PyObject* args) {
    if (args != nullptr && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 1 &&
        PyObject_TypeCheck(PyTuple_GET_ITEM(args, 0), object_base_type())) {
        return PyErr_Format(PyExc_TypeError, "cannot pickle '%.200s' object",
                            Py_TYPE(PyTuple_GET_ITEM(args, 0))->tp_name);
    }
    return PyErr_Format(PyExc_TypeError, "cannot create '%.200s' instances", type->tp_name);
}

PyObject* safe_allocate(PyTypeObject* type, PyObject* args, PyObject* /*kwargs*/) {
    const std::vector<TypeRecord*>* found;
    try {
        found = &bound_classes_of(type);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    const std::vector<TypeRecord*>& records = *found;
    if (records.empty())
        return refuse_unbound(type, args);
    if (records.size() > 1) {
        for (const TypeRecord* record : records) {
            if (is_ours(record)) {
                return PyErr_Format(PyExc_TypeError,
                                    "cannot create '%.200s' instances: %.200s cannot be "
                                    "combined with other bound classes",
                                    type->tp_name, record->type->tp_name);
            }
        }
    }
    // Exactly one of our classes: a plain owner to be.
    PyObject* self = is_plain_class(type) ? allocate_plain_owner(type) : type->tp_alloc(type, 0);
    if (self == nullptr)
        return nullptr;
    try {
        lay_out_header(self);
    } catch (const std::exception&) {
        // The header is not laid out: no deallocator may read it. The object
        // is still bare, so it goes straight back.
        if (is_plain_class(type)) {
            free_object(self);
        } else {
            if (PyObject_IS_GC(self))
                PyObject_GC_UnTrack(self);
            type->tp_free(self);
        }
        Py_DECREF(type);
        return PyErr_NoMemory();
    }
    return self;
}

// Every type that uses the library's allocator, the base first.
void switch_allocator(PyTypeObject* type) {
    if (type->tp_new == library_allocator)
        type->tp_new = &safe_allocate;
    py::object subclasses = py::reinterpret_steal<py::object>(
        PyObject_CallMethod(reinterpret_cast<PyObject*>(type), "__subclasses__", nullptr));
    if (!subclasses)
        throw py::error_already_set();
    for (py::handle subclass : subclasses)
        switch_allocator(reinterpret_cast<PyTypeObject*>(subclass.ptr()));
}

}  // namespace

void make_shared_allocator_safe() {
    PyTypeObject* base = object_base_type();
    if (base->tp_new == &safe_allocate)
        return;  // another import in this process did it already
    library_allocator = base->tp_new;
    switch_allocator(base);
}

}  // namespace binding
}  // namespace dorvanel
