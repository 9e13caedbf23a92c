// The module entry: checks the interpreter version, creates `dorvanel` with its
// submodules `workspace` and `algorithms`, and registers their contents in
// dependency order (every class before anything that names it).
#include <pybind11/pybind11.h>

#include <cstring>
#include <exception>
#include <string>

#include "binding/call_guard.h"
#include "binding/instances.h"
#include "binding/kept_costs.h"
#include "binding/pybind11_internals.h"
#include "binding/registration.h"
#include "workspace/key_error.h"

namespace py = pybind11;

namespace {

// Lookups that miss become KeyError with the key's text form as its single
// argument.
void translate_key_error(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const dorvanel::key_error& e) {
        // Not PyErr_SetString: where the message cannot be made, older
        // interpreters raise a KeyError without it instead of MemoryError.
        PyObject* key = PyUnicode_FromString(e.what());
        if (key != nullptr) {
            PyErr_SetObject(PyExc_KeyError, key);
            Py_DECREF(key);
        }
    }
}

// "TypeName: message" of a Python error, without the traceback that the
// library's own rendering appends.
std::string error_text(const py::error_already_set& e) {
    try {
        return py::str(e.type().attr("__qualname__")).cast<std::string>() + ": " +
               py::str(e.value()).cast<std::string>();
    } catch (const std::exception&) {
        return e.what();
    }
}

void register_all(py::module_& module) {
    module.attr("__doc__") = "dorvanel for Prototyping.";
    py::module_ workspace =
        module.def_submodule("workspace", "Workspace - The Lowest-Level Environmental Layout.");
    py::module_ algorithms = module.def_submodule("algorithms", "Fast Algorithms Collection.");
    namespace binding = dorvanel::binding;
    binding::register_vector2d(workspace);
    binding::register_vertex(workspace);
    binding::register_edge(workspace);
    binding::register_graph(workspace);
    binding::register_workspace(workspace);
    binding::register_algorithms(algorithms);

    binding::start_keeping_costs();
    binding::make_shared_allocator_safe();
    binding::guard_calls(workspace);
    binding::guard_calls(algorithms);
}

// The submodules that were not in sys.modules before this initialisation:
// a failed one takes out what it entered there, and nothing else.
class EnteredSubmodules {
public:
    EnteredSubmodules() {
        PyObject* modules = PyImport_GetModuleDict();
        for (int i = 0; i < 2; ++i)
            entered_[i] = PyDict_GetItemString(modules, kNames[i]) == nullptr;
    }
    void forget() const {
        PyObject* modules = PyImport_GetModuleDict();
        for (int i = 0; i < 2; ++i) {
            if (entered_[i] && PyDict_DelItemString(modules, kNames[i]) != 0)
                PyErr_Clear();
        }
    }

private:
    static constexpr const char* kNames[2] = {"dorvanel.workspace", "dorvanel.algorithms"};
    bool entered_[2];
};

bool in_main_interpreter() {
#if PY_VERSION_HEX >= 0x03090000
    return PyInterpreterState_Get() == PyInterpreterState_Main();
#else
    return _PyInterpreterState_Get() == PyInterpreterState_Main();
#endif
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_dorvanel() {
    static const char built_for[] =
        PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);
    const char* running = Py_GetVersion();
    const size_t n = std::strlen(built_for);
    if (std::strncmp(running, built_for, n) != 0 || (running[n] >= '0' && running[n] <= '9')) {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, "
                     "but the interpreter version is incompatible: %s.",
                     built_for, running);
        return nullptr;
    }
    // The binding library keeps one registry per process, tied to the main
    // interpreter; from any other it would wait for the interpreter lock that
    // its own thread holds.
    if (!in_main_interpreter()) {
        PyErr_SetString(PyExc_ImportError,
                        "dorvanel does not support sub-interpreters: import it in the main "
                        "interpreter only");
        return nullptr;
    }
    // Made once per process. The definition asks the interpreter to run this
    // function at every import in a new interpreter (instead of copying the
    // module there), so that a sub-interpreter gets the error above; in the
    // main interpreter a second run hands back the same module.
    static PyObject* made = nullptr;
    if (made != nullptr) {
        Py_INCREF(made);
        return made;
    }

    // A thread's first C++ exception sets up per-thread storage of the C++
    // runtime, which aborts if memory is exhausted just then: set it up now,
    // with one exception thrown and caught.
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }

    try {
        dorvanel::binding::ensure_internals();
    } catch (const std::exception& e) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }

    static py::module_::module_def definition;
    py::module_ module;
    try {
        module = py::module_::create_extension_module("dorvanel", nullptr, &definition);
        definition.m_size = 0;
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }

    // Unlike the library's stock entry, which reports a Python error raised
    // here as "initialization failed", the ImportError carries the error's
    // own text.
    const EnteredSubmodules submodules;
    try {
        // User docstrings only, no generated signature lines; the previous
        // setting comes back when `docstrings` goes out of scope, on failure too.
        py::options docstrings;
        docstrings.enable_user_defined_docstrings();
        docstrings.disable_function_signatures();
        py::register_local_exception_translator(translate_key_error);
        register_all(module);
        made = module.release().ptr();
        Py_INCREF(made);
        return made;
    } catch (py::error_already_set& e) {
        const std::string text = error_text(e);
        submodules.forget();
        PyErr_SetString(PyExc_ImportError, text.c_str());
    } catch (const std::exception& e) {
        submodules.forget();
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return nullptr;
}
