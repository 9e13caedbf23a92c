#include "algorithms/gbrs.h"
#include "algorithms/node_pool.h"
#include "algorithms/path_info.h"
#include "binding/algorithms_docstrings.h"
#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/registration.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
namespace {

// The search's node records, kept between calls so that after the first
// search on the largest graph a search allocates none. Every call holds the
// interpreter lock, so one search at a time uses it.
NodePool& module_node_pool() {
    static NodePool pool;
    return pool;
}

// A new list of member references to the stored edges, each keeping the
// PathInfo alive. The stored edges never move once the search has made them.
py::list path_of(const PathInfo& info) {
    // `info` lives in an object that is already registered: casting its
    // address finds that object.
    py::object owner = py::cast(&info, py::return_value_policy::reference);
    py::list path(info.path.size());
    for (size_t i = 0; i < info.path.size(); ++i) {
        path[i] = py::cast(&info.path[i], py::return_value_policy::reference_internal, owner);
    }
    return path;
}

template <class Goals>
void def_get_path_gbrs(py::module_& algorithms, const char* doc) {
    algorithms.def(
        "get_path_gbrs",
        [](const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
           const Goals& ends, const EdgeCosts& cost, double rotation_penalty) {
            return get_path_gbrs(workspace, init_direction, vs, ends, cost, rotation_penalty,
                                 module_node_pool());
        },
        py::arg("workspace"), py::arg("init_direction"), py::arg("vs"), py::arg("ends"),
        py::arg("cost"), py::arg("rotation_penalty"), doc);
}

}  // namespace

void register_algorithms(py::module_& algorithms) {
    bind_class<PathInfo>(algorithms, "PathInfo", docs::path_info::kClass)
        .def(py::init<>())
        .def_property_readonly("path", &path_of)
        .def_readonly("cost", &PathInfo::cost);
    def_get_path_gbrs<FlatSet<Vertex>>(algorithms, docs::kGetPathGbrs);
    def_get_path_gbrs<FlatSet<Edge>>(algorithms, nullptr);
}

}  // namespace binding
}  // namespace dorvanel
