#include "binding/instances.h"

#include <exception>
#include <new>
#include <set>
#include <vector>

namespace dorvanel {
namespace binding {

namespace {

// The classes of this module (their Python subclasses inherit everything).
std::vector<PyTypeObject*>& our_classes() {
    static std::vector<PyTypeObject*> classes;
    return classes;
}

}  // namespace

void install_object_layout(PyTypeObject* type, size_t size, destructor dealloc) {
    our_classes().push_back(type);
    static std::set<Py_ssize_t> taken;
    auto basicsize = static_cast<Py_ssize_t>(round_up(size, sizeof(void*)));
    while (!taken.insert(basicsize).second)
        basicsize += static_cast<Py_ssize_t>(sizeof(void*));
    type->tp_basicsize = basicsize;
    type->tp_dealloc = dealloc;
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
    } catch (const std::exception& e) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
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
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr)
        return nullptr;
    try {
        lay_out_header(self, records);
    } catch (const std::exception&) {
        // The header is not laid out: no deallocator may read it. The object
        // is still bare, so it goes straight back.
        type->tp_free(self);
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
