#include "binding/call_guard.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "binding/casters.h"
#include "binding/kept_costs.h"
#include "binding/pybind11_internals.h"

namespace dorvanel {
namespace binding {

namespace {

PyCFunctionWithKeywords library_dispatcher = nullptr;

constexpr char kInvokedWith[] = "\nInvoked with: ";
constexpr char kReprRaised[] = "<repr raised Error>";

// Calls of the module in progress: a conversion hook or a repr may call into
// the module again. (While a hook runs, another thread may also start a call;
// that call then merely skips the retry of reprs below.)
int dispatch_depth = 0;

// repr(obj) appended to `text`; an exception from the repr is shown as the
// library shows it, unless it ends the call (see is_fatal), and a
// RecursionError is shown too: a repr that recurses without end is the
// argument's fault, not the call's.
void append_repr(std::string& text, PyObject* obj) {
    py::object repr = py::reinterpret_steal<py::object>(PyObject_Repr(obj));
    if (!repr) {
        if (PyErr_ExceptionMatches(PyExc_RecursionError))
            PyErr_Clear();
        else
            drop_conversion_error();
        text += kReprRaised;
        return;
    }
    Py_ssize_t size;
    const char* utf8 = PyUnicode_AsUTF8AndSize(repr.ptr(), &size);
    if (utf8 == nullptr)
        throw py::error_already_set();
    text.append(utf8, static_cast<size_t>(size));
}

// The "Invoked with:" part of the library's message for incompatible
// arguments: the positional arguments (without the object being constructed),
// then the keyword arguments.
std::string invoked_with(PyObject* args, PyObject* kwargs, bool constructor) {
    std::string text;
    bool some = false;
    for (Py_ssize_t i = constructor ? 1 : 0; i < PyTuple_GET_SIZE(args); ++i) {
        if (some)
            text += ", ";
        some = true;
        append_repr(text, PyTuple_GET_ITEM(args, i));
    }
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
        text += some ? "; kwargs: " : "kwargs: ";
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        bool first = true;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            if (!first)
                text += ", ";
            first = false;
            py::object name = py::reinterpret_steal<py::object>(PyObject_Str(key));
            const char* utf8 = name ? PyUnicode_AsUTF8(name.ptr()) : nullptr;
            if (utf8 == nullptr)
                throw py::error_already_set();
            text += utf8;
            text += "=";
            append_repr(text, value);
        }
    }
    return text;
}

// The interpreter lists the containers whose repr is running in the thread's
// dict ("Py_Repr"), appending on entry and taking the entry out on exit; when
// memory runs out just as Py_ReprLeave shrinks that list, the container stays
// listed, referenced for good, and its repr prints "[...]" from then on. A
// call that fails may have run reprs (of its arguments, for its message): once
// it returns, every repr it started has ended, so the list must be as long as
// it was when the call began, and whatever lies beyond that was left behind.
PyObject* repr_list_key = nullptr;  // "Py_Repr", made once: looking it up allocates nothing

PyObject* running_reprs() {
    PyObject* state = PyThreadState_GetDict();
    PyObject* listed = state != nullptr ? PyDict_GetItem(state, repr_list_key) : nullptr;
    return listed != nullptr && PyList_Check(listed) ? listed : nullptr;
}

Py_ssize_t running_repr_count() {
    PyObject* listed = running_reprs();
    return listed != nullptr ? PyList_GET_SIZE(listed) : 0;
}

void forget_reprs_beyond(Py_ssize_t count) {
    PyObject* listed = running_reprs();
    if (listed == nullptr || PyList_GET_SIZE(listed) <= count)
        return;
    // Shrinking the list may need memory; overwriting its entries does not.
    if (PyList_SetSlice(listed, count, PyList_GET_SIZE(listed), nullptr) != 0) {
        PyErr_Clear();
        for (Py_ssize_t i = count; i < PyList_GET_SIZE(listed); ++i) {
            Py_INCREF(Py_None);
            PyList_SetItem(listed, i, Py_None);
        }
    }
}

// Whether the pending error is one that ends a call unchanged: anything but
// an ordinary exception, and MemoryError and RecursionError.
bool is_fatal(PyObject* exception) {
    return !PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(PyExc_Exception)) ||
           PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(PyExc_MemoryError)) ||
           PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(PyExc_RecursionError));
}

// The library wraps some failures in a TypeError of its own, and loses others
// while it writes one; when memory ran out, the caller must see MemoryError.
// - A failure to convert a result is raised as a TypeError caused by the
//   original error: a fatal cause is raised in its place.
// - The message for incompatible arguments shows "<repr raised Error>" for an
//   argument whose repr raised, whatever it raised. In the outermost call
//   (only there: a repr that calls the module again would be tried
//   again at every level, in time exponential in the depth) those reprs are
//   tried again; a fatal error from one is raised, and otherwise the message
//   is written again with what the reprs give now.
void repair_error(PyObject* capsule, PyObject* args, PyObject* kwargs, bool outermost) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError))
        return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    py::object error_type = py::reinterpret_steal<py::object>(type);
    py::object error = py::reinterpret_steal<py::object>(value);
    py::object error_traceback = py::reinterpret_steal<py::object>(traceback);
    if (error) {
        PyObject* cause = PyException_GetCause(error.ptr());
        if (cause != nullptr) {
            const bool fatal = is_fatal(cause);
            if (fatal) {
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(cause)), cause);
                Py_DECREF(cause);
                return;
            }
            Py_DECREF(cause);
        }
        const char* message = nullptr;
        py::object text = py::reinterpret_steal<py::object>(PyObject_Str(error.ptr()));
        if (text)
            message = PyUnicode_AsUTF8(text.ptr());
        if (outermost && message != nullptr && std::strstr(message, kReprRaised) != nullptr) {
            const char* marker = std::strstr(message, kInvokedWith);
            if (marker != nullptr) {
                try {
                    std::string repaired(message, marker + std::strlen(kInvokedWith));
                    repaired += invoked_with(args, kwargs, dispatches_constructor(capsule));
                    PyErr_SetString(PyExc_TypeError, repaired.c_str());
                    return;
                } catch (py::error_already_set& e) {
                    e.restore();
                    return;
                } catch (const std::bad_alloc&) {
                    PyErr_NoMemory();
                    return;
                }
            }
        }
        if (message == nullptr)
            PyErr_Clear();
    }
    PyErr_Restore(error_type.release().ptr(), error.release().ptr(),
                  error_traceback.release().ptr());
}

PyObject* dispatch(PyObject* self, PyObject* args, PyObject* kwargs) {
    try {
        // Counted until the error is repaired too: a repr tried again there
        // may call the module.
        struct Depth {
            const bool outermost = dispatch_depth++ == 0;
            ~Depth() {
                if (--dispatch_depth == 0)
                    forget_costs_of_the_call();
            }
        } depth;
        PyObject* result = library_dispatcher(self, args, kwargs);
        if (result == nullptr)
            repair_error(self, args, kwargs, depth.outermost);
        return result;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

PyObject* guarded_dispatch(PyObject* self, PyObject* args, PyObject* kwargs) {
    const Py_ssize_t reprs = running_repr_count();
    PyObject* result = dispatch(self, args, kwargs);
    if (result == nullptr) {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        forget_reprs_beyond(reprs);
        PyErr_Restore(type, value, traceback);
    }
    return result;
}

// The objects whose __init__ is running. The library ignores an __init__ on an
// object that already has a value, but an object gets its value only when its
// native constructor returns: a signal handler, a conversion hook of the
// constructor's own arguments or a subclass's __init__ could otherwise run a
// second constructor on the same memory meanwhile. An __init__ on an object
// listed here is ignored in the same way.
std::vector<PyObject*> under_construction;

PyObject* guarded_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    PyObject* object = PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    if (std::find(under_construction.begin(), under_construction.end(), object) !=
        under_construction.end()) {
        Py_RETURN_NONE;
    }
    try {
        under_construction.push_back(object);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    PyObject* result = guarded_dispatch(self, args, kwargs);
    // Not necessarily the last: a hook may have let another thread start a
    // construction meanwhile.
    under_construction.erase(
        std::find(under_construction.rbegin(), under_construction.rend(), object).base() - 1);
    return result;
}

void guard(PyObject* function, PyCFunctionWithKeywords dispatcher) {
    if (function != nullptr && PyInstanceMethod_Check(function))
        function = PyInstanceMethod_GET_FUNCTION(function);
    if (function != nullptr && PyCFunction_Check(function) &&
        dispatcher_of(function) == library_dispatcher) {
        set_dispatcher(function, dispatcher);
    }
}

void guard_members(PyObject* cls) {
    PyObject* dict = reinterpret_cast<PyTypeObject*>(cls)->tp_dict;
    Py_ssize_t pos = 0;
    PyObject* key;
    PyObject* value;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        if (PyObject_TypeCheck(value, &PyProperty_Type)) {
            for (const char* accessor : {"fget", "fset"}) {
                py::object f = py::getattr(value, accessor);
                guard(f.ptr(), &guarded_dispatch);
            }
        } else {
            const bool init =
                PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, "__init__") == 0;
            guard(value, init ? &guarded_init : &guarded_dispatch);
        }
    }
}

}  // namespace

void guard_calls(py::handle scope) {
    if (library_dispatcher == nullptr) {
        library_dispatcher = dispatcher_of(py::cpp_function([] {}).ptr());
        repr_list_key = PyUnicode_InternFromString("Py_Repr");
        if (repr_list_key == nullptr)
            throw py::error_already_set();
    }
    for (py::handle name : py::reinterpret_steal<py::list>(PyObject_Dir(scope.ptr()))) {
        py::object member = scope.attr(name);
        if (PyType_Check(member.ptr())) {
            guard_members(member.ptr());
        } else {
            guard(member.ptr(), &guarded_dispatch);
        }
    }
}

}  // namespace binding
}  // namespace dorvanel
