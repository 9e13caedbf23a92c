/*
 * Exposes the route search and its result type to Python. Python arguments are converted to the
 * C++ parameter types, the search runs, and its PathInfo becomes a Python object that owns the
 * edges. Reading `path` then hands out references into that object instead of copies, so the
 * result has to outlive each edge taken from it.
 */
#include "algorithms/gbrs.h"
#include "algorithms/path_info.h"
#include "module/bind_class.h"
#include "module/casters.h"
#include "module/registration.h"

namespace py = pybind11;

namespace dorvanel {
namespace {

const char* const kPathInfoDoc = R"(

        A class with two attributes: path, cost. 
        This class is used to return the result of path planning algorithms.

        :var path: A list of edges. 
        :type path: List[Edge]
        :var cost: The total cost of the path.
        :type cost: double 

    )";

// The example's cost can be checked by hand: 12 unit edges up and 12 across make 24, and the
// single quarter turn adds pi/2 times the penalty of 1, giving 25.5707963267949.
const char* const kGbrsDoc = R"(

            This function returns the shortest cost path, which also considers the rotation penalty.
            
            :param workspace: An abstract Graph-based layout.
            :type workspace: Workspace
            :param init_direction: Initial heading direction of a robot.
            :type init_direction: Vector2d
            :param vs: Initiate vertex.
            :type vs: Vertex
            :param ends: A set of available goal vertices or edges.
            :type ends: Set[Vertex, Edge]
            :param cost: Cost function for each edges.
            :type cost: Dict[Edge]
            :param rotation_penalty: Rotation penalty.
            :type rotation_penalty: float
            :rtype: PathInfo

            :Example:
            
            >>> from dorvanel.workspace import *
            >>> from dorvanel.algorithms import *

            >>> w = Workspace(75, 75, 0.6)
            >>> init_direction = Vector2d(0, 1)
            >>> vs = w[0, 0]
            >>> ends = {Edge(w[11, 12], w[12, 12])}
            >>> cost = {e: 1 for e in w.graph.edges}
            >>> p = get_path_gbrs(w, init_direction, vs, ends, cost, 1)

            >>> p.cost
            25.5707963267949
            
            >>> (w[p.path[0].endPointX], w[p.path[0].endPointY])
            (<Vector2d: 0.000000, 0.000000>, <Vector2d: 0.000000, 1.000000>)

            >>> (w[p.path[-1].endPointX], w[p.path[-1].endPointY])
            (<Vector2d: 11.000000, 12.000000>, <Vector2d: 12.000000, 12.000000>)

            >>> len(p.path)
            24

        )";

// A new list of member references to the stored edges, each keeping the
// PathInfo alive. The stored edges never move once the search has made them.
py::list path_of(const PathInfo& info) {
    // `info` lives in an object that is already registered: casting its
    // address finds that object.
    py::object owner = py::cast(&info, py::return_value_policy::reference);
    // Created at full length with unset slots, so the loop has to fill every index before the list
    // reaches Python.
    py::list path(info.path.size());
    for (size_t i = 0; i < info.path.size(); ++i) {
        // Each Python edge points into the vector's storage; resizing `info.path` after this would
        // leave edges already handed out dangling. Changing the returned list itself does not
        // alter the PathInfo.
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
            return get_path_gbrs(workspace, init_direction, vs, ends, cost, rotation_penalty);
        },
        py::arg("workspace"), py::arg("init_direction"), py::arg("vs"), py::arg("ends"),
        py::arg("cost"), py::arg("rotation_penalty"), doc);
}

}  // namespace

// PathInfo is bound before the functions because pybind11 writes their signatures when they are
// defined, and a return type not yet registered would appear under its C++ name.
void register_algorithms(py::module_& algorithms) {
    binding::bind_class<PathInfo>(algorithms, "PathInfo", kPathInfoDoc)
        .def(py::init<>())
        .def_property_readonly("path", &path_of)
        .def_readonly("cost", &PathInfo::cost);
    // Both calls register the same Python name, so pybind11 chains them as overloads and tries
    // this one first.
    def_get_path_gbrs<FlatSet<Vertex>>(algorithms, kGbrsDoc);
    def_get_path_gbrs<FlatSet<Edge>>(algorithms, nullptr);
}

}  // namespace dorvanel
