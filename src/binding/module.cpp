// The module entry: checks the interpreter version, creates `dorvanel` with its
// submodules `workspace` and `algorithms`, and registers their contents in
// dependency order (every class before anything that names it).
#include <pybind11/pybind11.h>

#include <cstring>
#include <exception>
#include <string>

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
        PyErr_SetString(PyExc_KeyError, e.what());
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
    dorvanel::binding::register_vector2d(workspace);
    dorvanel::binding::register_vertex(workspace);
    dorvanel::binding::register_edge(workspace);
    dorvanel::binding::register_graph(workspace);
    dorvanel::binding::register_workspace(workspace);
    dorvanel::binding::register_algorithms(algorithms);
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

    dorvanel::binding::ensure_internals();

    static py::module_::module_def definition;
    py::module_ module;
    try {
        module = py::module_::create_extension_module("dorvanel", nullptr, &definition);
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
    try {
        // User docstrings only, no generated signature lines; the previous
        // setting comes back when `docstrings` goes out of scope, on failure too.
        py::options docstrings;
        docstrings.enable_user_defined_docstrings();
        docstrings.disable_function_signatures();
        py::register_local_exception_translator(translate_key_error);
        register_all(module);
        return module.release().ptr();
    } catch (py::error_already_set& e) {
        const std::string text = error_text(e);
        PyErr_SetString(PyExc_ImportError, text.c_str());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return nullptr;
}
