/*
 * Registers the PathInfo class and the two get_path_gbrs overloads, one for vertex goals and one
 * for edge goals. A call opens a SearchSession, gets the costs laid out for the workspace, runs
 * the search on the session's node pool and returns its result. Python then reads the edges
 * through path_of, which builds a fresh list on each access.
 */
#include <memory>

#include "algorithms/gbrs.h"
#include "algorithms/path_info.h"
#include "binding/algorithms_docstrings.h"
#include "binding/bind_class.h"
#include "binding/casters.h"
#include "binding/kept_costs.h"
#include "binding/registration.h"
#include "binding/search_session.h"

namespace py = pybind11;

namespace dorvanel {
namespace binding {
namespace {

// A new list of member references to the stored edges, each keeping the
// PathInfo alive. The stored edges never move once the search has made them.
py::list path_of(Self<PathInfo> info) {
    const std::vector<Edge>& path = info.value->path;
    py::list list =
        py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(path.size())));
    // PyList_New returns null with a Python error set, which error_already_set picks up.
    if (!list)
        throw py::error_already_set();
    for (size_t i = 0; i < path.size(); ++i) {
        // PyList_SET_ITEM takes over this reference, so nothing releases it here. If a later edge
        // fails, freeing the half-filled list copes with its empty slots.
        PyObject* edge = member_reference(&path[i], info.object);
        if (edge == nullptr)
            throw py::error_already_set();
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), edge);
    }
    return list;
}

template <class Goals>
void def_get_path_gbrs(py::module_& algorithms, const char* doc) {
    algorithms.def(
        "get_path_gbrs",
        [](const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
           const Goals& ends, const CostDict& cost, Float rotation_penalty) {
            // Declared first so that it is destroyed last: the workspace stays marked as read
            // until the search has returned or thrown.
            SearchSession session(workspace);
            // Shared ownership keeps the layout alive for the whole search, whatever a signal
            // handler does to the cost dict.
            const std::shared_ptr<const OutEdgeCosts> layout = cost.costs->layout_for(workspace);
            return get_path_gbrs(workspace, init_direction, vs, ends, *layout, rotation_penalty,
                                 session.node_pool(), &check_signals);
        },
        py::arg("workspace"), py::arg("init_direction"), py::arg("vs"), py::arg("ends"),
        py::arg("cost"), py::arg("rotation_penalty"), doc);
}

}  // namespace

void register_algorithms(py::module_& algorithms) {
    auto cls = bind_class<PathInfo>(algorithms, "PathInfo", docs::path_info::kClass);
    def_init(cls, [](ConstructedHeader& self) { construct_owner<PathInfo>(self); });
    cls.def_property_readonly("path", &path_of).def_readonly("cost", &PathInfo::cost);
    def_get_path_gbrs<FlatSet<Vertex>>(algorithms, docs::kGetPathGbrs);
    // The null docstring leaves the help text to the first overload.
    def_get_path_gbrs<FlatSet<Edge>>(algorithms, nullptr);
}

}  // namespace binding
}  // namespace dorvanel
