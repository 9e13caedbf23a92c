// A small module of our own, built at test time against the same pybind11
// release as dorvanel and with the same compiler, so that both share the
// library's process-wide internals: its classes must behave exactly alike
// whether dorvanel is imported or not. Every C++ object it makes is counted,
// so that a test can see each one destroyed.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace py = pybind11;

namespace {

int live = 0;

// Counted in every constructor and the destructor.
struct Counted {
    Counted() { ++live; }
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};

struct Plain : Counted {
    explicit Plain(int v) : value(v) {}
    int value;
};

struct Shared : Counted {
    explicit Shared(int v) : value(v) {}
    int value;
};

struct Pickled : Counted {
    explicit Pickled(std::string t) : text(std::move(t)) {}
    std::string text;
};

struct Dynamic : Counted {
    int value = 7;
};

}  // namespace

PYBIND11_MODULE(othermod, m) {
    m.def(
        "live", [] { return live; }, "C++ objects of this module alive now");

    py::class_<Plain>(m, "Plain")
        .def(py::init<int>())
        .def_readwrite("value", &Plain::value)
        .def("__copy__", [](const Plain& p) { return Plain(p); })
        .def("__deepcopy__", [](const Plain& p, py::dict) { return Plain(p); })
        .def("twin", [](const Plain& p) { return std::make_unique<Plain>(p.value); });

    py::class_<Shared, std::shared_ptr<Shared>>(m, "Shared")
        .def(py::init<int>())
        .def_readonly("value", &Shared::value)
        .def("same", [](std::shared_ptr<Shared> self) { return self; });

    py::class_<Pickled>(m, "Pickled")
        .def(py::init<std::string>())
        .def_readonly("text", &Pickled::text)
        .def(py::pickle([](const Pickled& p) { return py::make_tuple(p.text); },
                        [](const py::tuple& t) { return Pickled(t[0].cast<std::string>()); }));

    py::class_<Dynamic>(m, "Dynamic", py::dynamic_attr())
        .def(py::init<>())
        .def_readwrite("value", &Dynamic::value);
}
