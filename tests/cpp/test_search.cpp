// The search on a native workspace: the module's docstring query gives the
// same route and the same cost, to the last bit, as it gives from Python
// (25.5707963267949, 24 edges); and a node pool serves calls of any size.
#include <cstdint>
#include <cstring>

#include "algorithms/edge_costs.h"
#include "algorithms/gbrs.h"
#include "algorithms/node_pool.h"
#include "algorithms/out_edge_costs.h"
#include "check.h"
#include "containers/flat_set.h"
#include "workspace/workspace.h"

using namespace dorvanel;

namespace {

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

OutEdgeCosts unit_costs(const Workspace& w) {
    EdgeCosts cost;
    cost.reserve(w.graph.edges.size());
    for (const Edge& e : w.graph.edges)
        cost.push_back(e, 1.0);
    return OutEdgeCosts(w.graph, cost);
}

Vertex cell(const Workspace& w, double i, double j) {
    return w.get_inv_cord(Vector2d(i, j));
}

}  // namespace

int main() {
    NodePool pool;
    const Workspace w(75, 75, 0.6);
    const OutEdgeCosts cost = unit_costs(w);
    FlatSet<Edge> ends;
    ends.insert(Edge(cell(w, 11, 12), cell(w, 12, 12)));

    const PathInfo p = get_path_gbrs(w, Vector2d(0, 1), cell(w, 0, 0), ends, cost, 1.0, pool);
    CHECK(bits(p.cost) == 0x4039921fb54442d2u);  // 25.5707963267949 as Python prints it
    CHECK(p.path.size() == 24);
    CHECK(p.path.front() == Edge(cell(w, 0, 0), cell(w, 0, 1)));
    CHECK(p.path.back() == Edge(cell(w, 11, 12), cell(w, 12, 12)));
    // One record per edge of the graph plus the root and the start.
    CHECK(pool.size() == w.graph.edges.size() + 2);

    // A smaller search with the same pool, then the first one again.
    const Workspace small(3, 3, 1.0);
    FlatSet<Vertex> corner;
    corner.insert(cell(small, 2, 2));
    const PathInfo q = get_path_gbrs(small, Vector2d(1, 0), cell(small, 0, 0), corner,
                                     unit_costs(small), 0.0, pool);
    CHECK(q.path.size() == 4 && bits(q.cost) == bits(4.0));
    const PathInfo again = get_path_gbrs(w, Vector2d(0, 1), cell(w, 0, 0), ends, cost, 1.0, pool);
    CHECK(bits(again.cost) == bits(p.cost) && again.path == p.path);
    return check::failures();
}
